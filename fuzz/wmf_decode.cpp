// Stored page images (placeable and offset metafiles) decoded into a
// standard metafile, with and without the grey adjustment.
#include "fuzzutil.h"

#include "catalogue/gfx/wmffile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DetectMetafileForm(bytes);
    for (GreyAdjust grey : {GreyAdjust{}, GreyAdjust{true, 200}}) {
        auto mf = DecodeStoredMetafile(bytes, grey);
        if (mf)
            fuzz::Check(mf->bytes.size() <= bytes.size(), "decoding never grows the file");
    }
    return 0;
}
