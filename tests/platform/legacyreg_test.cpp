/*
 * Feeds registry export text to LegacyRegistry::Parse and checks lookups by hive, key path and
 * value name. It also checks the per-user environment file that SetUserEnvironmentValue writes.
 * The first test reads an ANSI export with escaped strings, a dword, a continued hex value and a
 * deletion section, then a UTF-16 export with a byte-order mark. The second test points
 * XDG_CONFIG_HOME at a temporary folder so that the file lands there.
 */
#include "platform/legacyreg.h"

#include "common/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace plavoro;

TEST(LegacyRegistry, ReadsRegedit4AndVersion5Exports) {
    const std::string reg4 = "REGEDIT4\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\RODavA\\Plavoro\\C:\\Prg\\FORMAT]\r\n"
                             "\"DEZIMAL\"=\";\"\r\n"
                             "\"Quote\"=\"a \\\"b\\\" c\\\\d\"\r\n"
                             "\"Count\"=dword:0000001f\r\n"
                             "\"Bin\"=hex:01,02,\\\r\n  03\r\n"
                             "[-HKEY_CURRENT_USER\\Deleted]\r\n"
                             "\"x\"=\"y\"\r\n";
    LegacyRegistry r = LegacyRegistry::Parse(reg4);
    const std::string key = "Software\\RODavA\\Plavoro\\C:\\Prg\\FORMAT";
    // Value names match without regard to case: the value is stored as DEZIMAL and found as
    // dezimal.
    EXPECT_EQ(r.Get("HKEY_CURRENT_USER", key, "dezimal"), ";");
    EXPECT_EQ(r.Get("HKEY_CURRENT_USER", "software\\rodava\\plavoro\\c:\\prg\\format", "Quote"),
              "a \"b\" c\\d");
    // dword:0000001f comes back as decimal text, since 0x1f is 31.
    EXPECT_EQ(r.Get("HKEY_CURRENT_USER", key, "Count"), "31");
    EXPECT_EQ(r.Get("HKEY_CURRENT_USER", key, "Bin"), std::nullopt);
    EXPECT_EQ(r.Get("HKEY_LOCAL_MACHINE", key, "DEZIMAL"), std::nullopt);
    // Values under a "[-...]" section are not kept.
    EXPECT_EQ(r.Get("HKEY_CURRENT_USER", "Deleted", "x"), std::nullopt);

    // The same in UTF-16 with a byte-order mark, as regedit 5 writes it.
    std::u16string u = u"Windows Registry Editor Version "
                       u"5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\S]\r\n\"N\"=\"Gr\u00FC\u00DF\u20AC\"\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : u) {
        // Little-endian order, low byte first, after the FF FE mark.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    LegacyRegistry r5 = LegacyRegistry::Parse(bytes);
    EXPECT_EQ(r5.Get("HKEY_LOCAL_MACHINE", "S", "n"), "Gr\xFC\xDF\x80");
}

TEST(UserEnvironment, ValuesAreSetAndReplaced) {
    test::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    ASSERT_TRUE(SetUserEnvironmentValue("PlPfad", "/opt/pl/"));
    ASSERT_TRUE(SetUserEnvironmentValue("PLVersion", "9.80"));
    // Setting PlPfad again replaces its line in place, before PLVersion. The file holds two bytes
    // where the argument had one, and the getter gives back the single-byte form.
    ASSERT_TRUE(SetUserEnvironmentValue("PlPfad", "/opt/M\xFCller/"));
    EXPECT_EQ(test::ReadAll(dir.file("environment.d/60-plavoro.conf")),
              "PlPfad=/opt/M\xC3\xBCller/\nPLVersion=9.80\n");
    EXPECT_EQ(GetUserEnvironmentValue("PlPfad"), "/opt/M\xFCller/");
    ::unsetenv("XDG_CONFIG_HOME");
}
