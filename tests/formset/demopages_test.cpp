// What the demo forms print on their pages: the page count in the head is
// the count of the pages the user fills in, and no checkbox label appears
// twice on one page.
#include "formset/formset.h"

#include "platform/fsutil.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace plavoro;
using namespace plavoro::formset;

namespace {

// Reads the current and the 9.70 LAND folders under the set code LAND, then every existing folder
// from A01 to A19. The "%02i" format pads the number, as in A01.
std::vector<std::pair<std::string, SetDesc>> AllSets() {
    std::vector<std::pair<std::string, SetDesc>> out;
    const std::string root = PLAVORO_FORMS_SOURCE;
    for (const std::string& folder : {std::string("LAND"), std::string("9.70/LAND")})
        out.emplace_back(folder, ReadSetFolder(root + "/" + folder, "LAND"));
    for (int s = 1; s <= 19; ++s) {
        char code[8];
        std::snprintf(code, sizeof code, "A%02i", s);
        if (DirExists(root + "/" + code))
            out.emplace_back(code, ReadSetFolder(root + "/" + code, code));
    }
    return out;
}

bool Contains(const std::string& bytes, const std::string& text) {
    return bytes.find(text) != std::string::npos;
}

} // namespace

TEST(DemoPages, HeadCountsTheFilledInPages) {
    int checked = 0;
    for (const auto& [name, set] : AllSets())
        for (const FormDesc& f : set.forms) {
            // filled is the highest page number that has fields, or 0 when no page has any.
            int filled = 0;
            for (const PageDesc& p : f.pages)
                if (!p.fields.empty())
                    filled = std::max(filled, p.number);
            for (const PageDesc& p : f.pages) {
                const std::string wmf = PageMetafile(f, p, "Bayern", "BAY");
                const std::string where = name + " form " + std::to_string(f.number) + " page " +
                                          std::to_string(p.number);
                const std::string count = "Seite " + std::to_string(p.number) + " von ";
                // Example: fields on pages 1 to 3 and a fourth explanation page. Pages 1 to 3 may
                // show "Seite n von 3", and page 4 must show no count at all. A form without any
                // fields counts all its pages instead.
                if (filled > 0 && p.number > filled) {
                    EXPECT_FALSE(Contains(wmf, count)) << where;
                } else if (Contains(wmf, count)) {
                    EXPECT_TRUE(Contains(
                        wmf, count + std::to_string(filled ? filled : int(f.pages.size()))))
                        << where;
                    // Counts only pages that actually print a count, so the final check proves the
                    // rule was exercised.
                    ++checked;
                }
            }
        }
    EXPECT_GT(checked, 10);
}

TEST(DemoPages, NoCheckboxLabelTwiceOnAPage) {
    int labels = 0;
    for (const auto& [name, set] : AllSets())
        for (const FormDesc& f : set.forms)
            for (const PageDesc& p : f.pages) {
                // Label counts are kept per page, so the same label on different pages is allowed.
                std::map<std::string, int> seen;
                for (const FieldDesc& d : p.fields) {
                    if (d.kind != 'x' && d.kind != 'X' && d.kind != 'y')
                        continue;
                    const Box& a = d.area;
                    for (const DrawOp& op : p.ops) {
                        if (op.kind != DrawOp::Text || op.text.empty() || op.pts.size() < 2)
                            continue;
                        // The label the checkbox carries to its right.
                        if (op.pts[0] > a.x + a.w && op.pts[0] <= a.x + 3 * a.w + 30 &&
                            std::abs(op.pts[1] - (a.y + a.h / 2)) < a.h) {
                            ++seen[op.text];
                            ++labels;
                        }
                    }
                }
                for (const auto& [text, n] : seen)
                    EXPECT_EQ(n, 1) << name << " form " << f.number << " page " << p.number
                                    << ": \"" << text << "\"";
            }
    EXPECT_GT(labels, 20);
}
