// The design-mode rulers read the same as the property dialogs: the place of
// a ruler's "4" is the place the dialogs call 4.00 cm.
#include "formfill/designmodel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plavoro {
namespace {

TEST(Rulers, AgreeWithTheDialogs) {
    struct Case {
        bool landscape;
        bool picture;
        UnitFrame::Axis axis;
    } cases[] = {
        {false, false, UnitFrame::Axis::X}, {false, false, UnitFrame::Axis::Y},
        {true, false, UnitFrame::Axis::X},  {false, true, UnitFrame::Axis::X},
        {true, true, UnitFrame::Axis::Y},
    };
    for (const Case& c : cases) {
        UnitFrame f = ElementFrame(37, 52, c.landscape ? 1100 : 780, c.landscape ? 780 : 1100, 1280,
                                   1024, c.landscape, c.picture);
        f.SetMargins(1.6, 0.7, 0.9, 0.9, c.landscape);
        const std::vector<RulerTick> ticks = RulerTicks(f, c.axis);
        ASSERT_FALSE(ticks.empty());
        const bool x = c.axis == UnitFrame::Axis::X;
        // The ruler covers the printable area.
        EXPECT_NEAR(ticks.front().pixel, x ? f.pageLeft : f.pageTop, 1e-6);
        EXPECT_LE(ticks.back().pixel, (x ? f.pageLeft + f.pageWidth : f.pageTop + f.pageHeight));
        const AxisMap& m = x ? f.x : f.y;
        int labels = 0;
        for (const RulerTick& t : ticks) {
            if (t.label.empty())
                continue;
            ++labels;
            // The dialog's place for this label lies on the tick (within one
            // layout unit's rounding).
            int units = 0;
            ASSERT_TRUE(f.Parse(t.label + ",00", c.axis, true, units)) << t.label;
            EXPECT_NEAR(m.ToPixel(units), t.pixel, std::abs(m.scale)) << t.label;
            // And the dialog shows the label for the unit under the tick.
            const int under = static_cast<int>(std::lround((t.pixel - m.offset) / m.scale));
            EXPECT_NEAR(std::stod(f.Show(under, c.axis, true)), std::stod(t.label), 0.02)
                << t.label;
            EXPECT_EQ(t.length, 2);
        }
        EXPECT_GE(labels, 18);
    }
}

TEST(Rulers, PixelsCountPageWindowPixels) {
    UnitFrame f = ElementFrame(37, 52, 780, 1100, 1280, 1024, false, false);
    f.pixel = true;
    for (const RulerTick& t : RulerTicks(f, UnitFrame::Axis::X)) {
        EXPECT_EQ(std::fmod(t.pixel, 5.0), 0.0);
        if (!t.label.empty()) {
            EXPECT_EQ(std::stod(t.label), t.pixel);
            // The pixel dialog shows the same number for that place.
            const int under = static_cast<int>(std::lround((t.pixel - f.x.offset) / f.x.scale));
            EXPECT_NEAR(std::stod(f.Show(under, UnitFrame::Axis::X, true)), t.pixel,
                        std::abs(f.x.scale) + 1);
        }
    }
}

} // namespace
} // namespace plavoro
