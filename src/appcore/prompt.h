#pragma once
// Every question and message the program puts to the user goes through this
// interface, so the core runs without windows: the program answers with
// message boxes, tests and the command-line tool with their own answers.
#include <optional>
#include <string>
#include <vector>

namespace plavoro {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Answer { Ok, Yes, No, Cancel };

struct Message {
    std::string caption; // CP1252
    std::string text;    // CP1252
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual Answer Ask(const Message& m) = 0;
    void Tell(const std::string& caption, const std::string& text, Icon icon) {
        Ask(Message{caption, text, icon, Buttons::Ok});
    }
    bool YesNo(const std::string& caption, const std::string& text, Icon icon = Icon::Question) {
        return Ask(Message{caption, text, icon, Buttons::YesNo}) == Answer::Yes;
    }
    // Asks for a secret (a password; the answer is UTF-8). nullopt when the
    // user cancels or no one can be asked.
    virtual std::optional<std::string> AskSecret(const std::string& caption,
                                                 const std::string& text) {
        (void)caption;
        (void)text;
        return std::nullopt;
    }
};

// Answers every question with a fixed answer and remembers what was asked;
// used where no one can be asked (the command-line tool) and by tests.
class FixedPrompter : public Prompter {
public:
    explicit FixedPrompter(Answer a = Answer::No) : answer_(a) {}
    Answer Ask(const Message& m) override {
        asked.push_back(m);
        if (m.buttons == Buttons::Ok)
            return Answer::Ok;
        return answer_;
    }
    std::optional<std::string> AskSecret(const std::string& caption,
                                         const std::string& text) override {
        asked.push_back(Message{caption, text, Icon::Question, Buttons::OkCancel});
        return secret;
    }
    std::vector<Message> asked;
    std::optional<std::string> secret; // the answer to AskSecret

private:
    Answer answer_;
};

} // namespace plavoro
