/*
 * Prints a landscape list of the project files in a folder. ProjectListFiles collects and sorts
 * the matching paths, and PrintProjectList starts the document. For each page it builds a font
 * from the device's resolution and margins and passes its measurements to LayoutProjectListPage.
 * The layout takes files from the shared index `next` until the page's table is full, skipping
 * files whose summary lacks the ORV mark. It returns lines and texts in device pixels, which the
 * print loop draws as a thin frame, thick table rules and the texts. The layout never touches a
 * painter, so only the measure ties it to a font.
 */
#include "print/gfx/projectlist.h"

#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "formfill/renderrules.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/gfx/printrun.h"
#include "print/papersize.h"
#include "print/printjob.h"
#include "project/projectfile.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdio>

namespace plavoro {

namespace {

// Inches per centimetre, so dpi times this is pixels per centimetre; at 300 dpi that is about
// 118.1.
constexpr double kCmPerInch = 0.3937007874;

// Lengths of the underscore runs that place the columns c1 .. c6.
constexpr int kColumnRuns[6] = {7, 60, 70, 77, 96, 115};
// File names beyond 50 bytes and remarks beyond 70 are cut off without any mark.
constexpr size_t kMaxFileName = 50;
constexpr size_t kMaxRemark = 70;

// Compares the tail case-insensitively in CP-1252, so a name ending in .PRJ matches the filter
// .prj.
bool EndsWithNoCase(const std::string& name, const std::string& ext) {
    return name.size() >= ext.size() &&
           Cp1252EqualNoCase(name.substr(name.size() - ext.size()), ext);
}

std::string Cut(const std::string& s, size_t n) {
    return s.size() > n ? s.substr(0, n) : s;
}

// Line i of the page: eight lines to the inch below the top.
int LineY(int y0, int i, int dpiY) {
    return y0 + static_cast<int>(i * dpiY / 8.0);
}

} // namespace

// The filter #PV means .prj and .* takes every file; any other filter is matched as a name suffix.
// Only plain files count, and the names are sorted bytewise before the folder is joined, so
// upper-case names come first.
std::vector<std::string> ProjectListFiles(const std::string& folder, const std::string& filter) {
    const std::string ext = filter == "#PV" ? std::string(".prj") : filter;
    std::vector<std::string> names;
    for (const DirEntry& e : ListDir(folder)) {
        if (!e.isFile)
            continue;
        if (ext != ".*" && !EndsWithNoCase(e.name, ext))
            continue;
        names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const std::string& n : names)
        out.push_back(JoinPath(folder, n));
    return out;
}

// Scales a base of 33 pixels at 300 dpi by the share of a full height (3343 at 300 dpi) left
// inside the margins, times 1.3. At 300 dpi, physHeight 3508 and 1 cm margins top and bottom, u is
// about 3271.8 and the result is int(42.9 × 3271.8 / 3343) = 41. A zero dpi still yields 1.
int ProjectListFontHeight(const ListPageMetrics& m, const Margins& margins) {
    const double kyExact = m.dpiY * kCmPerInch;
    const double u = m.physHeight - kyExact * (margins.top + margins.bottom);
    const int base = static_cast<int>(33.0 * m.dpiY / 300);
    const int full = std::max(1, static_cast<int>(3343.0 * m.dpiY / 300));
    return std::max(1, static_cast<int>(1.3 * base * u / full));
}

std::string ProjectListDocName(const std::string& folder) {
    return "Projektliste:" + TextFromPath(folder) + " ";
}

ListPage LayoutProjectListPage(const std::vector<std::string>& files, size_t& next,
                               const std::string& folder, int pageNumber, const ListPageMetrics& m,
                               const Margins& margins, const ListFontMeasure& font,
                               const std::string& stamp) {
    ListPage pg;
    // Truncated pixels per centimetre place the texts; the frame uses exact values, so the two can
    // differ by a few pixels.
    const int kx = static_cast<int>(m.dpiX * kCmPerInch);
    const int ky = static_cast<int>(m.dpiY * kCmPerInch);
    // The unprintable offsets are converted to cm, and a zero dpi gives no offset instead of
    // dividing by zero.
    const double offXcm = m.dpiX > 0 ? m.offsetX * 2.54 / m.dpiX : 0;
    const double offYcm = m.dpiY > 0 ? m.offsetY * 2.54 / m.dpiY : 0;
    // The margin minus the offset, because drawing coordinates start at the printable area's
    // corner.
    const int x0 = static_cast<int>(kx * (margins.left - offXcm));
    const int y0 = static_cast<int>(ky * (margins.top - offYcm));
    // Height usable below y0, keeping 0.3 cm free beyond both margins.
    const int h = static_cast<int>(m.physHeight - ky * (margins.top + 0.3 + margins.bottom));
    const int t = font.lineHeight;
    const int right = m.horzRes;

    // The frame at the current print margins.
    {
        const double kxe = m.dpiX * kCmPerInch, kye = m.dpiY * kCmPerInch;
        // Measured from the physical page edges, then shifted by the offset into printable
        // coordinates.
        const int l = static_cast<int>(kxe * margins.left) - m.offsetX;
        const int tp = static_cast<int>(kye * margins.top) - m.offsetY;
        const int r = static_cast<int>(m.physWidth - kxe * margins.right) - m.offsetX;
        const int b = static_cast<int>(m.physHeight - kye * margins.bottom) - m.offsetY;
        pg.frame[0] = {l, tp, r, tp, 1};
        pg.frame[1] = {l, b, r, b, 1};
        pg.frame[2] = {l, tp, l, b, 1};
        pg.frame[3] = {r, tp, r, b, 1};
    }

    // c[1]..c[6] lie at the measured width of runs of 7, 60, 70, 77, 96 and 115 underscores, so
    // the columns follow the font at any size.
    int c[7];
    c[0] = x0;
    for (int i = 0; i < 6; ++i)
        c[i + 1] = x0 + font.width(std::string(static_cast<size_t>(kColumnRuns[i]), '_'));
    auto text = [&](int x, int line, const std::string& s) {
        pg.texts.push_back({x, LineY(y0, line, m.dpiY), s});
    };
    auto rightText = [&](int line, const std::string& s) { text(right - font.width(s), line, s); };
    // Rules sit half a line height below a line's top, between text lines; the returned y lets the
    // caller anchor the vertical rules.
    auto rule = [&](int line) {
        const int y = LineY(y0, line, m.dpiY) + t / 2;
        pg.rules.push_back({x0, y, right, y, 3});
        return y;
    };

    char buf[512];
    std::snprintf(buf, sizeof buf, "Orv-Plavoro f\xFCr Windows - Version %s", kProgramVersion);
    text(x0, 0, buf);
    rightText(0, "Seite " + std::to_string(pageNumber));
    // The folder is padded to 105 characters; snprintf cuts the whole text at 511 bytes.
    std::snprintf(buf, sizeof buf, "Ausdruck der Projektliste f\xFCr Verzeichnis %-105s",
                  TextFromPath(folder).c_str());
    text(x0, 2, buf);
    rightText(2, "vom : " + stamp);

    const int tableTop = rule(4);
    const char* titles1[7] = {"Attr",     "Datei",       "Version",  "Land",
                              "erstellt", "ge\xE4ndert", "Bemerkung"};
    for (int i = 0; i < 7; ++i)
        text(c[i] + 20, 5, titles1[i]);
    text(c[4] + 20, 6, "von");
    text(c[5] + 20, 6, "von");
    rule(7);
    int n = 8;

    while (next < files.size() && y0 + static_cast<int>((n + 4) * m.dpiY / 8.0) < y0 + h) {
        const std::string& path = files[next++];
        ProjectSummary s = ReadProjectSummary(path);
        // A file without the ORV mark leaves no row but is still consumed.
        if (s.magic != "ORV")
            continue;
        text(c[0] + 20, n, s.archiviert == 1 ? " A" : "");
        text(c[1] + 20, n, Cut(ModelName(BaseName(path)), kMaxFileName));
        text(c[2] + 20, n, s.version);
        text(c[3] + 20, n, s.land);
        text(c[4] + 20, n, s.erstellt);
        text(c[5] + 20, n, s.geaendert);
        text(c[6] + 20, n, Cut(s.bemerkung, kMaxRemark));
        text(c[4] + 20, n + 1, s.ersteller);
        text(c[5] + 20, n + 1, s.bearbeiter);
        n += 2;
        ++pg.rows;
    }
    // Empty rows up to the bottom of the table.
    while (static_cast<int>((n + 3) * m.dpiY / 8.0) < h)
        ++n;
    const int tableBottom = rule(n);
    // The legend sits one eighth inch above the usable bottom.
    pg.texts.push_back({x0, y0 + h - m.dpiY / 8, "  Attr :  A = archiviert"});
    n += 3;
    const int pageBottom = rule(n);
    // The outer verticals run down to the last rule, while the column separators stop at the table
    // bottom.
    pg.rules.push_back({x0, tableTop, x0, pageBottom, 3});
    pg.rules.push_back({right, tableTop, right, pageBottom, 3});
    for (int i = 1; i <= 6; ++i)
        pg.rules.push_back({c[i], tableTop, c[i], tableBottom, 3});
    // Texts left empty (no archive mark) draw nothing.
    pg.texts.erase(std::remove_if(pg.texts.begin(), pg.texts.end(),
                                  [](const ListText& lt) { return lt.text.empty(); }),
                   pg.texts.end());
    return pg;
}

// Returns the number of pages begun, counted only after StartPage succeeds.
int PrintProjectList(PrintDevice& device, const std::string& folder, const std::string& filter,
                     const Margins& margins, Prompter& prompter) {
    const std::vector<std::string> files = ProjectListFiles(folder, filter);
    // Nothing matches: no page and no job (an empty document would print a blank sheet).
    if (files.empty())
        return 0;
    DeviceMode landscape;
    landscape.orientation = 2;
    // Reset comes before StartDoc so that the first page already has this orientation.
    device.Reset(landscape);
    int err = 0;
    if (!device.StartDoc(ProjectListDocName(folder), err)) {
        prompter.Tell("Nr:" + std::to_string(err), kMsgPrintError, Icon::Error);
        return 0;
    }
    // Taken once, so every page shows the same time.
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")).toStdString();
    size_t next = 0;
    int page = 0;
    while (next < files.size()) {
        // A page that cannot start aborts the whole document; the pages printed so far are still
        // returned.
        if (!device.StartPage()) {
            device.AbortDoc();
            prompter.Tell("Nr:" + std::to_string(5), kMsgPrintError, Icon::Error);
            return page;
        }
        ++page;
        const DeviceCaps caps = device.Caps();
        // Metrics are read after StartPage for each page, because Caps reports the page being
        // printed.
        ListPageMetrics m;
        m.physWidth = caps.physWidth;
        m.physHeight = caps.physHeight;
        m.offsetX = caps.offsetX;
        m.offsetY = caps.offsetY;
        m.horzRes = caps.printWidth;
        m.dpiX = caps.resX;
        m.dpiY = caps.resY;
        QPainter& painter = device.painter();
        QFont f;
        // The bold Courier family is tried first, then Courier New, then any typewriter face.
        f.setFamilies({QStringLiteral("Courier New Fett"), QStringLiteral("Courier New")});
        f.setStyleHint(QFont::TypeWriter);
        f.setBold(true);
        f.setPixelSize(ProjectListFontHeight(m, margins));
        painter.setFont(f);
        const QFontMetrics fm = painter.fontMetrics();
        ListFontMeasure measure;
        // Texts go through the same CP-1252 conversion as when drawn, so measured widths match the
        // printed ones; fm is captured by reference and used only within this iteration.
        measure.width = [&fm](std::string_view s) {
            return fm.horizontalAdvance(FromCp1252(std::string(s)));
        };
        measure.lineHeight = fm.height();
        const ListPage pg =
            LayoutProjectListPage(files, next, folder, page, m, margins, measure, stamp);
        painter.setPen(QPen(Qt::black, 1));
        for (const ListRule& r : pg.frame)
            painter.drawLine(r.x1, r.y1, r.x2, r.y2);
        // Flat caps make the 3-pixel rules end exactly at their coordinates.
        painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap));
        for (const ListRule& r : pg.rules)
            painter.drawLine(r.x1, r.y1, r.x2, r.y2);
        // Layout y values are line tops, while drawText expects the baseline, so the ascent is
        // added.
        const int ascent = fm.ascent();
        for (const ListText& lt : pg.texts)
            painter.drawText(QPoint(lt.x, lt.y + ascent), FromCp1252(lt.text));
        device.EndPage();
    }
    // A failed EndDoc is reported with the same number as a failed page, and the page count is
    // still returned.
    if (!device.EndDoc())
        prompter.Tell("Nr:" + std::to_string(5), kMsgPrintError, Icon::Error);
    return page;
}

} // namespace plavoro
