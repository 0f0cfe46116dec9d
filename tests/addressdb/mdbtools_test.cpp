// The mdbtools programs run with a time limit: one that hangs on a damaged
// file is ended, whoever waits for it (a data link, the take-over of an older
// database).
#include "addressdb/mdbimport.h"
#include "common/testutil.h"
#include "formula/linkdatabase.h"
#include "platform/fsutil.h"
#include "platform/mdbtools.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace plavoro;
using namespace plavoro::test;

namespace {

// Puts programs of the given names that never answer first on PATH.
class HangingTools {
public:
    explicit HangingTools(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const std::string p = dir_.write(n, "#!/bin/sh\nexec sleep 60\n");
            std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        }
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (dir_.path() + ":" + oldPath_).c_str(), 1);
        oldTimeout_ = MdbToolTimeoutMs();
        SetMdbToolTimeoutMs(700);
    }
    ~HangingTools() {
        setenv("PATH", oldPath_.c_str(), 1);
        SetMdbToolTimeoutMs(oldTimeout_);
    }

private:
    TempDir dir_;
    std::string oldPath_;
    int oldTimeout_ = 0;
};

TEST(MdbTools, AHangingProgramIsEndedWithinItsTime) {
    TempDir d;
    const std::string mdb = d.write("Geb\xC3\xA4ude.mdb", std::string(4096, '\0'));
    HangingTools tools({"mdb-tables", "mdb-export", "mdb-ver", "mdb-schema", "mdb-queries"});
    QElapsedTimer t;
    t.start();
    std::string why;
    EXPECT_FALSE(RunMdbTool("mdb-export", {QString::fromStdString(mdb), "Kunden"}, &why));
    EXPECT_NE(why.find("nicht geantwortet"), std::string::npos) << why;
    EXPECT_LT(t.elapsed(), 5000);

    // Taking over an older database gives up as well and leaves nothing behind.
    t.restart();
    why.clear();
    EXPECT_FALSE(ImportMdb(mdb, d.path() + "/plavoro.db", &why));
    EXPECT_LT(t.elapsed(), 8000);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(FileExists(d.path() + "/plavoro.db"));

    // So does a data link on the file.
    t.restart();
    if (auto db = OpenLinkDatabase(mdb)) {
        EXPECT_TRUE(db->Tables().empty());
    }
    EXPECT_LT(t.elapsed(), 8000);
}

TEST(MdbTools, OutputAndFailuresOfAProgramThatEnds) {
    std::string why;
    EXPECT_EQ(RunMdbTool("/bin/echo", {"Stra\u00DFe"}, &why), std::string("Stra\xC3\x9F"
                                                                          "e\n"));
    EXPECT_FALSE(RunMdbTool("/bin/sh", {"-c", "echo kaputt >&2; exit 3"}, &why));
    EXPECT_NE(why.find("kaputt"), std::string::npos) << why;
    EXPECT_FALSE(RunMdbTool("/gibt/es/nicht", {}, &why));
    EXPECT_NE(why.find("kann nicht gestartet werden"), std::string::npos) << why;
}

} // namespace
