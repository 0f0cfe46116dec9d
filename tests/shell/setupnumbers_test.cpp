// The settings dialog keeps numbers meaning what the user typed: equal
// separators are refused as they would be stored, a change of separators is
// announced and can rewrite the open project's numbers, and confirming the
// dialog for something else leaves the date defaults alone.
#include "shell/setupmodel.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "platform/ini.h"
#include "project/projekt.h"
#include "shell/setupenv.h"

#include <gtest/gtest.h>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {

using Env = test::SetupEnv;

// A project "Müller Neubau" with one form: text, number, whole number,
// currency, and a number field holding a formula.
std::unique_ptr<Projekt> Project() {
    auto p = NewProjekt("/tmp/");
    p->name = "M\xFCller Neubau";
    FormSpec spec;
    spec.pages.push_back(
        PageSpec{{kArtText, kArtNumber, kArtInteger, kArtCurrency, kArtNumber}, {}});
    auto f = Projekt::BuildForm(0, 1, spec, "BAY", 10);
    auto& v = f->seiten[0].felder;
    v[0].SetWert("Altm\xFChlstra\xDF"
                 "e 1,5");
    v[1].SetWert("612,5");
    v[2].SetWert("1.234");
    v[3].SetWert("1.250,75");
    v[4].SetWert(":=1,5+1");
    EXPECT_TRUE(p->AppendForm(std::move(f)));
    p->ClearModified();
    return p;
}

const std::vector<FeldArray>& Fields(Projekt& p) {
    return p.formen().front()->seiten[0].felder;
}

} // namespace

TEST(SetupNumbers, EqualSeparatorsAreComparedAsStored) {
    // An emptied decimal edit falls back to the current ","; "," typed as the
    // group separator would store both as ",".
    Env e;
    FixedPrompter p(Answer::Yes);
    SetupModel m(e.app, *e.store, p);
    m.Load();
    m.v.dezdel.clear();
    m.v.taudel = ",";
    EXPECT_FALSE(m.Save());
    ASSERT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.asked[0].text, kMsgSameSeparators);
    EXPECT_EQ(e.app.dezimal, ',');
    EXPECT_EQ(e.app.tausend, '.');
    EXPECT_FALSE(e.stored("FORMAT", "TAUSEND").has_value());
}

TEST(SetupNumbers, ChangedSeparatorsAreAnnouncedAndCanRewriteTheProject) {
    struct Case {
        const char* what;
        Answer answer;
        bool saved;
        const char* number; // the number field afterwards
        const char* whole;
        const char* currency;
        bool modified;
        char dezimal; // current afterwards
    } cases[] = {
        {"Ja rewrites", Answer::Yes, true, "612.5", "1,234", "1,250.75", true, '.'},
        {"Nein keeps the texts", Answer::No, true, "612,5", "1.234", "1.250,75", false, '.'},
        {"Abbrechen stores nothing", Answer::Cancel, false, "612,5", "1.234", "1.250,75", false,
         ','},
    };
    for (const Case& c : cases) {
        Env e;
        auto prj = Project();
        FixedPrompter p(c.answer);
        SetupModel m(e.app, *e.store, p);
        m.setProject(prj.get());
        m.Load();
        m.v.dezdel = ".";
        m.v.taudel = ",";
        EXPECT_EQ(m.Save(), c.saved) << c.what;
        ASSERT_GE(p.asked.size(), 1u) << c.what;
        EXPECT_EQ(p.asked[0].text, kMsgConvertProjectNumbers) << c.what;
        EXPECT_EQ(p.asked[0].buttons, Buttons::YesNoCancel) << c.what;
        const auto& f = Fields(*prj);
        EXPECT_EQ(f[0].wert, "Altm\xFChlstra\xDF"
                             "e 1,5")
            << c.what;
        EXPECT_EQ(f[1].wert, c.number) << c.what;
        EXPECT_EQ(f[2].wert, c.whole) << c.what;
        EXPECT_EQ(f[3].wert, c.currency) << c.what;
        EXPECT_EQ(f[4].wert, ":=1,5+1") << c.what;
        EXPECT_EQ(prj->IsModified(), c.modified) << c.what;
        EXPECT_EQ(e.app.dezimal, c.dezimal) << c.what;
        EXPECT_EQ(e.stored("FORMAT", "DEZIMAL").has_value(), c.saved) << c.what;
    }
}

TEST(SetupNumbers, WithoutProjectTheChangeIsAnnounced) {
    Env e;
    FixedPrompter p;
    SetupModel m(e.app, *e.store, p);
    m.Load();
    m.v.dezdel = ".";
    m.v.taudel = ",";
    EXPECT_TRUE(m.Save());
    ASSERT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.asked[0].text, kMsgSeparatorsChanged);
    EXPECT_EQ(e.stored("FORMAT", "DEZIMAL"), ".");
    // Unchanged separators ask nothing.
    FixedPrompter q;
    SetupModel again(e.app, *e.store, q);
    again.Load();
    EXPECT_TRUE(again.Save());
    EXPECT_TRUE(q.asked.empty());
}

TEST(SetupNumbers, DateDefaultsChangeOnlyWhenTheUserChangesThem) {
    Env e;
    auto prj = Project();
    prj->projektDatum = true;
    prj->projektDatumText = "01.02.2026";
    {
        // Only the zoom changes: the project's date switch stays the project's.
        FixedPrompter p;
        SetupModel m(e.app, *e.store, p);
        m.setProject(prj.get());
        m.Load();
        ASSERT_TRUE(m.v.prjDat);
        m.v.zoom = "60";
        EXPECT_TRUE(m.Save());
        EXPECT_FALSE(e.app.projektDatum);
        EXPECT_NE(e.stored("FORMAT", "PROJEKTDATUM"), "TRUE");
        EXPECT_TRUE(prj->projektDatum);
    }
    {
        // Unticking it is the user's change: the project and the default follow.
        FixedPrompter p;
        SetupModel m(e.app, *e.store, p);
        m.setProject(prj.get());
        m.Load();
        m.v.prjDat = false;
        m.v.autoDat = true;
        EXPECT_TRUE(m.Save());
        EXPECT_TRUE(e.app.tagesDatum);
        EXPECT_EQ(e.stored("FORMAT", "TAGESDATUM"), "TRUE");
        EXPECT_FALSE(prj->projektDatum);
        EXPECT_TRUE(prj->tagesDatum);
    }
}
