/*
 * Exercises the project browser's non-GUI layer against real files in temporary folders: filter
 * patterns, folder listing with per-file project summaries, local roots and network shares parsed
 * from mount-table text, name checks, and the delete, rename, copy and classify operations.
 * Project files come from NewProjekt and SaveProjekt, so the listing and summary checks read what
 * the real save path writes. Every question goes through a FixedPrompter, whose recorded questions
 * let a test compare caption, text and buttons, and whose answer decides whether an operation
 * proceeds. Lock files written beside a project show how a live or a dead holder changes delete
 * and rename.
 */
#include "project/browser.h"

#include "appcore/prompt.h"
#include "common/formset_fixture.h"
#include "common/fuzz.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "project/lock_fixture.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace plavoro;
using plavoro::test::Sleeper;
using plavoro::test::TempDir;

namespace {

// Writes a real project file with a state and a remark; returns its path.
std::string WriteProject(const TempDir& dir, const std::string& name, const std::string& ext,
                         const std::string& remark, bool archived = false) {
    // The project is rooted in the folder with a trailing slash; the returned path assumes
    // SaveProjekt writes name plus extension into that folder.
    auto p = NewProjekt(dir.path() + "/");
    p->name = name;
    p->endung = ext;
    p->land = "BAY";
    p->bemerkung = remark;
    p->erstellt = "01.02.2024 10:11";
    // Setting the archived reserve slot is what makes the listing show the file with
    // kImageArchived and the fixed archive remark.
    if (archived)
        p->reserve[kResArchived] = 1;
    // Saving gets a prompter with default answers, so no real dialog can appear; a failed save is
    // reported with the project name but does not stop the caller.
    FixedPrompter pr;
    p->prompter = &pr;
    EXPECT_TRUE(SaveProjekt(*p)) << name;
    return dir.path() + "/" + name + ext;
}

// Linear search by exact file name that returns nullptr when nothing matches, so callers
// ASSERT_TRUE before dereferencing.
const BrowserRow* Row(const std::vector<BrowserRow>& rows, const std::string& name) {
    for (const auto& r : rows)
        if (r.name == name)
            return &r;
    return nullptr;
}

} // namespace

// Per the table, #PV takes PRJ and PJT in any case, ### takes the listed picture types, .* takes
// any name, and a literal extension must equal the last suffix, so haus.BAKX, a bare BAK and
// x.prj.bak all fail.
TEST(BrowserFilter, Patterns) {
    struct Case {
        const char* pattern;
        const char* file;
        bool match;
    } cases[] = {
        {"#PV", "haus.PRJ", true},    {"#PV", "haus.prj", true}, {"#PV", "vorlage.Pjt", true},
        {"#PV", "haus.BAK", false},   {"#PV", "prj", false},     {"###", "bild.bmp", true},
        {"###", "foto.JPG", true},    {"###", "plan.wmf", true}, {"###", "Grundriß.png", true},
        {"###", "foto.jpeg", true},   {"###", "plan.gif", true}, {"###", "plan.pdf", false},
        {".*", "anything", true},     {".*", "a.b.c", true},     {".BAK", "haus.bak", true},
        {".BAK", "haus.BAKX", false}, {".BAK", "BAK", false},    {".PRJ", "x.prj.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterMatches(c.pattern, c.file), c.match) << c.pattern << " " << c.file;
}

TEST(BrowserList, ProjectsTemplatesAndStrangers) {
    TempDir dir;
    WriteProject(dir, "Haus", ".PRJ", "Neubau EFH");
    WriteProject(dir, "Vorlage", ".PJT", "Muster");
    WriteProject(dir, "Alt", ".PRJ", "wird nicht gezeigt", true);
    dir.write("Fremd.PRJ", "this is no project at all, just text\r\n");
    dir.write("notiz.txt", "x");
    MakeDirs(dir.path() + "/Ordner.PRJ");

    // The last argument asks for summaries read from each file, which fill image, remark, land and
    // dates.
    auto rows = ListFolder(dir.path(), kFilterProjects, true);
    // Rows come sorted by name, so Alt.PRJ is first and Vorlage.PJT last.
    ASSERT_EQ(rows.size(), 4u);
    // Sorted by name.
    EXPECT_EQ(rows[0].name, "Alt.PRJ");
    EXPECT_EQ(rows[3].name, "Vorlage.PJT");

    const BrowserRow* haus = Row(rows, "Haus.PRJ");
    ASSERT_TRUE(haus);
    EXPECT_EQ(haus->image, kImageFile);
    EXPECT_EQ(haus->remark, "Neubau EFH");
    EXPECT_EQ(haus->land, "BAY");
    EXPECT_EQ(haus->erstellt.substr(0, 10), "01.02.2024");
    EXPECT_EQ(haus->version, "9.83");
    EXPECT_FALSE(haus->geaendert.empty());

    // A file that passes the filter but cannot be read as a project still gets a row, marked
    // kImageNoProject with a fixed remark and empty project fields.
    const BrowserRow* fremd = Row(rows, "Fremd.PRJ");
    ASSERT_TRUE(fremd);
    EXPECT_EQ(fremd->image, kImageNoProject);
    EXPECT_EQ(fremd->remark, " --- Keine Orv-Projektdatei ---");
    EXPECT_TRUE(fremd->land.empty());

    // An archived project shows a fixed remark instead of its own.
    const BrowserRow* alt = Row(rows, "Alt.PRJ");
    ASSERT_TRUE(alt);
    EXPECT_EQ(alt->image, kImageArchived);
    EXPECT_EQ(alt->remark, "--- Archiviertes Projekt ---");

    // Without summaries every kept file is a plain row; other filters pick by extension.
    auto plain = ListFolder(dir.path(), kFilterAll, false);
    // Five rows: the three projects, Fremd.PRJ and notiz.txt; the folder stays out even under
    // kFilterAll.
    EXPECT_EQ(plain.size(), 5u);
    for (const auto& r : plain)
        EXPECT_EQ(r.image, kImageFile);
    // Only Vorlage.PJT matches the literal pattern, and a folder that does not exist lists nothing
    // rather than failing.
    EXPECT_EQ(ListFolder(dir.path(), ".PJT", true).size(), 1u);
    EXPECT_TRUE(ListFolder(dir.path() + "/missing", kFilterAll, true).empty());
}

// Mount text in /proc/mounts form, with a \040 octal escape and a malformed last line.
TEST(BrowserTree, RootsAndSharesFromMountTable) {
    const std::string mounts = "/dev/sda1 / ext4 rw 0 0\n"
                               "proc /proc proc rw 0 0\n"
                               "/dev/sdb1 /media/anna/USB\\040Stick vfat rw 0 0\n"
                               "/dev/sdc1 /mnt/daten ext4 rw 0 0\n"
                               "//server/Projekte /srv/projekte cifs rw 0 0\n"
                               "//server/Terminaldienste /srv/t cifs rw 0 0\n"
                               "//intranet/Webablage /srv/w cifs rw 0 0\n"
                               "nas:/export/plaene /srv/plaene nfs4 rw 0 0\n"
                               "broken line\n";
    // Four roots in order: /, the home folder passed in (kind 1), the USB mount with its escape
    // decoded to a space (kind 2), then /mnt/daten; proc, network lines and the broken line give
    // none.
    auto roots = LocalRoots(mounts, "/home/anna");
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(roots[0].path, "/");
    EXPECT_EQ(roots[1].path, "/home/anna");
    EXPECT_EQ(roots[1].kind, 1);
    EXPECT_EQ(roots[2].path, "/media/anna/USB Stick");
    EXPECT_EQ(roots[2].kind, 2);
    EXPECT_EQ(roots[3].path, "/mnt/daten");

    // Of the four network lines only two come back, in table order, each keeping its source text
    // and its mount point.
    auto shares = NetworkShares(mounts);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].text, "//server/Projekte");
    EXPECT_EQ(shares[0].path, "/srv/projekte");
    EXPECT_EQ(shares[1].text, "nas:/export/plaene");
    EXPECT_TRUE(NetworkShares("").empty());
}

// Runs both parsers on 2000 inputs grown from two seeds with escapes in odd places; beyond not
// crashing, every local root must have a non-empty path.
TEST(BrowserTree, MountTableFuzz) {
    test::RunFuzz({"/dev/sdb1 /media/a/USB\\040Stick vfat rw 0 0\n//s/x /srv/x cifs rw 0 0\n",
                   "a b c\n\\0\\77 /mnt/\\377 nfs\n"},
                  2000, [](const std::string& in) {
                      for (const auto& r : LocalRoots(in, "/home/x"))
                          ASSERT_FALSE(r.path.empty());
                      NetworkShares(in);
                  });
}

// A valid name is a single component: empty, . and .., any slash or backslash and a double dot
// anywhere are refused, while a leading dot alone is accepted.
TEST(BrowserNames, StayInsideTheFolder) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"neu.PRJ", true}, {"Haus 2.prj", true}, {"", false},         {".", false},
                 {"..", false},     {"../x.PRJ", false},  {"a/b.PRJ", false},  {"/tmp/x", false},
                 {"x..PRJ", false}, {"..\\x", false},     {".versteckt", true}};
    for (const auto& c : cases)
        EXPECT_EQ(ValidNameInFolder(c.name), c.ok) << c.name;
}

// Each answer gets its own folder; only Yes removes the file, and in every case the first question
// uses YesNoCancel with the caption and text compared as raw bytes.
TEST(BrowserOps, DeleteOnlyOnYes) {
    struct Case {
        Answer answer;
        bool gone;
    } cases[] = {{Answer::No, false}, {Answer::Cancel, false}, {Answer::Yes, true}};
    for (const auto& c : cases) {
        TempDir dir;
        std::string path = WriteProject(dir, "Haus", ".PRJ", "");
        FixedPrompter pr(c.answer);
        EXPECT_EQ(AskDeleteProjectFile(path, pr), c.gone);
        EXPECT_EQ(!FileExists(path), c.gone);
        ASSERT_GE(pr.asked.size(), 1u);
        EXPECT_EQ(pr.asked[0].caption, "L \xD6 S C H E N");
        EXPECT_EQ(pr.asked[0].text, "Soll Projektdatei \"Haus.PRJ\" gel\xF6scht werden?");
        EXPECT_EQ(pr.asked[0].buttons, Buttons::YesNoCancel);
    }
}

// Removing write permission from the folder makes the unlink fail, and running as an unprivileged
// user keeps the mode bits in force; a second question reports the failure.
TEST(BrowserOps, DeleteFailureIsReported) {
    TempDir dir;
    std::string path = WriteProject(dir, "Haus", ".PRJ", "");
    ::chmod(dir.path().c_str(), 0555);
    bool removed;
    {
        test::AsUnprivileged user;
        FixedPrompter pr(Answer::Yes);
        removed = AskDeleteProjectFile(path, pr);
        ASSERT_EQ(pr.asked.size(), 2u);
        EXPECT_EQ(pr.asked[1].caption, "F E H L E R !");
        EXPECT_EQ(pr.asked[1].text, "Projektdatei \"Haus.PRJ\"  konnte nicht gel\xF6scht werden!");
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_FALSE(removed);
    EXPECT_TRUE(FileExists(path));
}

// Three refused targets: a name leaving the folder, a subfolder path and an existing file. Each
// refusal asks exactly one question and leaves both files as they were, while a valid name renames
// without any question.
TEST(BrowserOps, RenameWithinTheFolder) {
    TempDir dir;
    std::string path = WriteProject(dir, "Haus", ".PRJ", "");
    dir.write("Belegt.PRJ", "x");
    for (const char* bad : {"../Haus.PRJ", "sub/Haus.PRJ", "Belegt.PRJ"}) {
        FixedPrompter pr;
        EXPECT_FALSE(RenameProjectFile(path, bad, pr)) << bad;
        ASSERT_EQ(pr.asked.size(), 1u);
        EXPECT_TRUE(FileExists(path));
    }
    EXPECT_EQ(test::ReadAll(dir.file("Belegt.PRJ")), "x");
    FixedPrompter pr;
    EXPECT_TRUE(RenameProjectFile(path, "Villa.PRJ", pr));
    EXPECT_TRUE(pr.asked.empty());
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(ReadProjectSummary(dir.file("Villa.PRJ")).isProject);
}

// A running Sleeper plays the live lock holder; killing a second one yields a pid that no longer
// runs. For each holder and for both delete and rename, a live holder blocks the operation with
// one message and keeps its lock file, while a dead holder's lock is removed together with the
// project.
TEST(BrowserOps, AProjectOpenElsewhereIsNeitherDeletedNorRenamed) {
    Sleeper program, crashed;
    const long deadPid = crashed.pid;
    crashed.Kill();
    for (bool alive : {true, false}) {
        for (bool rename : {false, true}) {
            TempDir dir;
            // The project's name is CP1252, its file name on disk UTF-8.
            WriteProject(dir, "M\xFC\xDFig", ".PRJ", "");
            const std::string path = dir.file("M\xC3\xBC\xC3\x9Fig.PRJ");
            LockOwner holder = CurrentLockOwner("SCHULZ", ComputerName(), kLockProgram);
            holder.pid = alive ? program.pid : deadPid;
            // The live holder carries its process's real start ticks next to its pid.
            holder.start = alive ? ProcessStartTicks(program.pid) : 1;
            holder.since = "03.04.2026 07:45";
            // The lock file sits at the path LockFilePath derives from the project file, written
            // in FormatLockFile's format.
            ASSERT_TRUE(WriteFileAtomic(LockFilePath(path), FormatLockFile(holder)));
            FixedPrompter pr(Answer::Yes);
            bool done =
                rename ? RenameProjectFile(path, "Villa.PRJ", pr) : AskDeleteProjectFile(path, pr);
            EXPECT_EQ(done, !alive) << alive << rename;
            EXPECT_EQ(FileExists(path), alive) << alive << rename;
            // A live holder keeps its lock; a dead one's goes with the file.
            EXPECT_EQ(FileExists(LockFilePath(path)), alive) << alive << rename;
            if (alive) {
                ASSERT_EQ(pr.asked.size(), 1u);
                EXPECT_EQ(pr.asked[0].text,
                          "Das Projekt wird bereits von SCHULZ auf " + ComputerName() +
                              " bearbeitet (seit 03.04.2026 07:45).\n\nEs kann "
                              "nicht gel\xF6scht, umbenannt oder archiviert werden.");
            }
        }
    }
}

// Copy needs the form set fixture for the project's land. Copying onto the same name is refused
// with one message, a name leaving the folder writes nothing in the parent, and a valid name
// writes a project named after the new file that keeps the remark, while the source stays
// readable.
TEST(BrowserOps, CopyWritesTheProjectUnderTheNewName) {
    TempDir dir;
    test::WriteFixtureFormSet(dir, {"BAY"});
    std::string path = WriteProject(dir, "Haus", ".PRJ", "Original");
    {
        FixedPrompter pr;
        EXPECT_FALSE(CopyProjectFile(path, "Haus.PRJ", dir.path() + "/FORMULAR/", pr));
        ASSERT_EQ(pr.asked.size(), 1u);
        EXPECT_EQ(pr.asked[0].text, "Datei kann nicht auf sich selbst \n kopiert werden !!!");
    }
    {
        FixedPrompter pr;
        EXPECT_FALSE(CopyProjectFile(path, "../Haus2.PRJ", dir.path() + "/FORMULAR/", pr));
        EXPECT_FALSE(FileExists(DirName(dir.path()) + "Haus2.PRJ"));
    }
    FixedPrompter pr;
    EXPECT_TRUE(CopyProjectFile(path, "Kopie.PRJ", dir.path() + "/FORMULAR/", pr));
    // Any question during the valid copy counts as a failure.
    for (const auto& m : pr.asked)
        ADD_FAILURE() << m.caption << ": " << m.text;
    ProjectSummary s = ReadProjectSummary(dir.file("Kopie.PRJ"));
    ASSERT_TRUE(s.isProject);
    EXPECT_EQ(s.name, "Kopie");
    EXPECT_EQ(s.bemerkung, "Original");
    EXPECT_TRUE(ReadProjectSummary(path).isProject);
}

// A folder with or without a trailing slash is Folder, an existing file is File, and a missing or
// empty path is Nothing.
TEST(BrowserOps, OkTargets) {
    TempDir dir;
    std::string file = dir.write("a.PRJ", "x");
    EXPECT_EQ(ClassifyPath(dir.path()), OkTarget::Folder);
    EXPECT_EQ(ClassifyPath(dir.path() + "/"), OkTarget::Folder);
    EXPECT_EQ(ClassifyPath(file), OkTarget::File);
    EXPECT_EQ(ClassifyPath(dir.path() + "/fehlt.PRJ"), OkTarget::Nothing);
    EXPECT_EQ(ClassifyPath(""), OkTarget::Nothing);
}
