// The settings model without any window: the messages of a refused save with
// their captions and icons, and the dial-up step against a dial-up service of
// the test's own.
#include "shell/setupmodel.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "net/dialup.h"
#include "platform/ini.h"
#include "shell/setupenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {

using Env = test::SetupEnv;

// Entries of the system's dial-up connections as the test sets them up.
class TestDialUp : public DialUpEntries {
public:
    // Names() returns whatever the test put in names; a successful CreateEntry adds one entry, so
    // a later Names() sees it, and every call is counted, whether it succeeds or not.
    std::vector<std::string> names;
    bool createSucceeds = false;
    int createCalls = 0;
    std::vector<std::string> Names() override { return names; }
    bool CreateEntry() override {
        ++createCalls;
        if (createSucceeds)
            names.push_back("T-Online ISDN");
        return createSucceeds;
    }
};

} // namespace

// Each case breaks one check on a freshly loaded model: a group separator equal to the default
// decimal one, a non-numeric zoom, no state, and a proxy ticked without an address. Save must fail
// with exactly one message, all with the error icon, and only the proxy message uses the error
// caption instead of the attention one.
TEST(SetupModel, RefusalsCarryTheirCaptionAndIcon) {
    struct Case {
        const char* what;
        std::function<void(SetupValues&)> change;
        const char* caption;
        const char* text;
    } cases[] = {
        {"separators", [](SetupValues& v) { v.taudel = ","; }, kCaptionAttention,
         kMsgSameSeparators},
        {"zoom", [](SetupValues& v) { v.zoom = "abc"; }, kCaptionAttention, kMsgBadZoom},
        {"states", [](SetupValues& v) { v.states.clear(); }, kCaptionAttention, kMsgNoState},
        {"proxy",
         [](SetupValues& v) {
             v.useProxy = true;
             v.proxy.clear();
         },
         kCaptionError, kMsgNoHttpProxy},
    };
    for (const Case& c : cases) {
        // Each case gets a new installation, so a save or message from one case cannot reach the
        // next.
        Env e;
        FixedPrompter p(Answer::Yes);
        SetupModel m(e.app, *e.store, p);
        m.Load();
        c.change(m.v);
        EXPECT_FALSE(m.Save()) << c.what;
        ASSERT_EQ(p.asked.size(), 1u) << c.what;
        EXPECT_EQ(p.asked[0].caption, c.caption) << c.what;
        EXPECT_EQ(p.asked[0].text, c.text) << c.what;
        EXPECT_EQ(p.asked[0].icon, Icon::Error) << c.what;
    }
}

TEST(SetupModel, DialUpStep) {
    struct Case {
        const char* what;
        bool service;
        bool ticked;
        std::vector<std::string> entries;
        Answer answer;
        bool createSucceeds;
        std::vector<std::string> texts; // messages in order
        std::optional<std::string> useDfue;
        std::optional<std::string> dfue;
    } cases[] = {
        {"no service: nothing written",
         false,
         true,
         {},
         Answer::Yes,
         false,
         {},
         std::nullopt,
         std::nullopt},
        {"unticked", true, false, {"Firma"}, Answer::Yes, false, {}, "FALSE", std::nullopt},
        {"ticked with entries",
         true,
         true,
         {"Firma", "Privat"},
         Answer::Yes,
         false,
         {},
         "TRUE",
         "Privat"},
        {"no entry, No", true, true, {}, Answer::No, false, {kMsgNoDialUpEntry}, "FALSE", "Privat"},
        {"no entry, Yes, creation fails",
         true,
         true,
         {},
         Answer::Yes,
         false,
         {kMsgNoDialUpEntry, kMsgDialUpFailed},
         "FALSE",
         "Privat"},
        {"no entry, Yes, created",
         true,
         true,
         {},
         Answer::Yes,
         true,
         {kMsgNoDialUpEntry},
         "TRUE",
         "T-Online ISDN"},
    };
    for (const Case& c : cases) {
        Env e;
        FixedPrompter p(c.answer);
        TestDialUp dial;
        dial.names = c.entries;
        dial.createSucceeds = c.createSucceeds;
        SetupModel m(e.app, *e.store, p);
        // A null pointer stands for a system without dial-up; it is set before Load, which fills
        // dialUpPresent and dialUpNames, checked next.
        m.setDialUp(c.service ? &dial : nullptr);
        m.Load();
        EXPECT_EQ(m.v.dialUpPresent, c.service) << c.what;
        EXPECT_EQ(m.v.dialUpNames, c.service ? c.entries : std::vector<std::string>{}) << c.what;
        m.v.useDfue = c.ticked;
        // Each case sets DFUE to Privat. Without a service, or when unticked, it is not written.
        // When ticked, it is written as Privat, unless an entry is created, in which case the new
        // entry's name is written instead.
        m.v.dfue = "Privat";
        // Save succeeds in every case, even when no entry could be found or made; USEDFUE is then
        // stored as FALSE.
        EXPECT_TRUE(m.Save()) << c.what;
        ASSERT_EQ(p.asked.size(), c.texts.size()) << c.what;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(p.asked[i].text, c.texts[i]) << c.what;
            EXPECT_EQ(p.asked[i].caption, kCaptionAttention) << c.what;
            EXPECT_EQ(p.asked[i].icon, Icon::None) << c.what;
        }
        if (!c.texts.empty()) {
            EXPECT_EQ(p.asked[0].buttons, Buttons::YesNo) << c.what;
        }
        EXPECT_EQ(e.stored("INTERNET", "USEDFUE"), c.useDfue) << c.what;
        EXPECT_EQ(e.stored("INTERNET", "DFUE"), c.dfue) << c.what;
        // CreateEntry runs once only when a message appeared and was answered Yes, which is in the
        // two no-entry cases with Yes; it does not run after No, or when entries existed.
        EXPECT_EQ(dial.createCalls, c.answer == Answer::Yes && c.texts.size() > 0 ? 1 : 0)
            << c.what;
    }
}

TEST(SetupModel, AFailedCheckKeepsWhatWasWrittenAndApplied) {
    // The separators become current once the pictures pass, even when the date
    // fails after them; nothing is written to the file up to there.
    Env e;
    FixedPrompter p;
    SetupModel m(e.app, *e.store, p);
    m.Load();
    const std::string before = test::ReadAll(e.store->file());
    m.v.dezdel = ".";
    m.v.taudel = ",";
    // Day 32 makes the project date invalid, after the swapped separators have passed their own
    // check.
    m.v.prjDatText = "32.01.2020";
    EXPECT_FALSE(m.Save());
    // The change of separators is announced first.
    ASSERT_EQ(p.asked.size(), 2u);
    EXPECT_EQ(p.asked[0].text, kMsgSeparatorsChanged);
    EXPECT_EQ(p.asked[1].text, kMsgBadDate);
    EXPECT_EQ(e.app.dezimal, '.');
    EXPECT_EQ(e.app.tausend, ',');
    EXPECT_EQ(test::ReadAll(e.store->file()), before);
}
