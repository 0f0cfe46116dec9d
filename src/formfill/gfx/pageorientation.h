#pragma once
// Which way a form page stands, as the screen, print and PDF all turn it.

namespace plavoro {

class Projekt;
struct FormListe;

// Whether the pages of the form at `formPos` are landscape: the form-list
// entry's flag for set 99, the catalogue's flag otherwise.
bool FormLandscape(const Projekt& p, int formPos);

// Whether page `page` of the form at `formPos` prints landscape: a picture
// document's page turns landscape when its picture is wider than high; other
// forms take their form's orientation.
bool PageLandscape(const Projekt& p, int formPos, int page);
// The same for a page of a picture document (set 99 with a number).
bool PictureDocumentPageLandscape(const FormListe& f, int page);

} // namespace plavoro
