#pragma once
// "Als amtliches PDF-Formular speichern": the authority's own PDF of an
// imported form with its form fields filled from the project, appearances
// generated so every viewer shows the values, the fields still editable.
#include "print/gfx/renderpage.h"

#include <string>

namespace plavoro {

class Projekt;

// Writes the filled PDF of the form at `formPos` to `outFile` (written
// beside and renamed) as an update appended to the authority's file. On
// failure returns false with a German message in `error`; the target is then
// untouched. `notice` receives what the user must know about a written file
// (a signature the filling breaks, an XFA part taken out); empty otherwise.
bool FillOfficialPdf(const Projekt& p, int formPos, const RenderOptions& o,
                     const std::string& outFile, std::string& error, std::string* notice = nullptr);

// The value a PDF field gets from the field's text: the shown number for
// number kinds, the text otherwise. `checked` tells check boxes and radio
// options.
std::string OfficialPdfValue(const std::string& text, int kind, const std::string& picture,
                             const NumberSettings& numbers, bool& checked);

extern const char* const kMsgNoOfficialPdf; // the form is no imported PDF form
extern const char* const kMsgOfficialPdfFailed;
extern const char* const kMsgOfficialPdfFieldFailed; // %s: field name
extern const char* const kMsgOfficialPdfNoOption;    // %s: value, %s: field name
extern const char* const kMsgOfficialPdfSignatureBroken;
extern const char* const kMsgOfficialPdfXfaRemoved;

} // namespace plavoro
