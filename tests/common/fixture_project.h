#pragma once
// The process-wide display settings and a project of the BAY fixture form set
// that the page-window and form-view tests start from.
#include "appcore/appstate.h"
#include "catalogue/feldpos.h"
#include "project/projekt.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plavoro::test {

// Screen 1024 pixels wide at zoom 100, coloured fields, German separators,
// no automatic dates, the given form folders.
inline void UseFixtureDisplay(const std::string& formFolder, const std::string& formSetFolder) {
    AppState& app = App();
    app.screenWidth = 1024;
    app.zoomGrafik = 100;
    app.formFolder = formFolder;
    app.formSetFolder = formSetFolder;
    app.farbe = true;
    app.tagesDatum = app.projektDatum = false;
    app.dezimal = ',';
    app.tausend = '.';
    app.datum = '.';
}

// A BAY project "Test" in `folder` with the given state-set forms, unmodified.
inline std::unique_ptr<Projekt> FixtureProject(const std::string& folder,
                                               const std::string& formSetFolder,
                                               const std::vector<int>& forms) {
    auto p = NewProjekt(folder);
    p->name = "Test";
    p->land = "BAY";
    p->formSetFolder = formSetFolder;
    p->katalog.Load(formSetFolder, "BAY");
    for (int nr : forms)
        p->AddPendingForm(0, nr);
    p->SyncForms(ScanSource(formSetFolder, "BAY", nullptr));
    p->ClearModified();
    return p;
}

} // namespace plavoro::test
