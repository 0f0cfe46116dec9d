#pragma once
// The four print margins: the check against a printer's printable area with
// its correction, the margins dialog's stepping and schematic sheet, and the
// preview's sheet geometry. All arithmetic here; the dialogs only show it.
#include "formfill/renderrules.h"

#include <string>
#include <string_view>

namespace plavoro {

class Prompter;

struct AppState;
class SettingsStore;

// Results of CheckMargins.
inline constexpr int kMarginsFit = 7;       // inside the printable area, or correction declined
inline constexpr int kMarginsCorrected = 6; // corrected to the printable area
inline constexpr int kMarginsCancelled = 2; // the user chose Cancel

// Whether the margins lie inside the printable area of the page.
bool MarginsFit(const PrinterPage& pg, const Margins& m);

// Each margin that leaves the printable area moved to its edge (left and top
// 0.01 cm inside); margins that fit keep their value.
Margins CorrectMargins(const PrinterPage& pg, const Margins& m);

// The check before every printed page: when the margins do not fit, asks
// whether to correct them (Yes / No / Cancel) and on Yes corrects `m`.
// Writing the corrected margins is the caller's business (it runs on the
// thread that owns the settings).
int CheckMargins(const PrinterPage& pg, Prompter* prompter, Margins& m);

// The program's current print margins and their settings.
Margins CurrentMargins(const AppState& app);
void SetCurrentMargins(AppState& app, const Margins& m);
// Writes the four margins with "%f" (per user).
void WriteMargins(const SettingsStore& store, const Margins& m);

// The margins dialog's up-down step: 0.05 cm up or down, never below 0.
double StepMargin(double value, bool up);
// "%3.2f".
std::string FormatMargin(double value);
// A margin typed into an edit; text that is not a number reads as 0.
// Accepts a decimal comma as well as a point.
double ParseMargin(std::string_view text);

// A pixel rectangle.
struct PixRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixRect&) const = default;
};

// The printable area on the margins dialog's schematic sheet, which stands
// for 21 cm x 29 cm.
PixRect SchematicArea(int sheetWidth, int sheetHeight, const Margins& m);

// The print preview's sheet in a client area of cw x ch and the page view
// between the margins (margins as centimetres of a 21 x 29.7 cm sheet).
struct PreviewGeometry {
    PixRect sheet;
    PixRect view;
};
PreviewGeometry ComputePreviewGeometry(int cw, int ch, bool landscape, const Margins& m);

// Top-left corner that centres a window of w x h on a desktop of dw x dh.
struct Position {
    int left = 0, top = 0;
};
Position CenterOnDesktop(int dw, int dh, int w, int h);

// Texts (CP1252).
extern const char* const kMsgMarginsOutside;
extern const char* const kCaptionMarginsDialog; // "Rändereinstellung"

} // namespace plavoro
