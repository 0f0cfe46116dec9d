/*
 * Checks the settings store: a SettingsStore keeps values in plav_reg.ini in its folder, in
 * sections headed by the upper-cased computer and, for per-user keys, the user, so other users and
 * computers keep their own values. Missing values come from the settings table, flags follow RuleT
 * or RuleF, numbers parse with a point, and values are cut to 259 characters. Migrate copies a
 * legacy registry export once, choosing the program folder of a Windows export, and writes a
 * version mark that stops a second copy. Opening the file removes temporaries left by writers that
 * have exited.
 */
#include "appcore/settings.h"

#include "common/testutil.h"
#include "platform/fsutil.h"
#include "platform/ini.h"
#include "platform/legacyreg.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {
// The store is given its folder with a trailing slash; defaults such as PFAD_DATEN are built on
// it, e.g. folder + "DATEN/".
std::string Folder(const TempDir& d) {
    return d.path() + "/";
}
} // namespace

TEST(Settings, SectionNamesCarryComputerAndUser) {
    SettingsStore s("/opt/pl/", "vm", "anna");
    // Names are upper-cased; a computer-wide key leaves the user part empty, which gives two
    // backslashes in a row.
    EXPECT_EQ(s.SectionName("FORMAT", true), "VM\\ANNA\\FORMAT");
    EXPECT_EQ(s.SectionName("INTERNET", false), "VM\\\\INTERNET");
    EXPECT_EQ(s.SectionName("", false), "VM\\\\");
    // The file name is joined with one more slash even when the folder already ends in one.
    EXPECT_EQ(s.file(), "/opt/pl//plav_reg.ini");
}

TEST(Settings, NetworkShareFolderGetsTwoForwardSlashes) {
    // The leading double backslash of a share becomes two forward slashes and the other
    // backslashes become slashes.
    EXPECT_EQ(SettingsFilePath("\\\\server\\plavoro\\"), "//server/plavoro//plav_reg.ini");
    EXPECT_EQ(SettingsFilePath("/srv/plavoro/"), "/srv/plavoro//plav_reg.ini");
}

TEST(Settings, ScopesKeepUsersAndComputersApart) {
    TempDir d;
    SettingsStore anna(Folder(d), "PC1", "ANNA"), bert(Folder(d), "PC1", "BERT"),
        annaElsewhere(Folder(d), "PC2", "ANNA");
    anna.Set(Key::FORMAT_DEZIMAL, ";");
    bert.Set(Key::FORMAT_DEZIMAL, ":");
    EXPECT_EQ(anna.Get(Key::FORMAT_DEZIMAL), ";");
    EXPECT_EQ(bert.Get(Key::FORMAT_DEZIMAL), ":");
    // PC2 reads its own section, which holds nothing, so the table default "," comes back.
    EXPECT_EQ(annaElsewhere.Get(Key::FORMAT_DEZIMAL), ",") << "the computer leads the section";

    // HTTPPORT is computer-wide: every user on PC1 sees 8080, while PC2 still gets the default 80.
    anna.Set(Key::INTERNET_HTTPPORT, "8080"); // computer-wide
    EXPECT_EQ(bert.Get(Key::INTERNET_HTTPPORT), "8080");
    EXPECT_EQ(annaElsewhere.Get(Key::INTERNET_HTTPPORT), "80");
}

TEST(Settings, BooleanRules) {
    struct Case {
        const char* stored;
        bool ruleT;
        bool ruleF;
    } cases[] = {{"TRUE", true, true},    {"true", true, true},    {"1", false, true},
                 {"False", false, false}, {"FALSE", false, false}, {"", false, true},
                 {"yes", false, true}};
    TempDir d;
    SettingsStore s(Folder(d), "PC", "U");
    for (const auto& c : cases) {
        s.WriteSetting("OPTION", "FARBE", c.stored, true);  // rule F
        s.WriteSetting("OPTION", "SPLASH", c.stored, true); // rule T
        EXPECT_EQ(s.GetFlag(Key::OPTION_SPLASH), c.ruleT) << c.stored;
        EXPECT_EQ(s.GetFlag(Key::OPTION_FARBE), c.ruleF) << c.stored;
        EXPECT_EQ(RuleT(c.stored), c.ruleT);
        EXPECT_EQ(RuleF(c.stored), c.ruleF);
    }
    // A true flag is stored as the text "TRUE".
    s.WriteSettingFlag("OPTION", "X", true, true);
    EXPECT_EQ(s.ReadSetting("OPTION", "X", "", true), "TRUE");
}

TEST(Settings, DefaultsComeFromTheTable) {
    TempDir d;
    // The fourth argument becomes the default of INTERNET_UPDATE.
    SettingsStore s(Folder(d), "PC", "U", "update.example.org");
    EXPECT_EQ(s.Get(Key::PFAD_DATEN), Folder(d) + "DATEN/");
    EXPECT_EQ(s.Get(Key::PFAD_DATENBANK), Folder(d));
    EXPECT_EQ(s.Get(Key::INTERNET_UPDATE), "update.example.org");
    EXPECT_EQ(s.Get(Key::FORMAT_NUMERISCH), "-z.zzz.zzz.zz9,99");
    EXPECT_EQ(s.GetInt(Key::SCHRIFT_HOEHE), -13);
    EXPECT_DOUBLE_EQ(s.GetNumber(Key::OFFSET_HORIZONTAL), 2.85);
    EXPECT_TRUE(s.GetFlag(Key::OPTION_AUTOSAVEFORM));
    // "thu" and "THU" are one key.
    s.WriteSetting("LAENDER", "thu", "TRUE", true);
    EXPECT_TRUE(s.GetFlag(Key::LAENDER_THU));
}

TEST(Settings, NumbersParseWithAPointWhateverTheLocale) {
    EXPECT_DOUBLE_EQ(ParseNumber("1.600000"), 1.6);
    EXPECT_DOUBLE_EQ(ParseNumber(" -13"), -13);
    // Parsing stops at the comma, so "2,85" gives 2; text with no leading number and the empty
    // string give 0.
    EXPECT_DOUBLE_EQ(ParseNumber("2,85"), 2);
    EXPECT_DOUBLE_EQ(ParseNumber("abc"), 0);
    EXPECT_DOUBLE_EQ(ParseNumber(""), 0);
}

TEST(Settings, ValuesComeBackCutTo259) {
    TempDir d;
    SettingsStore s(Folder(d), "PC", "U");
    s.Set(Key::STEMPEL_DATEI, std::string(300, 'p'));
    // 300 characters are stored, and Get returns the first 259.
    EXPECT_EQ(s.Get(Key::STEMPEL_DATEI), std::string(259, 'p'));
}

TEST(Settings, MigrationCopiesOnceAndMarksTheVersion) {
    TempDir d;
    SettingsStore s(Folder(d), "PC", "U");
    // Legacy key paths carry the program folder between the vendor path and the section name.
    const std::string prefix = "Software\\RODavA\\Plavoro\\" + Folder(d);
    std::string reg = "REGEDIT4\n[HKEY_CURRENT_USER\\" + prefix +
                      "FORMAT]\n\"DEZIMAL\"=\";\"\n"
                      "[HKEY_LOCAL_MACHINE\\" +
                      prefix +
                      "FORMAT]\n\"DEZIMAL\"=\"!\"\n\"TAUSEND\"=\"'\"\n"
                      "[HKEY_CURRENT_USER\\" +
                      prefix + "INTERNET]\n\"CONFIG\"=\"1\"\n\"UPDATE\"=\"old.host\"\n";
    LegacyRegistry r = LegacyRegistry::Parse(reg);
    // The current user's value wins over the machine's; the machine supplies keys the user lacks,
    // and the default argument is used when neither has the key.
    EXPECT_EQ(s.ReadLegacySetting(r, "FORMAT", "DEZIMAL", "d"), ";") << "current user first";
    EXPECT_EQ(s.ReadLegacySetting(r, "FORMAT", "TAUSEND", "d"), "'") << "then the machine";
    EXPECT_EQ(s.ReadLegacySetting(r, "FORMAT", "DATUM", "d"), "d");

    EXPECT_TRUE(s.Migrate(r));
    EXPECT_EQ(s.Get(Key::FORMAT_DEZIMAL), ";");
    EXPECT_EQ(s.Get(Key::FORMAT_TAUSEND), "'");
    EXPECT_EQ(s.Get(Key::INTERNET_UPDATE), "old.host");
    // CONFIG is present in the export but skipped, so the table default "0" remains.
    EXPECT_EQ(s.Get(Key::INTERNET_CONFIG), "0") << "CONFIG is not migrated";
    // The version mark goes into the computer-wide section "PC\\" as Version.
    EXPECT_EQ(IniRead(s.file(), "PC\\\\", "Version"), "9.83");

    s.Set(Key::FORMAT_DEZIMAL, ",");
    // The mark makes a second Migrate return false and leave the value set after the first
    // migration.
    EXPECT_FALSE(s.Migrate(r)) << "the version mark stops a second copy";
    EXPECT_EQ(s.Get(Key::FORMAT_DEZIMAL), ",");
}

namespace {

// An export as regedit writes it on Windows: UTF-16 with byte-order mark, CRLF
// lines, the Windows program folder inside the key path, escaped backslashes.
std::string WindowsExport(const std::vector<std::string>& folders) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\RODavA\\Plavoro]\r\n\r\n";
    for (const std::string& folder : folders) {
        const std::string key = "HKEY_CURRENT_USER\\Software\\RODavA\\Plavoro\\" + folder;
        text += "[" + key + "FORMAT]\r\n\"DEZIMAL\"=\";\"\r\n\"NULLEN\"=\"TRUE\"\r\n\r\n";
        text += "[" + key +
                "DATEIEN]\r\n\"DATEI1\"=\"X:\\\\Daten\\\\Stra\xDF"
                "e.prj\"\r\n\r\n";
        // DBBREITE is 100 plus the folder's length, so each folder leaves its own value: a
        // 21-character folder gives 121 and the 8-character "D:\Plav\" gives 108.
        text += "[" + key + "windows\\formdb]\r\n\"DBBREITE\"=\"" +
                std::to_string(100 + folder.size()) + "\"\r\n\r\n";
        text += "[HKEY_LOCAL_MACHINE\\Software\\RODavA\\Plavoro\\" + folder +
                "INTERNET]\r\n\"HTTPPORT\"=dword:00000051\r\n\r\n";
    }
    // The FF FE mark followed by each byte and a zero byte is UTF-16 little-endian for characters
    // below 0x100.
    std::string out = "\xFF\xFE";
    for (unsigned char c : text) {
        out.push_back(static_cast<char>(c)); // CP1252 below 0x100 is Latin-1 here
        out.push_back('\0');
    }
    return out;
}

} // namespace

TEST(Settings, MigrationTakesTheProgramFolderOfAWindowsExport) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        const char* deployment; // LEGACYFOLDER in plavoro.conf, or nullptr
        const char* expectDezimal;
        const char* expectBreite;
    };
    // When nothing is migrated the table defaults remain: "," for DEZIMAL and "200" for DBBREITE.
    const Case cases[] = {
        {"the single folder, whatever it names", {"C:\\Programme\\Plavoro\\"}, nullptr, ";", "121"},
        {"a network share folder", {"//server\\apps\\Plavoro\\"}, nullptr, ";", "122"},
        {"several folders and the deployment setting names one",
         {"C:\\Programme\\Plavoro\\", "D:\\Plav\\"},
         "d:\\plav",
         ";",
         "108"},
        {"several folders and no setting: nothing is taken",
         {"C:\\Programme\\Plavoro\\", "D:\\Plav\\"},
         nullptr,
         ",",
         "200"},
        {"a setting naming no folder of the export",
         {"C:\\Programme\\Plavoro\\"},
         "E:\\X",
         ",",
         "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        if (c.deployment)
            d.write("plavoro.conf", std::string("LEGACYFOLDER=") + c.deployment + "\n");
        SettingsStore s(Folder(d), "PC", "U");
        LegacyRegistry r = LegacyRegistry::Parse(WindowsExport(c.folders));
        // Migrate returns true only when a folder was taken and its values copied.
        EXPECT_EQ(s.Migrate(r), std::string(c.expectDezimal) == ";");
        EXPECT_EQ(s.Get(Key::FORMAT_DEZIMAL), c.expectDezimal);
        EXPECT_EQ(s.Get(Key::FORMDB_DBBREITE), c.expectBreite);
        if (std::string(c.expectDezimal) == ";") {
            EXPECT_TRUE(s.GetFlag(Key::FORMAT_NULLEN));
            EXPECT_EQ(s.Get(Key::INTERNET_HTTPPORT), "81") << "machine-wide dword";
            EXPECT_EQ(s.Get(Key::DATEIEN_DATEI1), "X:\\Daten\\Stra\xDF"
                                                  "e.prj");
        }
        // The version mark is written in every case, even when no folder was taken.
        EXPECT_EQ(IniRead(s.file(), "PC\\\\", "Version"), "9.83");
    }
}

TEST(Settings, MigrationPrefersOurOwnFolderAmongSeveral) {
    TempDir d;
    SettingsStore s(Folder(d), "PC", "U");
    // Two folders are exported, one of them this store's own; its values are the ones taken.
    std::string reg = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\RODavA\\Plavoro\\C:\\Alt\\FORMAT]\n"
                      "\"DEZIMAL\"=\"!\"\n[HKEY_CURRENT_USER\\Software\\RODavA\\Plavoro\\" +
                      Folder(d) + "FORMAT]\n\"DEZIMAL\"=\";\"\n";
    EXPECT_TRUE(s.Migrate(LegacyRegistry::Parse(reg)));
    EXPECT_EQ(s.Get(Key::FORMAT_DEZIMAL), ";");
}

TEST(Settings, UnwritableFileReadsDefaultsAndWritesFailQuietly) {
    // The folder does not exist, so reads give table defaults and Set reports failure without
    // changing what Get returns.
    SettingsStore s("/nonexistent/folder/", "PC", "U");
    EXPECT_EQ(s.Get(Key::FORMAT_DATUM), ".");
    EXPECT_FALSE(s.Set(Key::FORMAT_DATUM, "-"));
    EXPECT_EQ(s.Get(Key::FORMAT_DATUM), ".");
}

TEST(Settings, EveryTableKeyIsUniqueAndFindable) {
    for (const SettingDef& d : AllSettings()) {
        const SettingDef* f = FindDef(d.section, d.key);
        ASSERT_NE(f, nullptr);
        // Lookup by section and key and lookup by id must both return this very table entry, so no
        // two entries share a key or an id.
        EXPECT_EQ(f, &d) << d.section << "/" << d.key;
        EXPECT_EQ(&Def(d.id), &d);
    }
}

TEST(Settings, OpeningTheFileSweepsTemporariesOfKilledWriters) {
    TempDir d;
    // The child exits at once and waitpid reaps it, so its pid names a process that is no longer
    // running.
    pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    std::string stale = d.write("plav_reg.ini.tmp" + std::to_string(dead) + "_42", "[half");
    std::string mine = d.write("plav_reg.ini.tmp" + std::to_string(::getpid()) + "_1", "[busy");
    // Constructing the store removes temporaries whose pid is not running and keeps those of a
    // running process.
    SettingsStore s(Folder(d), "PC", "U");
    EXPECT_FALSE(FileExists(stale));
    EXPECT_TRUE(FileExists(mine)) << "a running process's temporary stays";
}
