#pragma once
// The form-set builder: reads the declarative form descriptions (one folder
// per set, see data/forms/README) and writes the installation files of the
// form sets: catalogue files, field-position files, page images, the field
// conversion table and the law-text link tables.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace plavoro::formset {

// A description error; what() reads "FILE:LINE: message".
struct DescError : std::runtime_error {
    DescError(const std::string& file, int line, const std::string& message);
    std::string file;
    int line;
};

// Layout units (1/300 inch on the paper form). The page image's window covers
// exactly the area in which the field positions are measured, so drawing
// coordinates and field coordinates are the same numbers.
struct PageFrame {
    int orgX, orgY, extX, extY;
};
PageFrame FrameFor(bool landscape);

// A rectangle in layout units.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool Contains(const Box& o) const {
        return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
    }
};

// One drawing step of a page, in layout units. Texts are CP1252 and may hold
// the placeholders {LAND}, {CODE}, {SEITE}, {SEITEN}.
struct DrawOp {
    enum Kind { Text, Line, Rect, Poly } kind = Text;
    std::vector<int> pts; // Text: x y; Line: x1 y1 x2 y2; Rect: x y w h; Poly: x y pairs
    int pen = 0;          // pen width; 0 = no outline (rectangles)
    int fill = -1;        // grey level of a filled rectangle, -1 = none
    int size = 0;         // font height in layout units
    bool bold = false, italic = false;
    int align = 0; // 0 left, 1 centre, 2 right
    std::string text;
};

struct FieldDesc {
    char kind = 'a';
    int x = 0, y = 0; // top-left corner written to the file
    int breite = 10;  // width code + 10
    int hoehe = 14;
    int stamm = 0;
    int group = 0, groupPos = 0;
    int refPage = 0, refIndex = 0;
    int comp = 0; // written address-component column, 0 = not written
    int index = 0;
    std::string id;      // name that ties a field to its place in another version
    std::string refName; // reference given by the id of the field it shows
    Box area;            // the box drawn for the field
    std::string file;    // where it was described
    int line = 0;
};

struct LawLink {
    std::string text;
    int context = 0;
    int page = 0;
    int x = 0, y = 0; // layout units
};

struct PageDesc {
    int number = 0;
    std::vector<DrawOp> ops;
    std::vector<FieldDesc> fields;
    std::vector<LawLink> links;
};

struct FormDesc {
    int number = 0;
    std::string title, remark;
    int hidden = 0, narrow = 0, landscape = 0, numalign = 0;
    int cat[6] = {0, 0, 0, 0, 0, 0}; // B C D E F G
    std::vector<PageDesc> pages;
    std::string file;
    int line = 0;
};

struct SetDesc {
    std::string code;  // "LAND" for the state template, else "A01".."A19"
    std::string title; // first line of a general set's catalogue
    std::vector<FormDesc> forms;
    // State template: which states get placeable metafiles (the others offset ones).
    std::map<std::string, bool> placeable;
    bool placeableAll = true;
    std::vector<std::string> helpStates;
};

// Reads one form description file (several "form" blocks may follow each other).
std::vector<FormDesc> ParseForms(const std::string& text, const std::string& fileName);

// Reads a set folder: "set.txt" and every "*.form" file in name order.
SetDesc ReadSetFolder(const std::string& folder, const std::string& code);

// Formats one field-position line (with its CR LF).
std::string PosLine(int form, int page, int fieldNo, const FieldDesc& f);

// Formats one catalogue line (with its CR LF); `title` and `remark` already filled.
std::string CatalogueLine(const FormDesc& f, const std::string& title);

// Draws a page as a standard metafile.
std::string PageMetafile(const FormDesc& form, const PageDesc& page, const std::string& land,
                         const std::string& code);

struct BuildReport {
    int sets = 0, forms = 0, pages = 0, fields = 0;
};

// Builds everything from `srcDir` into `outDir` (the form folder; the version
// folders go below it) and the help files into `helpDir`.
BuildReport Build(const std::string& srcDir, const std::string& outDir, const std::string& helpDir);

} // namespace plavoro::formset
