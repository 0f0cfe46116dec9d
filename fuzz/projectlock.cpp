// The lock file beside a project: written by any process (or anything else)
// on a shared folder, read by every opener.
#include "fuzzutil.h"

#include "project/projectlock.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    LockOwner o = ParseLockFile(std::string_view(reinterpret_cast<const char*>(data), size));
    // What was read is written and read back unchanged: no value can carry a
    // line break or lose itself on the way.
    if (!(ParseLockFile(FormatLockFile(o)) == o))
        std::abort();
    LockOwner self = CurrentLockOwner("FUZZ", "FUZZPC", kLockProgram);
    JudgeHolder(o, self);
    return 0;
}
