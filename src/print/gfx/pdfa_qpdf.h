#pragma once
// The PDF/A steps the outline writer takes on a document held in libqpdf.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace plavoro {

// Whether an object, with everything it refers to, needs transparency (soft
// masks, constant alpha below 1, blend modes, transparency groups).
bool NeedsTransparency(QPDFObjectHandle obj);

// Rewrites the part named by the document's XMP identification.
void SetPdfAPart(QPDF& pdf, int part);

// Embeds a metric-identical font program (the URW base-35 set) for every
// font of the standard 14 (and Arial, Times New Roman, Courier New) that a
// placed official form uses without embedding it. Returns how many font
// dictionaries were given a font program.
int EmbedStandardFonts(QPDF& pdf);

} // namespace plavoro
