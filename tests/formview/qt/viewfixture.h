/*
 * Builds a temporary form set in a fixed order: a sequence file naming forms 1, 12, 20 and 99, a
 * position file with one fixed-width line per field, and one metafile page image per form page. It
 * then points the application display and program folder at that tree and opens a project over
 * forms 99, 1, 12 and 20. ViewPosLine formats a single field line, and the constructor's add
 * lambda numbers those lines consecutively. Value reads a field back through the project using a
 * one-based index.
 */
#pragma once
// A state form set on disk with a one-page, a three-page and a twelve-page
// form, and a project holding them, for the form view tests.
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

// Every column has a fixed width, e.g. form 1, page 1, nr 3, y 300, kind 'n', stamm 0, index 2
// gives "01010003020003000014n2900000002" plus CRLF; printf widths are minimums, so a larger
// number widens its column and shifts the rest.
inline std::string ViewPosLine(int form, int page, int nr, int y, char kind, int stamm, int index,
                               int width = 290) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i\r\n", form, page, nr,
                  200, y, 14, kind, width, stamm, index);
    return buf;
}

// Project positions: 0 master data (form 99), 1 form 1 (one page: text,
// number, text, text with master number 7), 2 form 12 (three pages: two
// texts on each), 3 form 20 (twelve pages, one text each).
struct ViewFixture {
    // dir owns the whole tree and removes it with the fixture; folder is the form set path with a
    // trailing slash, which FixtureProject and UseFixtureDisplay receive.
    TempDir dir;
    std::string folder;
    std::unique_ptr<Projekt> p;

    // These are project positions, not form numbers: FixtureProject gets forms {99, 1, 12, 20}, so
    // position 1 is form 1, 2 is form 12 and 3 is form 20.
    static constexpr int kOnePage = 1;
    static constexpr int kThreePages = 2;
    static constexpr int kTwelvePages = 3;

    ViewFixture() {
        folder = dir.path() + "/FORMULAR/9.80/";
        // Each line is the form number, ten numeric columns and a bar-delimited title; only form
        // 99 has a 1 in its second column.
        dir.write("FORMULAR/9.80/FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
                                                "12 0 0 0 0 0 0 0 0 0 0 |Baubeschreibung|\r\n"
                                                "20 0 0 0 0 0 0 0 0 0 0 |Berechnungen|\r\n"
                                                "99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
        std::string pos;
        // add pre-increments nr, so the lines are numbered 1 to 24 across all forms (2 + 4 + 6 +
        // 12).
        int nr = 0;
        auto add = [&](int form, int page, int y, char kind, int stamm, int index) {
            pos += ViewPosLine(form, page, ++nr, y, kind, stamm, index);
        };
        // The page-1 master-data field and the fourth field of form 1 both carry master number 7.
        add(99, 1, 200, 'a', 7, 1);
        add(99, 2, 200, 'a', 0, 1);
        add(1, 1, 200, 'a', 0, 1);
        add(1, 1, 300, 'n', 0, 2);
        add(1, 1, 400, 'a', 0, 3);
        add(1, 1, 500, 'a', 7, 4);
        // Form 12 repeats indexes 1 and 2 on every page, so a field is identified only by page and
        // index together.
        for (int page = 1; page <= 3; ++page) {
            add(12, page, 200, 'a', 0, 1);
            add(12, page, 300, 'a', 0, 2);
        }
        for (int page = 1; page <= 12; ++page)
            add(20, page, 200, 'a', 0, 1);
        dir.write("FORMULAR/9.80/FRAGEBAY.pos", pos);
        // Draws one rectangle in a 2100 by 2970 window and stores it under the form and page, e.g.
        // form 12 page 3 becomes F1203BAY.ORV.
        auto image = [&](int form, int page) {
            WmfWriter w;
            w.pen(0, 1, 0, 0, 0).select(0).brush(1, 0, 0, 0).select(1);
            w.windowExt(2100, 2970);
            w.rectangle(100, 100, 2000, 2870);
            char name[64];
            std::snprintf(name, sizeof name, "FORMULAR/9.80/F%02i%02iBAY.ORV", form, page);
            dir.write(name, w.placeable(0, 0, 2100, 2970, 254));
        };
        // One image per page listed in the position file: 2 + 1 + 3 + 12 = 18 files.
        image(99, 1);
        image(99, 2);
        image(1, 1);
        for (int page = 1; page <= 3; ++page)
            image(12, page);
        for (int page = 1; page <= 12; ++page)
            image(20, page);

        UseFixtureDisplay(dir.path() + "/FORMULAR/", folder);
        App().programFolder = dir.path() + "/";
        p = FixtureProject(dir.path() + "/", folder, {99, 1, 12, 20});
    }

    // index1 counts from one as in the position file; FieldValue gets it minus one, so
    // Value(kOnePage, 1, 2) asks for index 1.
    std::string Value(int position, int page, int index1) const {
        return p->FieldValue(position, page, index1 - 1);
    }
};

} // namespace plavoro::test
