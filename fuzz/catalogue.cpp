// Catalogue files (the form lists of a state and of a general set) as the
// form selection and the form titles read them.
#include "fuzzutil.h"

#include "catalogue/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The same bytes as the state's list and as general set 1, whose first
    // line is the set's title.
    fuzz::WriteScratch("FORMULAR/FKORRBAY.SEQ", bytes);
    fuzz::WriteScratch("FORMULAR/FKORRA01.SEQ", bytes);
    Katalog k;
    k.Load(fuzz::ScratchDir() + "FORMULAR/", "BAY");
    for (int s : {0, 1}) {
        k.SetTitle(s);
        for (int number : k.set(s).order) {
            k.FormTitle(s, number);
            FormTitleFor(k, "A01", s, number);
        }
    }
    k.FormTitle(kSetWithdrawn, 1);
    k.FormTitle(kSetUser, 1);
    return 0;
}
