// Output of the network manager's command-line tool: the listing of its
// connections and their kinds.
#include "fuzzutil.h"

#include "net/dialup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string out(reinterpret_cast<const char*>(data), size);
    for (const NmConnection& c : ParseNmcliConnections(out)) {
        if (c.name.empty())
            fuzz::Fail("connection without a name");
        IsDialUpType(c.type);
    }
    // The same output through the service, as the settings dialog reads it.
    NmcliService svc([&out](const std::vector<std::string>&, std::string& o) {
        o = out;
        return 0;
    });
    svc.Running();
    svc.Names();
    svc.ActiveNames();
    return 0;
}
