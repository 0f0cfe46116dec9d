#include "appcore/installation.h"

#include "common/testutil.h"
#include "platform/fsutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace plavoro;
using plavoro::test::ReadAll;
using plavoro::test::TempDir;

namespace {

namespace fs = std::filesystem;

// A new version of a package file: other bytes and a later time, as a
// package update leaves them.
void NewVersion(const TempDir& share, const std::string& rel, const std::string& bytes,
                int minutes) {
    share.write(rel, bytes);
    fs::last_write_time(share.file(rel),
                        fs::file_time_type::clock::now() + std::chrono::minutes(minutes));
}

class InstallationSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        share.write("FORMULAR/9.80/BAY/FKORRBAY.SEQ", "Bauantrag\n");
        share.write("FORMULAR/9.80/A01/F01A01.pos", "Fläche\n");
        share.write("VORLAGEN/Standard_BAY.PJT", "Vorlage Straße\n");
        share.write("HILFE/Gesetzestext für Bayern.html", "BayBO\n");
        share.write("orv1.bmp", "BM");
        fs::create_directories(share.file("DATEN"));
        fs::create_directories(share.file("log"));
        target = user.path() + "/plavoro/";
    }

    InstallationSync Sync() { return SyncInstallation(share.path() + "/", target); }

    TempDir share, user;
    std::string target;
};

TEST_F(InstallationSyncTest, FirstStartCopiesEveryFileAndFolderOnce) {
    InstallationSync first = Sync();
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.copied, 5);
    EXPECT_EQ(ReadAll(target + "FORMULAR/9.80/BAY/FKORRBAY.SEQ"), "Bauantrag\n");
    EXPECT_EQ(ReadAll(target + "FORMULAR/9.80/A01/F01A01.pos"), "Fläche\n");
    EXPECT_EQ(ReadAll(target + "HILFE/Gesetzestext für Bayern.html"), "BayBO\n");
    EXPECT_TRUE(DirExists(target + "DATEN"));
    EXPECT_TRUE(DirExists(target + "log"));
    EXPECT_TRUE(FileExists(target + kInstallationRecord));
    // The copies are the user's: writable, not links into the package.
    EXPECT_FALSE(fs::is_symlink(target + "VORLAGEN/Standard_BAY.PJT"));
    EXPECT_EQ(::access((target + "VORLAGEN/Standard_BAY.PJT").c_str(), W_OK), 0);

    InstallationSync again = Sync();
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.copied, 0);
    EXPECT_EQ(again.kept, 0);
}

TEST_F(InstallationSyncTest, PackageUpdateKeepsWhatTheUserChanged) {
    ASSERT_TRUE(Sync().ok);
    // The user edits the template, deletes a law text and the project folder,
    // and keeps a settings file of their own.
    user.write("plavoro/VORLAGEN/Standard_BAY.PJT", "Büro Weiß\n");
    fs::remove(target + "HILFE/Gesetzestext für Bayern.html");
    fs::remove(target + "DATEN");
    user.write("plavoro/plav_reg.ini", "[PC\\\\]\nVersion=9.83\n");

    // The next package version changes all three files, adds a form set and
    // a file whose name the user already took.
    NewVersion(share, "VORLAGEN/Standard_BAY.PJT", "Vorlage 2\n", 5);
    NewVersion(share, "HILFE/Gesetzestext für Bayern.html", "BayBO 2\n", 5);
    NewVersion(share, "FORMULAR/9.80/BAY/FKORRBAY.SEQ", "Bauantrag 2\n", 5);
    share.write("FORMULAR/9.80/A02/F01A02.pos", "Kubatur\n");
    share.write("plav_reg.ini", "[PAKET]\n");

    InstallationSync update = Sync();
    ASSERT_TRUE(update.ok) << update.error;
    EXPECT_EQ(ReadAll(target + "FORMULAR/9.80/BAY/FKORRBAY.SEQ"), "Bauantrag 2\n");
    EXPECT_EQ(ReadAll(target + "FORMULAR/9.80/A02/F01A02.pos"), "Kubatur\n");
    EXPECT_EQ(ReadAll(target + "VORLAGEN/Standard_BAY.PJT"), "Büro Weiß\n");
    EXPECT_FALSE(FileExists(target + "HILFE/Gesetzestext für Bayern.html"));
    EXPECT_FALSE(DirExists(target + "DATEN"));
    EXPECT_EQ(ReadAll(target + "plav_reg.ini"), "[PC\\\\]\nVersion=9.83\n");
    EXPECT_EQ(update.copied, 2);
    EXPECT_EQ(update.kept, 2);

    // A file the user took as their own stays theirs in later versions too.
    NewVersion(share, "plav_reg.ini", "[PAKET2]\n", 10);
    ASSERT_TRUE(Sync().ok);
    EXPECT_EQ(ReadAll(target + "plav_reg.ini"), "[PC\\\\]\nVersion=9.83\n");
    // A file the package drops stays in the installation.
    fs::remove(share.file("FORMULAR/9.80/A02/F01A02.pos"));
    ASSERT_TRUE(Sync().ok);
    EXPECT_EQ(ReadAll(target + "FORMULAR/9.80/A02/F01A02.pos"), "Kubatur\n");
}

TEST_F(InstallationSyncTest, UnwritableInstallationIsReported) {
    user.write("plavoro", "a file where the folder should be");
    InstallationSync sync = Sync();
    EXPECT_FALSE(sync.ok);
    EXPECT_FALSE(sync.error.empty());
}

TEST(SharedDataFolderTest, OnlyAPackagedProgramHasOne) {
    TempDir prefix;
    prefix.write("lib/plavoro/plavoro", "");
    // Without the package's data the program folder is the executable's.
    EXPECT_EQ(SharedDataFolder(prefix.path() + "/lib/plavoro"), "");
    prefix.write("share/plavoro/FORMULAR/9.80/BAY/FKORRBAY.SEQ", "");
    EXPECT_EQ(SharedDataFolder(prefix.path() + "/lib/plavoro/"),
              fs::canonical(prefix.path()).string() + "/share/plavoro/");
    // A build's demo installation holds its own form sets.
    prefix.write("lib/plavoro/FORMULAR/9.80/BAY/FKORRBAY.SEQ", "");
    EXPECT_EQ(SharedDataFolder(prefix.path() + "/lib/plavoro"), "");
}

TEST(UserInstallationFolderTest, FollowsTheBaseDirectorySpecification) {
    const char* keptHome = std::getenv("HOME");
    const std::string home = keptHome ? keptHome : "";
    ::setenv("HOME", "/home/jürgen", 1);
    struct Case {
        const char* xdgDataHome;
        const char* expected;
    };
    for (const Case& c : {Case{"/daten/weiß", "/daten/weiß/plavoro/"},
                          Case{"relativ/pfad", "/home/jürgen/.local/share/plavoro/"},
                          Case{nullptr, "/home/jürgen/.local/share/plavoro/"}}) {
        if (c.xdgDataHome)
            ::setenv("XDG_DATA_HOME", c.xdgDataHome, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(UserInstallationFolder(), c.expected) << (c.xdgDataHome ? c.xdgDataHome : "-");
    }
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.c_str(), 1);
}

} // namespace
