// The checks of a field's text when the user leaves it, for every kind:
// what they accept and rewrite, they accept again unchanged. Also the date
// rules that rewrite a field's value.
#include "fuzzutil.h"

#include "formfill/validation.h"
#include "formula/numbersettings.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const SimpleDate today{29, 2, 2028};
    NumberSettings swapped;
    swapped.dezimal = '.';
    swapped.tausend = ',';
    swapped.datum = '/';
    for (const NumberSettings& s : {NumberSettings{}, swapped})
        for (int kind = 0; kind <= 11; ++kind)
            for (int limit : {1, 8, 10, 100}) {
                std::string text = typed;
                std::string message;
                if (!CheckLeaveField(text, kind, limit, true, false, s, today, &message))
                    continue;
                std::string again = text;
                fuzz::Check(CheckLeaveField(again, kind, limit, true, false, s, today, nullptr),
                            "an accepted text is accepted again");
                fuzz::Check(again == text, "an accepted text is not rewritten twice");
            }
    for (int limit : {8, 10})
        AutomaticDateValue(4, limit, typed, true, false, typed, '.', today);
    AutomaticDateValue(4, 10, typed, false, true, typed, '.', today);
    return 0;
}
