// Number pictures of numeric fields and of the format settings. Input lines:
// the picture, the number, the text standing in the field.
#include "fuzzutil.h"

#include "formfill/fieldkinds.h"
#include "formula/numberpicture.h"
#include "formula/numbersettings.h"
#include "formula/numbertext.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::Bytes in(data, size);
    const std::string_view picture = in.Line();
    const std::string_view number = in.Line();
    const std::string_view current = in.Line();
    // The second line gives the value.
    const double value = ReadLeadingNumber(number);
    // A result of 0 is used below: formatting must then not report a code from 1 to 5.
    const int check = CheckPicture(picture);

    NumberSettings rounding;
    rounding.runden = true;
    rounding.nullen = true;
    rounding.dezimal = '.';
    // The second settings swap the separators and turn on both flags, so each picture is formatted
    // under both conventions.
    rounding.tausend = '\'';
    for (const NumberSettings& s : {NumberSettings{}, rounding}) {
        // The text starts as the third line, so the formatter sees what the field held before.
        std::string text(current);
        const int code = FormatNumberPicture(value, picture, text, s);
        fuzz::Check(code >= 0 && code <= 7, "a picture code is 0 to 7");
        if (check == 0)
            fuzz::Check(code == 0 || code > 5, "a usable picture is not called bad");
        // Only codes 0 and 6 are held to the picture's length.
        if (code == 0 || code == 6)
            fuzz::Check(text.size() <= picture.size(),
                        "a shown number takes no more room than its picture");
        // Display and number text are run for the numeric kinds on each settings, with no property
        // checked.
        for (int kind : {1, 2, 9, 10}) {
            DisplayPicture(kind, picture, s);
            NumberDisplayText(number, kind, picture, s);
        }
    }
    return 0;
}
