/*
 * Lays out a printed listing of an identification register on device pages. LayoutIdentList takes
 * the register text, its path and a timestamp, and returns pages of positioned texts. Each page
 * has a five-line header and a rule, and the register lines continue across pages.
 * IdentListDocName names the print job after the listed states.
 */
#include "survey/identlist.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace plavoro;

namespace {

// Builds a register of CR LF lines numbered upward from 1234000, so order can be checked.
std::string Register(int lines) {
    std::string r;
    for (int i = 0; i < lines; ++i) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%010i   01.02.2026   10:00   /p/Bau\xFC\r\n", 1234000 + i);
        r += buf;
    }
    return r;
}

IdentListDevice A4At600() {
    IdentListDevice d;
    d.dpiX = d.dpiY = 600;
    d.pageHeight = 7016; // 29.7 cm
    d.offsetX = d.offsetY = 100;
    d.marginLeft = 1.6;
    d.marginTop = 0.9;
    d.marginBottom = 0.9;
    return d;
}

TEST(IdentList, LongRegisterContinuesWithHeaderPageNumberAndRuleAtOneHeight) {
    IdentListDevice d = A4At600();
    auto pages = LayoutIdentList(Register(150), "/prog//statRLP.ini", "13.12.2026 08:00", d);
    ASSERT_GE(pages.size(), 2u);
    // kx is dots per centimetre at 600 dpi. The 100-dot device offsets are converted to
    // centimetres and taken off the margins. h is the page height less the bottom margin, 0.3 cm
    // and the top margin.
    const int kx = static_cast<int>(600 * 0.3937007874), ky = kx;
    const int x = static_cast<int>(kx * (1.6 - 100 * 2.54 / 600));
    const int y0 = static_cast<int>(ky * (0.9 - 100 * 2.54 / 600));
    const int h = static_cast<int>(7016 - (0.9 + 0.3 + 0.9) * ky);
    std::vector<std::string> printed;
    for (size_t n = 0; n < pages.size(); ++n) {
        const IdentListPage& pg = pages[n];
        SCOPED_TRACE(n);
        ASSERT_GE(pg.texts.size(), 5u);
        EXPECT_EQ(pg.texts[0].text,
                  "Orv-Plavoro f\xFCr Windows - Version 9.83              Seite " +
                      std::to_string(n + 1));
        EXPECT_EQ(pg.texts[1].text, "         Ausdruck der Identnummerndatei /prog//statRLP.ini");
        EXPECT_EQ(pg.texts[2].text,
                  "     f\xFCr die statistischen Erhebungsb\xF6gen vom : 13.12.2026 08:00");
        EXPECT_EQ(pg.texts[3].y, y0 + 5 * 100);
        EXPECT_EQ(pg.texts[4].text, std::string(64, '_'));
        EXPECT_EQ(pg.ruleY, y0 + h);
        EXPECT_EQ(pg.ruleX, x);
        // register lines from line 8 on, six to the inch, all above the rule
        EXPECT_EQ(pg.texts[5].y, y0 + 8 * 100);
        for (size_t i = 5; i < pg.texts.size(); ++i) {
            EXPECT_EQ(pg.texts[i].x, x);
            EXPECT_LT(pg.texts[i].y, pg.ruleY);
            EXPECT_EQ(pg.texts[i].text.back(), '\xFC'); // carriage return gone
        }
        for (size_t i = 5; i < pg.texts.size(); ++i)
            printed.push_back(pg.texts[i].text);
    }
    // every register line once, in order
    ASSERT_EQ(printed.size(), 150u);
    for (int i = 0; i < 150; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "%010i", 1234000 + i);
        EXPECT_EQ(printed[static_cast<size_t>(i)].substr(0, 10), head);
    }
}

TEST(IdentList, RegisterThatFitsGivesOnePageAndEmptyOneHeaderPage) {
    IdentListDevice d = A4At600();
    // An empty register still yields one page holding only the five header texts.
    EXPECT_EQ(LayoutIdentList(Register(3), "p", "s", d).size(), 1u);
    auto empty = LayoutIdentList("", "p", "s", d);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].texts.size(), 5u);
    // A page too small for any line still moves on (no endless printout).
    d.pageHeight = 10;
    // At 10 dots high each page takes a single line, so four lines make four pages.
    EXPECT_EQ(LayoutIdentList(Register(4), "p", "s", d).size(), 4u);
}

TEST(IdentList, DocumentName) {
    // One state gives the singular title with its name. Several states give the plural, with
    // nothing after the trailing space.
    EXPECT_EQ(IdentListDocName({"Hessen"}), "Ident-Nr.Liste f\xFCr Erhebungsb\xF6gen Hessen");
    EXPECT_EQ(IdentListDocName({"Hessen", "Sachsen"}), "Ident-Nr.Listen f\xFCr Erhebungsb\xF6gen ");
}

} // namespace
