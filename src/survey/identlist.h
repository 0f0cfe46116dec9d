#pragma once
// The page layout of a printed ident register: header lines, the register's
// lines six to the inch and the closing rule, in printer device units.
#include <functional>
#include <string>
#include <vector>

namespace plavoro {

struct IdentListDevice {
    int dpiX = 600, dpiY = 600;
    int pageHeight = 0;           // the whole sheet, device pixels
    int offsetX = 0, offsetY = 0; // unprintable left and top border, device pixels
    double marginLeft = 0, marginTop = 0, marginBottom = 0; // print margins, cm
    // For lines wider than the page: the sheet's width (device pixels), the
    // right margin (cm) and the width of a CP1252 text in the printer's font.
    // Without `textWidth` lines are not wrapped.
    int pageWidth = 0;
    double marginRight = 0;
    std::function<int(const std::string&)> textWidth;
};

struct IdentListText {
    int x = 0, y = 0;
    std::string text; // CP1252
};

struct IdentListPage {
    std::vector<IdentListText> texts;
    int ruleX = 0, ruleY = 0; // the closing rule of 64 underscores
};

// The pages of one register. A register line wider than the page is wrapped,
// preferably after a "/" or blank, and continues below in the origin column. `registerPath` is
// printed in the header, `stamp` is "dd.mm.yyyy hh:mm". Pages are numbered from 1; a register
// without lines still gives its header page.
std::vector<IdentListPage> LayoutIdentList(const std::string& registerBytes,
                                           const std::string& registerPath,
                                           const std::string& stamp, const IdentListDevice& d);

// "Ident-Nr.Liste für Erhebungsbögen <name>" for one state, else the plural title.
std::string IdentListDocName(const std::vector<std::string>& stateNames);

} // namespace plavoro
