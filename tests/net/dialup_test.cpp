/*
 * Tests how nmcli's terse connection listing is parsed, and the dial-up service and connection
 * built on top of it. A Script object plays the nmcli program. NmcliService takes its runner,
 * which answers each argument list from captured text and records the call. DialUpConnection is
 * then driven through Dial and its own destruction. The test checks which up and down commands
 * reached the runner and which pauses were requested along the way.
 */
#include "net/dialup.h"

#include <gtest/gtest.h>

#include <map>

using namespace plavoro;

// Output of `nmcli -t -f NAME,TYPE connection show` as captured on a system
// with a mobile-broadband stick, a DSL line and the usual others.
static const char* kConnections = "Kabelgebunden 1:802-3-ethernet\n"
                                  "Telekom mobil:gsm\n"
                                  "DSL M\xC3\xBCnchen:pppoe\n"
                                  "Funk\\:Netz:802-11-wireless\n"
                                  "Alt\\\\CDMA:cdma\n"
                                  "lo:loopback\n";

TEST(DialUpParse, TerseFieldsAndDialUpKinds) {
    // In terse output a backslash escapes a colon or a backslash, and a trailing colon gives an
    // empty last field.
    EXPECT_EQ(SplitNmcliLine("a\\:b:c\\\\d:"), (std::vector<std::string>{"a:b", "c\\d", ""}));
    const auto all = ParseNmcliConnections(kConnections);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[3].name, "Funk:Netz");
    std::vector<std::string> dial;
    // Only gsm, pppoe and cdma count as dial-up kinds in this listing; ethernet, wireless and
    // loopback do not.
    for (const auto& c : all)
        if (IsDialUpType(c.type))
            dial.push_back(c.name);
    EXPECT_EQ(dial, (std::vector<std::string>{"Telekom mobil", "DSL M\xC3\xBCnchen", "Alt\\CDMA"}));
    EXPECT_TRUE(ParseNmcliConnections("").empty());
    // A line with an empty name, and a line with only one field, each yield no connection.
    EXPECT_TRUE(ParseNmcliConnections(":gsm\nnur-ein-feld\n").empty());
}

namespace {
// Plays nmcli's part from captured answers and notes every call.
struct Script {
    std::string active; // output of the --active listing
    bool upWorks = true;
    bool running = true;
    std::vector<std::string> calls;
    // The runner joins the arguments with spaces and matches the whole string. A stopped manager
    // answers with empty output and exit code 8, a failed dial with 4, and any other call
    // succeeds.
    NmcliService::Runner runner() {
        return [this](const std::vector<std::string>& a, std::string& out) {
            std::string call;
            for (const auto& s : a)
                call += (call.empty() ? "" : " ") + s;
            calls.push_back(call);
            if (call == "-t -f RUNNING general") {
                out = running ? "running\n" : "";
                return running ? 0 : 8;
            }
            if (call == "-t -f NAME,TYPE connection show") {
                out = kConnections;
                return 0;
            }
            if (call == "-t -f NAME,TYPE connection show --active") {
                out = active;
                return 0;
            }
            if (call.rfind("--wait 90 connection up id ", 0) == 0)
                return upWorks ? 0 : 4;
            return 0;
        };
    }
};
} // namespace

TEST(DialUpConnection, NamesComeAsSettingsText) {
    Script s;
    NmcliService svc(s.runner());
    EXPECT_TRUE(svc.Running());
    // nmcli answers in UTF-8, but the name comes back with its two-byte sequence turned into the
    // single byte \xFC, the settings' form.
    EXPECT_EQ(svc.Names(),
              (std::vector<std::string>{"Telekom mobil", "DSL M\xFCnchen", "Alt\\CDMA"}));
    Script off;
    off.running = false;
    EXPECT_FALSE(NmcliService(off.runner()).Running());
}

TEST(DialUpConnection, DialsAndHangsUpWhatItMade) {
    // An empty entry dials the first dial-up kind, not the ethernet entry listed first. A
    // connection already active is reused, with no up, no down and no pause. The failing entry is
    // given in single-byte form and dialed in UTF-8.
    struct Case {
        const char* what;
        std::string entry;
        std::string active;
        bool upWorks;
        bool connected, reused;
        std::vector<std::string> calls; // after the two listings
        std::vector<int> waits;
    } cases[] = {
        {"empty name dials the first entry",
         "",
         "",
         true,
         true,
         false,
         {"--wait 90 connection up id Telekom mobil", "connection down id Telekom mobil"},
         {3000}},
        {"already up: re-used and left up",
         "Telekom mobil",
         "Telekom mobil:gsm\n",
         true,
         true,
         true,
         {},
         {}},
        {"failed dial hangs up and waits",
         "DSL M\xFCnchen",
         "",
         false,
         false,
         false,
         {"--wait 90 connection up id DSL M\xC3\xBCnchen", "connection down id DSL M\xC3\xBCnchen"},
         {3000}},
    };
    for (const auto& c : cases) {
        Script s;
        s.active = c.active;
        s.upWorks = c.upWorks;
        NmcliService svc(s.runner());
        std::vector<int> waits;
        {
            // The block ends d's lifetime, so any hang-up made by its destructor is among the
            // calls checked below.
            DialUpConnection d(svc, c.entry, [&](int ms) { waits.push_back(ms); });
            d.Dial();
            EXPECT_EQ(d.connected(), c.connected) << c.what;
            EXPECT_EQ(d.reused(), c.reused) << c.what;
            if (!c.upWorks) { // the caller learns of the failure only after the pause
                EXPECT_EQ(waits, std::vector<int>{3000}) << c.what;
            }
        }
        std::vector<std::string> rest;
        // The listings and the running query all start with "-t ", so dropping them leaves only
        // dials and hang-ups.
        for (const auto& call : s.calls)
            if (call.rfind("-t ", 0) != 0)
                rest.push_back(call);
        EXPECT_EQ(rest, c.calls) << c.what;
        EXPECT_EQ(waits, c.waits) << c.what;
    }
}

// When SystemDialUpService reports no service, SystemDialUp must return nullptr.
TEST(DialUpConnection, NoNetworkManagerMeansNoService) {
    // This machine has nmcli but no running network manager: the settings
    // dialog then offers no dial-up.
    if (!SystemDialUpService())
        EXPECT_EQ(SystemDialUp(), nullptr);
    else
        GTEST_SKIP() << "a network manager runs here";
}
