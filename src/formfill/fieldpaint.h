#pragma once
// What the display window of a field paints: background box, text colour and
// content, worked out without a paint device so the rules can be checked
// headless. The widget turns the plan into painter calls.

#include <cstdint>
#include <string>

namespace plavoro {

struct NumberSettings;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A Windows-style rectangle: left/top inclusive, right/bottom exclusive.
struct BoxRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BoxRect&) const = default;
};

struct FieldPaintInput {
    int width = 0, height = 0;
    int kind = 0;
    bool ankreuzRahmen = false;
    int stammNr = 0;       // 0 none, -1 a field the user added
    bool stammAus = false; // master link switched off
    bool reference = false;
    bool hasFormula = false;
    // The formula's result and whether the evaluation succeeded (only read
    // when hasFormula).
    std::string formulaResult;
    bool formulaOk = true;
    std::string text;         // the display text
    std::string ownPicture;   // the field's own number picture, may be empty
    bool farbe = true;        // coloured fields
    bool numberAlign = false; // the form's number-alignment switch
    bool groupHighlight = false;
    bool tabOrderMode = false;
    bool placed = false;
    int orderNumber = 0;
};

struct FieldPaintPlan {
    bool box = false; // fill and outline `boxRect`
    BoxRect boxRect;
    Rgb fill{255, 255, 255};
    Rgb outline{0, 0, 0};
    Rgb textColor{0, 0, 0};
    enum class Content { None, Text, TextRight, Cross } content = Content::None;
    std::string text;         // for Text and TextRight
    int textX = 0, textY = 0; // where a tab-order number goes
    bool orderNumber = false; // `text` is the order number drawn at (textX, textY)
    BoxRect crossRect;        // the cross runs corner to corner
    Rgb crossColor{0, 0, 255};
};

FieldPaintPlan PlanFieldPaint(const FieldPaintInput& in, const NumberSettings& s);

// The display text of a number field read as a number: thousands separators
// removed, the decimal separator read as the decimal point.
std::string NormaliseNumberText(const std::string& text, const NumberSettings& s);

} // namespace plavoro
