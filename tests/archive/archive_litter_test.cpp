// What an archive run leaves behind: the archived project's PDF survives a
// failed replacement, no backup of a moved project stays in its old folder,
// the litter of a killed run goes at the next start, and the archive PDF
// carries the survey forms' ident numbers.
#include "archive/archive_fixture.h"
#include "project/lock_fixture.h"

#include "appcore/prompt.h"
#include "exchange/gfx/archive.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "project/projectfile.h"
#include "project/projectlock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace plavoro {
namespace {

using test::ArchiveFolders;

class ArchiveLitter : public ::testing::Test {
protected:
    ArchiveFolders f;
    FixedPrompter yes{Answer::Yes}, no{Answer::No};

    ArchiveJob Job() const {
        ArchiveJob job;
        job.archiveFolder = f.archive;
        job.programFolder = f.dir.path() + "/";
        job.withHouseFile = false;
        return job;
    }
    // A lock file at `target`'s lock name held by `pid` of this computer.
    static void LockBy(const std::string& target, long pid) {
        LockOwner o = CurrentLockOwner("SCHULZ", ComputerName(), kLockProgram);
        o.pid = pid;
        o.start = ProcessStartTicks(pid);
        ASSERT_TRUE(WriteFileAtomic(LockFilePath(target), FormatLockFile(o)));
    }
};

TEST_F(ArchiveLitter, AFailedReplacementKeepsTheArchivedPdf) {
    const std::string path = f.Write(f.projects,
                                     "Haus S\xFC"
                                     "d",
                                     false);
    const std::string pdf = f.archive + "Haus S\xC3\xBC"
                                        "d.pdf";
    f.dir.write(pdf.substr(f.dir.path().size() + 1), "%PDF archiviert");
    // Something the move cannot replace stands at the project's name in the
    // archive: the name clash is confirmed, the move then fails.
    ASSERT_TRUE(MakeDirs(f.archive + "Haus S\xC3\xBC"
                                     "d.PRJ/x"));
    auto p = f.Read(path, no);
    ASSERT_TRUE(p);
    ASSERT_TRUE(PrepareArchive(*p, f.archive, yes));
    ASSERT_EQ(yes.asked.size(), 1u);
    FixedPrompter messages;
    EXPECT_FALSE(WriteArchive(*p, Job(), messages).ok);
    ASSERT_FALSE(messages.asked.empty());
    EXPECT_EQ(messages.asked.back().text, archivemsg::kMoveFailed);
    EXPECT_EQ(ReadFileBytes(pdf), std::string("%PDF archiviert"));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadProjectSummary(path).archiviert, 0);
    // Nothing of the run stays in the archive folder.
    for (const DirEntry& e : ListDir(f.archive))
        EXPECT_TRUE(e.name == BaseName(pdf) || e.isDir) << e.name;
}

TEST_F(ArchiveLitter, ARunWritingTheSamePdfIsWaitedForAndLeftAlone) {
    const std::string path = f.Write(f.projects, "Haus", false);
    const std::string rel = f.archive.substr(f.dir.path().size() + 1);
    f.dir.write(rel + "Haus.pdf", "%PDF archiviert");
    test::Sleeper other;
    LockBy(f.archive + "Haus.pdf", other.pid);
    auto p = f.Read(path, no);
    ASSERT_TRUE(p);
    ASSERT_TRUE(PrepareArchive(*p, f.archive, yes));
    FixedPrompter messages;
    EXPECT_FALSE(WriteArchive(*p, Job(), messages).ok);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, archivemsg::kBusy);
    EXPECT_EQ(ReadFileBytes(f.archive + "Haus.pdf"), std::string("%PDF archiviert"));
    EXPECT_TRUE(FileExists(LockFilePath(f.archive + "Haus.pdf")));
    EXPECT_EQ(ReadProjectSummary(path).archiviert, 0);
}

TEST_F(ArchiveLitter, AMovedProjectLeavesNoBackupBehind) {
    const std::string path = f.Write(f.projects, "Haus", false);
    auto p = f.Read(path, no);
    ASSERT_TRUE(p);
    ASSERT_TRUE(PrepareArchive(*p, f.archive, no));
    FixedPrompter messages;
    ArchiveResult r = WriteArchive(*p, Job(), messages);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(f.projects + "Haus.BAK"));
    EXPECT_TRUE(FileExists(f.archive + "Haus.PRJ"));
    // Only the project and its PDF are in the archive.
    std::vector<std::string> names;
    for (const DirEntry& e : ListDir(f.archive))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Haus.PRJ", "Haus.pdf"}));
}

TEST_F(ArchiveLitter, TheNextStartRemovesWhatAKilledRunLeft) {
    test::Sleeper killed, running;
    const long dead = killed.pid;
    killed.Kill();
    // A run killed while it wrote the PDF of "Haus": its locks, the driver's
    // files, the former PDF kept aside and a half-written save.
    LockBy(f.projects + "Haus.PRJ", dead);
    LockBy(f.archive + "Haus.pdf", dead);
    const std::string rel = f.archive.substr(f.dir.path().size() + 1);
    f.dir.write(rel + "Haus.pdf.pages", "%PDF halb");
    f.dir.write(rel + "Haus.pdf.part", "%PDF halb");
    f.dir.write(rel + ".Haus.pdf.keep", "%PDF vorher");
    const std::string prel = f.projects.substr(f.dir.path().size() + 1);
    f.dir.write(prel + "Haus.PRJ", "PRJ");
    f.dir.write(prel + "Haus.PRJ.tmp" + std::to_string(dead) + "_1", "halb");
    // A run still working on "Hof" keeps everything.
    LockBy(f.archive + "Hof.pdf", running.pid);
    f.dir.write(rel + "Hof.pdf.pages", "%PDF l\xC3\xA4uft");

    SweepArchiveLeftovers({f.projects, f.archive});

    EXPECT_FALSE(FileExists(LockFilePath(f.projects + "Haus.PRJ")));
    EXPECT_FALSE(FileExists(LockFilePath(f.archive + "Haus.pdf")));
    EXPECT_FALSE(FileExists(f.archive + "Haus.pdf.pages"));
    EXPECT_FALSE(FileExists(f.archive + "Haus.pdf.part"));
    EXPECT_FALSE(FileExists(f.archive + ".Haus.pdf.keep"));
    EXPECT_EQ(ReadFileBytes(f.archive + "Haus.pdf"), std::string("%PDF vorher"));
    EXPECT_FALSE(FileExists(f.projects + "Haus.PRJ.tmp" + std::to_string(dead) + "_1"));
    EXPECT_EQ(ReadFileBytes(f.projects + "Haus.PRJ"), std::string("PRJ"));
    EXPECT_TRUE(FileExists(LockFilePath(f.archive + "Hof.pdf")));
    EXPECT_TRUE(FileExists(f.archive + "Hof.pdf.pages"));
}

TEST_F(ArchiveLitter, TheArchivePdfShowsTheIdentNumbers) {
    const std::string path = f.Write(f.projects, "Statistik", false);
    {
        // Form 1 is a survey form whose number was issued earlier.
        auto p = f.Read(path, no);
        ASSERT_TRUE(p);
        p->FindForm(1)->bemerkung = "Identifikations-Nr. 0008234568";
        p->prompter = &no;
        ASSERT_TRUE(SaveProjekt(*p));
    }
    ToggleJob job;
    job.archive = Job();
    job.formFolder = f.dir.path() + "/FORMULAR/";
    ASSERT_EQ(ToggleArchive(path, job, yes), ToggleOutcome::Archived);
    std::string text;
    ASSERT_EQ(test::RunProgram("/usr/bin/pdftotext", {f.archive + "Statistik.pdf", "-"}, &text), 0);
    EXPECT_NE(text.find("0008234568"), std::string::npos) << text;
}

} // namespace
} // namespace plavoro
