#pragma once
// "Als amtliches PDF-Formular speichern": the authority's own PDF of an
// imported form with its form fields filled from the project, appearances
// generated so every viewer shows the values, the fields still editable.
#include "print/gfx/renderpage.h"

#include <string>

namespace plavoro {

class Projekt;

// Writes the filled PDF of the form at `formPos` to `outFile` (written
// beside and renamed). On failure returns false with a German message in
// `error`; the target is then untouched.
bool FillOfficialPdf(const Projekt& p, int formPos, const RenderOptions& o,
                     const std::string& outFile, std::string& error);

// The value a PDF field gets from the field's text: the shown number for
// number kinds, the text otherwise. `checked` tells check boxes and radio
// options.
std::string OfficialPdfValue(const std::string& text, int kind, const std::string& picture,
                             const NumberSettings& numbers, bool& checked);

extern const char* const kMsgNoOfficialPdf; // the form is no imported PDF form
extern const char* const kMsgOfficialPdfFailed;

} // namespace plavoro
