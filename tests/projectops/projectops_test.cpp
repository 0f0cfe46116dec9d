#include "project/projectops.h"

#include "common/formset_fixture.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "shell/appstate.h"
#include "shell/prompt.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <dirent.h>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {

// Answers questions from a script, in order; records every message.
class ScriptedPrompter : public Prompter {
public:
    std::vector<Answer> script;
    std::vector<Message> asked;
    Answer Ask(const Message& m) override {
        asked.push_back(m);
        if (m.buttons == Buttons::Ok)
            return Answer::Ok;
        if (script.empty())
            return Answer::No;
        Answer a = script.front();
        script.erase(script.begin());
        return a;
    }
};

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
        app.programFolder = home.path() + "/";
        ComputeFolders(app);
        test::WriteFixtureFormSet(home, {"BAY", "HAM"});
        MakeDirs(app.projectFolder);
        MakeDirs(app.templateFolder);
        app.user = "TESTER";
        app.offeredCodes = {"BAY", "HAM", "A01"};
        App() = app; // the model reads the user and the font from the process-wide state
    }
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
    ProjectSession s{app, store, prompter};
};

} // namespace

TEST_F(ProjectOpsTest, NewProjectHoldsExactlyTheMasterDataForm) {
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
    EXPECT_TRUE(p->IsModified());
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(ProjectOpsTest, InvalidNamesAreRefusedBeforeAnyFileIsTouched) {
    for (const char* bad : {"Haus:Nord", "a/b", "x*", "q?", "<", "|", "\\", ""}) {
        prompter.asked.clear();
        EXPECT_FALSE(s.NewProject(Args(bad))) << bad;
        ASSERT_EQ(prompter.asked.size(), 1u) << bad;
        EXPECT_EQ(prompter.asked[0].text, opsmsg::kInvalidName);
    }
    EXPECT_EQ(CountFiles(app.projectFolder), 0);
    EXPECT_FALSE(s.isOpen());
}

TEST_F(ProjectOpsTest, SameNameQuestion) {
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    s.project()->SetStammValue(1, "Meier");
    ASSERT_TRUE(s.SaveProject());
    const std::string file = app.projectFolder + "Haus.PRJ";
    const std::string before = test::ReadAll(file);

    // No: nothing changes, neither the open project nor the file.
    prompter.script = {Answer::No};
    EXPECT_FALSE(s.NewProject(Args("Haus")));
    EXPECT_EQ(s.project()->StammValue(1), "Meier");
    EXPECT_EQ(test::ReadAll(file), before);

    // Cancel: another name is asked for.
    prompter.script = {Answer::Cancel};
    std::string asked;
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
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    EXPECT_EQ(test::ReadAll(app.projectFolder + "Haus.BAK"), before);
    EXPECT_EQ(s.project()->StammValue(1), "");
}

TEST_F(ProjectOpsTest, OpeningFindsTheFileAndRefusesOthers) {
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    s.project()->SetStammValue(1, "Meier");
    ASSERT_TRUE(s.SaveProject());
    s.CloseProject();

    ASSERT_TRUE(s.OpenProject(app.projectFolder + "Haus"));
    EXPECT_EQ(s.project()->StammValue(1), "Meier");
    EXPECT_EQ(s.project()->name, "Haus");
    EXPECT_EQ(s.project()->endung, ".PRJ");

    prompter.asked.clear();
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
    prompter.script = {Answer::No};
    ASSERT_TRUE(s.NewProject(Args("Zwei")));
    s.project()->SetStammValue(2, "neu");
    s.project()->MarkModified();
    prompter.asked.clear();
    prompter.script = {Answer::Cancel};
    EXPECT_FALSE(s.OpenProject(app.projectFolder + "Eins.PRJ"));
    EXPECT_EQ(s.project()->name, "Zwei");
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, opsmsg::kCurrentChanged);
}

TEST_F(ProjectOpsTest, PastingRefusesFormsOfAnotherState) {
    ASSERT_TRUE(s.NewProject(Args("Hamburg", "HAM")));
    Projekt* ham = s.project();
    ASSERT_TRUE(ham->AddPendingForm(0, 1));
    ASSERT_TRUE(ham->AddPendingForm(1, 3));
    ASSERT_TRUE(ham->SyncForms(s.SpecSource(*ham)));
    ASSERT_TRUE(ham->SetFieldValue(2, 1, 1, "42"));
    s.CopyForms({0, 1, 2});
    EXPECT_EQ(s.clipboardSize(), 2u);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, opsmsg::kStammNoCopy);

    prompter.asked.clear();
    prompter.script = {Answer::No};
    ASSERT_TRUE(s.NewProject(Args("Bayern", "BAY")));
    prompter.asked.clear();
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
    for (auto [set, nr] : {std::pair{0, 1}, {0, 12}, {1, 3}})
        ASSERT_TRUE(p->AddPendingForm(set, nr));
    ASSERT_TRUE(p->SyncForms(s.SpecSource(*p)));
    EXPECT_FALSE(s.SwapForms(0)) << "the master-data form never moves";
    EXPECT_FALSE(s.SwapForms(3)) << "the last form has nothing below it";
    ASSERT_TRUE(s.SwapForms(1));
    EXPECT_EQ(p->formen()[1]->nummer, 12);
    EXPECT_EQ(p->formen()[2]->nummer, 1);

    EXPECT_FALSE(s.RemoveForm(0));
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
    ASSERT_TRUE(s.SaveProjectAs(app.projectFolder + "Stra\xDF"
                                                    "e"));
    EXPECT_EQ(s.project()->endung, ".PRJ");
    EXPECT_EQ(s.project()->FullPath(), app.projectFolder + "Stra\xDF"
                                                           "e.PRJ");
    EXPECT_FALSE(test::ReadAll(s.project()->FullPath()).empty());
}

TEST_F(ProjectOpsTest, SaveAsLeavesTheOldFileAndHouseFileIsAddedOnce) {
    ASSERT_TRUE(s.NewProject(Args("Haus")));
    ASSERT_TRUE(s.SaveProject());
    const std::string old = test::ReadAll(app.projectFolder + "Haus.PRJ");
    s.project()->SetStammValue(3, "x");
    ASSERT_TRUE(s.SaveProjectAs(app.projectFolder + "Kopie.PRJ"));
    EXPECT_EQ(test::ReadAll(app.projectFolder + "Haus.PRJ"), old);
    EXPECT_EQ(s.project()->name, "Kopie");

    prompter.script = {Answer::No};
    EXPECT_FALSE(s.AddHouseFile(true));
    EXPECT_FALSE(s.project()->HasHouseFile());
    prompter.script = {Answer::Yes};
    EXPECT_TRUE(s.AddHouseFile(true));
    EXPECT_TRUE(s.project()->HasHouseFile());
    EXPECT_EQ(s.project()->formTabelle.back().hausakte[0], 1);
    EXPECT_FALSE(s.AddHouseFile(true)) << "a project has one house file";
}
