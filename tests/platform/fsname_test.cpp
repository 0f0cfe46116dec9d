// The boundary between the model's CP1252 names and UTF-8 names on disk.
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace plavoro;

namespace {

struct NameCase {
    const char* utf8;   // as the user types it and the disk holds it
    const char* cp1252; // as the model holds it
};

// Every name here exists in CP1252.
const NameCase kNames[] = {
    {"M\xC3\xBCller Neubau", "M\xFCller Neubau"},
    {"Stra\xC3\x9F\x65 1", "Stra\xDF\x65 1"},
    {"\xC3\x86r\xC3\xB8", "\xC6r\xF8"},
    {"\xC5\x92uvre", "\x8Cuvre"},
    {"Z\xC3\xBCrich-\xE2\x82\xAC", "Z\xFCrich-\x80"},
};

TEST(FsName, NamesCrossTheBoundaryBothWays) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(DiskName(c.cp1252), c.utf8);
        EXPECT_EQ(ModelName(c.utf8), c.cp1252);
        EXPECT_TRUE(FitsCp1252(QString::fromUtf8(c.utf8)));
        EXPECT_EQ(QtPath(c.utf8), QString::fromUtf8(c.utf8));
    }
}

TEST(FsName, ForeignNamesAreReadAsCp1252AndCharactersOutsideItAreRefused) {
    // A name copied from an old Windows medium: not UTF-8, so its bytes are CP1252.
    EXPECT_EQ(ModelName("M\xFCller.PRJ"), "M\xFCller.PRJ");
    EXPECT_EQ(QtPath("M\xFCller.PRJ"), QString::fromUtf8("Müller.PRJ"));
    // Each component on its own: a UTF-8 folder above a CP1252 file name.
    EXPECT_EQ(ModelName("/home/j\xC3\xB6rg/M\xFCller.PRJ"), "/home/j\xF6rg/M\xFCller.PRJ");
    EXPECT_EQ(QtPath("/home/j\xC3\xB6rg/M\xFCller.PRJ"),
              QString::fromUtf8("/home/jörg/Müller.PRJ"));
    // Characters the code page lacks.
    EXPECT_FALSE(FitsCp1252(QString::fromUtf8("日本")));
    EXPECT_FALSE(FitsCp1252(QString::fromUtf8("Haus №1")));
    EXPECT_TRUE(FitsCp1252(QStringLiteral("Was?")));
    EXPECT_EQ(ModelName("\xE6\x97\xA5\xE6\x9C\xAC"), "??");
    // Broken or overlong sequences are not UTF-8.
    EXPECT_FALSE(IsUtf8("\xC3"));
    EXPECT_FALSE(IsUtf8("\xC0\xAF"));
    EXPECT_FALSE(IsUtf8("\xED\xA0\x80"));
    EXPECT_TRUE(IsUtf8("\xF0\x9F\x8F\xA0"));
}

TEST(FsName, PathsBuiltFromModelNamesFindOldCp1252Files) {
    test::TempDir dir;
    const std::string folder = dir.path() + "/";
    // Nothing on disk: the UTF-8 name.
    EXPECT_EQ(DiskPathFor(folder, "M\xFCller.PRJ"), folder + "M\xC3\xBCller.PRJ");
    // Only the old CP1252 spelling exists: that file is meant.
    dir.write("M\xFCller.PRJ", "old");
    EXPECT_EQ(DiskPathFor(folder, "M\xFCller.PRJ"), folder + "M\xFCller.PRJ");
    // Both exist: the UTF-8 one wins.
    dir.write("M\xC3\xBCller.PRJ", "new");
    EXPECT_EQ(DiskPathFor(folder, "M\xFCller.PRJ"), folder + "M\xC3\xBCller.PRJ");
}

TEST(FsName, QtRoundTripKeepsTheDiskBytes) {
    test::TempDir dir;
    // A UTF-8 folder holding a file with a CP1252 name.
    const std::string legacy = dir.write("J\xC3\xB6rg/M\xFCller.PRJ", "x");
    const QString shown = QtPath(legacy);
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("/Jörg/Müller.PRJ")));
    EXPECT_EQ(PathFromQt(shown), legacy);
    // A new name below it is written in UTF-8.
    EXPECT_EQ(PathFromQt(QtPath(dir.path()) + QString::fromUtf8("/Jörg/Bär.PRJ")),
              dir.path() + "/J\xC3\xB6rg/B\xC3\xA4r.PRJ");
    // A path kept in a CP1252 text (settings file) finds the same folders.
    EXPECT_EQ(PathFromText(TextFromPath(legacy)), legacy);
    EXPECT_EQ(PathFromText(dir.path() + "\\J\xF6rg\\"), dir.path() + "/J\xC3\xB6rg/");
}

TEST(FsName, QtReadsAndWritesFilesWithAnyName) {
    test::TempDir dir;
    const std::string path = dir.path() + "/M\xFCller.pdf.pages";
    {
        auto f = OpenFile(path, true);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->write("%PDF"), 4);
    }
    EXPECT_EQ(test::ReadAll(path), "%PDF");
    auto in = OpenFile(path, false);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->readAll(), QByteArray("%PDF"));
    EXPECT_FALSE(OpenFile(dir.path() + "/none/x", true));
    // The address for the desktop keeps every byte.
    EXPECT_EQ(FileUrl("/tmp/M\xFCller ok.pdf").toEncoded(),
              QByteArray("file:///tmp/M%FCller%20ok.pdf"));
    EXPECT_EQ(FileUrl("/tmp/M\xC3\xBCller.html").toLocalFile(),
              QString::fromUtf8("/tmp/Müller.html"));
}

TEST(FsName, FindNoCaseMatchesModelSpellingsAgainstUtf8Names) {
    test::TempDir dir;
    dir.write("Formular/9.80/B\xC3\xA4r.PRJ", "x");
    // A Windows installation copied here: folders in any case.
    EXPECT_EQ(FindNoCase(dir.path(), "FORMULAR/9.80"), dir.path() + "/Formular/9.80");
    // A CP1252 name in upper case, as a catalogue or settings file writes it.
    EXPECT_EQ(FindNoCase(dir.path(), "FORMULAR/9.80/B\xC4R.prj"),
              dir.path() + "/Formular/9.80/B\xC3\xA4r.PRJ");
    EXPECT_EQ(FindNoCase(dir.path(), "formular/9.80/b\xC3\xA4r.prj"),
              dir.path() + "/Formular/9.80/B\xC3\xA4r.PRJ");
}

TEST(FsName, FileOperationsByDiskPath) {
    test::TempDir dir;
    const std::string a = dir.write("\xC3\x84rger.PRJ", "a");
    const std::string b = dir.write("B\xFC.PRJ", "b");
    auto entries = ListDir(dir.path());
    ASSERT_EQ(entries.size(), 2u);
    for (const DirEntry& e : entries)
        EXPECT_TRUE(e.isFile && !e.isDir);
    // Renaming never replaces another file unless asked to.
    EXPECT_FALSE(RenameFile(a, b, true));
    EXPECT_EQ(test::ReadAll(b), "b");
    EXPECT_TRUE(RenameFile(a, dir.path() + "/\xC3\x84rger 2.PRJ", true));
    EXPECT_TRUE(RemoveFile(b));
    EXPECT_FALSE(FileExists(b));
    EXPECT_TRUE(ModifiedTime(dir.path() + "/\xC3\x84rger 2.PRJ").has_value());
    EXPECT_EQ(ReadFileHead(dir.path() + "/\xC3\x84rger 2.PRJ", 100),
              std::optional<std::string>("a"));
}

} // namespace
