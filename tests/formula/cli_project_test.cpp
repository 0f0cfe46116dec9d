// plavoro-cli eval against a form of a project file.
#include "catalogue/feldpos.h"
#include "common/formset_fixture.h"
#include "common/testutil.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>

namespace plavoro {
namespace {

std::string PosLine(int form, int page, int nr, char kind, int stammNr, int index) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i\r\n", form, page, nr,
                  100, 100 + 20 * nr, 14, kind, 40, stammNr, index);
    return buf;
}

// An installation with one state form set (BAY, form 1: one page with three
// number fields, the second linked to master datum 12) and a project using it.
struct Fixture {
    test::TempDir home;
    std::string project;

    Fixture() {
        const std::string forms = test::WriteSmallInstallation(
            home, PosLine(1, 1, 1, 'n', 0, 1) + PosLine(1, 1, 2, 'n', 12, 2) +
                      PosLine(1, 1, 3, 'n', 0, 3));
        auto p = NewProjekt(home.path() + "/DATEN/");
        p->name = "Formeln";
        p->land = "BAY";
        p->formSetFolder = forms;
        p->katalog.Load(p->formSetFolder, "BAY");
        EXPECT_TRUE(p->AddPendingForm(0, 1));
        EXPECT_TRUE(p->SyncForms(ScanSource(p->formSetFolder, p->land, nullptr)));
        EXPECT_TRUE(p->SetFieldValue(0, 1, 0, "1.234,5"));
        EXPECT_TRUE(p->SetStammValue(12, "10"));
        ProjectVariables()[0] = "3";
        home.write("DATEN/.keep", "");
        EXPECT_TRUE(SaveProjekt(*p));
        project = p->FullPath();
    }

    QJsonObject Eval(std::vector<std::string> extra, int* rc = nullptr) {
        std::vector<std::string> args = {"--home", home.path(), "eval"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string out, err;
        int code = test::RunProgram(test::CliPath(), args, &out, &err);
        if (rc)
            *rc = code;
        else
            EXPECT_EQ(code, 0) << err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
};

TEST(FormulaCliProject, ReferencesResolveAgainstTheForm) {
    Fixture fx;
    std::vector<std::string> at = {"--project", fx.project, "--form", "0", "--page", "1"};
    auto with = [&](std::vector<std::string> a) {
        a.insert(a.end(), at.begin(), at.end());
        return a;
    };
    // Field 3 is a number field: the result takes the default decimal picture.
    QJsonObject r = fx.Eval(with({":=F1[1]*2+S12+%v1", "--field", "3"}));
    EXPECT_EQ(r["text"].toString(), "2.482,00");
    EXPECT_TRUE(r["ok"].toBool());
    // Field 2 shows master datum 12.
    r = fx.Eval(with({":=F1[2]", "--field", "3", "--kind", "0"}));
    EXPECT_EQ(r["text"].toString(), "10");
    // The field's own name, directly and as its master datum.
    r = fx.Eval(with({":=F1[1]+1", "--field", "1", "--kind", "0"}));
    EXPECT_NE(r["text"].toString().indexOf("#FEHLER 6"), -1) << r["text"].toString().toStdString();
    r = fx.Eval(with({":=S12+1", "--field", "2", "--kind", "0"}));
    EXPECT_NE(r["text"].toString().indexOf("#FEHLER 6"), -1) << r["text"].toString().toStdString();
    // A field beyond the page.
    int rc = 0;
    fx.Eval(with({":=1", "--field", "4"}), &rc);
    EXPECT_NE(rc, 0);
    fx.Eval({":=1", "--project", fx.home.path() + "/missing.PRJ", "--form", "0", "--page", "1",
             "--field", "1"},
            &rc);
    EXPECT_NE(rc, 0);
}

} // namespace
} // namespace plavoro
