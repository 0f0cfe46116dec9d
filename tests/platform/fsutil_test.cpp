/*
 * Tests the file helpers. These cover case-free lookup, path joining and splitting, bounded reads
 * that refuse non-regular and oversized files, and atomic writes that keep a backup. The atomic
 * write tests show that the helpers follow symbolic links, leave no temporaries behind and shorten
 * temporary names for long file names. They also show that temporaries left by dead processes are
 * swept by name and process id, while a live process's temporaries are kept.
 */
#include "platform/fsutil.h"

#include "common/testutil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace plavoro;
using plavoro::test::TempDir;

TEST(FindNoCase, FindsNamesWithoutRegardToCase) {
    TempDir dir;
    dir.write("FORMULAR/9.80/FKORRBAY.SEQ", "x");
    dir.write("FORMULAR/9.80/frageBAY.pos", "y");
    EXPECT_EQ(FindNoCase(dir.path(), "formular/9.80/fkorrbay.seq"),
              dir.file("FORMULAR/9.80/FKORRBAY.SEQ"));
    // Backslashes in the relative path work as separators.
    EXPECT_EQ(FindNoCase(dir.path(), "FORMULAR\\9.80\\FRAGEBAY.POS"),
              dir.file("FORMULAR/9.80/frageBAY.pos"));
    EXPECT_EQ(FindNoCase(dir.path() + "/FORMULAR/9.80", "FKORRHAM.SEQ"), "");
    // An empty relative path finds nothing rather than the base folder.
    EXPECT_EQ(FindNoCase(dir.path(), ""), "");
}

TEST(WriteFileAtomic, ReplacesWholeAndKeepsTheBackup) {
    TempDir dir;
    std::string f = dir.write("p.prj", "old");
    ASSERT_TRUE(WriteFileAtomic(f, "new", nullptr, dir.file("p.BAK")));
    EXPECT_EQ(test::ReadAll(f), "new");
    EXPECT_EQ(test::ReadAll(dir.file("p.BAK")), "old");
    // Each write moves the previous content into the backup, so after the second write the backup
    // holds "new", not "old".
    ASSERT_TRUE(WriteFileAtomic(f, "newer", nullptr, dir.file("p.BAK")));
    EXPECT_EQ(test::ReadAll(dir.file("p.BAK")), "new");
}

TEST(WriteFileAtomic, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    std::string f = dir.write("ro/p.prj", "old");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.file("ro").c_str(), 0555);
    // The folder holding the file is made read-only. The write runs unprivileged because root
    // would ignore the mode bits, and the last chmod restores write access so the temporary folder
    // can be removed.
    std::string err;
    {
        test::AsUnprivileged user;
        // The failed write reports a message and leaves the old content in place.
        EXPECT_FALSE(WriteFileAtomic(f, "new", &err));
    }
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(test::ReadAll(f), "old");
    ::chmod(dir.file("ro").c_str(), 0755);
}

TEST(PathHelpers, JoinAndSplit) {
    EXPECT_EQ(JoinPath("/a/b/", "c"), "/a/b/c");
    EXPECT_EQ(JoinPath("/a/b", "/c"), "/a/b/c");
    EXPECT_EQ(DirName("/a/b/c.prj"), "/a/b/");
    EXPECT_EQ(BaseName("C:\\x\\y.prj"), "y.prj");
    // A leading double backslash becomes a double slash.
    EXPECT_EQ(ToSlashes("\\\\srv\\share"), "//srv/share");
}

namespace {

// Entries lists a folder's names without "." and "..", and returns an empty list if the folder
// cannot be opened. Sorting makes the comparisons independent of readdir order.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A process id that no running process has: a child that has been reaped.
pid_t DeadPid() {
    // The child leaves at once through _exit, so it runs none of the parent's exit handlers.
    // waitpid reaps it, so its id belongs to no live process.
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST(ReadFileBytes, OnlyRegularFilesAndOnlyUpToTheLimit) {
    TempDir dir;
    std::string fifo = dir.file("fifo.PRJ");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes the FIFO: reading it must return at once, not block.
    ReadFailure why = ReadFailure::None;
    EXPECT_FALSE(ReadFileBytes(fifo, 1000, &why));
    EXPECT_EQ(why, ReadFailure::NotRegular);
    EXPECT_FALSE(ReadFileHead(fifo, 100, &why));
    EXPECT_EQ(why, ReadFailure::NotRegular);
    for (const char* dev : {"/dev/zero", "/dev/null"}) {
        EXPECT_FALSE(ReadFileBytes(dev, 1000, &why)) << dev;
        EXPECT_EQ(why, ReadFailure::NotRegular) << dev;
    }
    // A directory is refused as well.
    EXPECT_FALSE(ReadFileBytes(dir.path(), 1000, &why));

    // A sparse file far over the limit is refused by its size, without reading it.
    std::string big = dir.file("gross\xC3\xBC.PRJ");
    int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // off_t(2) << 30 gives a sparse file of 2147483648 bytes. The limit below is 1 << 20 = 1048576
    // bytes, so the size alone refuses it.
    ASSERT_EQ(::ftruncate(fd, off_t(2) << 30), 0);
    ::close(fd);
    EXPECT_FALSE(ReadFileBytes(big, size_t(1) << 20, &why));
    EXPECT_EQ(why, ReadFailure::TooLarge);
    // ReadFileHead still reads the first 4 bytes of the sparse file; they are zeros.
    EXPECT_EQ(ReadFileHead(big, 4).value_or("x"), std::string(4, '\0'));

    std::string f = dir.write("stra\xC3\x9F"
                              "e.txt",
                              "abcdef");
    EXPECT_EQ(ReadFileBytes(f, 6).value_or(""), "abcdef");
    // The limit is inclusive: the 6-byte file passes with limit 6 and is refused with limit 5.
    EXPECT_FALSE(ReadFileBytes(f, 5));
    EXPECT_EQ(ReadFileHead(f, 4).value_or(""), "abcd");
    EXPECT_FALSE(ReadFileBytes(dir.file("missing"), 5, &why));
    EXPECT_EQ(why, ReadFailure::Missing);
    // A single 5000-byte name component is reported as NameTooLong, not Missing.
    EXPECT_FALSE(ReadFileBytes(dir.path() + "/" + std::string(5000, 'a'), 5, &why));
    EXPECT_EQ(why, ReadFailure::NameTooLong);
}

TEST(WriteFileAtomic, ASymbolicLinkKeepsPointingAtTheNewContent) {
    TempDir dir;
    std::string real = dir.write("daten/echt.PRJ", "old");
    std::string link = dir.file("verkn\xC3\xBCpft.PRJ");
    ASSERT_EQ(::symlink("daten/echt.PRJ", link.c_str()), 0);
    // The write goes through the link to its target while the link itself stays a link. The backup
    // named after the link gets the old content, and no temporary is left next to the target.
    ASSERT_TRUE(WriteFileAtomic(link, "new", nullptr, dir.file("verkn\xC3\xBCpft.BAK")));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::ReadAll(real), "new");
    EXPECT_EQ(test::ReadAll(dir.file("verkn\xC3\xBCpft.BAK")), "old");
    EXPECT_EQ(Entries(dir.file("daten")), std::vector<std::string>{"echt.PRJ"});
}

TEST(WriteFileAtomic, ABackupHardLinkedToTheTargetLeavesNoTemporary) {
    TempDir dir;
    std::string f = dir.write("p.PRJ", "old");
    std::string bak = dir.file("p.BAK");
    // The backup starts as a hard link to the target. After the write the target holds the new
    // content and the backup the old, with no temporary left over.
    ASSERT_EQ(::link(f.c_str(), bak.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(f, "new", nullptr, bak));
    EXPECT_EQ(test::ReadAll(f), "new");
    EXPECT_EQ(test::ReadAll(bak), "old");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"p.BAK", "p.PRJ"}));
}

TEST(WriteFileAtomic, TemporariesOfDeadProcessesAreSwept) {
    TempDir dir;
    std::string f = dir.write("p.PRJ", "old");
    std::string dead = std::to_string(DeadPid());
    // The parent process is running, so its id stands for another live instance.
    std::string live = std::to_string(::getppid());
    dir.write("p.PRJ.tmp" + dead + "_17", "half");
    dir.write("p.BAK.tmp" + dead, "half");
    dir.write("p.PRJ.tmp" + live + "_3", "another instance is writing");
    dir.write("p.PRJ.tmpx", "not ours");
    dir.write("q.PRJ.tmp" + dead + "_1", "another file's");
    // Only the target's own pattern, name.tmp<dead pid>_<n>, is removed. The live process's file,
    // the non-numeric "tmpx" and another file's temporaries stay, and so does the backup's
    // temporary, which matches another name.
    SweepStaleTemporaries(f);
    EXPECT_EQ(Entries(dir.path()),
              (std::vector<std::string>{"p.BAK.tmp" + dead, "p.PRJ", "p.PRJ.tmp" + live + "_3",
                                        "p.PRJ.tmpx", "q.PRJ.tmp" + dead + "_1"}));
    ASSERT_TRUE(WriteFileAtomic(f, "new", nullptr, dir.file("p.BAK")));
    // The write with a backup also sweeps the backup's stale temporary.
    EXPECT_EQ(Entries(dir.path()),
              (std::vector<std::string>{"p.BAK", "p.PRJ", "p.PRJ.tmp" + live + "_3", "p.PRJ.tmpx",
                                        "q.PRJ.tmp" + dead + "_1"}));
}

TEST(WriteFileAtomic, ALongNameGetsAShortenedTemporary) {
    TempDir dir;
    std::string name(250, 'x');
    // The name is 250 + 4 = 254 bytes.
    name += ".PRJ"; // 254 bytes: the name fits, name + ".tmp<pid>_<n>" would not
    std::string f = dir.file(name);
    ASSERT_TRUE(WriteFileAtomic(f, "one"));
    ASSERT_TRUE(WriteFileAtomic(f, "two"));
    EXPECT_EQ(test::ReadAll(f), "two");
    // Both writes succeed and leave only the file itself.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{name});
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(dir.file(std::string(300, 'y')), "x", &err));
    // A 300-byte name cannot be created; rfind at 0 checks that the error starts with "create".
    EXPECT_EQ(err.rfind("create", 0), 0u) << err;
}
