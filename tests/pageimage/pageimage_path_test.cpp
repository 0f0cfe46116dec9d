/*
 * Checks how a page-image file is found under a forms folder. FormSetVersionName turns a version
 * into a folder name, PageImageFileName builds the file name, and LocatePageImage steps down
 * through the version folders from the requested one. Each test builds a real folder tree in a
 * TempDir, so every expectation follows from which files exist on disk. A page's own picture file
 * replaces the folder search, set 99 yields no path, and IsPictureName decides which names count
 * as pictures.
 */
#include "catalogue/pageimage_path.h"

#include "common/testutil.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

using test::TempDir;

TEST(PageImagePath, VersionFolderAndFileName) {
    // 9.83 maps to the 9.80 folder while 9.50 stays as it is, so the folder name is not simply the
    // version string.
    EXPECT_EQ(FormSetVersionName("9.83"), "9.80");
    EXPECT_EQ(FormSetVersionName("9.50"), "9.50");
    // The name is F, a two-digit form, a two-digit page, the set name and .ORV: form 3, page 1 and
    // set BAY give F0301BAY.ORV. Form 12, page 10 shows that both fields fill their two digits.
    EXPECT_EQ(PageImageFileName(3, 1, "BAY"), "F0301BAY.ORV");
    EXPECT_EQ(PageImageFileName(12, 10, "A01"), "F1210A01.ORV");
}

TEST(PageImagePath, StepsDownToTheFirstVersionThatHasTheImage) {
    TempDir t;
    std::string form = t.path() + "/FORMULAR/";
    t.write("FORMULAR/9.50/F0301BAY.ORV", "x");
    t.write("FORMULAR/9.40/F0301BAY.ORV", "x");
    // 9.80 has no file, so the search steps down and stops at the first folder that holds it,
    // 9.50, even though 9.40 has the file as well.
    PageImageLocation loc = LocatePageImage(form, FormSetVersionName("9.83"), 0, "BAY", 3, 1);
    EXPECT_TRUE(loc.exists);
    EXPECT_EQ(loc.versionFolder, "9.50");
    EXPECT_EQ(loc.path, form + "9.50/F0301BAY.ORV");

    // The newest folder wins when it has the image.
    t.write("FORMULAR/9.80/F0301BAY.ORV", "x");
    loc = LocatePageImage(form, "9.80", 0, "BAY", 3, 1);
    EXPECT_EQ(loc.versionFolder, "9.80");
}

TEST(PageImagePath, WithoutAnyImageThe940NameStands) {
    TempDir t;
    std::string form = t.path() + "/FORMULAR/";
    t.write("FORMULAR/9.30/F0301BAY.ORV", "x"); // older than 9.40: never looked at
    // Nothing lies between 9.80 and 9.40, so exists is false, but path and versionFolder still
    // name the 9.40 location. Callers can therefore report the file they expected.
    PageImageLocation loc = LocatePageImage(form, "9.80", 0, "BAY", 3, 1);
    EXPECT_FALSE(loc.exists);
    EXPECT_EQ(loc.versionFolder, "9.40");
    EXPECT_EQ(loc.path, form + "9.40/F0301BAY.ORV");
}

TEST(PageImagePath, OlderFormSetsUseTheirOwnFolderOnly) {
    TempDir t;
    std::string form = t.path() + "/FORMULAR/";
    t.write("FORMULAR/9.30/F0502A01.ORV", "x");
    t.write("FORMULAR/9.20/F0602A01.ORV", "x");
    // For 9.30 only the 9.30 folder is searched. Form 5 is found there, while form 6 exists only
    // in 9.20 and is reported missing at its 9.30 path.
    PageImageLocation loc = LocatePageImage(form, "9.30", 1, "A01", 5, 2);
    EXPECT_TRUE(loc.exists);
    EXPECT_EQ(loc.path, form + "9.30/F0502A01.ORV");
    loc = LocatePageImage(form, "9.30", 1, "A01", 6, 2);
    EXPECT_FALSE(loc.exists);
    EXPECT_EQ(loc.path, form + "9.30/F0602A01.ORV");
}

TEST(PageImagePath, NamesAreMatchedWithoutRegardToCase) {
    TempDir t;
    std::string form = t.path() + "/Formular/";
    t.write("Formular/9.60/f0301bay.orv", "x");
    // The folder and file on disk are lower case while the request is upper case. The returned
    // path keeps the spelling found on disk.
    PageImageLocation loc = LocatePageImage(form, "9.80", 0, "BAY", 3, 1);
    EXPECT_TRUE(loc.exists);
    EXPECT_EQ(loc.path, form + "9.60/f0301bay.orv");
}

TEST(PageImagePath, OwnFileAndSet99) {
    TempDir t;
    std::string form = t.path() + "/FORMULAR/";
    t.write("FORMULAR/9.80/F0301BAY.ORV", "x");
    std::string own = t.write("bilder/Plan.GPG", "x");
    // The own file is requested in a different case from the one on disk, yet it resolves to the
    // on-disk path. versionFolder stays empty because no version folder was searched.
    PageImageLocation loc =
        LocatePageImage(form, "9.80", 0, "BAY", 3, 1, t.path() + "/bilder/PLAN.gpg");
    EXPECT_TRUE(loc.exists);
    EXPECT_EQ(loc.path, own);
    EXPECT_TRUE(loc.versionFolder.empty());
    // Set 99 gives neither a path nor an existing file.
    loc = LocatePageImage(form, "9.80", 99, "", 0, 1);
    EXPECT_TRUE(loc.path.empty());
    EXPECT_FALSE(loc.exists);
}

TEST(PageImagePath, PictureNames) {
    struct Case {
        const char* name;
        bool picture;
    } cases[] = {{"F0101BAY.ORV", false},
                 {"c:\\bilder\\plan.gpg", true},
                 {"x.GpG.bak", true},
                 {"scan.png", false},
                 {"", false}};
    // Any name containing .gpg in any case counts, even before a further suffix like .bak. A .ORV
    // page image, a .png name and the empty string do not.
    for (const auto& c : cases)
        EXPECT_EQ(IsPictureName(c.name), c.picture) << c.name;
}

} // namespace
} // namespace plavoro
