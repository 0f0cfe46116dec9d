// Field-position files read by the index scan (the pages and value records
// of a form being added to a project), and the form the project builds from
// the scan.
#include "fuzzutil.h"

#include "catalogue/feldpos.h"
#include "project/projekt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int nummer : {1, 2, 3}) {
        FormSpec spec = IndexScanBytes(bytes, "BAY", nummer);
        Projekt::BuildForm(1, nummer, spec, "BAY", -13);
    }
    return 0;
}
