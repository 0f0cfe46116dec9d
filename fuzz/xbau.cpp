// Received XBau applications: the message reader and the take-over into a
// project's master data. No input may crash, hang or reach a file.
#include "fuzzutil.h"

#include "exchange/xbau.h"
#include "project/projekt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    XbauAntrag a;
    std::string error;
    if (!ReadXbauMessage(bytes, a, error)) {
        fuzz::Check(!error.empty(), "a refused message says why");
        return 0;
    }
    static const XbauMapping m = XbauMapping::Defaults();
    auto p = NewProjekt(fuzz::ScratchDir());
    p->name = "Fuzz";
    p->land = "BAY";
    ApplyXbauToProject(a, m, *p);
    // What was taken over is a master datum of a mapped number, nothing else.
    for (int n = 1; n <= kMaxStamm; ++n) {
        bool mapped = false;
        for (const auto& [role, num] : m.stamm)
            mapped = mapped || num == n;
        fuzz::Check(mapped || p->StammValue(n).empty(), "only mapped master data change");
    }
    return 0;
}
