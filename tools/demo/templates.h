#pragma once
#include <string>

namespace plavoro {

// Writes the standard templates into "<demoDir>/VORLAGEN/" (files that exist
// are kept); returns 0 on success.
int WriteStandardTemplates(const std::string& demoDir);

} // namespace plavoro
