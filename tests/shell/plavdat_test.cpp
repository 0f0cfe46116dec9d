/*
 * GetLinkDatum writes the library's level "181002" into the caller's buffer, returns that buffer,
 * and brings LastUpdate in Plavoro.ini up to at least PlavUpd181002: a missing or lower level is
 * replaced, a higher one stays, and a lower-case equal one is rewritten in the library's spelling.
 */
#include "plav_dat/plav_dat.h"

#include "common/testutil.h"
#include "platform/ini.h"

#include <gtest/gtest.h>

using namespace plavoro;

TEST(UpdateLevel, LevelFileNamesAtLeastTheLibrarysLevel) {
    struct Case {
        const char* stored; // nullptr: no file
        const char* after;
    } cases[] = {{nullptr, "PlavUpd181002"},
                 {"PlavUpd170101", "PlavUpd181002"},
                 {"plavupd181002", "PlavUpd181002"},
                 {"PlavUpd190505", "PlavUpd190505"}};
    for (const auto& c : cases) {
        test::TempDir d;
        if (c.stored)
            d.write("Plavoro.ini",
                    std::string("[Plavoroupdate]\r\nLastUpdate=") + c.stored + "\r\n");
        // Sixteen zeroed bytes hold the six digits and their terminator.
        char dest[16] = {};
        EXPECT_EQ(GetLinkDatum(dest, d.path().c_str()), dest);
        EXPECT_STREQ(dest, "181002");
        EXPECT_EQ(IniRead(d.file("Plavoro.ini"), "Plavoroupdate", "LastUpdate"), c.after)
            << (c.stored ? c.stored : "(none)");
    }
    EXPECT_STREQ(GetLinkDatumKurz(), "181002");
}
