/*
 * Turns a stored page image into a standard Windows metafile in memory. DetectMetafileForm tells
 * the two stored forms apart by their first four bytes: either a raw match with kPlaceableMagic,
 * or a standard header start once the offset is taken off. DecodeStoredMetafile then does one of
 * two things. For the placeable form it cuts off the placement header and keeps the header's box
 * and resolution. For the offset form it lowers the data record by record through DecodeOffset,
 * greying brush colours on the way when asked. LoadMetafileFile runs the same path on a file read
 * with a size cap.
 */
#include "catalogue/gfx/wmffile.h"

#include "catalogue/orvformat.h"
#include "platform/fsutil.h"

#include <algorithm>
#include <cstring>

namespace plavoro {

namespace {

// Little-endian reads; each caller checks beforehand that the bytes exist.
uint16_t U16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A standard metafile begins with its type (1 in memory, 2 on disk) and the
// header size in words (9).
bool IsStandardStart(const unsigned char* p) {
    return (p[0] == 1 || p[0] == 2) && p[1] == 0 && p[2] == 9 && p[3] == 0;
}

unsigned char Lower(char c) {
    // Byte arithmetic wraps modulo 256, so raising and lowering by the same value undo each other
    // for every byte value.
    return static_cast<unsigned char>(static_cast<unsigned char>(c) - kOffsetMetafileByteOffset);
}

std::optional<Metafile> DecodeOffset(std::string_view in, GreyAdjust grey) {
    if (in.size() < size_t(kMetaHeaderSize))
        return std::nullopt;
    Metafile mf;
    mf.form = MetafileForm::Offset;
    std::string& out = mf.bytes;
    out.reserve(in.size());
    for (int i = 0; i < kMetaHeaderSize; ++i)
        out.push_back(static_cast<char>(Lower(in[size_t(i)])));
    const auto* hdr = reinterpret_cast<const unsigned char*>(out.data());
    // The largest record bounds every record; a record claiming more is damage.
    uint64_t maxRecordBytes = uint64_t(U32(hdr + 12)) * 2;
    size_t pos = kMetaHeaderSize;
    while (pos + 6 <= in.size()) {
        unsigned char rec[6];
        for (int i = 0; i < 6; ++i)
            rec[i] = Lower(in[pos + size_t(i)]);
        uint64_t bytes = uint64_t(U32(rec)) * 2;
        uint16_t function = U16(rec + 4);
        // A size below the 6-byte prefix, above the maximum, or running past the input ends the
        // decode with the records copied so far.
        if (bytes < 6 || bytes > maxRecordBytes || bytes > in.size() - pos)
            break;
        size_t start = out.size();
        for (size_t i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(Lower(in[pos + i])));
        // Only neutral greys between black and white change: with level 246, a brush of
        // 192,192,192 becomes 246,246,246, while 200,100,50 or pure white stay as they are.
        if (grey.on && function == kMetaCreateBrushIndirect && bytes >= 12) {
            // Parameters: style (2 bytes), then the colour as red, green, blue.
            auto* c = reinterpret_cast<unsigned char*>(out.data() + start + 8);
            bool equal = c[0] == c[1] && c[1] == c[2];
            if (equal && c[0] != 0 && c[0] != 255)
                c[0] = c[1] = c[2] = static_cast<unsigned char>(std::clamp(grey.level, 0, 255));
        }
        pos += bytes;
        // The end record is copied before stopping, so the output keeps its end marker.
        if (function == 0)
            break;
    }
    return mf;
}

} // namespace

std::optional<MetafileForm> DetectMetafileForm(std::string_view b) {
    if (b.size() < 4)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    if (std::memcmp(p, kPlaceableMagic, 4) == 0)
        return MetafileForm::Placeable;
    unsigned char lowered[4];
    for (int i = 0; i < 4; ++i)
        lowered[i] = Lower(b[size_t(i)]);
    if (IsStandardStart(lowered))
        return MetafileForm::Offset;
    return std::nullopt;
}

std::optional<Metafile> DecodeStoredMetafile(std::string_view fileBytes, GreyAdjust grey) {
    auto form = DetectMetafileForm(fileBytes);
    if (!form)
        return std::nullopt;
    if (*form == MetafileForm::Offset)
        return DecodeOffset(fileBytes, grey);
    if (fileBytes.size() < size_t(kPlaceableHeaderSize + kMetaHeaderSize))
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(fileBytes.data());
    Metafile mf;
    mf.form = MetafileForm::Placeable;
    MetafilePlacement pl;
    pl.left = static_cast<int16_t>(U16(p + 6));
    pl.top = static_cast<int16_t>(U16(p + 8));
    pl.right = static_cast<int16_t>(U16(p + 10));
    pl.bottom = static_cast<int16_t>(U16(p + 12));
    pl.inch = U16(p + 14);
    mf.placement = pl;
    // The placeable form is kept unchanged, so the grey adjustment never touches it.
    mf.bytes.assign(fileBytes.substr(size_t(kPlaceableHeaderSize)));
    return mf;
}

std::optional<Metafile> LoadMetafileFile(const std::string& path, GreyAdjust grey) {
    auto bytes = ReadFileBytes(path, kMaxMetafileFileSize);
    if (!bytes)
        return std::nullopt;
    return DecodeStoredMetafile(*bytes, grey);
}

} // namespace plavoro
