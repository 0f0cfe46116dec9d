#pragma once
// Draws one page of a form with its values onto any paint device as it goes
// onto paper: page image, drawn elements, added fields, the fields of the
// field-position file and placed pictures, all inside the print margins.
// Printing, the PDF export and the preview share it.
#include "catalogue/feldpos.h"
#include "catalogue/gfx/pageimage.h"
#include "catalogue/gfx/wmffile.h"
#include "catalogue/pdfformset.h"
#include "formfill/renderrules.h"
#include "formula/numbersettings.h"

#include <array>
#include <optional>
#include <string>

class QPainter;

namespace plavoro {

struct AppState;
class Projekt;
struct FormListe;
struct TFormName;

// The program-wide values the renderer reads, copied once so a worker thread
// never touches the live settings.
struct RenderOptions {
    Margins margins;
    bool landscape = false; // orientation of the page being drawn
    bool preview = false;   // enlarges the fonts of drawings and added fields
    // The page of an imported PDF form is left out; the PDF export places
    // the original page under the drawing instead.
    bool skipPdfPage = false;
    int screenWidth = 1024, screenHeight = 768;
    std::string fontName = "Arial";
    int fontHeight = -13; // configured field font height (screen)
    NumberSettings numbers;
    GreyAdjust grey;
    // Project variables %v1..%v11 and environment constants %u1..%u11 as
    // formulas see them, copied with the rest (index 0 of `constants` unused).
    std::array<std::string, 11> variables;
    std::array<std::string, 12> constants;

    static RenderOptions FromApp(const AppState& app);
};

// Pictures that stay the same for every page of one run.
struct RenderResources {
    std::optional<Picture> stamp; // the project's stamp picture, when it has one and it loads

    static RenderResources ForProject(const Projekt& p);
};

// Reads the field definitions of the form at `formPos` (set 99 takes its page
// count from the project). Returns false when no definitions could be read;
// `pf` then holds no fields and no pages.
bool ReadFormDefinitions(const Projekt& p, int formPos, PositionFormular& pf);

// Draws page `page` (1-based) of the form at `formPos`. `painter` must paint
// in device pixels of `pg`. Parts that cannot be drawn are skipped.
void RenderPage(QPainter& painter, const PrinterPage& pg, const Projekt& p, int formPos,
                const PositionFormular& pf, int page, const RenderOptions& o,
                const RenderResources& res);

// A form looked up once for a run over its pages (the PDF export, the print
// run): its record, catalogue entry and field definitions, and for an
// imported official PDF form its PDF and the orientation of its pages.
struct ResolvedForm {
    int position = 0;
    const FormListe* form = nullptr; // nullptr: the position is not in the project
    const TFormName* entry = nullptr;
    PositionFormular pf;
    std::string officialPdf; // empty unless the form is an imported PDF form
    std::optional<PdfFormLinks> links;
    bool formLandscape = false;
};
ResolvedForm ResolveForm(const Projekt& p, int position);
// PageLandscape() for a resolved form, without looking anything up again.
bool PageLandscape(const ResolvedForm& rf, int page);
void RenderPage(QPainter& painter, const PrinterPage& pg, const Projekt& p, const ResolvedForm& rf,
                int page, const RenderOptions& o, const RenderResources& res);

} // namespace plavoro
