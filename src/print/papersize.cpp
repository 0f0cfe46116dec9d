#include "print/papersize.h"

#include <array>

namespace plavoro {

namespace {

// Index = paper code - 1.
constexpr std::array<PaperSize, kMaxPaperCode> kPapers = {{
    {2159, 2794},  // 1 Letter
    {2159, 2794},  // 2 Letter small
    {2794, 4318},  // 3 Tabloid
    {4318, 2794},  // 4 Ledger
    {2159, 3556},  // 5 Legal
    {1397, 2159},  // 6 Statement
    {1842, 2667},  // 7 Executive
    {2970, 4200},  // 8 A3
    {2100, 2970},  // 9 A4
    {2100, 2970},  // 10 A4 small
    {1480, 2100},  // 11 A5
    {2500, 3540},  // 12 B4 (JIS)
    {1820, 2570},  // 13 B5 (JIS)
    {2159, 3302},  // 14 Folio
    {2150, 2750},  // 15 Quarto
    {2540, 3556},  // 16 10 x 14 in
    {2794, 4318},  // 17 11 x 17 in
    {2159, 2794},  // 18 Note
    {984, 2254},   // 19 Envelope #9
    {1048, 2413},  // 20 Envelope #10
    {1143, 2635},  // 21 Envelope #11
    {1207, 2794},  // 22 Envelope #12
    {1270, 2921},  // 23 Envelope #14
    {4318, 5588},  // 24 C sheet
    {5588, 8636},  // 25 D sheet
    {8636, 11176}, // 26 E sheet
    {1100, 2200},  // 27 Envelope DL
    {1620, 2290},  // 28 Envelope C5
    {3240, 4580},  // 29 Envelope C3
    {2290, 3240},  // 30 Envelope C4
    {1140, 1620},  // 31 Envelope C6
    {1140, 2290},  // 32 Envelope C65
    {2500, 3530},  // 33 Envelope B4
    {1760, 2500},  // 34 Envelope B5
    {1760, 1250},  // 35 Envelope B6
    {1100, 2300},  // 36 Envelope Italy
    {984, 1905},   // 37 Envelope Monarch
    {921, 1651},   // 38 6 3/4 Envelope
    {3778, 2794},  // 39 US standard fanfold
    {2159, 3048},  // 40 German standard fanfold
    {2159, 3302},  // 41 German legal fanfold
}};

} // namespace

std::optional<PaperSize> PaperSizeForCode(int code) {
    if (code < 1 || code > kMaxPaperCode)
        return std::nullopt;
    return kPapers[static_cast<size_t>(code - 1)];
}

PaperSize ApplyPaperCode(DeviceMode& dm) {
    if (auto s = PaperSizeForCode(dm.paperSize)) {
        dm.paperWidth = s->width;
        dm.paperLength = s->length;
    }
    return PaperSize{dm.paperWidth, dm.paperLength};
}

void SetPageOrientation(DeviceMode& dm, bool landscape) {
    dm.orientation = landscape ? 2 : 1;
    dm.fields = kDmOrientation | kDmPaperSize;
}

} // namespace plavoro
