#pragma once
// A copy of the open project for work that runs beside the user interface
// (the PDF export on its worker thread): the copy is taken when the work
// starts, so the user may go on typing while it runs.
#include <memory>

namespace plavoro {

class Projekt;

// Everything the renderer and the export read: header, form table, forms
// with their pages, master data, catalogue, stamp picture, margins and
// switches. The copy has no prompter and is not marked modified.
std::unique_ptr<Projekt> SnapshotProjekt(const Projekt& p);

} // namespace plavoro
