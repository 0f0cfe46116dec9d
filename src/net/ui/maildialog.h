#pragma once
// The mail dialog TcbMail with its progress panel and the address book
// TcbMailAdr. Reachability is tested on the user-interface thread; dialling
// and sending run on worker threads whose reports come back queued.
#include <QDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QThread;

namespace plavoro {

class DialUpConnection;
class NmcliService;
class Prompter;
class SettingsStore;

// Mail kinds: 1 project file, 2 project as PDF, 3 plain message.
enum MailKind { kMailProject = 1, kMailPdf = 2, kMailPlain = 3 };

class TcbMailAdr : public QDialog {
    Q_OBJECT
public:
    TcbMailAdr(const std::string& bookFile, QWidget* parent = nullptr);
    // The address chosen with "&ok" (CP1252); empty after "a&bbrechen".
    const std::string& chosen() const { return chosen_; }

private:
    void add();
    void remove();
    void edit();
    void accept() override;
    void reject() override;

    std::string file_;
    std::string chosen_;
    QLineEdit* neuadr_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* loeschen_ = nullptr;
    QPushButton* bearbeiten_ = nullptr;
    QLineEdit* rueckgabe_ = nullptr;
};

class TcbMail : public QDialog {
    Q_OBJECT
public:
    // `projectName` is CP1252; `attachment` a disk path or empty.
    TcbMail(int kind, const std::string& projectName, const std::string& attachment,
            const std::string& programFolder, const SettingsStore& store, Prompter& prompter,
            QWidget* parent = nullptr);
    ~TcbMail() override;

    // The reachability test (error text out, host, port); default: HostReachable.
    std::function<bool(std::string& error, const std::string& host, const std::string& port)>
        reachable;
    // The dial-up service; default: the system's (nullptr without one).
    NmcliService* dialUp = nullptr;
    // The gauge's position now (0 .. 100).
    int gauge() const;
    bool busy() const { return worker_ != nullptr; }

protected:
    void reject() override;

private:
    void okClicked();
    void openAddressBook();
    void reloadRecipients(const std::string& select);
    void startSend();
    void startDial();
    void report(const QString& line);
    void finish();
    void tick();
    void runOnWorker(std::function<void()> fn);
    // Runs on a worker: sends and reports; true when the mail went out.
    bool sendNow();
    void hangUpNow();

    int kind_;
    std::string attachment_;
    std::string programFolder_;
    const SettingsStore& store_;
    Prompter& prompter_;
    std::string server_, sender_, recipient_, subject_, text_, user_, password_;

    QStackedWidget* pages_ = nullptr;
    QLineEdit* absender_ = nullptr;
    QComboBox* empfaenger_ = nullptr;
    QLineEdit* betreff_ = nullptr;
    QPlainTextEdit* text_edit_ = nullptr;
    QLabel* hint_ = nullptr;
    QListWidget* messg_ = nullptr;
    QProgressBar* vort_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* abbruch_ = nullptr;
    QPushButton* ja_ = nullptr;
    QPushButton* nein_ = nullptr;
    QLabel* label5_ = nullptr;
    QTimer timer_;
    int counter_ = 0;
    QThread* worker_ = nullptr;
    // "&Abbruch" or the close button during a send: the worker stops at its
    // next step and the dialog closes when it has.
    std::atomic<bool> cancel_{false};
    bool closeWhenDone_ = false;
    std::unique_ptr<DialUpConnection> dial_;
};

// The gauge at a tick count: a triangle wave over 200 ticks (2 seconds at
// 10 ms), rising from 0 to 100 and falling back.
int MailGauge(int counter);

// Checks that sender and server are configured, then shows TcbMail modally.
void OpenMailDialog(int kind, const std::string& projectName, const std::string& attachment,
                    const std::string& programFolder, const SettingsStore& store,
                    Prompter& prompter, QWidget* parent);

// Messages of the dialog (CP1252).
extern const char* const kMsgMailNotConfigured;
extern const char* const kMsgMailNoSender;
extern const char* const kMsgMailNoRecipient;

} // namespace plavoro
