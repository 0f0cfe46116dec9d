// The templates of the demo installation, used the way a user does.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "catalogue/lawlinks.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projectops.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {

class DemoTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        // The process-wide state is reset to defaults, so nothing from earlier tests leaks in.
        AppState& app = App();
        app = AppState();
        app.programFolder = test::DemoDir() + "/";
        ComputeFolders(app);
        // New projects go into a temporary folder, which keeps the demo installation unchanged.
        app.projectFolder = projects.path() + "/";
        app.templateFolder = app.programFolder + "VORLAGEN/";
        app.user = "TESTER";
        app.anyGeneralSetOffered = true;
    }
    test::TempDir projects, settings;
    SettingsStore store{settings.path() + "/", "PC", "TESTER"};
    // Built with Answer::No; its asked list is shown in failure messages.
    FixedPrompter prompter{Answer::No};
};

} // namespace

TEST_F(DemoTemplates, EveryStateOffersTemplatesNamedForWhatTheyHold) {
    ProjectSession session(App(), store, prompter);
    for (const StateEntry& s : StateTable()) {
        // Only real state codes are checked; each must offer none, standard, then Garage and
        // Wohnhaus with its code, in that order.
        if (!IsStateCode(s.code))
            continue;
        const std::vector<std::string> choices = session.TemplateChoices(s.code);
        const std::vector<std::string> expected{kTemplateNone, kTemplateStandard,
                                                std::string("Garage ") + s.code,
                                                std::string("Wohnhaus ") + s.code};
        EXPECT_EQ(choices, expected) << s.code;
    }
    // The general code ALL offers the living-area template instead of the state-named ones.
    EXPECT_EQ(session.TemplateChoices("ALL"),
              (std::vector<std::string>{kTemplateNone, kTemplateStandard, "Wohnraumberechnung"}));
}

// "Standard" is the master-data form alone; a named template brings its
// forms and the office's data; the house-file box adds the house file to
// either.
TEST_F(DemoTemplates, NewProjectFromEachChoice) {
    struct Case {
        std::string choice;
        bool house;
        // The office name is master value 20, which comes from a named template only.
        size_t forms; // without the house file
        const char* office;
    };
    const Case cases[] = {
        {kTemplateStandard, false, 1, ""},
        {kTemplateStandard, true, 1, ""},
        {kTemplateNone, false, 1, ""},
        {"Wohnhaus NRW", false, 3, "Planungsb\xFCro Muster"},
        {"Wohnhaus NRW", true, 3, "Planungsb\xFCro Muster"},
        {"Garage NRW", true, 2, "Planungsb\xFCro Muster"},
    };
    ProjectSession session(App(), store, prompter);
    int n = 0;
    for (const Case& c : cases) {
        const std::string what = c.choice + (c.house ? " + Hausakte" : "");
        NewProjectArgs a;
        // Numbered names keep every case clear of the same-name question.
        a.name = "Neubau" + std::to_string(++n);
        a.stateCode = "NRW";
        a.stateTemplate = c.choice;
        a.withHouseFile = c.house;
        ASSERT_TRUE(session.NewProject(a))
            << what << (prompter.asked.empty() ? "" : prompter.asked.back().text);
        Projekt* p = session.project();
        EXPECT_EQ(p->name, a.name) << what;
        EXPECT_EQ(p->ordner, App().projectFolder) << what;
        EXPECT_EQ(p->formen()[0]->nummer, 99) << what;
        EXPECT_EQ(p->StammValue(20), c.office) << what;
        EXPECT_EQ(p->HasHouseFile(), c.house) << what;
        size_t own = 0;
        for (const auto& f : p->formen())
            own += f->satz != kSetStammHouse;
        EXPECT_EQ(own, c.forms) << what;
        EXPECT_TRUE(FileExists(App().projectFolder + a.name + ".PRJ")) << what;
    }
}

TEST_F(DemoTemplates, LivingAreaTemplateCarriesFormulas) {
    auto p = NewProjekt(App().templateFolder);
    p->prompter = &prompter;
    LoadOptions opt;
    opt.formFolder = App().formFolder;
    ASSERT_TRUE(LoadProjekt(*p, App().templateFolder + "Wohnraumberechnung.PJT", opt));
    // Formulas are stored as field text beginning ":=" and are not evaluated on load; only the
    // first 16 characters of field 146 are compared.
    EXPECT_EQ(p->FieldValue(0, 1, 7), ":=F1[4]*F1[5]*F1[6]-F1[7]");
    EXPECT_EQ(p->FieldValue(0, 1, 146).substr(0, 16), ":=F1[8]+F1[14]+F");
}

TEST_F(DemoTemplates, OpeningAProjectLoadsItsStatesLawLinks) {
    // Pointing the database path at the demo installation lets the session find the law links.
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
    // Opening HAM, which has no links, clears the ones loaded for BAY.
    EXPECT_TRUE(LawLinks().links().empty());
}
