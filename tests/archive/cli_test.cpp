// "plavoro-cli archive" on a private copy of the demo installation whose
// archive folder is set in its settings, and "plavoro-cli print-list" on the
// test print server.
#include "common/printserver.h"
#include "common/testutil.h"

#include "project/projectfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace plavoro::test {
namespace {

namespace fs = std::filesystem;

class ArchiveCli : public ::testing::Test {
protected:
    // Builds a private installation for each test. The demo's form sets and templates are shared
    // through symlinks, while its .ini and .conf files are copied, so settings written by the CLI
    // never touch the demo.
    void SetUp() override {
        home = dir.path() + "/Installation/";
        fs::create_directories(home);
        // The form sets and templates of the demo; settings of its own.
        fs::create_directory_symlink(DemoDir() + "/FORMULAR", home + "FORMULAR");
        fs::create_directory_symlink(DemoDir() + "/VORLAGEN", home + "VORLAGEN");
        for (const auto& e : fs::directory_iterator(DemoDir()))
            if (e.is_regular_file() &&
                (e.path().extension() == ".ini" || e.path().extension() == ".conf"))
                fs::copy_file(e.path(), home + e.path().filename().string());
        projects = dir.path() + "/Projekte M\xC3\xBCller/";
        // Split because 'e' is a hex digit and \x9Fe would be read as one escape. Both folder
        // names contain spaces and UTF-8 letters.
        archive = dir.path() + "/Archiv Stra\xC3\x9F"
                               "e/";
        fs::create_directories(projects);
        fs::create_directories(archive);
        std::string err;
        // The archive folder is stored in the user settings of this installation, and the archive
        // command reads it from there.
        ASSERT_EQ(Cli({"settings", "set", "PFAD", "ARCHIVE", archive, "--user"}, nullptr, &err), 0)
            << err;
    }

    // Every call is pointed at the private installation by putting `--home` in front of the given
    // arguments.
    int Cli(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
        args.insert(args.begin(), {"--home", home});
        return RunProgram(CliPath(), args, out, err);
    }

    // A project from the demo's template, saved in `folder`.
    std::string NewProject(const std::string& folder, const std::string& name) {
        std::string out, err;
        EXPECT_EQ(Cli({"new", "--state", "BAY", "--name", name, "--dir", folder, "--template",
                       DemoDir() + "/VORLAGEN/Wohnhaus BAY.PJT"},
                      &out, &err),
                  0)
            << err;
        return folder + name + ".PRJ";
    }

    TempDir dir;
    std::string home, projects, archive;
};

TEST_F(ArchiveCli, ArchivesOnceAndAsksBeforeReplacing) {
    const std::string path = NewProject(projects, "Bauantrag S\xC3\xBC"
                                                  "d");
    ASSERT_TRUE(fs::exists(path));
    std::string out, err;
    // With the house file, the PDF includes its pages.
    ASSERT_EQ(Cli({"archive", path, "--with-house-file"}, &out, &err), 0) << err;
    const std::string moved = archive + "Bauantrag S\xC3\xBC"
                                        "d.PRJ";
    // The output must carry a "project" field and the PDF's path inside the archive folder.
    EXPECT_NE(out.find("\"project\""), std::string::npos) << out;
    EXPECT_NE(out.find("Archiv Stra\xC3\x9F"
                       "e/Bauantrag S\xC3\xBC"
                       "d.pdf"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(ReadProjectSummary(moved).archiviert, 1);
    // The file starts with the PDF signature, so a real PDF was written there.
    EXPECT_EQ(ReadAll(archive + "Bauantrag S\xC3\xBC"
                                "d.pdf")
                  .substr(0, 5),
              "%PDF-");

    // Archived already: refused, nothing changes.
    EXPECT_NE(Cli({"archive", moved}, &out, &err), 0);
    // A second archive of an already archived project fails with a message on stderr.
    EXPECT_NE(err.find("already archived"), std::string::npos) << err;

    // Another project of the same name: only with --replace.
    const std::string other = NewProject(dir.path() + "/Zweiter Ordner/", "Bauantrag S\xC3\xBC"
                                                                          "d");
    // A project of the same file name from another folder is refused without `--replace` and stays
    // where it was.
    EXPECT_NE(Cli({"archive", other}, &out, &err), 0);
    EXPECT_NE(err.find("same name"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(other));
    // With `--replace` it moves in. The archived file at `moved` is then this project and is still
    // marked.
    EXPECT_EQ(Cli({"archive", other, "--replace"}, &out, &err), 0) << err;
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(ReadProjectSummary(moved).archiviert, 1);

    // A missing file and a missing argument must both end with a nonzero exit code.
    EXPECT_NE(Cli({"archive", dir.path() + "/fehlt.PRJ"}, &out, &err), 0);
    EXPECT_NE(Cli({"archive"}, &out, &err), 0);
}

TEST_F(ArchiveCli, PrintListGoesToTheQueue) {
    // The test is skipped where the print server cannot run.
    if (!PrintServer::Available())
        GTEST_SKIP() << "needs root, cupsd, the cups-pdf backend and pdftotext";
    PrintServer server;
    std::string why;
    ASSERT_TRUE(server.Start(why)) << why;
    NewProject(projects, "Eins");
    NewProject(projects, "Zwei");
    std::string out, err;
    // The CLI runs with the server's environment, so it talks to the test print server.
    ASSERT_EQ(RunProgram(CliPath(),
                         {"--home", home, "print-list", projects, "--printer", server.queue()},
                         &out, &err, {server.Env()}),
              0)
        << err;
    // Two projects fit on one page of the list.
    EXPECT_NE(out.find("\"pages\": 1"), std::string::npos) << out;
    EXPECT_NE(out.find("Projektliste:"), std::string::npos) << out;
    // Exactly one PDF must arrive from the queue.
    EXPECT_EQ(server.WaitForPdf().size(), 1u);

    EXPECT_NE(RunProgram(CliPath(),
                         {"--home", home, "print-list", projects, "--printer", "keine_schlange"},
                         &out, &err, {server.Env()}),
              0);
    // An unknown queue name fails with this message.
    EXPECT_NE(err.find("printer queue not found"), std::string::npos) << err;
}

} // namespace
} // namespace plavoro::test
