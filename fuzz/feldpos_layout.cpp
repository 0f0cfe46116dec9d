// Field-position files read as the layout of an open form: for a few form
// numbers, in the normal and the authoring reading, for a state and for a
// general set (the "#if" sections differ).
#include "fuzzutil.h"

#include "appcore/prompt.h"
#include "catalogue/feldpos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static PositionFormular pf; // 2500 slots, made once
    FixedPrompter prompter;
    struct Reading {
        const char* state;
        int nummer;
        bool neuFeld;
    };
    static const Reading kReadings[] = {
        {"BAY", 1, false}, {"BAY", 2, false},  {"BAY", 1, true},
        {"A01", 1, false}, {"BAY", 99, false},
    };
    for (const Reading& r : kReadings) {
        pf.Clear();
        LayoutOptions opt;
        opt.neuFeld = r.neuFeld;
        ParseLayout(pf, bytes, r.state, r.nummer, opt, &prompter);
    }
    return 0;
}
