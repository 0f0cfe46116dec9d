/*
 * Converts the logical-font record to and from its 60-byte stored form: five 32-bit numbers
 * written low byte first, the eight style bytes in field order, then the 32 face-name bytes, for
 * 20 + 8 + 32 = 60.
 */
#include "project/logfont.h"

#include <cstring>

namespace plavoro {

namespace {
// Low byte first: -13 becomes F3 FF FF FF.
void Put32(std::string& out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}
int32_t Get32(const char* p) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<uint8_t>(p[i]);
    return static_cast<int32_t>(u);
}
} // namespace

// Stops at the first zero byte or after 32 characters when none is zero.
std::string LogFont::FaceName() const {
    size_t n = 0;
    while (n < lfFaceName.size() && lfFaceName[n] != 0)
        ++n;
    return std::string(lfFaceName.data(), n);
}

// Clears all 32 bytes first, so a shorter name leaves no remains of the old one.
void LogFont::SetFaceName(std::string_view name) {
    lfFaceName.fill(0);
    size_t n = std::min(name.size(), lfFaceName.size() - 1);
    std::memcpy(lfFaceName.data(), name.data(), n);
}

void LogFont::AppendTo(std::string& out) const {
    Put32(out, lfHeight);
    Put32(out, lfWidth);
    Put32(out, lfEscapement);
    Put32(out, lfOrientation);
    Put32(out, lfWeight);
    for (uint8_t b : {lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision,
                      lfClipPrecision, lfQuality, lfPitchAndFamily})
        out.push_back(static_cast<char>(b));
    out.append(lfFaceName.data(), lfFaceName.size());
}

LogFont LogFont::FromBytes(const char* p) {
    LogFont f;
    f.lfHeight = Get32(p);
    f.lfWidth = Get32(p + 4);
    f.lfEscapement = Get32(p + 8);
    f.lfOrientation = Get32(p + 12);
    f.lfWeight = Get32(p + 16);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p + 20);
    f.lfItalic = b[0];
    f.lfUnderline = b[1];
    f.lfStrikeOut = b[2];
    f.lfCharSet = b[3];
    f.lfOutPrecision = b[4];
    f.lfClipPrecision = b[5];
    f.lfQuality = b[6];
    f.lfPitchAndFamily = b[7];
    // The face name is copied as stored, without adding a terminator.
    std::memcpy(f.lfFaceName.data(), p + 28, 32);
    return f;
}

LogFont DefaultFieldFont(int height) {
    LogFont f;
    f.lfHeight = height;
    return f;
}

} // namespace plavoro
