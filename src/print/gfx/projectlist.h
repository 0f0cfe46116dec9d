#pragma once
// The project list printout: one landscape table of the project files of a
// folder, each file two lines (attribute, name, version, state, dates, people,
// remark) read from its summary, with a header, column titles, a legend and
// rules on every page. The layout is worked out in device pixels from the
// page metrics and the text widths; drawing and the printer come afterwards.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

struct Margins;

class PrintDevice;
class Prompter;

// The files the list takes from `folder` with a browser filter ("#PV" stands
// for ".prj", ".*" for every file, else one extension), sorted by name; plain
// files only. Disk paths.
std::vector<std::string> ProjectListFiles(const std::string& folder, const std::string& filter);

// What the page reports, in device pixels.
struct ListPageMetrics {
    int physWidth = 0, physHeight = 0; // the whole sheet
    int offsetX = 0, offsetY = 0;      // unprintable left and top border
    int horzRes = 0;                   // printable width
    int dpiX = 600, dpiY = 600;
};

// The list font's measures.
struct ListFontMeasure {
    std::function<int(std::string_view cp1252)> width;
    int lineHeight = 0;
};

struct ListText {
    int x = 0, y = 0; // top left of the text
    std::string text; // CP1252
};
struct ListRule {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int width = 3; // pen width in pixels
};
struct ListPage {
    std::vector<ListText> texts;
    std::vector<ListRule> rules;
    ListRule frame[4]; // the frame at the print margins: top, bottom, left, right
    int rows = 0;      // projects on this page
};

// The pixel height of the list font on a page.
int ProjectListFontHeight(const ListPageMetrics& m, const Margins& margins);

// Lays out one page, starting at file `next` of `files`; advances `next` past
// the files used (projects given rows, other files skipped). `stamp` is the
// "vom :" date "dd.mm.yyyy hh:mm".
ListPage LayoutProjectListPage(const std::vector<std::string>& files, size_t& next,
                               const std::string& folder, int pageNumber, const ListPageMetrics& m,
                               const Margins& margins, const ListFontMeasure& font,
                               const std::string& stamp);

// Prints the list on an opened device (landscape, document "Projektliste:%s ").
// Errors go to the prompter as "Fehler beim Drucken !" with "Nr:%i". Returns the
// number of pages printed; a folder without matching files prints nothing.
int PrintProjectList(PrintDevice& device, const std::string& folder, const std::string& filter,
                     const Margins& margins, Prompter& prompter);

// The document name of the print job.
std::string ProjectListDocName(const std::string& folder);

} // namespace plavoro
