// The field conversion table "konvtab.fld", read from a form folder and used
// to move the fields of converted projects.
#include "fuzzutil.h"

#include "appcore/prompt.h"
#include "catalogue/konvtab.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::WriteScratch("FORMULAR/konvtab.fld",
                       std::string_view(reinterpret_cast<const char*>(data), size));
    TKonvertTab t;
    FixedPrompter prompter;
    if (!t.Load(fuzz::ScratchDir() + "FORMULAR/", &prompter))
        return 0;
    // Every step of a conversion is bounded by the table, so a few entries suffice.
    const size_t n = std::min<size_t>(t.count(), 16);
    for (size_t i = 0; i < n; ++i) {
        const KonvEntry e = t.entries()[i];
        int page = e.alteSeite, index = e.alterIndex;
        t.Map(e.satzName, e.formular, page, index);
        page = e.alteSeite;
        index = e.alterIndex;
        t.Convert(e.satzName, e.formular, page, index);
        t.HasPage(e.satzName, e.alteSeite);
    }
    return 0;
}
