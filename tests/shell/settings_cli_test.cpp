// The command-line tool on the settings file, including two processes writing
// at the same time.
#include "appcore/settings.h"
#include "common/testutil.h"
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

// Declared here for posix_spawn, which passes the parent's environment to each child.
extern char** environ;

using namespace plavoro;
using plavoro::test::TempDir;

namespace {

// Runs a program and waits for it, without Qt, so it can run on several threads.
int Spawn(const std::vector<std::string>& argv) {
    // The char pointers point into argv's strings, which outlive the spawn; the array ends with a
    // null pointer, and a[0] is used as a path because posix_spawn does not search PATH.
    std::vector<char*> a;
    for (const auto& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    pid_t pid = 0;
    // A failure to start or to wait, or an end by a signal, gives -1, so callers that compare with
    // 0 see it as a failure.
    if (posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds the "value" fragment that get prints; the value goes in unescaped, so it matches only
// values without quotes or backslashes, and none of the test's values has them.
std::string Utf8Json(const std::string& value) {
    return "\"value\": \"" + value + "\"";
}

} // namespace

TEST(SettingsCli, GetAndSet) {
    TempDir home;
    std::string out, err;
    ASSERT_EQ(test::RunProgram(test::CliPath(),
                               {"--home", home.path(), "settings", "get", "FORMAT", "DEZIMAL"},
                               &out, &err),
              0)
        << err;
    // On an empty home, get answers with the default decimal separator ",".
    EXPECT_NE(out.find("\"value\": \",\""), std::string::npos) << out;
    ASSERT_EQ(test::RunProgram(test::CliPath(),
                               {"--home", home.path(), "settings", "set", "INTERNET", "HTTPPORT",
                                "8080", "--computer"},
                               &out, &err, {"COMPUTERNAME=box", "USERNAME=anna"}),
              0)
        << err;
    // COMPUTERNAME box is stored upper-cased, and with --computer the user part of the section
    // stays empty between the two backslashes.
    EXPECT_EQ(IniRead(home.path() + "/plav_reg.ini", "BOX\\\\INTERNET", "HTTPPORT"), "8080");
    ASSERT_EQ(test::RunProgram(test::CliPath(),
                               {"--home", home.path(), "settings", "set", "PFAD", "PREFIX", "Bau_"},
                               &out, &err, {"COMPUTERNAME=box", "USERNAME=anna"}),
              0);
    // Without a flag PFAD lands in the user's section, with USERNAME anna upper-cased to ANNA.
    EXPECT_EQ(IniRead(home.path() + "/plav_reg.ini", "BOX\\ANNA\\PFAD", "PREFIX"), "Bau_");

    ASSERT_EQ(test::RunProgram(test::CliPath(), {"--version"}, &out), 0);
    EXPECT_EQ(out, "plavoro-cli 9.83\n");
}

TEST(SettingsCli, EachKeyKeepsItsScopeUnlessTold) {
    TempDir home;
    const std::vector<std::string> env = {"COMPUTERNAME=box", "USERNAME=anna"};
    const std::string ini = home.path() + "/plav_reg.ini";
    struct Case {
        std::vector<std::string> args; // after "settings set"
        const char* section;           // where the value must land
        const char* key;
    };
    // INTERNET and PLUPDATE go to the computer's section by default, while FORMAT and an unknown
    // section such as EIGEN go to the user's; --user and --computer override this, and a
    // lower-case name keeps its case in the section.
    const Case cases[] = {
        {{"INTERNET", "HTTPPORT", "8081"}, "BOX\\\\INTERNET", "HTTPPORT"},
        {{"PLUPDATE", "LASTUPDATE", "PlavUpd260101.exe"}, "BOX\\\\PLUPDATE", "LASTUPDATE"},
        {{"FORMAT", "DEZIMAL", ";"}, "BOX\\ANNA\\FORMAT", "DEZIMAL"},
        {{"internet", "httpport", "8082", "--user"}, "BOX\\ANNA\\internet", "httpport"},
        {{"FORMAT", "TAUSEND", "'", "--computer"}, "BOX\\\\FORMAT", "TAUSEND"},
        {{"EIGEN", "WERT", "x"}, "BOX\\ANNA\\EIGEN", "WERT"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--home", home.path(), "settings", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        ASSERT_EQ(test::RunProgram(test::CliPath(), args, &out, &err, env), 0) << err;
        EXPECT_EQ(IniRead(ini, c.section, c.key), c.args[2]) << c.section;
        // get finds it in the same scope, with the same flags.
        args[3] = "get";
        args.erase(args.begin() + 6);
        ASSERT_EQ(test::RunProgram(test::CliPath(), args, &out, &err, env), 0) << err;
        EXPECT_NE(out.find(Utf8Json(c.args[2])), std::string::npos) << out;
    }
    std::string out, err;
    // Both scope flags at once are refused.
    EXPECT_NE(test::RunProgram(
                  test::CliPath(),
                  {"--home", home.path(), "settings", "get", "A", "B", "--user", "--computer"},
                  &out, &err),
              0);
    // A value beginning with "-" after "--".
    ASSERT_EQ(test::RunProgram(test::CliPath(),
                               {"--home", home.path(), "settings", "set", "--", "FORMAT",
                                "NUMERISCH", "--z.zz9,99"},
                               &out, &err, env),
              0)
        << err;
    // After "--" the value is stored as given, leading dashes included.
    EXPECT_EQ(IniRead(ini, "BOX\\ANNA\\FORMAT", "NUMERISCH"), "--z.zz9,99");
}

// Each call must fail with exactly one line on standard error, starting with the program's name.
TEST(SettingsCli, BadInvocationsEndWithOneErrorLine) {
    TempDir home;
    const std::vector<std::vector<std::string>> bad = {
        {"settings"},
        {"settings", "frob", "A", "B"},
        {"settings", "set", "A", "B"},
        {"settings", "get", "A", "B", "--bogus"},
        {"no-such-command"},
        {"--home"},
    };
    for (auto args : bad) {
        // The lone --home case is left as it stands, since adding a folder in front would supply
        // the value it lacks.
        if (args[0] != "--home")
            args.insert(args.begin(), {"--home", home.path()});
        std::string out, err;
        int rc = test::RunProgram(test::CliPath(), args, &out, &err);
        EXPECT_NE(rc, 0) << args.back();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("plavoro-cli: ", 0), 0u) << err;
    }
}

// Each name holds a character the file uses for sections, keys, comments or line ends, or is empty
// or blank.
TEST(SettingsCli, NamesThatCannotBeReadBackAreRefused) {
    TempDir home;
    const std::string file = home.path() + "/plav_reg.ini";
    // One valid value is written first, so the file exists and its bytes can be compared
    // afterwards.
    ASSERT_EQ(test::RunProgram(test::CliPath(),
                               {"--home", home.path(), "settings", "set", "PFAD", "PREFIX", "a"}),
              0);
    const std::string before = test::ReadAll(file);
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"PF]AD", "KEY"},    {"PFAD", "KE=Y"}, {"PFAD", "A\n[X]\nB"},
        {"PF\r\nAD", "KEY"}, {";PFAD", "KEY"}, {"PFAD", ";KEY"},
        {"PFAD", "[KEY]"},   {"", "KEY"},      {"PFAD", "  "},
    };
    for (const auto& [section, key] : bad) {
        std::string out, err;
        int rc = test::RunProgram(test::CliPath(),
                                  {"--home", home.path(), "settings", "set", section, key, "v"},
                                  &out, &err);
        EXPECT_NE(rc, 0) << section << "/" << key;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("invalid"), std::string::npos) << err;
    }
    // No refused call may have changed the file, even partly.
    EXPECT_EQ(test::ReadAll(file), before);
    // The library refuses them as well.
    EXPECT_FALSE(IniWrite(file, "A\nB", "K", "v"));
    EXPECT_FALSE(IniWrite(file, "S", "K=", "v"));
    EXPECT_EQ(test::ReadAll(file), before);
    // Umlauts and blanks inside names are fine.
    ASSERT_EQ(test::RunProgram(test::CliPath(), {"--home", home.path(), "settings", "set",
                                                 "Gr\xC3\xBC\xC3\x9F"
                                                 "e A",
                                                 "Schl\xC3\xBCssel", "x"}),
              0);
}

TEST(SettingsCli, ParallelWritersKeepEveryValue) {
    TempDir home;
    const int n = 200;
    auto writer = [&](const char* prefix) {
        for (int i = 0; i < n; ++i) {
            std::string key = std::string(prefix) + std::to_string(i);
            // ASSERT_EQ inside the lambda returns only from the lambda, so a failed write stops
            // that writer's loop, and the count below then falls short.
            ASSERT_EQ(Spawn({test::CliPath(), "--home", home.path(), "settings", "set", "LAST", key,
                             "v" + key}),
                      0);
        }
    };
    // Two threads each start 200 processes one after another, so two processes often write the
    // same file at once; a write lost because one process overwrote the other lowers the count.
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    std::string file = home.path() + "/plav_reg.ini";
    SettingsStore reader(home.path() + "/", "x", "y");
    int found = 0;
    for (const char* prefix : {"A", "B"})
        for (int i = 0; i < n; ++i) {
            std::string key = std::string(prefix) + std::to_string(i);
            // Any section: the writers share the computer and user of this process.
            for (const auto& sec : IniSections(file))
                if (IniRead(file, sec, key) == "v" + key)
                    ++found;
        }
    // Two writers with 200 distinct keys each give 400 when every value survived.
    EXPECT_EQ(found, 2 * n);
}
