#pragma once
// What the reader and the writer of the project file share: messages,
// captions and the size bound. Included only by project/projectfile*.cpp.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "catalogue/feldpos.h"
#include "catalogue/konvtab.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/pdfformsync.h"
#include "project/projectfile.h"
#include "project/projekt.h"
#include "survey/ident.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

namespace plavoro {
namespace projfile {

using namespace projmsg;

inline constexpr const char* kCapError = "F E H L E R !";
inline constexpr const char* kCapAttention = "A C H T U N G !";
inline constexpr const char* kCapDamage = "A C H T U N G - F E H L E R";

// Where the history package is offered; a deployment setting.
inline constexpr const char* kHistoryAddress =
    "Sie finden es auf der Internetseite des Herstellers.";

// Bounds a damaged file: no project file comes near this size.
inline constexpr size_t kMaxProjectFile = size_t(1) << 30;

inline bool NewLayout(const std::string& version) {
    return version >= "9.00";
}

// Where a field's text read from a page record splits into value and
// picture: at the last brace of a text that ends in "}" (values may hold
// braces), else at the first brace as older files have it.
inline size_t PictureBrace(const std::string& data) {
    if (!data.empty() && data.back() == '}')
        return data.rfind('{');
    return data.find('{');
}

inline std::string PictureOf(const std::string& data, size_t brace) {
    std::string fm = data.substr(brace + 1);
    if (!fm.empty() && fm.back() == '}')
        fm.pop_back();
    return fm.substr(0, kMaxFormula);
}

inline bool ValueStored(const FeldArray& f) {
    return f.feldMarke == 0 || (f.feldMarke > 0 && f.stammAus);
}

} // namespace projfile
} // namespace plavoro
