#pragma once
// Number pictures: "-zz.zzz.zz9,99" and the like describe how a number is
// shown in a numeric field.

#include <string>
#include <string_view>

namespace plavoro {

struct NumberSettings;

enum PictureCode {
    kPictureOk = 0,
    // 1 to 5: the picture itself is bad ("#Format 1" .. "#Format 5").
    kPictureTooLarge = 6, // the number needs more digits than the picture has
    kPictureOverflow = 7, // above 10000000000
};

// Formats `value` by `picture`. `fieldText` is the text that currently stands
// in the field (it decides whether a zero is shown) and receives the result.
// Returns a PictureCode or 1..5 for a bad picture.
int FormatNumberPicture(double value, std::string_view picture, std::string& fieldText,
                        const NumberSettings& s);

// 0 when the picture is usable, else its error code 1..5 (the same checks as
// FormatNumberPicture, without a value).
int CheckPicture(std::string_view picture);

// The picture a field of `kind` is shown with: its own when it has one, else
// the configured decimal picture (with "R" while rounding is on) for kinds 1
// and 9, the whole-number picture for kinds 2 and 10; empty for other kinds.
std::string DisplayPicture(int kind, std::string_view fieldPicture, const NumberSettings& s);

} // namespace plavoro
