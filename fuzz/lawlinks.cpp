// The law-link tables "<state>.LID" of the help folder, and the hit test of
// the page window over them.
#include "fuzzutil.h"

#include "catalogue/lawlinks.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::WriteScratch("DB/HILFE/BAY.LID",
                       std::string_view(reinterpret_cast<const char*>(data), size));
    LawLinkTable t;
    t.LoadForState(fuzz::ScratchDir() + "DB/", "BAY");
    const size_t n = std::min<size_t>(t.links().size(), 64);
    for (size_t i = 0; i < n; ++i) {
        const LawLink l = t.links()[i];
        for (int width : {1, 800, 1 << 20})
            t.LinkAt(l.form, l.page, l.x, l.y, width);
    }
    return 0;
}
