#pragma once
// A small state form set on disk (catalogue, field positions, page images)
// and a project holding its forms, for the widget tests of the page window.
#include "appcore/appstate.h"
#include "catalogue/feldpos.h"
#include "common/fixture_project.h"
#include "common/testutil.h"
#include "pageimage/wmfwriter.h"
#include "project/projekt.h"

#include <cstdio>
#include <memory>
#include <string>

namespace plavoro::test {

inline std::string PosLine(int form, int page, int nr, int x, int y, int h, char kind,
                           int widthCode, int stamm, int index, const std::string& rest = "") {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i", form, page, nr, x, y,
                  h, kind, widthCode, stamm, index);
    return std::string(buf) + rest + "\r\n";
}

// Form 1 "Bauantrag" (3 pages), form 2 "Stammdaten" (numbers right-aligned),
// form 3 a page of 400 fields, a quarter of them formulas.
//
// Form 1, page 1, value index = control + 1:
//   0 text, master 12      1 number            2 whole number
//   3 date (limit 11)      4 required checkbox 5 tall text
//   6 currency             7 number (formula)  8 reference to page 2 field 1
// Pages 2 and 3: two texts each.
// Form 2: 0 text master 12, 1 text master 13 (both address group 1), 2 number,
// 3 automatic date.
struct FormFixture {
    TempDir dir;
    std::string folder;
    std::unique_ptr<Projekt> p;

    FormFixture() {
        folder = dir.path() + "/FORMULAR/9.80/";
        dir.write("FORMULAR/9.80/FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
                                                "2 0 0 0 1 0 0 0 0 0 0 |Stammdaten|\r\n"
                                                "3 0 0 0 0 0 0 0 0 0 0 |Viele Felder|\r\n");
        std::string pos;
        int nr = 0;
        auto add = [&](int form, int page, int x, int y, int h, char kind, int w, int stamm,
                       int idx, const std::string& rest = "") {
            pos += PosLine(form, page, ++nr, x, y, h, kind, w, stamm, idx, rest);
        };
        add(1, 1, 200, 200, 12, 'a', 290, 12, 1);
        add(1, 1, 200, 300, 14, 'n', 140, 0, 2);
        add(1, 1, 200, 360, 14, 'g', 140, 0, 3);
        add(1, 1, 200, 420, 14, 't', 100, 0, 4);
        add(1, 1, 200, 480, 14, 'X', 10, 0, 5);
        add(1, 1, 200, 540, 60, 'a', 490, 0, 6);
        add(1, 1, 200, 700, 14, 'e', 140, 0, 7);
        add(1, 1, 200, 760, 14, 'n', 140, 0, 8);
        add(1, 1, 200, 820, 14, 'a', 290, 0, 9, "0000020001");
        add(1, 2, 200, 200, 14, 'a', 290, 0, 1);
        add(1, 2, 200, 300, 14, 'a', 290, 0, 2);
        add(1, 3, 200, 200, 14, 'a', 290, 0, 1);
        add(1, 3, 200, 300, 14, 'a', 290, 0, 2);
        add(2, 1, 200, 200, 14, 'a', 290, 12, 1, "0101");
        add(2, 1, 200, 300, 14, 'a', 290, 13, 2, "0102");
        add(2, 1, 200, 400, 14, 'n', 290, 0, 3);
        add(2, 1, 200, 500, 14, 'd', 100, 0, 4);
        for (int i = 0; i < 400; ++i) {
            int row = i / 10, col = i % 10;
            add(3, 1, 150 + col * 230, 80 + row * 78, 14, i % 4 == 3 ? 'n' : 'a', 200, 0, i + 1);
        }
        dir.write("FORMULAR/9.80/FRAGEBAY.pos", pos);
        for (const char* name :
             {"F0101BAY.ORV", "F0102BAY.ORV", "F0103BAY.ORV", "F0201BAY.ORV", "F0301BAY.ORV"}) {
            WmfWriter w;
            w.pen(0, 1, 0, 0, 0).select(0).brush(1, 0, 0, 0).select(1);
            w.windowExt(2100, 2970);
            w.rectangle(100, 100, 2000, 2870);
            w.moveTo(100, 2800).lineTo(2000, 2800);
            dir.write(std::string("FORMULAR/9.80/") + name, w.placeable(0, 0, 2100, 2970, 254));
        }

        UseFixtureDisplay(dir.path() + "/FORMULAR/", folder);
        p = FixtureProject(dir.path() + "/", folder, {1, 2, 3});
    }

    std::string Value(int form, int page, int index1) const {
        return p->FieldValue(form, page, index1 - 1);
    }
};

} // namespace plavoro::test
