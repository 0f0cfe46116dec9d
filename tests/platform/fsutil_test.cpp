#include "platform/fsutil.h"

#include "common/testutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace plavoro;
using plavoro::test::TempDir;

TEST(FindNoCase, FindsNamesWithoutRegardToCase) {
    TempDir dir;
    dir.write("FORMULAR/9.80/FKORRBAY.SEQ", "x");
    dir.write("FORMULAR/9.80/frageBAY.pos", "y");
    EXPECT_EQ(FindNoCase(dir.path(), "formular/9.80/fkorrbay.seq"),
              dir.file("FORMULAR/9.80/FKORRBAY.SEQ"));
    EXPECT_EQ(FindNoCase(dir.path(), "FORMULAR\\9.80\\FRAGEBAY.POS"),
              dir.file("FORMULAR/9.80/frageBAY.pos"));
    EXPECT_EQ(FindNoCase(dir.path() + "/FORMULAR/9.80", "FKORRHAM.SEQ"), "");
    EXPECT_EQ(FindNoCase(dir.path(), ""), "");
}

TEST(WriteFileAtomic, ReplacesWholeAndKeepsTheBackup) {
    TempDir dir;
    std::string f = dir.write("p.prj", "old");
    ASSERT_TRUE(WriteFileAtomic(f, "new", nullptr, dir.file("p.BAK")));
    EXPECT_EQ(test::ReadAll(f), "new");
    EXPECT_EQ(test::ReadAll(dir.file("p.BAK")), "old");
    ASSERT_TRUE(WriteFileAtomic(f, "newer", nullptr, dir.file("p.BAK")));
    EXPECT_EQ(test::ReadAll(dir.file("p.BAK")), "new");
}

TEST(WriteFileAtomic, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    std::string f = dir.write("ro/p.prj", "old");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.file("ro").c_str(), 0555);
    std::string err;
    {
        test::AsUnprivileged user;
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
    EXPECT_EQ(ToSlashes("\\\\srv\\share"), "//srv/share");
}
