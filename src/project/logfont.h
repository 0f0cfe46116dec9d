#pragma once
// The 60-byte logical-font record that project files carry for fields,
// drawing elements and the project's field font. Stored in the Windows
// memory layout: five little-endian 32-bit numbers, eight bytes, a 32-byte
// terminated face name.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plavoro {

struct LogFont {
    int32_t lfHeight = -13;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 400;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 2;
    uint8_t lfOutPrecision = 3;
    uint8_t lfClipPrecision = 3;
    uint8_t lfQuality = 1;
    uint8_t lfPitchAndFamily = 0x22;
    std::array<char, 32> lfFaceName{'A', 'r', 'i', 'a', 'l'};

    static constexpr size_t kSize = 60;

    std::string FaceName() const;
    // Cut to 31 characters so the record stays terminated.
    void SetFaceName(std::string_view name);

    void AppendTo(std::string& out) const;
    // Reads exactly kSize bytes at `p`.
    static LogFont FromBytes(const char* p);

    bool operator==(const LogFont&) const = default;
};

// The initial font of a field record: the configured field font height,
// weight 400, character set 2, face "Arial".
LogFont DefaultFieldFont(int height);

} // namespace plavoro
