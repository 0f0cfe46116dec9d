/*
 * Holds the texts, program-wide state and pure helpers that a print run works from. The three
 * accessors return single objects created on first use. Callers fill PreparedSelection, and
 * TakePreparedSelection moves it into the project. The request then gives the document name, the
 * page range and the sheet plan. SetupPrinterPage turns paper sizes into device pixels, and
 * TotalPageImages counts a form's page images in its form folder.
 */
#include "print/printjob.h"

#include "catalogue/catalogue.h"
#include "catalogue/pageimage_path.h"
#include "project/projekt.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace plavoro {

const char* const kMsgFromTooLarge = "Wert f\xFCr 'von' ist gr\xF6\xDF"
                                     "er als die Seitenanzahl!";
const char* const kMsgToTooLarge = "Wert f\xFCr 'bis' ist gr\xF6\xDF"
                                   "er als die Seitenanzahl!";
const char* const kMsgFromAboveTo = "Wert f\xFCr 'von' ist gr\xF6\xDF"
                                    "er als der Wert f\xFCr 'bis'!";
const char* const kCaptionRange = "ACHTUNG";
const char* const kMsgPrintError = "Fehler beim Drucken !";
const char* const kMsgPrintErrorNr = "Fehler - Nr:%i";
const char* const kHouseFileDocument = "Hausakte zu %s";
const char* const kCaptionPrintProgress = "Drucken ...";
const char* const kCaptionPrinterSetup = "Druckerauswahl";
const char* const kCaptionPrintProject = "Projekt drucken ...";
const char* const kMsgNoPrinter =
    "Es ist kein Drucker eingerichtet !\nBitte richten Sie zuerst einen Drucker ein.";

// The function-local static is built on the first call and then shared by every caller for the
// rest of the program's run; the same holds for the two accessors below.
PrinterSettings& CurrentPrinter() {
    static PrinterSettings s;
    return s;
}

PreparedPrint& PreparedSelection() {
    static PreparedPrint p;
    return p;
}

PrintJobState& ThePrintJob() {
    static PrintJobState s;
    return s;
}

// Pass 0 collects the forms whose set is not kSetStammHouse and pass 1 collects those whose set
// is, both in list order. The cap of kMaxPrintForms counts both passes together, so house-file
// forms are the ones left out when the list is long.
std::vector<int> ProjectPrintSelection(const Projekt& p, bool withHouseFile) {
    std::vector<int> out;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !withHouseFile)
            break;
        for (const auto& f : p.formen()) {
            if ((f->satz == kSetStammHouse) != (pass == 1))
                continue;
            if (static_cast<int>(out.size()) >= kMaxPrintForms)
                return out;
            out.push_back(f->position);
        }
    }
    return out;
}

// The house-file flag is one-shot: it is handed out and reset here. The count is clamped to
// 0..kMaxPrintForms, so a negative count copies nothing. The whole project selection is set to -1
// first, so every slot after the copied positions marks the end.
std::vector<int> TakePreparedSelection(Projekt& p, bool& houseFile) {
    PreparedPrint& pp = PreparedSelection();
    houseFile = pp.houseFile;
    pp.houseFile = false;
    const int n = std::clamp(pp.count, 0, kMaxPrintForms);
    p.druckAuswahl.fill(-1);
    std::vector<int> out;
    for (int i = 0; i < n && i < static_cast<int>(p.druckAuswahl.size()); ++i) {
        p.druckAuswahl[static_cast<size_t>(i)] = pp.selection[static_cast<size_t>(i)];
        out.push_back(pp.selection[static_cast<size_t>(i)]);
    }
    return out;
}

std::string FormDisplayName(const Projekt& p, int position) {
    const FormListe* f = p.FindForm(position);
    if (!f)
        return std::string();
    return FillTitle(FormTitleFor(p.katalog, p.land, f->satz, f->nummer), f->bemerkung);
}

std::string PrintDocumentName(const Projekt& p, const PrintRequest& rq) {
    if (rq.houseFile) {
        std::string s(kHouseFileDocument);
        // The constant holds exactly one "%s", which is replaced by the project name.
        return s.replace(s.find("%s"), 2, p.name);
    }
    if (rq.forms.size() == 1)
        return FormDisplayName(p, rq.forms.front());
    return p.name;
}

PageRange RunPageRange(const PrintRequest& rq, int formPageCount) {
    // Only a single-form run honours from/to. From is raised to at least 1, and to is passed
    // through unchecked. A form with a page count of 0 in a multi-form run gives last 0, so a
    // first..last loop prints nothing for it.
    if (rq.forms.size() == 1)
        return PageRange{std::max(1, rq.fromPage), rq.toPage};
    return PageRange{1, formPageCount};
}

PrinterPage SetupPrinterPage(const DeviceCaps& caps, const PaperSize& paper, bool landscape) {
    PrinterPage pg;
    pg.printWidth = caps.printWidth;
    pg.printHeight = caps.printHeight;
    pg.resX = caps.resX;
    pg.resY = caps.resY;
    pg.offsetX = caps.offsetX;
    pg.offsetY = caps.offsetY;
    // Paper sizes are tenths of a millimetre, and 254 of them make an inch, so size * res / 254
    // gives device pixels. For A4 at 600 dpi: 2100 * 600 / 254 = 4960 wide and 2970 * 600 / 254 =
    // 7015 high. Landscape swaps the two.
    if (paper.width == 0 || paper.length == 0) {
        pg.pageWidth = caps.physWidth;
        pg.pageHeight = caps.physHeight;
    } else if (landscape) {
        pg.pageWidth = paper.length * caps.resX / 254;
        pg.pageHeight = paper.width * caps.resY / 254;
    } else {
        pg.pageWidth = paper.width * caps.resX / 254;
        pg.pageHeight = paper.length * caps.resY / 254;
    }
    return pg;
}

std::string PrinterDisplayName(std::string_view platformName) {
    // The lower-case copy is used only to find the position, so the returned name keeps its
    // original case. Without " an ", find gives npos and the whole name is returned. For example,
    // "Laser AN host" gives "Laser".
    std::string lower(platformName);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(" an ");
    return std::string(platformName.substr(0, at));
}

const char* CheckPageRange(int from, int fromLimit, int to, int toLimit) {
    // The checks run in this order and only the first failure is reported. With from 5 against a
    // limit of 3, the 'von' message wins even when 'bis' is also too large.
    if (from > fromLimit)
        return kMsgFromTooLarge;
    if (to > toLimit)
        return kMsgToTooLarge;
    if (from > to)
        return kMsgFromAboveTo;
    return nullptr;
}

int TotalPageImages(std::string_view formFolder, std::string_view versionName, int set,
                    std::string_view setName, int form, int formPageCount) {
    if (set == kSetUser)
        return std::max(1, formPageCount);
    PageImageLocation loc = LocatePageImage(formFolder, versionName, set, setName, form, 1);
    int total = 1;
    // The scan needs the folder of the first page's image; without one the total stays 1.
    if (!loc.exists)
        return total;
    const QString path = QString::fromLocal8Bit(loc.path.c_str());
    QDir dir = QFileInfo(path).absoluteDir();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "F%02i", form);
    const QString head = QString::fromLatin1(prefix);
    const QString tail =
        QString::fromLatin1(setName.data(), static_cast<int>(setName.size())).toUpper();
    for (const QString& entry : dir.entryList(QDir::Files)) {
        const QString up = entry.toUpper();
        // Names are compared in upper case, so both extensions match in any case.
        if (!up.endsWith(QLatin1String(".ORV")) && !up.endsWith(QLatin1String(".GPG")))
            continue;
        const QString stem = up.left(up.size() - 4);
        // F <form> <page> <set>
        if (!stem.startsWith(head) || stem.size() != head.size() + 2 + tail.size() ||
            !stem.endsWith(tail))
            continue;
        bool ok = false;
        const int page = stem.mid(head.size(), 2).toInt(&ok);
        // Both page characters must be digits. Because total starts at 1, the result is never
        // below 1.
        if (ok && stem.at(head.size()).isDigit() && stem.at(head.size() + 1).isDigit())
            total = std::max(total, page);
    }
    return total;
}

int TotalPageImagesOf(const Projekt& p, int position) {
    const FormListe* f = p.FindForm(position);
    if (!f)
        return 1;
    std::string folder = p.formSetFolder;
    // Trailing slashes are dropped before the split at the last slash. So "/data/forms/v7/" gives
    // form folder "/data/forms/" and version "v7". A folder without any slash becomes the version
    // name with an empty form folder.
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    const std::string formFolder =
        slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    const std::string version = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // A form without its own set name takes the project's name for its set.
    const std::string setName = f->satzName.empty() ? p.SatzName(f->satz) : f->satzName;
    return TotalPageImages(formFolder, version, f->satz, setName, f->nummer, f->pageCount());
}

} // namespace plavoro
