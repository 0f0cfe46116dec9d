#pragma once
// Reading the stored forms of page images into a standard Windows metafile
// kept in memory: the placeable form (a 22-byte placement header in front of
// the metafile) and the offset form (every byte of the metafile raised by a
// fixed value, see catalogue/orvformat.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plavoro {

enum class MetafileForm { Placeable, Offset };

// Bounding box and resolution from a placement header.
struct MetafilePlacement {
    int left = 0, top = 0, right = 0, bottom = 0;
    int inch = 0; // logical units per inch
};

struct Metafile {
    std::string bytes; // the standard metafile: 18-byte header and records
    MetafileForm form = MetafileForm::Placeable;
    std::optional<MetafilePlacement> placement;
};

// Grey-level adjustment of brush colours in offset metafiles.
struct GreyAdjust {
    bool on = false;
    int level = 246;
};

// Size of a standard metafile header and the function number of the
// brush-creation record whose colour the grey adjustment changes.
inline constexpr int kMetaHeaderSize = 18;
inline constexpr uint16_t kMetaCreateBrushIndirect = 0x02FC;

// Files larger than this are not taken for page images.
inline constexpr size_t kMaxMetafileFileSize = size_t(64) << 20;

// The stored form of `fileBytes`, judged by its first four bytes.
std::optional<MetafileForm> DetectMetafileForm(std::string_view fileBytes);

// Decodes a stored page image. Returns nothing when the bytes are neither
// form. A damaged offset metafile keeps the records read before the damage.
std::optional<Metafile> DecodeStoredMetafile(std::string_view fileBytes, GreyAdjust grey = {});

// Reads and decodes a page-image file; nothing when it is missing, unreadable
// or not a page image.
std::optional<Metafile> LoadMetafileFile(const std::string& path, GreyAdjust grey = {});

} // namespace plavoro
