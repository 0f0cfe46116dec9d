#pragma once
// Projects holding an imported official PDF form whose newer version was
// taken in since: the form's pages and value records grow to its
// definitions, and the values of fields that moved to another page follow
// the conversion table the import wrote.
namespace plavoro {

class Projekt;

// Returns whether anything changed (the project is then marked modified).
bool AdaptImportedPdfForms(Projekt& p);

} // namespace plavoro
