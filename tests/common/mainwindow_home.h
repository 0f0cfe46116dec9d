#pragma once
// A user's installation in a temporary folder, for the widget tests that open
// the main window: form sets, project and template folders, the process-wide
// run state pointed at them, no splash and no automatic save.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "catalogue/catalogue.h"
#include "common/formset_fixture.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/ui/mainform.h"

#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace plavoro::test {

struct MainWindowHome {
    // What differs between the tests' installations, set one by one:
    // MainWindowHome(Options().Offered({"BAY", "A01"})).
    struct Options {
        // States of the fixture form set to write; none writes no form set.
        std::vector<std::string> formSets{"BAY"};
        // The demo installation's form sets instead (with its house-file outline).
        bool demoFormSets = false;
        std::vector<std::string> offered{"BAY"};
        // A folder of this name in the home holds the projects; empty: the
        // installation's own project folder.
        std::string projectFolderName;
        bool autoSave = false;

        Options& FormSets(std::vector<std::string> v) {
            formSets = std::move(v);
            return *this;
        }
        Options& DemoFormSets() {
            formSets.clear();
            demoFormSets = true;
            return *this;
        }
        Options& Offered(std::vector<std::string> v) {
            offered = std::move(v);
            return *this;
        }
        Options& ProjectFolderName(std::string v) {
            projectFolderName = std::move(v);
            return *this;
        }
        Options& AutoSave(bool v) {
            autoSave = v;
            return *this;
        }
    };

    TempDir home;
    SettingsStore store{home.path() + "/", "PC", "TESTER"};

    MainWindowHome() : MainWindowHome(Options{}) {}
    explicit MainWindowHome(const Options& o) {
        AppState& app = App();
        app = AppState();
        app.programFolder = home.path() + "/";
        ComputeFolders(app);
        if (o.demoFormSets) {
            app.formFolder = DemoDir() + "/FORMULAR/";
            app.formSetFolder = FormSetFolderOf(DemoDir() + "/");
        } else if (!o.formSets.empty()) {
            WriteFixtureFormSet(home, o.formSets);
        }
        if (!o.projectFolderName.empty())
            app.projectFolder = home.path() + "/" + o.projectFolderName + "/";
        MakeDirs(app.projectFolder);
        MakeDirs(app.templateFolder);
        app.user = "TESTER";
        app.offeredCodes = o.offered;
        app.autoSave = o.autoSave;
        store.Set(Key::OPTION_SPLASH, "FALSE");
    }

    // A new project of `state` without templates, opened in `w`, with the
    // forms `forms` (set, number) added.
    static void NewProject(TCbMainForm& w, const std::string& name,
                           const std::vector<std::pair<int, int>>& forms = {},
                           const std::string& state = "BAY") {
        NewProjectArgs a;
        a.name = name;
        a.stateCode = state;
        a.stateTemplate = a.generalTemplate = kTemplateNone;
        QVERIFY(w.session().NewProject(a));
        if (!forms.empty()) {
            Projekt* p = w.project();
            for (auto [set, number] : forms)
                QVERIFY(p->AddPendingForm(set, number));
            QVERIFY(p->SyncForms(w.session().SpecSource(*p)));
        }
        w.Refresh();
    }
};

} // namespace plavoro::test
