/*
 * Exercises ProjectSession through new, open, save, save-as, copy and paste, form moves, the house
 * file and archived projects. Each test gets a fresh temporary home holding a fixture form set for
 * BAY and HAM. A ScriptedPrompter answers the session's questions in order and records every
 * message, so tests can check both the outcome and which questions were asked. SetUp copies the
 * local AppState into the process-wide App(), but the session itself is bound to the local copy,
 * so tests change margins and folders through `app`.
 */
#include "project/projectops.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/formset_fixture.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/browser.h"
#include "project/projectfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {

// Answers questions from a script, in order; records every message.
class ScriptedPrompter : public Prompter {
public:
    std::vector<Answer> script;
    std::vector<Message> asked;
    // Ok-only messages are answered Ok without using the script, so error notices do not consume
    // scripted answers; they still land in `asked`, where tests count them.
    Answer Ask(const Message& m) override {
        asked.push_back(m);
        if (m.buttons == Buttons::Ok)
            return Answer::Ok;
        // Once the script runs out, every further question gets No, e.g. a later "save the old
        // project?" is declined.
        if (script.empty())
            return Answer::No;
        Answer a = script.front();
        // The first answer is removed so that the next question receives the next scripted answer.
        script.erase(script.begin());
        return a;
    }
};

// Counts entries whose names do not begin with '.', which skips "." and ".." as well as hidden
// files; a folder that cannot be opened counts as 0 instead of failing.
int CountFiles(const std::string& dir) {
    int n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
    }
    return n;
}

class ProjectOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash matters, since the tests build paths by plain concatenation such as
        // projectFolder + "Haus.PRJ".
        app.programFolder = home.path() + "/";
        ComputeFolders(app);
        // Writes a form set with the state codes BAY and HAM, the two codes the tests pass as
        // stateCode.
        test::WriteFixtureFormSet(home, {"BAY", "HAM"});
        // Project and template files are written into these folders, so they must exist before the
        // first save.
        MakeDirs(app.projectFolder);
        MakeDirs(app.templateFolder);
        app.user = "TESTER";
        app.offeredCodes = {"BAY", "HAM", "A01"};
        App() = app; // the model reads the user and the font from the process-wide state
    }
    // Both templates are kTemplateNone, so the new project starts with nothing but the master-data
    // form.
    NewProjectArgs Args(const std::string& name, const std::string& state = "BAY") {
        NewProjectArgs a;
        a.name = name;
        a.stateCode = state;
        a.stateTemplate = kTemplateNone;
        a.generalTemplate = kTemplateNone;
        return a;
    }
    TempDir home;
    AppState app;
    SettingsStore store{home.path() + "/", "PC", "TESTER"};
    ScriptedPrompter prompter;
    // Members are constructed in declaration order, so the session is bound to app, store and
    // prompter only after they are built.
    ProjectSession s{app, store, prompter};
};

} // namespace

TEST_F(ProjectOpsTest, NewProjectHoldsExactlyTheMasterDataForm) {
    // The only form is set 0, number 99, with two pages; the creator comes from App().user, and
    // the date text is the first 10 characters of the creation stamp.
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    Projekt* p = s.project();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->formen().size(), 1u);
    EXPECT_EQ(p->formen()[0]->satz, 0);
    EXPECT_EQ(p->formen()[0]->nummer, 99);
    EXPECT_EQ(p->formen()[0]->pageCount(), 2);
    EXPECT_TRUE(FileExists(app.projectFolder + "Haus.PRJ"));
    EXPECT_EQ(p->ersteller, "TESTER");
    EXPECT_EQ(p->projektDatumText, p->erstellt.substr(0, 10));
    EXPECT_FALSE(p->IsModified()) << "it was just saved";
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(ProjectOpsTest, InvalidNamesAreRefusedBeforeAnyFileIsTouched) {
    // Each name contains a character that cannot appear in a file name, or is empty; every attempt
    // must produce exactly one kInvalidName message.
    for (const char* bad : {"Haus:Nord", "a/b", "x*", "q?", "<", "|", "\\", ""}) {
        prompter.asked.clear();
        EXPECT_FALSE(s.NewProject(Args(bad))) << bad;
        ASSERT_EQ(prompter.asked.size(), 1u) << bad;
        EXPECT_EQ(prompter.asked[0].text, opsmsg::kInvalidName);
    }
    // An empty project folder shows that the refusal happened before anything was written.
    EXPECT_EQ(CountFiles(app.projectFolder), 0);
    EXPECT_FALSE(s.isOpen());
}

// Covers the three answers to "a project of this name exists": No aborts, Cancel asks for another
// path, Yes keeps the old file as the .BAK.
TEST_F(ProjectOpsTest, SameNameQuestion) {
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    s.project()->SetStammValue(1, "Meier");
    ASSERT_TRUE(s.SaveProject());
    const std::string file = app.projectFolder + "Haus.PRJ";
    const std::string before = test::ReadAll(file);

    // No: nothing changes, neither the open project nor the file.
    prompter.script = {Answer::No};
    // No returns false, leaving the open project's value and the file on disk byte-for-byte
    // unchanged.
    EXPECT_FALSE(s.NewProject(Args("Haus")));
    EXPECT_EQ(s.project()->StammValue(1), "Meier");
    EXPECT_EQ(test::ReadAll(file), before);

    // Cancel: another name is asked for.
    prompter.script = {Answer::Cancel};
    std::string asked;
    // askSavePath receives the conflicting file's full path as its start value; the answer
    // "Haus2.prj" becomes the project named Haus2, and Haus.PRJ stays untouched.
    s.askSavePath = [&](const std::string& start) {
        asked = start;
        return app.projectFolder + "Haus2.prj";
    };
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    EXPECT_EQ(asked, file);
    EXPECT_EQ(s.project()->name, "Haus2");
    EXPECT_TRUE(FileExists(app.projectFolder + "Haus2.prj"));
    EXPECT_EQ(test::ReadAll(file), before);

    // Yes: the existing file becomes the backup.
    prompter.script = {Answer::Yes, Answer::No}; // then: do not save the old project
    // The new Haus starts empty, so master value 1 reads "" while the backup holds the earlier
    // "Meier" file.
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    EXPECT_EQ(test::ReadAll(app.projectFolder + "Haus.BAK"), before);
    EXPECT_EQ(s.project()->StammValue(1), "");
}

TEST_F(ProjectOpsTest, OpeningFindsTheFileAndRefusesOthers) {
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    s.project()->SetStammValue(1, "Meier");
    ASSERT_TRUE(s.SaveProject());
    s.CloseProject();

    // The path has no extension; the session locates Haus.PRJ and records the extension in upper
    // case.
    ASSERT_TRUE(s.OpenProject(app.projectFolder + "Haus"));
    EXPECT_EQ(s.project()->StammValue(1), "Meier");
    EXPECT_EQ(s.project()->name, "Haus");
    EXPECT_EQ(s.project()->endung, ".PRJ");

    prompter.asked.clear();
    // A missing file yields kMissing, and a text file that merely carries a .PRJ extension yields
    // kNoProject; both failures leave Haus open.
    EXPECT_FALSE(s.OpenProject(app.projectFolder + "Nichts.PRJ"));
    test::TempDir other;
    std::string text = other.write("Brief.PRJ", "Sehr geehrte Damen und Herren");
    EXPECT_FALSE(s.OpenProject(text));
    ASSERT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(prompter.asked[0].text, opsmsg::kMissing);
    EXPECT_EQ(prompter.asked[1].text, opsmsg::kNoProject);
    EXPECT_EQ(s.project()->name, "Haus") << "the open project stays";
}

TEST_F(ProjectOpsTest, OpeningAnotherProjectAsksAboutChanges) {
    ASSERT_TRUE(s.NewProject(Args("Eins")));
    ASSERT_TRUE(s.SaveProject());
    // This No answers any question NewProject asks before Zwei replaces Eins.
    prompter.script = {Answer::No};
    ASSERT_TRUE(s.NewProject(Args("Zwei")));
    s.project()->SetStammValue(2, "neu");
    s.project()->MarkModified();
    prompter.asked.clear();
    // Cancel at kCurrentChanged stops the open, so Zwei stays the project and exactly one question
    // was asked.
    prompter.script = {Answer::Cancel};
    EXPECT_FALSE(s.OpenProject(app.projectFolder + "Eins.PRJ"));
    EXPECT_EQ(s.project()->name, "Zwei");
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, opsmsg::kCurrentChanged);
}

TEST_F(ProjectOpsTest, PastingRefusesFormsOfAnotherState) {
    // Positions after creation: 0 is the master form, 1 is form (0,1) and 2 is form (1,3); the
    // value "42" goes into the form at position 2.
    ASSERT_TRUE(s.NewProject(Args("Hamburg", "HAM")));
    Projekt* ham = s.project();
    ASSERT_TRUE(ham->AddPendingForm(0, 1));
    ASSERT_TRUE(ham->AddPendingForm(1, 3));
    ASSERT_TRUE(ham->SyncForms(s.SpecSource(*ham)));
    ASSERT_TRUE(ham->SetFieldValue(2, 1, 1, "42"));
    // Position 0, the master-data form, is not copied (one kStammNoCopy notice), so the clipboard
    // holds 2 forms.
    s.CopyForms({0, 1, 2});
    EXPECT_EQ(s.clipboardSize(), 2u);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, opsmsg::kStammNoCopy);

    prompter.asked.clear();
    prompter.script = {Answer::No};
    ASSERT_TRUE(s.NewProject(Args("Bayern", "BAY")));
    prompter.asked.clear();
    // Pasting into BAY reports the set-0 HAM form as an error and still succeeds with the rest:
    // form (1,3) lands at position 1 and carries its "42" there.
    ASSERT_TRUE(s.PasteForms());
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].caption, kCaptionError);
    EXPECT_EQ(
        prompter.asked[0].text,
        "1. Formular aus Zwischenablage kann nicht in Projekt eingef\xFCgt werden, da es aus einem "
        "anderen Bundesland stammt!\n\nHerkunft: HAM");
    Projekt* bay = s.project();
    ASSERT_EQ(bay->formen().size(), 2u);
    EXPECT_EQ(bay->formen()[1]->satz, 1);
    EXPECT_EQ(bay->formen()[1]->nummer, 3);
    EXPECT_EQ(bay->FieldValue(1, 1, 1), "42");
}

TEST_F(ProjectOpsTest, RemoveAndSwapKeepPositionsInOrder) {
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    Projekt* p = s.project();
    // Positions after sync: 1 is (0,1), 2 is (0,12), 3 is (1,3).
    for (auto [set, nr] : {std::pair{0, 1}, {0, 12}, {1, 3}})
        ASSERT_TRUE(p->AddPendingForm(set, nr));
    ASSERT_TRUE(p->SyncForms(s.SpecSource(*p)));
    EXPECT_FALSE(s.SwapForms(0)) << "the master-data form never moves";
    EXPECT_FALSE(s.SwapForms(3)) << "the last form has nothing below it";
    // SwapForms(i) exchanges positions i and i+1, so position 1 now holds number 12 and position 2
    // holds number 1.
    ASSERT_TRUE(s.SwapForms(1));
    EXPECT_EQ(p->formen()[1]->nummer, 12);
    EXPECT_EQ(p->formen()[2]->nummer, 1);

    EXPECT_FALSE(s.RemoveForm(0));
    // Removing position 1 drops number 12; the remaining forms are renumbered 0, 1, 2 with no gap:
    // master, (0,1), (1,3).
    ASSERT_TRUE(s.RemoveForm(1));
    ASSERT_EQ(p->formen().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p->formen()[static_cast<size_t>(i)]->position, i);
    EXPECT_EQ(p->formen()[1]->nummer, 1);
    EXPECT_EQ(p->formen()[2]->satz, 1);
}

TEST_F(ProjectOpsTest, SaveAsWithoutExtensionWritesAProjectFile) {
    ASSERT_TRUE(s.NewProject(Args("Vorlage")));
    s.project()->endung = ".PJT"; // as a project opened from a template
    // The path is the disk's (UTF-8); the project's name is model text (CP1252).
    ASSERT_TRUE(s.SaveProjectAs(app.projectFolder + "Stra\xC3\x9F"
                                                    "e"));
    // Without an extension in the path, the .PJT is replaced by .PRJ, and FullPath turns the name
    // back into the disk's encoding.
    EXPECT_EQ(s.project()->endung, ".PRJ");
    EXPECT_EQ(s.project()->name, "Stra\xDF"
                                 "e");
    EXPECT_EQ(s.project()->FullPath(), app.projectFolder + "Stra\xC3\x9F"
                                                           "e.PRJ");
    EXPECT_FALSE(test::ReadAll(s.project()->FullPath()).empty());
}

TEST_F(ProjectOpsTest, SaveAsLeavesTheOldFileAndHouseFileIsAddedOnce) {
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    ASSERT_TRUE(s.SaveProject());
    const std::string old = test::ReadAll(app.projectFolder + "Haus.PRJ");
    s.project()->SetStammValue(3, "x");
    // Save-as writes only the new file; Haus.PRJ keeps its earlier contents even though the
    // project was changed.
    ASSERT_TRUE(s.SaveProjectAs(app.projectFolder + "Kopie.PRJ"));
    EXPECT_EQ(test::ReadAll(app.projectFolder + "Haus.PRJ"), old);
    EXPECT_EQ(s.project()->name, "Kopie");

    prompter.script = {Answer::No};
    // AddHouseFile asks first; No declines and returns false without adding anything.
    EXPECT_FALSE(s.AddHouseFile(true));
    EXPECT_FALSE(s.project()->HasHouseFile());
    prompter.script = {Answer::Yes};
    EXPECT_TRUE(s.AddHouseFile(true));
    EXPECT_TRUE(s.project()->HasHouseFile());
    // The house file is recorded in the last row of formTabelle, whose hausakte[0] becomes 1.
    EXPECT_EQ(s.project()->formTabelle.back().hausakte[0], 1);
    EXPECT_FALSE(s.AddHouseFile(true)) << "a project has one house file";
}

// "Altes/Aktuelles Projekt wurde geaendert. Speichern ?" answered Yes: when
// that save fails, the changed project stays open and nothing else opens.
TEST_F(ProjectOpsTest, FailedSaveOfTheOldProjectKeepsItOpen) {
    ASSERT_TRUE(s.NewProject(Args("Anderes")));
    // Anderes is saved and later serves as the target of the "open project" case.
    const std::string other = s.project()->FullPath();
    struct Case {
        const char* what;
        std::function<bool()> replace;
        const char* question;
    };
    // Each case pairs an action that replaces the open project with the first question it must
    // ask.
    const Case cases[] = {
        {"new project", [&] { return s.NewProject(Args("Neu")); }, opsmsg::kOldChanged},
        {"open project", [&] { return s.OpenProject(other); }, opsmsg::kCurrentChanged},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.NewProject(Args(std::string("Alt ") + c.what)));
        s.project()->SetStammValue(1, "ungespeichert");
        s.project()->MarkModified();
        // The project's folder is gone: the save cannot be written.
        s.project()->ordner = home.path() + "/weg/";
        prompter.asked.clear();
        prompter.script = {Answer::Yes};
        // The failed save makes the replacement return false; the project keeps its name, its
        // unsaved value and its modified flag, and besides the question at least one more message
        // is recorded.
        EXPECT_FALSE(c.replace()) << c.what;
        ASSERT_TRUE(s.isOpen());
        EXPECT_EQ(s.project()->name, std::string("Alt ") + c.what);
        EXPECT_EQ(s.project()->StammValue(1), "ungespeichert") << c.what;
        EXPECT_TRUE(s.project()->IsModified()) << c.what;
        ASSERT_GE(prompter.asked.size(), 2u) << c.what;
        EXPECT_EQ(prompter.asked[0].text, c.question) << c.what;
        s.CloseProject();
    }
}

// Replacing a project of the same name keeps the old file as the backup
// until the new project is changed and saved.
TEST_F(ProjectOpsTest, ReplacedProjectSurvivesAsBackup) {
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    s.project()->SetStammValue(1, "Original");
    ASSERT_TRUE(s.SaveProject());
    const std::string file = app.projectFolder + "Haus.PRJ", bak = app.projectFolder + "Haus.BAK";
    const std::string original = test::ReadAll(file);
    // A stale backup is planted so the test can show that replacing overwrites it with the
    // original file.
    std::ofstream(bak) << "older backup";

    prompter.script = {Answer::Yes};
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    EXPECT_EQ(test::ReadAll(bak), original);
    // Right after a replacement the project is unmodified, so the conditional save is skipped and
    // the backup still holds the original.
    EXPECT_FALSE(s.project()->IsModified());
    // What an automatic save or the command-line tool does next: only a
    // changed project is written.
    if (s.project()->IsModified()) {
        ASSERT_TRUE(s.SaveProject());
    }
    EXPECT_EQ(test::ReadAll(bak), original);

    const std::string fresh = test::ReadAll(file);
    s.project()->SetStammValue(1, "Neu");
    s.project()->MarkModified();
    // Saving a real change moves the current file, the fresh project, into the .BAK.
    ASSERT_TRUE(s.SaveProject());
    EXPECT_EQ(test::ReadAll(bak), fresh) << "a real change moves the backup on";
}

// The eleven variables travel with the project that becomes the open one;
// reading another project's file (a template, a browser copy) leaves them.
TEST_F(ProjectOpsTest, VariablesBelongToTheOpenProject) {
    auto& vars = ProjectVariables();
    // ProjectVariables() is a process-wide array with indexes 0 to 10, cleared here so that
    // earlier tests leave nothing behind.
    vars.fill("");
    // A template with variables of its own.
    vars[0] = "Vorlage \xFC";
    vars[10] = "elf";
    {
        auto t = NewProjekt(app.templateFolder);
        t->name = "Wohnhaus";
        t->endung = ".PJT";
        t->land = "BAY";
        t->formSetFolder = app.formSetFolder;
        // The template is saved while vars hold "Vorlage \xFC" and "elf"; the file carries them,
        // as the loaded copy below shows.
        ASSERT_TRUE(SaveProjekt(*t));
    }
    vars.fill("");
    vars[0] = "offen \xDF";
    ASSERT_TRUE(s.NewProject(Args("Offen")));
    s.project()->MarkModified();

    // Cancel at the save question: the template was read, nothing changed.
    NewProjectArgs a = Args("Neu");
    a.stateTemplate = "Wohnhaus";
    prompter.script = {Answer::Cancel};
    // Cancel at the save question for modified Offen: the template was read, but the globals keep
    // Offen's values.
    EXPECT_FALSE(s.NewProject(a));
    EXPECT_EQ(vars[0], "offen \xDF");
    EXPECT_EQ(vars[10], "");
    EXPECT_EQ(s.project()->name, "Offen");

    // A browser copy of the template keeps its variables and leaves the program's.
    ASSERT_TRUE(CopyProjectFile(app.templateFolder + "Wohnhaus.PJT", "Kopie.PJT", app.formFolder,
                                prompter));
    EXPECT_EQ(vars[0], "offen \xDF");
    {
        Projekt q;
        LoadOptions opt;
        opt.formFolder = app.formFolder;
        // With adoptVariables false, the loaded variables land in q.eigeneVariablen rather than
        // the globals.
        opt.adoptVariables = false;
        ASSERT_TRUE(LoadProjekt(q, app.templateFolder + "Kopie.PJT", opt));
        ASSERT_TRUE(q.eigeneVariablen);
        EXPECT_EQ((*q.eigeneVariablen)[0], "Vorlage \xFC");
        EXPECT_EQ((*q.eigeneVariablen)[10], "elf");
    }

    // The file of that first attempt is replaced; No at the save question:
    // the new project becomes the open one with the template's variables, and
    // its file carries them.
    prompter.script = {Answer::Yes, Answer::No};
    ASSERT_TRUE(s.NewProject(a));
    EXPECT_EQ(vars[0], "Vorlage \xFC");
    EXPECT_EQ(vars[10], "elf");
    vars[1] = "zwei";
    // The save writes the current globals, including the change made after opening, and reopening
    // restores them.
    ASSERT_TRUE(s.SaveProject());
    s.CloseProject();
    vars.fill("");
    ASSERT_TRUE(s.OpenProject(app.projectFolder + "Neu.PRJ"));
    EXPECT_EQ(vars[0], "Vorlage \xFC");
    EXPECT_EQ(vars[1], "zwei");
}

// The margins of [SETUP] become the print margins in use when the project
// opens; saving writes the margins in use.
TEST_F(ProjectOpsTest, ProjectMarginsAreThePrintMargins) {
    // The comma operator runs the four assignments in order; the new project takes these margins
    // from app.
    app.randLinks = 2.5, app.randRechts = 1.25, app.randOben = 0.5, app.randUnten = 3.0;
    ASSERT_TRUE(s.NewProject(Args("Rand")));
    s.CloseProject();
    app.randLinks = app.randRechts = app.randOben = app.randUnten = 0.0;
    ASSERT_TRUE(s.OpenProject(app.projectFolder + "Rand.PRJ"));
    EXPECT_DOUBLE_EQ(app.randLinks, 2.5);
    EXPECT_DOUBLE_EQ(app.randRechts, 1.25);
    EXPECT_DOUBLE_EQ(app.randOben, 0.5);
    EXPECT_DOUBLE_EQ(app.randUnten, 3.0);

    // Saving writes app's margins, not the ones read at open: left comes back as 1.75, while
    // bottom stays 3.0.
    app.randLinks = 1.75; // the margins dialog or the margin check changed them
    s.project()->MarkModified();
    ASSERT_TRUE(s.SaveProject());
    Projekt q;
    LoadOptions opt;
    opt.formFolder = app.formFolder;
    ASSERT_TRUE(LoadProjekt(q, app.projectFolder + "Rand.PRJ", opt));
    EXPECT_DOUBLE_EQ(q.randLinks, 1.75);
    EXPECT_DOUBLE_EQ(q.randUnten, 3.0);
}

// An archived project shows its PDF with the desktop's PDF program: the
// registered program when the desktop names one, else xdg-open; the path
// goes over as one argument, never through a shell.
TEST_F(ProjectOpsTest, ArchivedProjectOpensItsPdfWithTheDesktopProgram) {
    // A name with a space shows whether the PDF path reaches the program as a single argument.
    ASSERT_TRUE(s.NewProject(Args("Archiv Nord")));
    s.project()->reserve[kResArchived] = 1;
    // Saved directly with the archive flag set, so the next OpenProject sees an archived project.
    ASSERT_TRUE(SaveProjekt(*s.project()));
    s.CloseProject();
    const std::string pdfName = "Archiv Nord.PDF";
    test::TempDir bin, data;
    const std::string log = bin.file("args.log");
    // Writes a shell script into bin and makes it executable so that it can be found on PATH.
    auto script = [&](const std::string& name, const std::string& body) {
        std::string f = bin.write(name, "#!/bin/sh\n" + body);
        ::chmod(f.c_str(), 0755);
    };
    // Records each argument on a line of its own.
    script("viewer", "for a in \"$@\"; do echo \"viewer:$a\" >> '" + log + "'; done\n");
    // xdg-open, found first on PATH, records its arguments with its own prefix.
    script("xdg-open", "for a in \"$@\"; do echo \"xdg-open:$a\" >> '" + log + "'; done\n");
    // A desktop entry under XDG_DATA_HOME/applications naming the viewer script, with %f standing
    // for the file.
    data.write("applications/viewer.desktop",
               "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + bin.file("viewer") +
                   " %f\n");
    struct Case {
        const char* what;
        bool registered;
        std::string expect;
    };
    const Case cases[] = {
        {"registered program", true, "viewer:"},
        {"xdg-open", false, "xdg-open:"},
    };
    // Both variables are restored after each open so later cases and tests see the original
    // environment.
    const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    const std::string oldData = ::getenv("XDG_DATA_HOME") ? ::getenv("XDG_DATA_HOME") : "";
    for (const Case& c : cases) {
        ::unlink(log.c_str());
        ::unlink(bin.file("xdg-mime").c_str());
        // xdg-mime exists only in the registered case, where it names viewer.desktop; it is
        // deleted at the top of every case.
        if (c.registered)
            script("xdg-mime", "echo viewer.desktop\n");
        ::setenv("PATH", (bin.path() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        prompter.asked.clear();
        // An archived project is not opened: the call returns false, shows no message and leaves
        // nothing open.
        EXPECT_FALSE(s.OpenProject(app.projectFolder + "Archiv Nord.PRJ")) << c.what;
        ::setenv("PATH", oldPath.c_str(), 1);
        ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
        EXPECT_TRUE(prompter.asked.empty())
            << c.what << ": " << (prompter.asked.empty() ? "" : prompter.asked[0].text);
        EXPECT_FALSE(s.isOpen());
        std::string got;
        // The program runs on its own, so the log is polled up to 100 times at 50 ms, about 5
        // seconds in all.
        for (int i = 0; i < 100 && got.empty(); ++i) {
            ::usleep(50000);
            got = test::ReadAll(log);
        }
        // Exactly one line, prefix plus full path including its space, proves that the path
        // arrived as one argument.
        EXPECT_EQ(got, c.expect + app.projectFolder + pdfName + "\n") << c.what;
    }
}
