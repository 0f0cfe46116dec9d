#pragma once
// Where the background image of a form page lives: the page-image file of a
// catalogue form in the versioned form folders, or a file the page names itself.
#include <string>
#include <string_view>

namespace plavoro {

// The form-set folder name of a program version: its last character becomes
// "0" ("9.83" gives "9.80").
std::string FormSetVersionName(std::string_view programVersion);

// The form folder and version name of a versioned form-set folder
// ("…/FORMULAR/9.80/" gives "…/FORMULAR/" and "9.80").
void SplitFormSetFolder(std::string folder, std::string& formFolder, std::string& version);

// "F%02i%02i%s.ORV": the page-image file name of form `form`, page `page` of
// the set named `setName` ("BAY", "A01").
std::string PageImageFileName(int form, int page, std::string_view setName);

struct PageImageLocation {
    // Full path of the image; when no file exists, the name that was looked
    // for last. Empty when the page has no image file at all (set 99).
    std::string path;
    // The version folder whose file was taken ("9.50"); empty when the page
    // names its own file.
    std::string versionFolder;
    bool exists = false;
};

// Locates the image of a page. `formFolder` is the form folder without its
// version part ("…/FORMULAR/"), `versionName` the form-set version in use
// ("9.80"). Versions from "9.40" on step down through the older folders
// (9.70, 9.60, …, 9.40) until a file exists; older versions use their own
// folder only. A non-empty `ownFile` (the page's own background) replaces the
// lookup. Names are matched without regard to case.
PageImageLocation LocatePageImage(std::string_view formFolder, std::string_view versionName,
                                  int set, std::string_view setName, int form, int page,
                                  std::string_view ownFile = {});

// A name containing ".GPG" (in any case) is a picture file; any other name a
// metafile.
bool IsPictureName(std::string_view name);

} // namespace plavoro
