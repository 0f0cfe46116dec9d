// plavoro-cli and the project lock: commands that write a project refuse one
// that a running program holds, write it with --ignore-lock, take over the
// lock of a process that is gone, and run side by side without losing edits.
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/fixture.h"
#include "project/lock_fixture.h"
#include "project/projectlock.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace plavoro;
using namespace plavoro::test;

namespace {

// Every run sees the computer name BUERO1, the same one ProgramLock writes into its locks, so
// those locks look as if they came from this computer.
const std::vector<std::string> kEnv = {"COMPUTERNAME=BUERO1", "USERNAME=meier"};

// Construction runs the CLI's new command. Because this is a constructor, a failure there is only
// recorded with EXPECT_EQ, and the test goes on with an empty project path.
struct Office {
    FormFolder home;
    TempDir dir;
    std::string file;
    Office() {
        home.AddSet("9.80");
        std::string err;
        EXPECT_EQ(
            Run({"new", "--state", "BAY", "--name", "M\xC3\xBC\xC3\x9Fig", "--dir", dir.path()},
                nullptr, &err),
            0)
            << err;
        file = dir.path() + "/M\xC3\xBC\xC3\x9Fig.PRJ";
    }
    int Run(std::vector<std::string> args, QJsonObject* json = nullptr,
            std::string* err = nullptr) const {
        args.insert(args.begin(), {"--home", home.dir.path()});
        std::string out, e;
        // The error text of every run is captured, because the tests check holder names and line
        // counts in it.
        int rc = RunProgram(CliPath(), args, &out, &e, kEnv);
        if (json)
            *json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
        if (err)
            *err = e;
        return rc;
    }
    std::string Stamm(int n) const {
        QJsonObject o;
        Run({"dump", file}, &o);
        // dump keys master data by its number as a string. A datum that is not set reads as "".
        return o["stamm"].toObject()[QString::number(n)].toString().toStdString();
    }
};

// The lock an open program on this computer writes.
LockOwner ProgramLock(long pid) {
    LockOwner o = CurrentLockOwner("SCHULZ", "BUERO1", kLockProgram);
    // The pid is stored together with its start ticks, so the lock names that exact process. The
    // since value is fixed, so the refusal text can be checked word for word.
    o.pid = pid;
    o.start = ProcessStartTicks(pid);
    o.since = "03.04.2026 07:45";
    return o;
}

} // namespace

TEST(CliLock, WritingCommandsRefuseAProjectARunningProgramHolds) {
    Office o;
    Sleeper program;
    const std::string lock = FormatLockFile(ProgramLock(program.pid));
    ASSERT_TRUE(WriteFileAtomic(LockFilePath(o.file), lock));
    const std::string before = ReadAll(o.file);
    // import names a file that does not exist, yet the lock message must still appear. So the lock
    // refuses before the import file is read. new targets the existing, locked project name.
    const std::vector<std::vector<std::string>> commands = {
        {"set", o.file, "--stamm", "1", "x"},
        {"add-form", o.file, "--set", "1", "--number", "3"},
        {"resave", o.file},
        {"import", o.file, o.dir.file("nirgends.EXD")},
        {"archive", o.file},
        {"house-file", o.file, "--file-form", "1", "--into", "1.1"},
        {"new", "--state", "BAY", "--name", "M\xC3\xBC\xC3\x9Fig", "--dir", o.dir.path()},
    };
    for (const auto& c : commands) {
        std::string err;
        EXPECT_NE(o.Run(c, nullptr, &err), 0) << c[0];
        // One line that names the holder.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c[0] << ": " << err;
        EXPECT_NE(err.find("SCHULZ on BUERO1 since 03.04.2026 07:45 (plavoro " +
                           std::to_string(program.pid) + ")"),
                  std::string::npos)
            << c[0] << ": " << err;
        EXPECT_EQ(ReadAll(o.file), before) << c[0];
        EXPECT_EQ(ReadAll(LockFilePath(o.file)), lock) << c[0];
    }
    // Reading is not writing.
    std::string err;
    EXPECT_EQ(o.Run({"dump", o.file}, nullptr, &err), 0) << err;

    // --ignore-lock writes, and leaves the program's lock where it is.
    ASSERT_EQ(o.Run({"--ignore-lock", "set", o.file, "--stamm", "1", "trotzdem"}, nullptr, &err), 0)
        << err;
    EXPECT_EQ(o.Stamm(1), "trotzdem");
    // --ignore-lock writes without touching or removing the program's lock.
    EXPECT_EQ(ReadAll(LockFilePath(o.file)), lock);
}

TEST(CliLock, LockOfAProcessThatIsGoneDoesNotStopIt) {
    Office o;
    Sleeper crashed;
    // The start ticks are read while the process still runs. After Kill, the lock names a process
    // that is gone.
    LockOwner dead = ProgramLock(crashed.pid);
    crashed.Kill();
    ASSERT_TRUE(WriteFileAtomic(LockFilePath(o.file), FormatLockFile(dead)));
    std::string err;
    ASSERT_EQ(o.Run({"set", o.file, "--stamm", "2", "\xC3\x9F"}, nullptr, &err), 0) << err;
    EXPECT_EQ(o.Stamm(2), "\xC3\x9F");
    // The CLI takes the stale lock over and leaves no lock file behind.
    EXPECT_FALSE(FileExists(LockFilePath(o.file)));
}

TEST(CliLock, ParallelSetsKeepEveryEdit) {
    Office o;
    constexpr int kRounds = 25;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round uses fresh values, so a value left from an earlier round cannot count as
        // success.
        const std::string a = "a" + std::to_string(round), b = "b\xC3\xBC" + std::to_string(round);
        int rcA = -1, rcB = -1;
        std::string errA, errB;
        std::thread ta([&] { rcA = o.Run({"set", o.file, "--stamm", "3", a}, nullptr, &errA); });
        std::thread tb([&] { rcB = o.Run({"set", o.file, "--stamm", "4", b}, nullptr, &errB); });
        ta.join();
        tb.join();
        // Both writers must succeed; neither may be refused because the other is writing. An edit
        // lost to the other writer's save shows up as a missing value, which is counted in lost.
        ASSERT_EQ(rcA, 0) << errA;
        ASSERT_EQ(rcB, 0) << errB;
        if (o.Stamm(3) != a || o.Stamm(4) != b)
            ++lost;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_FALSE(FileExists(LockFilePath(o.file)));
}
