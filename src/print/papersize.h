#pragma once
// Paper sizes by the numeric paper codes that printer settings carry (1 to
// 41), each width and length in tenths of a millimetre, and the device
// settings block a print run hands to the printer.
#include <cstdint>
#include <optional>

namespace plavoro {

struct PaperSize {
    int width = 0;  // tenths of a millimetre
    int length = 0; // tenths of a millimetre
    bool operator==(const PaperSize&) const = default;
};

inline constexpr int kMaxPaperCode = 41;

// The size of a paper code; nullopt for 0 and for codes beyond the table
// (driver-specific papers keep the settings' own length and width).
std::optional<PaperSize> PaperSizeForCode(int code);

// Which members of DeviceMode a reset of the printer takes over.
inline constexpr uint32_t kDmOrientation = 0x1;
inline constexpr uint32_t kDmPaperSize = 0x2;
inline constexpr uint32_t kDmPaperLength = 0x4;
inline constexpr uint32_t kDmPaperWidth = 0x8;

// The part of the printer's settings the program reads and changes.
struct DeviceMode {
    int paperSize = 9; // paper code, 0 = none
    int paperLength = 2970;
    int paperWidth = 2100;
    int orientation = 1; // 1 portrait, 2 landscape
    int copies = 1;      // always 1 outside the properties dialog: the program makes copies
    int duplex = 0;      // 0 the printer's default, 1 one-sided, 2 long edge, 3 short edge
    int color = 0;       // 0 the printer's default, 1 grey scale, 2 colour
    uint32_t fields = 0;
};

// First step of a print run: a known paper code sets the paper length and
// width from the table; the current paper is the resulting length and width
// in either case.
PaperSize ApplyPaperCode(DeviceMode& dm);

// Sets the orientation for the next page and marks orientation and paper
// size as the members to take over.
void SetPageOrientation(DeviceMode& dm, bool landscape);

} // namespace plavoro
