// The templates of the demo installation, each named for what it holds so a
// user can tell them apart: per state "Wohnhaus <state>" (master-data form,
// application and building description) and "Garage <state>" (master-data
// form and application), the planning office's own address filled in; and
// "Wohnraumberechnung" with the living-area calculation laid out with
// formulas for the general sets.
#include "templates.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/states.h"
#include "catalogue/feldpos.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <cstdio>

namespace plavoro {

namespace {

bool AddForms(Projekt& p, const std::vector<std::pair<int, int>>& forms) {
    for (auto [set, nr] : forms)
        if (!p.AddPendingForm(set, nr))
            return false;
    return p.SyncForms(ScanSource(p.formSetFolder, p.land, p.prompter));
}

std::unique_ptr<Projekt> Start(const AppState& app, const std::string& name,
                               const std::string& land, Prompter& prompter) {
    auto p = NewProjekt(app.templateFolder);
    p->prompter = &prompter;
    p->name = name;
    p->land = land;
    p->endung = ".PJT";
    p->ersteller = "PLAVORO";
    p->erstellt = NowText();
    p->formSetFolder = app.formSetFolder;
    p->katalog.Load(p->formSetFolder, land);
    p->setsAktiv.fill(1);
    return p;
}

// The planning office's own data: what a template is for.
void OfficeData(Projekt& p) {
    p.SetStammValue(20, "Planungsb\xFCro Muster");
    p.SetStammValue(21, "Martina");
    p.SetStammValue(23, "Am Markt 7");
    p.SetStammValue(24, "12345");
    p.SetStammValue(25, "Musterstadt");
    p.SetStammValue(26, "0123 45678-0");
    p.SetStammValue(27, "0123 45678-9");
    p.SetStammValue(29, "info@planungsbuero-muster.example");
}

// Living area, page 1: each of the 24 rows holds room, length, width, factor,
// deduction and area (value indexes 3 + 6 (i - 1) ...); index 147 is the sum.
void AreaFormulas(Projekt& p, int position) {
    std::string sum = ":=";
    for (int row = 0; row < 24; ++row) {
        int base = 3 + 6 * row;
        char f[96];
        std::snprintf(f, sizeof f, ":=F1[%d]*F1[%d]*F1[%d]-F1[%d]", base + 1, base + 2, base + 3,
                      base + 4);
        p.SetFieldValue(position, 1, base + 5 - 1, f);
        if (row < 6)
            p.SetFieldValue(position, 1, base + 3 - 1, "1");
        sum += (row ? "+" : "") + std::string("F1[") + std::to_string(base + 5) + "]";
    }
    p.SetFieldValue(position, 1, 147 - 1, sum);
}

} // namespace

int WriteStandardTemplates(const std::string& demoDir) {
    AppState& app = App();
    app.programFolder = demoDir.back() == '/' ? demoDir : demoDir + "/";
    ComputeFolders(app);
    app.user = "PLAVORO";
    // Templates live in the installation's own template folder.
    app.templateFolder = app.programFolder + "VORLAGEN/";
    if (!MakeDirs(app.templateFolder))
        return 1;
    FixedPrompter prompter(Answer::No);
    int written = 0;
    struct Kind {
        const char* name;
        const char* remark;
        std::vector<std::pair<int, int>> forms;
    };
    const Kind kinds[] = {
        {"Wohnhaus", "Wohnhaus: Bauantrag und Baubeschreibung f\xFCr ", {{0, 99}, {0, 1}, {0, 2}}},
        {"Garage", "Garage: Bauantrag f\xFCr ", {{0, 99}, {0, 1}}},
    };
    for (const StateEntry& s : StateTable()) {
        if (!IsStateCode(s.code))
            continue;
        for (const Kind& k : kinds) {
            const std::string name = std::string(k.name) + " " + s.code;
            if (FileExists(app.templateFolder + name + ".PJT"))
                continue;
            auto p = Start(app, name, s.code, prompter);
            p->bemerkung = k.remark + std::string(s.name);
            if (!AddForms(*p, k.forms)) {
                std::fprintf(stderr,
                             "plavoro-demo: the form set of %s lacks the template's forms\n",
                             s.code);
                return 1;
            }
            OfficeData(*p);
            if (!SaveProjekt(*p))
                return 1;
            ++written;
        }
    }
    std::string all = app.templateFolder + "Wohnraumberechnung.PJT";
    if (!FileExists(all)) {
        auto p = Start(app, "Wohnraumberechnung", "ALL", prompter);
        p->bemerkung = "Wohnfl\xE4"
                       "chenberechnung mit Formeln";
        if (!AddForms(*p, {{1, 1}, {1, 2}}))
            return 1;
        AreaFormulas(*p, 0);
        if (!SaveProjekt(*p))
            return 1;
        ++written;
    }
    for (const auto& m : prompter.asked)
        std::fprintf(stderr, "plavoro-demo: %s\n", m.text.c_str());
    return 0;
}

} // namespace plavoro
