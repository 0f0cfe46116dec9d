// The demo form sets, built from data/forms and read back through the
// program's own readers: catalogues, field-position files, page images,
// conversion table and law-text links.
#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "catalogue/gfx/wmffile.h"
#include "catalogue/gfx/wmfplayer.h"
#include "catalogue/konvtab.h"
#include "catalogue/lawlinks.h"
#include "catalogue/pageimage_path.h"
#include "common/testutil.h"
#include "formset/formset.h"
#include "platform/fsutil.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace plavoro;

namespace {

// One build for all tests of this file.
class DemoSets : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. It builds the form set from the source
    // description folder into FORMULAR and HILFE inside a fresh temporary folder, and every test
    // below reads only that output.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        report_ = formset::Build(PLAVORO_FORMS_SOURCE, dir_->file("FORMULAR"), dir_->file("HILFE"));
    }
    // Runs after the last test. It removes the temporary folder and resets the static pointer so
    // it no longer refers to the deleted object.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string FormFolder() { return dir_->file("FORMULAR/"); }
    // The 9.80 version folder of the built set. Catalogues, layouts and the conversion table are
    // read from here, while page-image lookups start one level up at FormFolder and are given 9.80
    // as the version.
    static std::string Current() { return dir_->file("FORMULAR/9.80/"); }

    // Static so that the single build in SetUpTestSuite is shared by every test of the fixture.
    static test::TempDir* dir_;
    static formset::BuildReport report_;
};
test::TempDir* DemoSets::dir_ = nullptr;
formset::BuildReport DemoSets::report_;

// Keeps the codes from StateTable that IsStateCode accepts, in table order; table entries it
// rejects are skipped.
std::vector<std::string> States() {
    std::vector<std::string> s;
    for (const StateEntry& e : StateTable())
        if (IsStateCode(e.code))
            s.push_back(e.code);
    return s;
}

// Inside the printable page by the page renderer's rules (one device pixel
// per layout unit).
bool PrintsInsidePage(const FeldDef& d, bool landscape) {
    // Worked example for a portrait field with art 1, x 200, y 100, breite 10 and hoehe 14. x =
    // (200-20-134)*2224/2224 = 46. y = (100-58+4) = 46. w = 33*2224/2368 ≈ 31. h = int(14*1.24) =
    // 17, times 3*3343/3494 ≈ 48.8. The field fits easily inside 2224 by 3343.
    const double W = landscape ? 3136 : 2224, H = landscape ? 2229 : 3343;
    bool number = d.art == 1 || d.art == 2 || d.art == 9 || d.art == 10;
    double x = ((d.x - (number        ? 20
                        : d.art == 11 ? 11
                                      : 0)) -
                134 + (landscape ? 110 : 0)) *
               W / 2224;
    double y = (d.y - 58 + (landscape ? -113 : 4)) * H / 3343;
    double w = (d.breite * 3 + 3) * W / 2368;
    // Only art 3 keeps its height as written; every other kind is stretched by 1.24, and the
    // result is truncated to an int before scaling.
    double h = (d.art == 3 ? d.hoehe : static_cast<int>(d.hoehe * 1.24)) * 3 * H / 3494;
    // Landscape narrows x and width to 100/141 and stretches y and height by 1.5, after the shared
    // portrait arithmetic above.
    if (landscape) {
        x = x * 100 / 141;
        w = w * 100 / 141;
        y *= 1.5;
        h *= 1.5;
    }
    return x >= 0 && y >= 0 && x + w <= W && y + h <= H;
}

// Inside the page rectangle on screen by the page window's rules, for a
// page window 1000 pixels wide with default offsets.
bool ShowsInsidePage(const FeldDef& d, bool landscape, bool narrow) {
    // At 1000 pixels the scale is 1.25, so one layout unit maps to 1.25/2.85 pixels. Example: x
    // 200 in portrait gives (200-140)/2.28 ≈ 26.3.
    const double Wpx = 1000, scale = Wpx * 0.00125;
    double x = (d.x - 140 + (landscape ? 110 : 0)) / (2.85 / scale);
    double y = (d.y - 58 + (landscape ? -113 : 4)) / (2.85 / scale);
    double w = scale * (d.art == 4 || d.art == 5 ? d.breite : d.breite - 3);
    double h = d.hoehe * Wpx / 640;
    // The standard height is 14*1000/640+1 = 22.875 pixels. Art 3 boxes are squares of that size,
    // or 16.875 when the narrow checkbox style is on.
    double std = 14 * Wpx / 640 + 1;
    if (d.art == 3)
        w = h = std - (narrow ? 6 : 0);
    else if (d.art == 1 || d.art == 2 || d.art == 9 || d.art == 10)
        h = std;
    else if ((d.art == 4 || d.art == 5) && d.stammNr > 0)
        w = std::max(w, 6 * (std - 1)), h = std;
    // The page is 980 by 1490 pixels in portrait and swapped in landscape. The top edge tolerates
    // 2 pixels above the page.
    double pw = landscape ? 1.49 * Wpx : 0.98 * Wpx, ph = landscape ? 0.98 * Wpx : 1.49 * Wpx;
    return x >= 0 && y >= -2 && x + w <= pw && y + h <= ph;
}

// Plays the metafile into a white 120 by 180 image, with window and viewport the same size. It
// passes only if playback reports completion and more than 20 of the 5400 sampled pixels (every
// second row and column) are darker than mid-grey.
bool PlaysToTheEnd(const Metafile& mf) {
    QImage img(120, 180, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    MetafileView view;
    view.mapMode = kMapIsotropic;
    view.windowExt = QSizeF(120, 180);
    view.viewportExt = QSizeF(120, 180);
    bool ok = PlayMetafile(p, mf.bytes, view).complete;
    // The painter is ended before the pixels are read, so all drawing has reached the image.
    p.end();
    // Something was drawn.
    int dark = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            dark += qGray(img.pixel(x, y)) < 128;
    return ok && dark > 20;
}

} // namespace

TEST_F(DemoSets, EveryFormReadsBackWithFieldsAndPageImages) {
    std::set<char> letters;
    std::set<MetafileForm> forms;
    int formsChecked = 0, pagesChecked = 0;
    for (const std::string& state : States()) {
        SCOPED_TRACE(state);
        Katalog k;
        k.Load(Current(), state);
        // General sets once; their catalogues do not depend on the state.
        int lastSet = state == "BAY" ? kCatalogueSets - 1 : 0;
        for (int set = 0; set <= lastSet; ++set) {
            const KatalogSet& ks = k.set(set);
            // Sets 0 to 11 must be present and every higher set absent.
            EXPECT_EQ(ks.present, set <= 11) << "set " << set;
            if (!ks.present)
                continue;
            // Set 0 is named by the state code, other sets by their set code, for both the trace
            // and the page-image lookup.
            std::string setName = set == 0 ? state : SetCode(set);
            // The set's position file is read once. It feeds the index scan of each form and the
            // kind-letter scan after the form loop.
            std::string posBytes = *ReadFileBytes(FindPosFile(Current(), set, state));
            // order and entries run in parallel, so order[i] is the form number of entries[i].
            for (size_t i = 0; i < ks.order.size(); ++i) {
                int number = ks.order[i];
                const TFormName& e = ks.entries[i];
                SCOPED_TRACE(setName + " form " + std::to_string(number));
                PositionFormular pf;
                ASSERT_TRUE(ReadLayout(pf, Current(), state, set, number, 0, {}, nullptr));
                ASSERT_GT(pf.count(), 0) << "form without field definitions";
                ASSERT_GT(pf.seiten, 0);
                std::map<int, std::set<int>> used;
                for (const FeldDef& d : pf) {
                    // A set's insert reports false for a value already there, so each value index
                    // may occur only once per page.
                    EXPECT_TRUE(used[d.seite].insert(d.wertIndex).second)
                        << "value index " << d.wertIndex << " twice on page " << d.seite;
                    EXPECT_GT(d.wertIndex, 0);
                    EXPECT_TRUE(PrintsInsidePage(d, e.landscape != 0))
                        << "field " << d.nummer << " of page " << d.seite << " prints outside";
                    EXPECT_TRUE(ShowsInsidePage(d, e.landscape != 0, e.checkboxStyle != 0))
                        << "field " << d.nummer << " of page " << d.seite << " shows outside";
                }
                // The index scan agrees on the pages.
                FormSpec formSpec = IndexScanBytes(posBytes, state, number);
                EXPECT_EQ(static_cast<int>(formSpec.pages.size()), pf.seiten);

                // Every page has its image, and explanation pages may follow.
                int pages = pf.seiten;
                while (
                    LocatePageImage(FormFolder(), "9.80", set, setName, number, pages + 1).exists &&
                    LocatePageImage(FormFolder(), "9.80", set, setName, number, pages + 1)
                            .versionFolder == "9.80")
                    ++pages;
                for (int p = 1; p <= pages; ++p) {
                    PageImageLocation loc =
                        LocatePageImage(FormFolder(), "9.80", set, setName, number, p);
                    ASSERT_TRUE(loc.exists) << "page " << p << " has no image";
                    EXPECT_EQ(loc.versionFolder, "9.80");
                    auto mf = LoadMetafileFile(loc.path);
                    ASSERT_TRUE(mf) << loc.path;
                    // Collects the stored form of every page image, so the suite can require both
                    // forms to occur somewhere.
                    forms.insert(mf->form);
                    EXPECT_TRUE(PlaysToTheEnd(*mf)) << loc.path;
                    ++pagesChecked;
                }
                ++formsChecked;
            }
            // Collects the character at column 21 (index 20) of every position line that is longer
            // than 20 characters and does not start with '#'. Letters gather across all sets and
            // states.
            for (const TextLine& l : PosLines(posBytes, state))
                if (!l.text.empty() && l.text[0] != '#' && l.text.size() > 20)
                    letters.insert(l.text[20]);
        }
    }
    EXPECT_GT(formsChecked, 100);
    // More pages than forms means at least some forms have several pages or explanation pages.
    EXPECT_GT(pagesChecked, formsChecked);
    EXPECT_EQ(forms.size(), 2u) << "both stored forms of page images occur";
    // Each kind letter a form description can use must appear in some built position file.
    for (char c : std::string("aAbnNgGxXydDtTiIeEfFs"))
        EXPECT_TRUE(letters.count(c)) << "kind letter " << c << " occurs nowhere";
}

TEST_F(DemoSets, StateSetsHoldTheFormsOfABuildingApplication) {
    for (const std::string& state : States()) {
        SCOPED_TRACE(state);
        Katalog k;
        k.Load(Current(), state);
        std::map<std::string, int> byTitle;
        bool hidden = false, landscape = false;
        // Maps title to form number. If a title occurred twice, the later entry would win.
        for (size_t i = 0; i < k.set(0).order.size(); ++i) {
            const TFormName& e = k.set(0).entries[i];
            byTitle[e.title] = k.set(0).order[i];
            // Form 99 is left out, so at least one other form must be hidden.
            hidden |= e.hidden != 0 && k.set(0).order[i] != 99;
            landscape |= e.landscape != 0;
        }
        EXPECT_TRUE(byTitle.count("Stammdaten"));
        // The count check above comes first, because operator[] would insert 0 for a missing
        // title.
        EXPECT_EQ(byTitle["Stammdaten"], 99);
        EXPECT_TRUE(byTitle.count("Bauantrag"));
        EXPECT_TRUE(byTitle.count("Baubeschreibung %s"));
        EXPECT_TRUE(byTitle.count("Erhebungsvordr. f\xFCr Baugenehmigung"));
        EXPECT_TRUE(byTitle.count("Erhebungsvordr. f\xFCr Bauabgang"));
        EXPECT_TRUE(hidden);
        EXPECT_TRUE(landscape);

        // Page counts: master data 2, building application 3 (and an explanation page).
        PositionFormular pf;
        ASSERT_TRUE(ReadLayout(pf, Current(), state, 0, 99, 0, {}, nullptr));
        EXPECT_EQ(pf.seiten, 2);
        // Master data fields carry their address component in the last digit.
        int grouped = 0;
        for (const FeldDef& d : pf)
            if (d.gruppe > 0 && d.stammNr > 0) {
                ++grouped;
                EXPECT_GE(d.stammNr % 10, 0);
                EXPECT_EQ(d.stammNr / 10, d.gruppe) << "builder 1x, architect 2x, draughtsman 3x";
            }
        EXPECT_GE(grouped, 20);
        ASSERT_TRUE(ReadLayout(pf, Current(), state, 0, byTitle["Bauantrag"], 0, {}, nullptr));
        EXPECT_EQ(pf.seiten, 3);
        // The building application has three layout pages, so a fourth page image is its
        // explanation page.
        EXPECT_TRUE(
            LocatePageImage(FormFolder(), "9.80", 0, state, byTitle["Bauantrag"], 4).exists);

        // The state's name is in the page header, in the page image's own bytes.
        auto mf = LoadMetafileFile(LocatePageImage(FormFolder(), "9.80", 0, state, 99, 1).path);
        ASSERT_TRUE(mf);
        // The state's name is searched as raw bytes inside the master-data form's first page
        // image.
        EXPECT_NE(mf->bytes.find(StateName(state)), std::string::npos);
        // Survey forms carry an ident field.
        FormSpec formSpec = IndexScanBytes(*ReadFileBytes(FindPosFile(Current(), 0, state)), state,
                                           byTitle["Erhebungsvordr. f\xFCr Baugenehmigung"]);
        EXPECT_TRUE(formSpec.hasIdent);
    }
}

TEST_F(DemoSets, GeneralSetsCarryReadableTitles) {
    Katalog k;
    k.Load(Current(), "NRW");
    // Set 4 must carry this exact title. The loop then requires a non-empty title for every
    // present set 1 to 11.
    EXPECT_EQ(k.SetTitle(4), "Erg\xE4nzende Formulare");
    for (int set = 1; set <= 11; ++set) {
        if (!k.set(set).present)
            continue;
        const std::string title = k.SetTitle(set);
        EXPECT_FALSE(title.empty()) << set;
        EXPECT_EQ(title.find("Plavoro"), std::string::npos) << title;
    }
}

// Each entry's outline code is byteC to byteF plus a trailing 0. Its level is the last non-zero
// position from 1 to 4, so levels range from 0 to 3.
TEST_F(DemoSets, HouseFileOutlineFormsATree) {
    Katalog k;
    k.Load(Current(), "BAY");
    const KatalogSet& hs = k.set(kSetStammHouse);
    ASSERT_TRUE(hs.present);
    ASSERT_GE(hs.order.size(), 10u);
    std::set<std::vector<int>> nodes;
    std::set<int> levels;
    int folders = 0;
    for (size_t i = 0; i < hs.order.size(); ++i) {
        const TFormName& e = hs.entries[i];
        EXPECT_EQ(hs.order[i], static_cast<int>(i) + 1)
            << "the outline is read from form 1 without gaps";
        // byteC is read as a signed byte and must be positive in every entry.
        EXPECT_GT(static_cast<int8_t>(e.byteC), 0);
        std::vector<int> code = {e.byteC, e.byteD, e.byteE, e.byteF, 0};
        int level = 0;
        for (int b = 1; b < 5; ++b)
            if (code[static_cast<size_t>(b)] != 0)
                level = b;
        levels.insert(level);
        for (int b = 1; b < 5; ++b)
            EXPECT_LE(code[static_cast<size_t>(b)], 9);
        // The parent code clears the digit at the entry's level. Example: {1,2,3,0,0} at level 2
        // needs {1,2,0,0,0} to have appeared earlier. Level 0 and 1 entries are not checked.
        if (level >= 2) {
            std::vector<int> parent = code;
            parent[static_cast<size_t>(level)] = 0;
            EXPECT_TRUE(nodes.count(parent))
                << "node " << hs.order[i] << " has no parent before it";
        }
        // Entries with flagG count as folders and must sit at level 2 or deeper.
        if (e.flagG) {
            EXPECT_GE(level, 2);
            ++folders;
        }
        nodes.insert(code);
    }
    EXPECT_EQ(hs.order[0], 1);
    EXPECT_EQ(levels, (std::set<int>{0, 1, 2, 3}));
    EXPECT_GE(folders, 5);
}

TEST_F(DemoSets, OlderVersionConvertsMovedFieldsToTheirNewPlaces) {
    TKonvertTab tab;
    ASSERT_TRUE(tab.Load(Current(), nullptr));
    ASSERT_FALSE(tab.empty());
    std::string older = dir_->file("FORMULAR/9.70/");
    // Each table entry names a field of the 9.70 form and is checked against both the older and
    // the current layout.
    for (const KonvEntry& e : tab.entries()) {
        SCOPED_TRACE(e.satzName + " form " + std::to_string(e.formular));
        PositionFormular was, now;
        ASSERT_TRUE(ReadLayout(was, older, e.satzName, 0, e.formular, 0, {}, nullptr));
        ASSERT_TRUE(ReadLayout(now, Current(), e.satzName, 0, e.formular, 0, {}, nullptr));
        // Table entries are 0-based, while Find takes 1-based page and index, hence the +1 on
        // every lookup.
        const FeldDef* from = was.Find(e.alteSeite + 1, e.alterIndex + 1);
        ASSERT_NE(from, nullptr) << "old place not in the 9.70 form";
        int page = e.alteSeite, index = e.alterIndex;
        // Convert rewrites page and index in place, turning the old place into the new one.
        tab.Convert(e.satzName, e.formular, page, index);
        const FeldDef* to = now.Find(page + 1, index + 1);
        ASSERT_NE(to, nullptr) << "new place not in the current form";
        EXPECT_EQ(from->art, to->art);
        EXPECT_EQ(from->breite, to->breite);
        // Nothing the older form kept in place is overwritten.
        EXPECT_EQ(was.Find(page + 1, index + 1), nullptr);
    }
}

TEST_F(DemoSets, LawLinksPointIntoFormPages) {
    for (const char* state : {"BAY", "NRW"}) {
        SCOPED_TRACE(state);
        EXPECT_TRUE(FileExists(dir_->file(std::string("HILFE/") + state + ".html")));
        LawLinkTable t;
        t.LoadForState(dir_->path() + "/", state);
        ASSERT_GE(t.links().size(), 3u);
        // The help document the program opens holds every anchor a link asks for.
        const std::string doc = HelpDocumentFor(LawHelpFile(dir_->path() + "/", state));
        ASSERT_EQ(doc, dir_->file(std::string("HILFE/") + state + ".html"));
        const std::string html = test::ReadAll(doc);
        for (const LawLink& l : t.links())
            EXPECT_NE(html.find("id=\"" + HelpAnchor(l.context) + "\""), std::string::npos)
                << l.context;
        for (const LawLink& l : t.links()) {
            EXPECT_GT(l.context, 0);
            EXPECT_TRUE(LocatePageImage(FormFolder(), "9.80", 0, state, l.form, l.page).exists);
            int w = 1000;
            // Coordinates are scaled by the link's reference width at a page 1000 pixels wide,
            // using integer division. Example: x 300 with refWidth 600 gives px 500.
            int px = l.x * w / l.refWidth, py = l.y * w / l.refWidth;
            EXPECT_LT(px, 1.49 * w);
            EXPECT_LT(py, 1.49 * w);
            // Hit-testing the scaled point must return the link's own context.
            EXPECT_EQ(t.LinkAt(l.form, l.page, px, py, w), l.context);
        }
    }
    // HES has no law links, so loading for it leaves the table empty.
    LawLinkTable none;
    none.LoadForState(dir_->path() + "/", "HES");
    EXPECT_TRUE(none.links().empty());
}
