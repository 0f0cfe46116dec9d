// The standard templates of the demo installation, used the way a user does:
// a new project with "Standard" takes the office's data from the template.
#include "catalogue/lawlinks.h"
#include "catalogue/states.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projectops.h"
#include "shell/appstate.h"
#include "shell/prompt.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {

class DemoTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        AppState& app = App();
        app = AppState();
        app.programFolder = test::DemoDir() + "/";
        ComputeFolders(app);
        app.projectFolder = projects.path() + "/";
        app.templateFolder = app.programFolder + "VORLAGEN/";
        app.user = "TESTER";
        app.anyGeneralSetOffered = true;
    }
    test::TempDir projects, settings;
    SettingsStore store{settings.path() + "/", "PC", "TESTER"};
    FixedPrompter prompter{Answer::No};
};

} // namespace

TEST_F(DemoTemplates, EveryStateHasAReadableStandardTemplate) {
    for (const StateEntry& s : StateTable()) {
        if (!IsStateCode(s.code))
            continue;
        ProjectSummary sum = ReadProjectSummary(App().templateFolder + s.code + ".PJT");
        EXPECT_TRUE(sum.isProject) << s.code;
        EXPECT_EQ(sum.land, s.code);
    }
    EXPECT_TRUE(ReadProjectSummary(App().templateFolder + "ALL.PJT").isProject);
}

TEST_F(DemoTemplates, StandardTemplateFillsTheNewProject) {
    ProjectSession session(App(), store, prompter);
    NewProjectArgs a;
    a.name = "Neubau";
    a.stateCode = "NRW";
    ASSERT_TRUE(session.NewProject(a))
        << (prompter.asked.empty() ? "" : prompter.asked.back().text);
    Projekt* p = session.project();
    EXPECT_EQ(p->name, "Neubau");
    EXPECT_EQ(p->ordner, App().projectFolder);
    EXPECT_EQ(p->StammValue(20), "Planungsb\xFCro Muster");
    ASSERT_GE(p->formen().size(), 3u);
    EXPECT_EQ(p->formen()[0]->nummer, 99);
    EXPECT_TRUE(FileExists(App().projectFolder + "Neubau.PRJ"));
    EXPECT_EQ(p->vorlagen[0], App().templateFolder + "NRW.PJT");
    EXPECT_EQ(p->vorlagen[1], App().templateFolder + "ALL.PJT");

    // "(keine)" gives the bare project.
    NewProjectArgs b = a;
    b.name = "Leer";
    b.stateTemplate = kTemplateNone;
    ASSERT_TRUE(session.NewProject(b));
    EXPECT_EQ(session.project()->formen().size(), 1u);
    EXPECT_EQ(session.project()->StammValue(20), "");
}

TEST_F(DemoTemplates, LivingAreaTemplateCarriesFormulas) {
    auto p = NewProjekt(App().templateFolder);
    p->prompter = &prompter;
    LoadOptions opt;
    opt.formFolder = App().formFolder;
    ASSERT_TRUE(LoadProjekt(*p, App().templateFolder + "ALL.PJT", opt));
    EXPECT_EQ(p->FieldValue(0, 1, 7), ":=F1[4]*F1[5]*F1[6]-F1[7]");
    EXPECT_EQ(p->FieldValue(0, 1, 146).substr(0, 16), ":=F1[8]+F1[14]+F");
}

TEST_F(DemoTemplates, OpeningAProjectLoadsItsStatesLawLinks) {
    store.Set(Key::PFAD_DATENBANK, App().programFolder);
    ProjectSession session(App(), store, prompter);
    NewProjectArgs a;
    a.name = "Gesetz";
    a.stateCode = "BAY";
    ASSERT_TRUE(session.NewProject(a));
    EXPECT_FALSE(LawLinks().links().empty()) << "the demo installation has links for Bayern";
    a.name = "OhneLinks";
    a.stateCode = "HAM";
    ASSERT_TRUE(session.NewProject(a));
    EXPECT_TRUE(LawLinks().links().empty());
}
