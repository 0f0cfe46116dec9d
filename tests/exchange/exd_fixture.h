#pragma once
// A small BAY form set for the exchange tests, in `<home>/FORMULAR/9.80/`:
// state forms 1 (two pages, a master-data field), 5 (numbers for formulas),
// 12 and the master-data form 99; general form A01/3; house file A08/1.
#include "appcore/appstate.h"
#include "catalogue/feldpos.h"
#include "common/formset_fixture.h"
#include "common/testutil.h"
#include "project/projekt.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plavoro::test {

inline std::string WriteExchangeFormSet(const TempDir& home) {
    const std::string v = "FORMULAR/9.80/";
    home.write(v + "FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
                                   "5 0 0 0 0 0 0 0 0 0 0 |Lageplan|\r\n"
                                   "12 0 0 0 0 0 0 0 0 0 0 |Baubeschreibung %s|\r\n"
                                   "99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
    home.write(v + "FRAGEBAY.pos",
               PosLine(99, 1, 1, 'a', 1) + PosLine(99, 1, 2, 'a', 2) + PosLine(1, 1, 1, 'a', 1) +
                   PosLine(1, 1, 2, 'x', 2) + PosLine(1, 1, 3, 'A', 3) + PosLine(1, 2, 1, 'a', 1) +
                   PosLine(5, 1, 1, 'a', 1) + PosLine(5, 1, 2, 'n', 2) + PosLine(5, 1, 3, 'n', 3) +
                   PosLine(5, 1, 4, 'a', 4) + PosLine(5, 1, 5, 'n', 5) + PosLine(12, 1, 1, 'a', 1));
    WriteGeneralSets(home, v);
    return home.path() + "/" + v;
}

// A BAY project with the master-data form at position 0 and then the given
// (set, number) forms, unmodified.
inline std::unique_ptr<Projekt> ExchangeProject(const std::string& folder,
                                                const std::string& formSetFolder,
                                                const std::string& name,
                                                const std::vector<std::pair<int, int>>& forms) {
    auto p = NewProjekt(folder);
    p->name = name;
    p->land = "BAY";
    p->formSetFolder = formSetFolder;
    p->katalog.Load(formSetFolder, "BAY");
    p->AddPendingForm(0, 99);
    for (const auto& [set, nr] : forms)
        p->AddPendingForm(set, nr);
    p->SyncForms(ScanSource(formSetFolder, "BAY", nullptr));
    p->ClearModified();
    return p;
}

} // namespace plavoro::test
