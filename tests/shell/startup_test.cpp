/*
 * Runs the start-up sequence and its helpers against a temporary program folder and config home.
 * It covers the OS and screen checks that refuse a start, the first-run defaults and derived
 * folders, how stored settings are read and clamped into AppState, the margin bounds, pruning a
 * form-set folder by its list file, the window caption, and finding a desktop's default program
 * for a file extension. Each test that calls StartUp pairs it with ShutDown on the returned
 * Started value. Stored values are read back through SettingsStore.
 */
#include "shell/startup.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {

// Fixture giving each test its own config home and program folder. SetUp points XDG_CONFIG_HOME
// into the env temp dir, and the legacy registry path at a file there that is never written. It
// fills StartInputs with OS major 6 and a 1024x768 screen, which pass every start check.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", env.path().c_str(), 1);
        ::setenv("COMPUTERNAME", "testpc", 1);
        ::setenv("USERNAME", "tester", 1);
        ::setenv("PLAVORO_LEGACY_REG", (env.path() + "/none.reg").c_str(), 1);
        in.osMajor = 6;
        in.screenWidth = 1024;
        in.screenHeight = 768;
        in.programFolder = home.path() + "/";
        in.lookUpRegisteredPrograms = false;
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("PLAVORO_LEGACY_REG");
    }
    TempDir home, env;
    StartInputs in;
};

} // namespace

// Each case changes one input from a passing 800x600. One pixel less in either dimension gives
// ScreenTooSmall, and OS major 2 gives OsTooOld even at 1920x1080. A refusal is shown through the
// prompter, so the first question's caption or text is checked.
TEST_F(StartUpTest, ChecksComeFirst) {
    struct Case {
        int os, w, h;
        StartResult want;
    } cases[] = {{6, 800, 600, StartResult::Ok},
                 {6, 799, 600, StartResult::ScreenTooSmall},
                 {6, 800, 599, StartResult::ScreenTooSmall},
                 {2, 1920, 1080, StartResult::OsTooOld}};
    for (const auto& c : cases) {
        AppState app;
        in.osMajor = c.os;
        in.screenWidth = c.w;
        in.screenHeight = c.h;
        FixedPrompter p(Answer::No);
        Started s = StartUp(app, in, p);
        EXPECT_EQ(s.result, c.want) << c.w << "x" << c.h;
        if (c.want == StartResult::OsTooOld) {
            EXPECT_EQ(p.asked.at(0).caption, "Hinweis");
        }
        if (c.want == StartResult::ScreenTooSmall) {
            EXPECT_EQ(p.asked.at(0).text, kMsgScreenTooSmall);
        }
        // ShutDown runs for refused starts too, with whatever StartUp returned.
        ShutDown(app, s);
    }
}

TEST_F(StartUpTest, FirstStartWritesDefaultsOnceAndComputesTheFolders) {
    AppState app;
    FixedPrompter yes(Answer::Yes);
    // On a first start exactly one question is asked, answered Yes here, and the result requests
    // the settings dialog.
    Started s = StartUp(app, in, yes);
    ASSERT_EQ(s.result, StartResult::Ok);
    EXPECT_TRUE(s.openSettingsDialog);
    ASSERT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(yes.asked[0].caption, "A C H T U N G !");
    const SettingsStore& st = *s.store;
    EXPECT_EQ(st.Get(Key::INTERNET_CONFIG), "1");
    EXPECT_EQ(st.Get(Key::PLUPDATE_FTPPORT), "21");
    EXPECT_EQ(st.Get(Key::VERSION), "9.83");
    EXPECT_TRUE(st.GetFlag(Key::LAENDER_BAY));
    EXPECT_TRUE(st.GetFlag(Key::LAENDER_A11));
    EXPECT_FALSE(st.GetFlag(Key::LAENDER_A08));
    EXPECT_EQ(app.offeredCodes.size(), 26u);
    EXPECT_TRUE(app.anyGeneralSetOffered);

    const std::string h = in.programFolder;
    EXPECT_EQ(app.formSetFolder, h + "FORMULAR/9.80/");
    EXPECT_EQ(app.projectFolder, h + "DATEN/");
    EXPECT_EQ(app.projectFolderNoSlash, h + "DATEN");
    EXPECT_EQ(app.helpFile, h + "HILFE/PLAVORO.HLP");
    EXPECT_EQ(app.envConstants[1], "9.83");
    EXPECT_EQ(app.envConstants[11], "TESTER");
    // The graphic page is 90 percent of the 1024 pixel screen, 1024*90/100 = 921 wide, and three
    // quarters of that, 690, high.
    EXPECT_EQ(app.graphicPageWidth, 1024 * 90 / 100);
    EXPECT_EQ(app.graphicPageHeight, app.graphicPageWidth * 3 / 4);
    // The environment file holds the program folder, the form base folder and the form-set
    // version, one KEY=value per line.
    EXPECT_EQ(test::ReadAll(env.file("environment.d/60-plavoro.conf")),
              "PlPfad=" + h + "\nVFormularBasis=" + h + "FORMULAR/\nPLVersion=9.80\n");
    EXPECT_TRUE(FileExists(h + "log/DruckeAusFct.log"));
    ShutDown(app, s);

    // A user who unticks a state keeps it unticked at the next start, and no question comes again.
    SettingsStore(h, "testpc", "tester").SetFlag(Key::LAENDER_BAY, false);
    // A second StartUp on the same folder finds the stored defaults, so it asks nothing and
    // requests no dialog. With BAY unticked, the offered list now starts at BLN.
    AppState again;
    FixedPrompter p2(Answer::Yes);
    Started s2 = StartUp(again, in, p2);
    EXPECT_TRUE(p2.asked.empty());
    EXPECT_FALSE(s2.openSettingsDialog);
    EXPECT_EQ(again.offeredCodes.front(), "BLN");
    ShutDown(again, s2);
}

// LoadGlobalSettings fills AppState from a store without a full start. With both date flags stored
// true, only projektDatum comes out set.
TEST_F(StartUpTest, GlobalSettingsFollowTheirRules) {
    SettingsStore st(in.programFolder, "testpc", "tester");
    st.Set(Key::FORMAT_PROJEKTDATUM, "true");
    st.Set(Key::FORMAT_TAGESDATUM, "true");
    st.Set(Key::SCHRIFT_HOEHE, "-20");
    st.Set(Key::PFAD_DATEN, "/data/projekte/");
    st.Set(Key::OPTION_TREE, "1"); // rule F at start: true
    st.Set(Key::ZOOM_GRAFIK, "50");
    AppState app;
    app.screenWidth = 1000;
    LoadGlobalSettings(app, st);
    EXPECT_TRUE(app.projektDatum);
    EXPECT_FALSE(app.tagesDatum);
    // Integer arithmetic truncates: -20*47/13 = -940/13 gives -72.
    EXPECT_EQ(app.fontHeight2, -20 * 47 / 13);
    // The trailing slash of the stored data path is dropped.
    EXPECT_EQ(app.projectFolderNoSlash, "/data/projekte");
    EXPECT_TRUE(app.tree);
    // Zoom 50 on a 1000 pixel screen gives 1000*50/100 = 500 wide and 500*3/4 = 375 high.
    EXPECT_EQ(app.graphicPageWidth, 500);
    EXPECT_EQ(app.graphicPageHeight, 375);
    EXPECT_TRUE(app.offeredCodes.empty()) << "nothing offered before the first-run enabling";
}

TEST_F(StartUpTest, HugeNumbersInTheSettingsFileAreClamped) {
    // Digits far beyond int: every whole-number setting lands at its bound.
    SettingsStore st(in.programFolder, "testpc", "tester");
    const std::string huge(400, '9');
    st.Set(Key::SCHRIFT_HOEHE, huge);
    st.Set(Key::ZOOM_GRAFIK, huge);
    st.Set(Key::OFFSET_HOFFSET, "-" + huge);
    st.Set(Key::OFFSET_VOFFSET, "99999999999");
    AppState app;
    app.screenWidth = 100000;
    LoadGlobalSettings(app, st);
    // Font height and zoom stop at 1000 and the offsets at plus or minus 100000. So the page width
    // becomes 100000*1000/100 = 1000000.
    EXPECT_EQ(app.fontHeight, 1000);
    EXPECT_EQ(app.fontHeight2, 1000 * 47 / 13);
    EXPECT_EQ(app.zoomGrafik, 1000);
    EXPECT_EQ(app.graphicPageWidth, 1000000);
    EXPECT_EQ(app.hOffset, -100000);
    EXPECT_EQ(app.vOffset, 100000);
    st.Set(Key::ZOOM_GRAFIK, "0");
    LoadGlobalSettings(app, st);
    // Zero lies below the zoom range and is raised to 1.
    EXPECT_EQ(app.zoomGrafik, 1);
    // Before anything is stored, the grey level read with bounds 0..255 comes back as 246. An
    // over-long value is clamped to 255.
    EXPECT_EQ(st.GetInt(Key::OPTION_GRAUSTUFE, 0, 255), 246);
    st.Set(Key::OPTION_GRAUSTUFE, huge);
    EXPECT_EQ(st.GetInt(Key::OPTION_GRAUSTUFE, 0, 255), 255);
}

// A margin of exactly 5.0 on all four sides passes. Raising any single side to 5.1 fails while the
// others stay at 5.0.
TEST(Margins, BoundIsFiveCentimetresAndResetWritesSixDecimals) {
    TempDir d;
    SettingsStore st(d.path() + "/", "PC", "U");
    AppState app;
    app.randLinks = 5.0;
    app.randRechts = app.randOben = app.randUnten = 5.0;
    EXPECT_FALSE(MarginsOutOfRange(app));
    for (double* side : {&app.randLinks, &app.randRechts, &app.randOben, &app.randUnten}) {
        double keep = *side;
        *side = 5.1;
        EXPECT_TRUE(MarginsOutOfRange(app));
        *side = keep;
    }
    // ResetMargins writes fixed values to the store, formatted with six decimals.
    ResetMargins(app, st);
    EXPECT_EQ(st.Get(Key::RAND_LINKS), "1.600000");
    EXPECT_EQ(st.Get(Key::RAND_RECHTS), "0.700000");
    EXPECT_EQ(st.Get(Key::RAND_OBEN), "0.900000");
    EXPECT_EQ(st.Get(Key::RAND_UNTEN), "0.900000");
}

// List entries match file names regardless of case and with CR LF or LF endings. Unlisted files
// are deleted except dot files, and the list file is deleted too. The return value counts only the
// other deletions: here just old.pos.
TEST(FormSetCleanUp, KeepsOnlyListedFiles) {
    TempDir d;
    d.write("FKORRBAY.SEQ", "a");
    d.write("F0101BAY.ORV", "b");
    d.write("old.pos", "c");
    d.write(".hidden", "d");
    d.write("Formularliste", "fkorrbay.seq\r\nF0101BAY.ORV\n");
    EXPECT_EQ(CleanFormSetFolder(d.path()), 1);
    EXPECT_TRUE(FileExists(d.file("FKORRBAY.SEQ")));
    EXPECT_TRUE(FileExists(d.file("F0101BAY.ORV")));
    EXPECT_TRUE(FileExists(d.file(".hidden")));
    EXPECT_FALSE(FileExists(d.file("old.pos")));
    EXPECT_FALSE(FileExists(d.file("Formularliste")));

    // A list naming every file deletes nothing but itself; no list, no clean-up.
    d.write("formularliste", "FKORRBAY.SEQ\nF0101BAY.ORV\n");
    // The all-lower-case name is also recognised as the list.
    EXPECT_EQ(CleanFormSetFolder(d.path()), 0);
    EXPECT_FALSE(FileExists(d.file("formularliste")));
    EXPECT_EQ(CleanFormSetFolder(d.path()), 0);
    EXPECT_TRUE(FileExists(d.file("FKORRBAY.SEQ")));
}

TEST(Caption, ProgramVersionAndProject) {
    // With an empty project name and version the caption is bare. Otherwise a dash, the name and
    // the version in parentheses follow.
    EXPECT_EQ(MainCaption("", "", false), "Orv-Plavoro V9.83 E");
    EXPECT_EQ(MainCaption("Haus Meier", "9.83", true), "Orv-Plavoro V9.83 E - Haus Meier (9.83)");
}

// A desktop entry in the data home and a default-application mapping in the config home tie
// application/pdf to the test viewer. For .pdf, the program from the entry's Exec line comes back
// as an absolute path. Extensions without a default program give an empty string.
TEST(RegisteredPrograms, ComeFromTheDesktopsDefaultApplications) {
    TempDir cfg, data;
    data.write("applications/plavoro-test-viewer.desktop",
               "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true --view "
               "%f\nMimeType=application/pdf;\n");
    cfg.write("mimeapps.list",
              "[Default Applications]\napplication/pdf=plavoro-test-viewer.desktop\n");
    ::setenv("XDG_CONFIG_HOME", cfg.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    EXPECT_EQ(RegisteredProgram(".pdf"), "/usr/bin/true");
    EXPECT_EQ(RegisteredProgram(".mdb"), "") << "no program registered";
    EXPECT_EQ(RegisteredProgram(".nosuchextension"), "");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
}
