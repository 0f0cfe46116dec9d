/*
 * Builds the names and paths of page-image files and finds which versioned form folder holds a
 * page's image. LocatePageImage either resolves a page's own file, or builds the catalogue file
 * name with PageImageFileName and probes version folders from newest to oldest through Probe.
 * Probe reports the case-matched path when the file is found.
 */
#include "catalogue/pageimage_path.h"

#include "platform/cp1252.h"
#include "platform/fsutil.h"

#include <cstdio>

namespace plavoro {

std::string FormSetVersionName(std::string_view programVersion) {
    std::string v(programVersion);
    if (!v.empty())
        v.back() = '0';
    return v;
}

std::string PageImageFileName(int form, int page, std::string_view setName) {
    char buf[64];
    // The widths are minimums: form 3, page 12 of set "BAY" give "F0312BAY.ORV", and a three-digit
    // number widens the name.
    std::snprintf(buf, sizeof buf, "F%02i%02i", form, page);
    return std::string(buf) + std::string(setName) + ".ORV";
}

namespace {

// The file `name` in `folder` below the form folder: the real entry when one
// matches without regard to case, else the plain joined path.
PageImageLocation Probe(std::string_view formFolder, const std::string& folder,
                        const std::string& name) {
    PageImageLocation loc;
    loc.versionFolder = folder;
    std::string rel = folder + "/" + name;
    std::string found = FindNoCase(formFolder, rel);
    loc.exists = !found.empty() && FileExists(found);
    loc.path = loc.exists ? found : JoinPath(formFolder, rel);
    return loc;
}

} // namespace

PageImageLocation LocatePageImage(std::string_view formFolder, std::string_view versionName,
                                  int set, std::string_view setName, int form, int page,
                                  std::string_view ownFile) {
    if (!ownFile.empty()) {
        PageImageLocation loc;
        std::string own = ToSlashes(ownFile);
        std::string dir = DirName(own);
        std::string found = dir.empty() ? std::string() : FindNoCase(dir, BaseName(own));
        loc.path = found.empty() ? own : found;
        loc.exists = FileExists(loc.path);
        return loc;
    }
    if (set == 99)
        return {};
    std::string name = PageImageFileName(form, page, setName);
    std::string version(versionName);
    // Form sets before 9.40 keep their images in their own folder only.
    if (version < "9.40" || version.size() < 3)
        return Probe(formFolder, version, name);
    // "9.80", "9.70", … down to "9.40"; the 9.40 name stands when none exists.
    std::string v = version;
    // The digit after the point is the one stepped, and versions are compared as strings. From
    // "9.80" the probes are 9.80, 9.70, 9.60, 9.50 and 9.40, and the 9.40 location is returned
    // whether or not it exists.
    size_t digit = v.find('.');
    digit = (digit == std::string::npos || digit + 1 >= v.size()) ? v.size() - 2 : digit + 1;
    for (;;) {
        PageImageLocation loc = Probe(formFolder, v, name);
        if (loc.exists || v <= "9.40" || v[digit] <= '0')
            return loc;
        --v[digit];
    }
}

bool IsPictureName(std::string_view name) {
    return Cp1252Upper(name).find(".GPG") != std::string::npos;
}

void SplitFormSetFolder(std::string folder, std::string& formFolder, std::string& version) {
    // Trailing slashes are dropped first, so "…/FORMULAR/9.80//" still splits into "…/FORMULAR/"
    // (slash kept) and "9.80"; a name without a slash is all version.
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) {
        formFolder.clear();
        version = folder;
        return;
    }
    formFolder = folder.substr(0, slash + 1);
    version = folder.substr(slash + 1);
}

} // namespace plavoro
