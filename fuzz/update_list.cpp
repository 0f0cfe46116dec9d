// The update server's answer: the list of update packages.
#include "fuzzutil.h"

#include "net/updatecheck.h"

// Gives the update list reader an arbitrary server answer and a package file name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const UpdateList l = ParseUpdateList(answer, "PlavUpd181002.exe");
    // The reader caps the list at kMaxUpdateEntries, and newer is a count within it, from 0 to the
    // list size.
    if (l.entries.size() > kMaxUpdateEntries)
        fuzz::Fail("more entries than held");
    if (l.newer < 0 || static_cast<size_t>(l.newer) > l.entries.size())
        fuzz::Fail("count of newer entries out of range");
    // Every kept entry has a 17-character name and a size of zero or more.
    for (const UpdateEntry& e : l.entries)
        if (e.name.size() != 17 || e.size < 0)
            fuzz::Fail("entry not of the record's shape");
    return 0;
}
