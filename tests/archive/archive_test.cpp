// The archive without windows: moving the project file, the checks before the
// PDF, the archive PDF with and without the house file, taking a project back
// and showing an archived project's PDF.
#include "archive/archive_fixture.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "common/testutil.h"
#include "exchange/gfx/archive.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projectlock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace plavoro {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFolders;

TEST(ArchiveMove, RenameReplaceSelfAndFailure) {
    test::TempDir dir;
    // Folder names hold spaces and two-byte UTF-8 letters, and each ends in a slash, so the move
    // has to cope with non-ASCII paths and can build the target by appending the file name.
    const std::string a = dir.path() + "/Quelle \xC3\xA4/", b = dir.path() + "/Ziel \xC3\x9F/";
    MakeDirs(a);
    MakeDirs(b);
    const std::string src = dir.write("Quelle \xC3\xA4/Haus.PRJ", "neu");
    dir.write("Ziel \xC3\x9F/Haus.PRJ", "alt");
    std::string target, error;
    // Moves `src` into folder `b` and reports the resulting path in `target`. A file of the same
    // name already in `b` is overwritten, so the content read back must be the source's "neu", not
    // "alt".
    ASSERT_TRUE(MoveFileInto(src, b, target, &error)) << error;
    EXPECT_EQ(target, b + "Haus.PRJ");
    EXPECT_FALSE(FileExists(src));
    EXPECT_EQ(test::ReadAll(target), "neu"); // the older file there is replaced

    // Onto itself: nothing happens, the file stays.
    ASSERT_TRUE(MoveFileInto(target, b, target, &error));
    // Passing the file's own folder as the destination must succeed and leave the content as it
    // was.
    EXPECT_EQ(test::ReadAll(target), "neu");

    // A missing folder: the file stays where it was.
    EXPECT_FALSE(MoveFileInto(target, dir.path() + "/fehlt/", target, &error));
    // A failed move must explain itself through the error string.
    EXPECT_FALSE(error.empty());
    // `b + "Haus.PRJ"` is read rather than `target`, because `target` was also the output argument
    // of the failed call and may no longer name the original place.
    EXPECT_EQ(test::ReadAll(b + "Haus.PRJ"), "neu");
}

TEST(ArchiveMove, AcrossFileSystemsTheCopyIsCompleteBeforeTheOriginalGoes) {
    // Compares the device numbers of /dev/shm and the temp folder. Only when they differ can a
    // rename not do the move, which forces the copy-then-delete path this test is about.
    struct stat shm {};
    struct stat tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    test::TempDir dir;
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer,
    // which `data()` gives since C++17.
    std::string other = "/dev/shm/plavoro-archiv-XXXXXX";
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    // 300000 bytes of varying content, each the low byte of i*7. For example, i=36 gives 252 and
    // i=37 gives 259, whose low byte is 3. A truncated or misordered copy would therefore not
    // compare equal.
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    const std::string src = dir.write("Gro\xC3\x9F.PRJ", bytes);
    std::string target, error;
    const bool moved = MoveFileInto(src, other, target, &error);
    // The copy is read and the temporary folder removed before any ASSERT runs. A failing ASSERT
    // returns from the test at once and would otherwise leave the folder behind in /dev/shm.
    const std::string copied = FileExists(target) ? test::ReadAll(target) : std::string();
    fs::remove_all(other);
    ASSERT_TRUE(moved) << error;
    EXPECT_FALSE(FileExists(src));
    EXPECT_EQ(copied, bytes);
}

// Each version string is checked separately. Those below 8.00 ("7.50", "5.03") need conversion;
// "8.00" and later do not.
TEST(ArchiveVersion, FilesBeforeEightMustBeConverted) {
    const struct {
        const char* version;
        bool convert;
    } cases[] = {{"7.50", true}, {"5.03", true}, {"8.00", false}, {"9.00", false}, {"9.83", false}};
    for (const auto& c : cases)
        EXPECT_EQ(NeedsConversionBeforeArchive(c.version), c.convert) << c.version;
}

class ArchiveTest : public ::testing::Test {
protected:
    ArchiveFolders f;
    FixedPrompter yes{Answer::Yes}, no{Answer::No};

    // Builds the job both kinds of archive run take. The program folder ends in a slash, and
    // `house` chooses whether the house file's pages join the PDF.
    ArchiveJob Job(bool house) const {
        ArchiveJob job;
        job.archiveFolder = f.archive;
        job.programFolder = f.dir.path() + "/";
        job.withHouseFile = house;
        return job;
    }
};

TEST_F(ArchiveTest, NameClashIsAskedOnlyOutsideTheArchiveFolder) {
    // The literal is split because a hex escape swallows every following hex digit: written as one
    // piece, \xFCd would become a single escape. The fixture gets the one-byte form of the letter,
    // while the expected paths below use its two-byte UTF-8 form.
    const std::string path = f.Write(f.projects,
                                     "Haus S\xFC"
                                     "d",
                                     false);
    ASSERT_FALSE(path.empty());
    // A project of the same file name already lies in the archive.
    ASSERT_FALSE(f.Write(f.archive,
                         "Haus S\xFC"
                         "d",
                         false)
                     .empty());
    auto p = f.Read(path, no);
    ASSERT_TRUE(p);

    // When the clash question is declined, PrepareArchive returns false after exactly one question
    // and the archived mark stays 0.
    EXPECT_FALSE(PrepareArchive(*p, f.archive, no));
    ASSERT_EQ(no.asked.size(), 1u);
    EXPECT_EQ(no.asked[0].text, archivemsg::kNameClash);
    EXPECT_EQ(no.asked[0].caption, "A C H T U N G !");
    EXPECT_EQ(no.asked[0].buttons, Buttons::YesNo);
    EXPECT_EQ(p->reserve[kResArchived], 0);

    // Answering yes to the same clash lets preparation go on and sets the archived mark to 1.
    EXPECT_TRUE(PrepareArchive(*p, f.archive, yes));
    EXPECT_EQ(p->reserve[kResArchived], 1);

    // The project already in the archive folder is no clash with itself.
    FixedPrompter none(Answer::No);
    // The archive's own copy is opened by its UTF-8 file name.
    auto inArchive = f.Read(f.archive + "Haus S\xC3\xBC"
                                        "d.PRJ",
                            none);
    ASSERT_TRUE(inArchive);
    // The archive folder is passed without its trailing slash. The project inside it must still be
    // seen as lying in that same folder, so no question is asked at all.
    EXPECT_TRUE(PrepareArchive(*inArchive, f.archive.substr(0, f.archive.size() - 1), none));
    EXPECT_TRUE(none.asked.empty());
}

TEST_F(ArchiveTest, MissingArchiveFolderStopsAndTakesTheMarkOff) {
    const std::string path = f.Write(f.projects, "Haus", false);
    auto p = f.Read(path, no);
    ASSERT_TRUE(p);
    // A missing archive folder fails preparation after one error message, with the caption that
    // differs from the clash question's.
    EXPECT_FALSE(PrepareArchive(*p, f.dir.path() + "/kein Archiv/", no));
    ASSERT_EQ(no.asked.size(), 1u);
    EXPECT_EQ(no.asked[0].text, archivemsg::kNoFolder);
    EXPECT_EQ(no.asked[0].caption, "F E H L E R !");
    // A later save must not archive the project by accident.
    EXPECT_EQ(p->reserve[kResArchived], 0);
}

TEST_F(ArchiveTest, ArchivingWritesThePdfMarksAndMovesTheFile) {
    // Runs twice in one fixture. In the second round a project and PDF of the same name already
    // lie in the archive, which the `yes` prompter accepts as a clash.
    for (bool house : {false, true}) {
        SCOPED_TRACE(house ? "with house file" : "without house file");
        const std::string path = f.Write(f.projects,
                                         "Haus S\xFC"
                                         "d",
                                         true);
        auto p = f.Read(path, no);
        ASSERT_TRUE(p);
        // The second round replaces the first round's file in the archive.
        ASSERT_TRUE(PrepareArchive(*p, f.archive, yes));
        FixedPrompter messages;
        ArchiveResult r = WriteArchive(*p, Job(house), messages);
        // On failure, the first message is streamed so the reason shows in the test output.
        ASSERT_TRUE(r.ok) << (messages.asked.empty() ? "" : messages.asked[0].text);
        // A successful run shows no message at all.
        EXPECT_TRUE(messages.asked.empty());
        EXPECT_EQ(r.pdf, f.archive + "Haus S\xC3\xBC"
                                     "d.pdf");
        EXPECT_EQ(r.projectFile, f.archive + "Haus S\xC3\xBC"
                                             "d.PRJ");
        EXPECT_FALSE(FileExists(path));
        // Five pages of the three forms, two more for the house file.
        EXPECT_EQ(test::PdfPages(r.pdf), house ? 7 : 5);
        ProjectSummary s = ReadProjectSummary(r.projectFile);
        EXPECT_TRUE(s.isProject);
        EXPECT_EQ(s.archiviert, 1);
    }
}

// The project is written without house file forms, and the job is also built without the house
// file.
TEST_F(ArchiveTest, AFailedPdfLeavesTheFileActiveWhereItWas) {
    const std::string path = f.Write(f.projects, "Haus", false);
    auto p = f.Read(path, no);
    ASSERT_TRUE(p);
    ASSERT_TRUE(PrepareArchive(*p, f.archive, no));
    // A folder in the way of the PDF: the export cannot start its document.
    MakeDirs(f.archive + "Haus.pdf/x");
    FixedPrompter messages;
    // A folder standing at the PDF's name makes the run fail before anything moves.
    EXPECT_FALSE(WriteArchive(*p, Job(false), messages).ok);
    EXPECT_FALSE(messages.asked.empty());
    // On failure the in-memory mark is reset to 0, and the file on disk stays unmarked and in the
    // projects folder.
    EXPECT_EQ(p->reserve[kResArchived], 0);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadProjectSummary(path).archiviert, 0);
    EXPECT_FALSE(FileExists(f.archive + "Haus.PRJ"));
}

TEST_F(ArchiveTest, BrowserLeavesAProjectOpenElsewhere) {
    const std::string path = f.Write(f.projects, "Haus", true);
    LockOwner far = CurrentLockOwner("SCHULZ", "ANDERER-PC", kLockProgram);
    // A lock file naming another user and computer makes the project count as open elsewhere.
    ASSERT_TRUE(WriteFileAtomic(LockFilePath(path), FormatLockFile(far)));
    ToggleJob job;
    job.archive = Job(true);
    job.formFolder = f.dir.path() + "/FORMULAR/";
    FixedPrompter p(Answer::Yes);
    // With the project open elsewhere, the browser's toggle does nothing, even though the prompter
    // would answer yes. Its single message names the user and computer taken from the lock.
    EXPECT_EQ(ToggleArchive(path, job, p), ToggleOutcome::Nothing);
    ASSERT_EQ(p.asked.size(), 1u);
    EXPECT_NE(p.asked[0].text.find("von SCHULZ auf ANDERER-PC"), std::string::npos);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadProjectSummary(path).archiviert, 0);
    EXPECT_FALSE(FileExists(f.archive + "Haus.PRJ"));
}

TEST_F(ArchiveTest, BrowserArchivesAfterTheQuestionAndTakesBackWithout) {
    const std::string path = f.Write(f.projects, "Haus", true);
    ToggleJob job;
    job.archive = Job(true);
    job.formFolder = f.dir.path() + "/FORMULAR/";

    // The `no` prompter declines the browser's question, so the file stays where it is.
    EXPECT_EQ(ToggleArchive(path, job, no), ToggleOutcome::Nothing);
    ASSERT_EQ(no.asked.size(), 1u);
    EXPECT_EQ(no.asked[0].text, archivemsg::kQuestion);
    EXPECT_TRUE(FileExists(path));

    // Confirming archives the project: the file moves into the archive and is marked.
    EXPECT_EQ(ToggleArchive(path, job, yes), ToggleOutcome::Archived);
    const std::string archived = f.archive + "Haus.PRJ";
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(ReadProjectSummary(archived).archiviert, 1);
    // The job was built with the house file, so the PDF has seven pages rather than five.
    EXPECT_EQ(test::PdfPages(f.archive + "Haus.pdf"), 7);

    FixedPrompter quiet(Answer::No);
    // Called on the archived file, the toggle takes it back instead. This asks nothing, so the
    // `No` answer is never used.
    EXPECT_EQ(ToggleArchive(archived, job, quiet), ToggleOutcome::TakenBack);
    EXPECT_TRUE(quiet.asked.empty()); // no confirmation
    // Taking back removes the PDF and clears the mark, but leaves the PRJ file in the archive
    // folder.
    EXPECT_FALSE(FileExists(f.archive + "Haus.pdf"));
    EXPECT_EQ(ReadProjectSummary(archived).archiviert, 0);
    // The file stays where it is, an active project again.
    auto back = f.Read(archived, quiet);
    ASSERT_TRUE(back);
    // The file read back still holds all its forms.
    EXPECT_EQ(back->formCount(), 5);
}

TEST_F(ArchiveTest, BrowserRefusesAMissingArchiveFolderWithoutMarkingTheFile) {
    const std::string path = f.Write(f.projects, "Haus", false);
    ToggleJob job;
    job.archive = Job(false);
    job.archive.archiveFolder = f.dir.path() + "/fehlt/";
    job.formFolder = f.dir.path() + "/FORMULAR/";
    EXPECT_EQ(ToggleArchive(path, job, yes), ToggleOutcome::Nothing);
    // The first question, answered yes, comes before the folder check. The second message reports
    // the missing folder, and the file is not marked.
    ASSERT_EQ(yes.asked.size(), 2u);
    EXPECT_EQ(yes.asked[1].text, archivemsg::kNoFolder);
    EXPECT_EQ(ReadProjectSummary(path).archiviert, 0);
}

TEST_F(ArchiveTest, ArchivedProjectOpensItsPdfInTheViewer) {
    struct Call {
        std::string program, workingFolder;
        std::vector<std::string> args;
    };
    std::vector<Call> calls;
    // The viewer settings are global, so they are saved here and restored at the end for the other
    // tests.
    ArchiveViewer kept = ArchivedPdfViewer();
    // No delay before launching, so the test does not wait.
    ArchivedPdfViewer().delayMs = 0;
    // The launcher is replaced so nothing is started. It records each call and reports success.
    ArchivedPdfViewer().launch = [&](const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& work) {
        calls.push_back({program, work, args});
        return true;
    };
    // The file name holds quotes, a semicolon, a command and an upper-case extension. The recorded
    // argument must equal the path byte for byte.
    const std::string pdf = f.archive + "Haus \"S\xC3\xBC"
                                        "d\"; rm -rf x.PDF";
    EXPECT_TRUE(ShowArchivedProject(pdf, f.archive));
    ASSERT_EQ(calls.size(), 1u);
    // No program was set here, so the launched program is xdg-open.
    EXPECT_EQ(BaseName(calls[0].program), "xdg-open");
    // The path is one argument as it stands: no shell ever reads it.
    EXPECT_EQ(calls[0].args, std::vector<std::string>{pdf});
    // The viewer is started in the archive folder.
    EXPECT_EQ(calls[0].workingFolder, f.archive);

    // A launcher that reports failure makes ShowArchivedProject return false.
    ArchivedPdfViewer().launch = [](const std::string&, const std::vector<std::string>&,
                                    const std::string&) { return false; };
    EXPECT_FALSE(ShowArchivedProject(pdf, f.archive));
    ArchivedPdfViewer() = kept;
}

} // namespace
} // namespace plavoro

namespace plavoro {
namespace {

// Starting "xdg-open" succeeds even without a registered viewer, so an
// archived project is offered to the viewer only when one can show it.
TEST(ArchivedPdf, ViewableOnlyWithFileAndViewer) {
    test::TempDir dir;
    const std::string pdf = dir.path() + "/M\xC3\xBCller Neubau.PDF";
    // The viewer settings are saved here and restored before the environment is.
    ArchiveViewer kept = ArchivedPdfViewer();
    // An empty desktop database: nothing is registered for PDF files.
    const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS"),
                     config = qgetenv("XDG_CONFIG_HOME"), cdirs = qgetenv("XDG_CONFIG_DIRS");
    // All four desktop-database variables point at folders under the empty temporary folder, so no
    // PDF handler can be found there.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.path() + "/data"));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(dir.path() + "/data"));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path() + "/config"));
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(dir.path() + "/config"));
    // With no program set, the check can only go by the desktop database, and that database is
    // empty.
    ArchivedPdfViewer().program.clear();
    // The file does not exist yet, so the answer is false whatever viewer is set.
    EXPECT_FALSE(ArchivedPdfViewable(pdf)); // no file
    dir.write("M\xC3\xBCller Neubau.PDF", "%PDF-1.4\n");
    EXPECT_FALSE(ArchivedPdfViewable(pdf)); // no viewer
    // Any existing program counts as a viewer once it is set explicitly.
    ArchivedPdfViewer().program = "/usr/bin/true";
    EXPECT_TRUE(ArchivedPdfViewable(pdf));
    ArchivedPdfViewer() = kept;
    // qgetenv returns a null QByteArray for an unset variable. Such variables are unset again
    // rather than set to empty, so the process environment ends as it began.
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_DATA_HOME", home);
    restore("XDG_DATA_DIRS", dirs);
    restore("XDG_CONFIG_HOME", config);
    restore("XDG_CONFIG_DIRS", cdirs);
}

} // namespace
} // namespace plavoro
