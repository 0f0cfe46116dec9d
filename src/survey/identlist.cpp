/*
 * Turns the raw bytes of an ident register into printable pages for a printer device: the bytes
 * are split into lines, lines wider than the printable width are wrapped by WrapLines using the
 * caller's text measure, and the lines are then placed six to the inch under a fixed header, page
 * after page. All positions are computed in device pixels from the dpi, margins and unprintable
 * borders in IdentListDevice; nothing is drawn here. IdentListDocName builds the print job's title
 * from the state names being printed.
 */
#include "survey/identlist.h"

#include <cstdio>

namespace plavoro {

namespace {

// Where the origin column of a register line starts
// ("0001234567   01.01.2026   10:00   ").
constexpr size_t kOriginColumn = 34;

// Splits every line wider than `width` into pieces that fit.
std::vector<std::string> WrapLines(const std::vector<std::string>& lines, int width,
                                   const std::function<int(const std::string&)>& textWidth) {
    // A width of zero or less means no usable page width, so the lines are returned as they came.
    if (width <= 0)
        return lines;
    std::string indent(kOriginColumn, ' ');
    // Continuation pieces are indented to the origin column only when that indent still leaves
    // room for ten wide characters; otherwise they start at the left edge, so the indent alone can
    // never fill the line.
    if (textWidth(indent + "MMMMMMMMMM") > width)
        indent.clear();
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string rest = line;
        std::string lead;
        // Each pass cuts one piece off `rest`; after the first piece `lead` holds the indent, so
        // later pieces are measured together with it.
        while (textWidth(lead + rest) > width) {
            // The most characters that fit, at least one so the loop ends.
            size_t lo = 1, hi = rest.size();
            // Binary search for the longest prefix of `rest` that fits with `lead`; `mid` rounds
            // up so that `lo = mid` always moves and the search ends.
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                if (textWidth(lead + rest.substr(0, mid)) <= width)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            size_t cut = lo;
            // A hard cut is moved back to just after the last "/" or blank in the fitting prefix,
            // but only if that keeps more than half of it: with cut 40, a blank at 30 gives cut
            // 31, while a blank at 10 leaves the cut at 40.
            size_t brk = rest.find_last_of("/ ", cut - 1);
            if (brk != std::string::npos && brk + 1 > cut / 2)
                cut = brk + 1;
            out.push_back(lead + rest.substr(0, cut));
            rest.erase(0, cut);
            lead = indent;
            // A piece that used up the rest ends the line here, so no empty continuation line is
            // added below it.
            if (rest.empty())
                break;
        }
        // Pushes a line that fit at once, an empty one included (lead is still empty), or the last
        // piece left over after the loop.
        if (!rest.empty() || lead.empty())
            out.push_back(lead + rest);
    }
    return out;
}

} // namespace

std::vector<IdentListPage> LayoutIdentList(const std::string& registerBytes,
                                           const std::string& registerPath,
                                           const std::string& stamp, const IdentListDevice& d) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Lines end at "\n"; a final newline adds no empty line after it, and the "\r" of CR-LF line
    // ends is stripped.
    while (at < registerBytes.size()) {
        size_t end = registerBytes.find('\n', at);
        std::string l =
            registerBytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? registerBytes.size() : end + 1;
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }

    // Device pixels per centimetre (dpi divided by 2.54): at 600 dpi kx is 236.
    const int kx = static_cast<int>(d.dpiX * 0.3937007874);
    if (d.textWidth && d.pageWidth > 0) {
        const int left = static_cast<int>(kx * d.marginLeft);
        const int right = static_cast<int>(d.pageWidth - kx * d.marginRight);
        // The wrap width is the sheet minus both print margins, measured from the sheet's edge, so
        // the unprintable border plays no part here.
        lines = WrapLines(lines, right - left, d.textWidth);
    }
    const int ky = static_cast<int>(d.dpiY * 0.3937007874);
    const double offXcm = d.dpiX > 0 ? d.offsetX * 2.54 / d.dpiX : 0;
    // Device coordinates start at the printable area, so the unprintable border is converted to cm
    // and subtracted from the margin: an offsetX of 100 px at 600 dpi is about 0.42 cm, and a 2 cm
    // margin then gives x = 236 * 1.58 = 372.
    const double offYcm = d.dpiY > 0 ? d.offsetY * 2.54 / d.dpiY : 0;
    const int x = static_cast<int>(kx * (d.marginLeft - offXcm));
    const int y0 = static_cast<int>(ky * (d.marginTop - offYcm));
    // Usable height below the top margin: the sheet minus top and bottom margins plus 0.3 cm more.
    // Example at 600 dpi: a 7016 px sheet with 2 cm margins gives 7016 - 4.3 * 236, truncated to
    // 6001.
    const int h = static_cast<int>(d.pageHeight - (d.marginTop + 0.3 + d.marginBottom) * ky);
    // Row i lies i sixths of an inch below the top margin, so at 600 dpi rows are 100 px apart.
    auto lineY = [&](int i) { return y0 + (i * d.dpiY) / 6; };
    const std::string rule(64, '_');

    std::vector<IdentListPage> pages;
    size_t next = 0;
    // Do-while, so a register without lines still yields one page with its header.
    do {
        IdentListPage pg;
        char buf[600];
        std::snprintf(buf, sizeof buf,
                      "Orv-Plavoro f\xFCr Windows - Version %4s              Seite %i", "9.83",
                      static_cast<int>(pages.size() + 1));
        pg.texts.push_back({x, lineY(0), buf});
        std::snprintf(buf, sizeof buf, "         Ausdruck der Identnummerndatei %s",
                      registerPath.c_str());
        pg.texts.push_back({x, lineY(2), buf});
        std::snprintf(buf, sizeof buf, "     f\xFCr die statistischen Erhebungsb\xF6gen vom : %s",
                      stamp.c_str());
        pg.texts.push_back({x, lineY(3), buf});
        pg.texts.push_back({x, lineY(5), " Ident-Nr.       Datum          Zeit      Projekt"});
        pg.texts.push_back({x, lineY(6), rule});
        // Register lines start at row 8, below the header rows 0, 2, 3, 5 and the rule under the
        // column titles at row 6.
        int i = 8;
        // Six lines to the inch while the next one still fits above the rule;
        // a page always takes at least one line, so a tiny page cannot stall.
        do {
            if (next >= lines.size())
                break;
            pg.texts.push_back({x, lineY(i), lines[next++]});
            ++i;
        } while ((i * d.dpiY) / 6 < h + 10);
        pg.ruleX = x;
        // The closing rule sits at the bottom of the usable height, not under the last printed
        // line.
        pg.ruleY = y0 + h;
        pages.push_back(std::move(pg));
    } while (next < lines.size());
    return pages;
}

std::string IdentListDocName(const std::vector<std::string>& stateNames) {
    // Only a single state gets its name in the title; no names or several names give the plural
    // title.
    if (stateNames.size() == 1)
        return "Ident-Nr.Liste f\xFCr Erhebungsb\xF6gen " + stateNames.front();
    return "Ident-Nr.Listen f\xFCr Erhebungsb\xF6gen ";
}

} // namespace plavoro
