#pragma once
// A small form set and project for the page renderer: state "HES" with form 1
// (number alignment on) and form 2 (off, cross shift on), each one page of
// fields at known places, built in a temporary folder.
#include "catalogue/feldpos.h"
#include "common/testutil.h"
#include "project/projekt.h"

#include <cstdio>
#include <memory>
#include <string>

namespace plavoro::test {

// One field line: form, page, number, x, y, height, kind letter, width code,
// master-data number, value index.
inline std::string FieldLine(int form, int page, int nr, int x, int y, int hoehe, char kind,
                             int breite, int stamm, int index) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i\r\n", form, page, nr, x,
                  y, hoehe, kind, breite, stamm, index);
    return buf;
}

// Value indexes of the fixture's fields (forms 1 and 2 alike).
enum FixtureField {
    kText = 1,    // 'a' at (400, 300)
    kNumber = 2,  // 'n' at (400, 500)
    kCheck = 3,   // 'x' at (400, 700)
    kFramed = 4,  // 'y' at (400, 900), alone on page 2: its frame is always drawn
    kNoStamp = 5, // 'b' at (400, 1100)
    kStamp = 6,   // 's' at (400, 1300)
    kIdent = 7,   // 'i' at (400, 1500)
    kMaster = 8,  // 'a' with master-data number 5 at (400, 1700)
};

inline int FixturePage(int index) {
    return index == kFramed ? 2 : 1;
}

struct FieldSpot {
    int x, y, hoehe;
    char kind;
    int breite;
    int stamm;
};
inline FieldSpot Spot(int index) {
    static const FieldSpot spots[] = {
        {400, 300, 14, 'a', 300, 0},  {400, 500, 14, 'n', 60, 0},   {400, 700, 14, 'x', 10, 0},
        {400, 900, 14, 'y', 10, 0},   {400, 1100, 14, 'b', 300, 0}, {400, 1300, 60, 's', 90, 0},
        {400, 1500, 14, 'i', 300, 0}, {400, 1700, 14, 'a', 300, 5},
    };
    return spots[index - 1];
}

inline std::string WriteRenderFormSet(const TempDir& dir, const std::string& state = "HES") {
    const std::string v = "FORMULAR/9.80/";
    std::string pos;
    for (int form : {1, 2})
        for (int page : {1, 2})
            for (int i = 1; i <= 8; ++i) {
                FieldSpot s = Spot(i);
                if (FixturePage(i) == page)
                    pos +=
                        FieldLine(form, page, i, s.x, s.y, s.hoehe, s.kind, s.breite, s.stamm, i);
            }
    dir.write(v + "FKORR" + state + ".SEQ", "Formulare\r\n"
                                            "1 0 0 0 1 0 0 0 0 0 0 |Zahlen rechts|\r\n"
                                            "2 0 1 0 0 0 0 0 0 0 0 |Zahlen links|\r\n"
                                            "3 0 0 1 0 0 0 0 0 0 0 |Quer|\r\n");
    pos += FieldLine(3, 1, 1, 400, 300, 14, 'a', 300, 0, 1);
    // The house file: a cover page and one document.
    dir.write(v + "FKORRA08.SEQ", "Hausakte\r\n"
                                  "1 0 0 0 0 0 0 0 0 0 0 |Deckblatt Hausakte|\r\n"
                                  "2 0 0 0 0 0 0 0 0 0 0 |Lageplan|\r\n");
    dir.write(v + "FRAGEA08.pos", FieldLine(1, 1, 1, 400, 300, 14, 'a', 60, 0, 1) +
                                      FieldLine(2, 1, 1, 400, 300, 14, 'a', 60, 0, 1));
    dir.write(v + "FRAGE" + state + ".pos", pos);
    return dir.path() + "/" + v;
}

// A project of the fixture set with forms 1, 2 and 3 at positions 0, 1, 2.
inline std::unique_ptr<Projekt> MakeRenderProject(const std::string& formSetFolder,
                                                  const std::string& state = "HES") {
    auto p = NewProjekt("/tmp/");
    p->name = "Render";
    p->land = state;
    p->formSetFolder = formSetFolder;
    p->katalog.Load(formSetFolder, state);
    for (int form : {1, 2, 3})
        p->AddPendingForm(0, form);
    p->SyncForms(ScanSource(formSetFolder, state, nullptr));
    return p;
}

} // namespace plavoro::test
