#pragma once
// Constants of the two stored forms of page images (".ORV" files). The reader
// and the form-set builder both take them from here.
#include <cstdint>

namespace plavoro {

// First four bytes of a placeable metafile; its 22-byte placement header is dropped.
inline constexpr uint8_t kPlaceableMagic[4] = {0xD7, 0xCD, 0xC6, 0x9A};
inline constexpr int kPlaceableHeaderSize = 22;

// In an offset metafile every byte of a standard metafile is stored raised by
// this value (modulo 256).
inline constexpr uint8_t kOffsetMetafileByteOffset = 0x35;

} // namespace plavoro
