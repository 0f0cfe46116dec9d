#pragma once
// Writing the fields of an open project as a new field-position file: the
// form-authoring export of the page window.
#include "catalogue/feldpos.h"

#include <string>

namespace plavoro {

class Projekt;
class Prompter;

// Writes "<dataFolder><name>.pos" for every value record of every page of the
// project; shows "Ungültiger Projektname" and returns false for other names.
bool ExportPositionFile(const Projekt& p, const std::string& dataFolder,
                        const ExportGeometrySource& geometry, Prompter* prompter);

} // namespace plavoro
