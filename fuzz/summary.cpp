// The project summary the project browser and the template list read from
// every file of a folder.
#include "fuzzutil.h"

#include "project/projectfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plavoro::ParseProjectSummary(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
