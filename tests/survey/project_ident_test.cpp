// Survey forms in projects: numbers issued when forms are added, read back
// when the project is opened, new ones for a project made from it as a
// template and for pasted forms.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/formselection.h"
#include "project/identnumbers.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "survey/ident.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <algorithm>

using namespace plavoro;

namespace {

// The fixture gives each test a fresh global AppState and IdentEnvironment whose registers folder
// is a temporary directory, so the numbers issued follow from the start value written in SetUp.
class SurveyProject : public ::testing::Test {
protected:
    // SetUp fails the test if the RLP start value cannot be written, because every expected number
    // below counts on it. For example, start value 234567 makes the first form's number 1234568.
    void SetUp() override {
        AppState& app = App();
        app = AppState();
        // programFolder points at the demo installation, so the catalogue has survey forms 3 and 4
        // in set 0.
        app.programFolder = test::DemoDir() + "/";
        ComputeFolders(app);
        // The project and template folders are set after ComputeFolders and point at this test's
        // temporary directories.
        app.projectFolder = projects.path() + "/";
        app.templateFolder = templates.path() + "/";
        app.user = "TESTER";
        IdentEnv() = IdentEnvironment{};
        IdentEnv().programFolder = registers.path() + "/";
        IdentEnv().block = 234;
        // Block 234 is given both here and in IdentEnv().block. A start value of 234567 lies
        // inside that block, so WriteStartValue reports Written rather than refusing or finding a
        // register.
        ASSERT_EQ(WriteStartValue(IdentEnv().programFolder, "RLP", 234, 234567),
                  StartValue::Written);
    }
    // Resetting IdentEnv here keeps the askStartValue hook and registers folder of one test out of
    // the next.
    void TearDown() override { IdentEnv() = IdentEnvironment{}; }

    // Adds both survey forms through the form selection, numbers reserved as
    // the program's hook does.
    void AddSurveyForms(ProjectSession& s) {
        // Form 3 must be survey kind 1 and form 4 kind 2, judged by the catalogue title. Each gets
        // a number from the register before it is added, in that order, so form 3 always gets the
        // lower number.
        Projekt& p = *s.project();
        FormAuswahl sel;
        sel.Init(p);
        for (int nummer : {3, 4}) {
            const TFormName* e = p.katalog.Find(0, nummer);
            ASSERT_NE(e, nullptr);
            int kind = SurveyKind(e->title);
            ASSERT_EQ(kind, nummer == 3 ? 1 : 2);
            // Passing nullptr gives no start-value callback. The start value already written in
            // SetUp makes one unnecessary.
            int32_t n = IssueIdentNumber(IdentEnv().programFolder, p.land, kind, p.ordner + p.name,
                                         nullptr);
            ASSERT_TRUE(sel.Add(0, nummer, n));
        }
        // The Apply callback writes each added form's remark from its number, which yields the
        // "Identifikations-Nr." text checked by Survey.
        ASSERT_TRUE(sel.Apply(p, s.SpecSource(p),
                              [](Projekt& q, int pos, int32_t) { WriteIdentRemark(q, pos); }));
    }

    // Returns (number, remark) for each survey form in project order, so the tests can compare
    // both the stored value and the remark at once.
    std::vector<std::pair<int32_t, std::string>> Survey(const Projekt& p) {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const auto& f : p.formen())
            if (f->satz == 0 && (f->nummer == 3 || f->nummer == 4))
                out.push_back({f->wert32, f->bemerkung});
        return out;
    }

    test::TempDir projects, templates, registers, settings;
    // The settings store, like the other folders, sits in a temporary directory.
    SettingsStore store{settings.path() + "/", "PC", "TESTER"};
    // The prompter answers No to every question asked during the session.
    FixedPrompter prompter{Answer::No};
};

// Every project is made for state RLP with no general template. Passing kTemplateNone or a
// template name here decides whether survey forms come from a template.
NewProjectArgs Args(const std::string& name, const std::string& tmpl) {
    NewProjectArgs a;
    a.name = name;
    a.stateCode = "RLP";
    a.stateTemplate = tmpl;
    a.generalTemplate = kTemplateNone;
    return a;
}

TEST_F(SurveyProject, SavedNumbersComeBackAndATemplateGivesNewOnes) {
    ProjectSession s(App(), store, prompter);
    // The name carries a non-ASCII CP1252 byte, so saving and reopening must cope with it in the
    // path.
    ASSERT_TRUE(s.NewProject(Args("Erhebung \xFC", kTemplateNone)));
    AddSurveyForms(s);
    using V = std::vector<std::pair<int32_t, std::string>>;
    // Numbers come from start value 234567: the forms get 1234568 and 1234569. The remark shows
    // them as 0001-234568 and 0001-234569.
    const V issued{{1234568, "Identifikations-Nr. 0001-234568"},
                   {1234569, "Identifikations-Nr. 0001-234569"}};
    EXPECT_EQ(Survey(*s.project()), issued);
    ASSERT_TRUE(s.SaveProject());
    std::string path = s.project()->FullPath();
    s.CloseProject();

    ASSERT_TRUE(s.OpenProject(path));
    EXPECT_EQ(Survey(*s.project()), issued);
    // Reading does not issue numbers.
    std::string reg = test::ReadAll(IdentRegisterPath(IdentEnv().programFolder, "RLP"));
    // There are three lines: the start-value line plus one line per issued number. Opening the
    // project added none.
    EXPECT_EQ(std::count(reg.begin(), reg.end(), '\n'), 3);

    // The project as a template: its survey forms get numbers of their own.
    ASSERT_TRUE(s.SaveProjectAs(App().templateFolder + "Statistik.PJT"));
    s.CloseProject();
    ASSERT_TRUE(s.NewProject(Args("Neu", "Statistik")));
    // The register continues after 1234569, so the template's forms get 1234570 and 1234571
    // instead of keeping the template's numbers.
    EXPECT_EQ(Survey(*s.project()), (V{{1234570, "Identifikations-Nr. 0001-234570"},
                                       {1234571, "Identifikations-Nr. 0001-234571"}}));
    reg = test::ReadAll(IdentRegisterPath(IdentEnv().programFolder, "RLP"));
    // A register line starts with the number padded to ten digits, followed by blanks.
    EXPECT_NE(reg.find("0001234571   "), std::string::npos);
    // The origin recorded is the new project's folder plus its name, ended by CRLF.
    EXPECT_NE(reg.find(App().projectFolder + "Neu\r\n"), std::string::npos);

    // Pasting the two forms gives them new numbers again.
    s.CopyForms({1, 2});
    ASSERT_TRUE(s.PasteForms());
    V all = Survey(*s.project());
    // The pasted forms are appended after the two existing survey forms and take the next two
    // numbers, 1234572 and 1234573.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2],
              (std::pair<int32_t, std::string>{1234572, "Identifikations-Nr. 0001-234572"}));
    EXPECT_EQ(all[3],
              (std::pair<int32_t, std::string>{1234573, "Identifikations-Nr. 0001-234573"}));
    EXPECT_TRUE(s.project()->IsModified());
}

TEST_F(SurveyProject, TemplateFormsGetNoNumberWhenNoneCanBeIssued) {
    ProjectSession s(App(), store, prompter);
    ASSERT_TRUE(s.NewProject(Args("Vorlage", kTemplateNone)));
    AddSurveyForms(s);
    ASSERT_TRUE(s.SaveProjectAs(App().templateFolder + "Statistik.PJT"));
    s.CloseProject();
    // No register, and the start-value question is cancelled.
    int asked = 0;
    // The hook only counts and writes nothing, which acts like a cancelled start-value dialog.
    IdentEnv().askStartValue = [&](const std::string&) { ++asked; };
    ::unlink(IdentRegisterPath(IdentEnv().programFolder, "RLP").c_str());
    ASSERT_TRUE(s.NewProject(Args("Neu", "Statistik")));
    // The question is asked once per survey form of the template, so the count is two.
    EXPECT_EQ(asked, 2);
    // Neither the template's numbers nor its remarks: the forms have none.
    using V = std::vector<std::pair<int32_t, std::string>>;
    // A form with no number keeps -1 and an empty remark. It does not inherit the template's
    // values.
    EXPECT_EQ(Survey(*s.project()), (V{{-1, ""}, {-1, ""}}));
    // Cancelling the question must not leave a register behind.
    EXPECT_FALSE(FileExists(IdentRegisterPath(IdentEnv().programFolder, "RLP")));
    // Saved and opened again, they still have none.
    ASSERT_TRUE(s.SaveProject());
    const std::string path = s.project()->FullPath();
    s.CloseProject();
    ASSERT_TRUE(s.OpenProject(path));
    // The missing numbers survive a save and reopen as -1. Opening does not try to issue numbers.
    EXPECT_EQ(Survey(*s.project()), (V{{-1, ""}, {-1, ""}}));
}

// The tool with an installation named without a trailing "/": a project made
// from the template draws its numbers from that installation's register, and
// gets none where there is no register to draw from.
TEST_F(SurveyProject, ToolGivesTemplateFormsNumbersOfTheNamedInstallation) {
    ProjectSession s(App(), store, prompter);
    ASSERT_TRUE(s.NewProject(Args("Vorlage", kTemplateNone)));
    AddSurveyForms(s);
    const std::string tpl = App().templateFolder + "Statistik.PJT";
    ASSERT_TRUE(s.SaveProjectAs(tpl));
    s.CloseProject();

    // On each pass the tool runs with a fresh home folder, with and without an RLP register.
    for (bool withRegister : {true, false}) {
        SCOPED_TRACE(withRegister ? "register" : "no register");
        test::TempDir home, work;
        // The tool's home needs the demo installation's FORMULAR folder, reached here through a
        // symlink, to know the forms.
        ASSERT_EQ(::symlink((test::DemoDir() + "/FORMULAR").c_str(), home.file("FORMULAR").c_str()),
                  0);
        // The home's configuration gives block 234, the same block the register lines use.
        home.write("plavoro.conf", "IDENTBLOCK=234\n");
        if (withRegister)
            home.write("statRLP.ini", "0001234999   01.02.2026   08:00   Manuell gesetzter "
                                      "Anfangswert\r\n");
        std::string out, err;
        // The tool gets the home without a trailing slash and the template by full path. It must
        // exit with 0 even when no numbers can be issued.
        ASSERT_EQ(test::RunProgram(test::CliPath(),
                                   {"--home", home.path(), "new", "--state", "RLP", "--name", "Neu",
                                    "--template", tpl, "--dir", work.path()},
                                   &out, &err),
                  0)
            << err;
        // The dump prints the project as JSON with a "forms" array, whose entries carry "number"
        // and "remark".
        ASSERT_EQ(test::RunProgram(test::CliPath(),
                                   {"--home", home.path(), "dump", work.file("Neu.PRJ")}, &out,
                                   &err),
                  0)
            << err;
        QJsonArray forms =
            QJsonDocument::fromJson(QByteArray::fromStdString(out)).object()["forms"].toArray();
        std::vector<std::string> remarks;
        for (const auto& f : forms)
            if (f.toObject()["number"].toInt() == 3 || f.toObject()["number"].toInt() == 4)
                remarks.push_back(f.toObject()["remark"].toString().toStdString());
        const std::vector<std::string> fresh = {"Identifikations-Nr. 0001-235000",
                                                "Identifikations-Nr. 0001-235001"};
        const std::vector<std::string> none = {"", ""};
        // Without a register there is no start-value question in the tool, and the forms are left
        // with empty remarks.
        EXPECT_EQ(remarks, withRegister ? fresh : none);
    }
}

} // namespace
