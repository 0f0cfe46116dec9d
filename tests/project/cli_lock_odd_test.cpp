// Whatever stands at a project's lock name and is no readable lock (a folder,
// a FIFO) keeps every writer out: two writers racing on such a project are both
// refused and the project stays as it was.
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/fixture.h"
#include "project/projectlock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace plavoro;
using namespace plavoro::test;

namespace {

const std::vector<std::string> kEnv = {"COMPUTERNAME=BUERO1", "USERNAME=meier"};

struct OddLock {
    const char* name;
    int (*make)(const std::string& path);
};

const OddLock kOddLocks[] = {
    {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755); }},
    {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); }},
};

} // namespace

TEST(CliLockOdd, SomethingUnreadableAtTheLockNameKeepsRacingWritersOut) {
    for (const OddLock& odd : kOddLocks) {
        SCOPED_TRACE(odd.name);
        FormFolder home;
        home.AddSet("9.80");
        TempDir dir;
        auto run = [&](std::vector<std::string> args, std::string* err) {
            args.insert(args.begin(), {"--home", home.dir.path()});
            return RunProgram(CliPath(), args, nullptr, err, kEnv);
        };
        std::string err;
        ASSERT_EQ(
            run({"new", "--state", "BAY", "--name", "Gr\xC3\xBC\xC3\x9F", "--dir", dir.path()},
                &err),
            0)
            << err;
        const std::string file = dir.path() + "/Gr\xC3\xBC\xC3\x9F.PRJ";
        auto before = ReadFileBytes(file);
        ASSERT_TRUE(before);
        ASSERT_EQ(odd.make(LockFilePath(file)), 0);

        // The program's own attempt reports a holder it cannot name.
        LockAttempt at =
            AcquireProjectLock(file, CurrentLockOwner("MEIER", "BUERO1", kLockProgram));
        EXPECT_EQ(at.result, LockAttempt::Held);
        EXPECT_EQ(at.state, LockHolder::Unknown);
        EXPECT_TRUE(at.holder.Anonymous());
        EXPECT_FALSE(at.lock);
        // Breaking it cannot remove what is no lock either.
        at = AcquireProjectLock(file, CurrentLockOwner("MEIER", "BUERO1", kLockProgram), true);
        EXPECT_EQ(at.result, LockAttempt::Held);

        int rcA = 0, rcB = 0;
        std::string errA, errB;
        std::thread ta([&] { rcA = run({"set", file, "--stamm", "3", "a"}, &errA); });
        std::thread tb([&] { rcB = run({"set", file, "--stamm", "4", "b"}, &errB); });
        ta.join();
        tb.join();
        EXPECT_NE(rcA, 0);
        EXPECT_NE(rcB, 0);
        EXPECT_NE(errA.find("open elsewhere"), std::string::npos) << errA;
        EXPECT_EQ(ReadFileBytes(file), before);
        // What stood there is left alone.
        struct stat st {};
        ASSERT_EQ(::lstat(LockFilePath(file).c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
}
