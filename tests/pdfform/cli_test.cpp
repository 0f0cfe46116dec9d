// The whole road of an authority's fillable PDF: import, a project holding
// it, the PDF export over the original page and the filled official PDF.
#include "catalogue/gfx/pdfdocument.h"
#include "catalogue/pdfformset.h"
#include "common/testutil.h"
#include "pdfform/cli_fixture.h"
#include "platform/fsutil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <gtest/gtest.h>

#include <map>

namespace plavoro {
namespace {

using test::Installation;
using test::TempDir;

// Makes a test form with the system's reportlab; empty when it is missing.
std::string MakeForm(const TempDir& t, const std::string& name, const std::string& variant) {
    // Runs make_form.py with the output path and variant; returns the path only when python exits
    // 0 and the file exists, so callers test for empty.
    const std::string out = t.file(name);
    std::string err;
    int rc = test::RunProgram("/usr/bin/python3",
                              {test::TestDataDir() + "/pdfform/make_form.py", out, variant},
                              nullptr, &err);
    return rc == 0 && FileExists(out) ? out : std::string();
}

std::string PdfText(const std::string& pdf) {
    std::string out, err;
    // -layout keeps the page arrangement in the extracted text.
    EXPECT_EQ(test::RunProgram("/usr/bin/pdftotext", {"-layout", pdf, "-"}, &out, &err), 0) << err;
    return out;
}

size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlaps count: "aa" in "aaa" gives 2.
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// The fields of a filled PDF as a viewer reads them: texts, and for check
// boxes and radio options "name/on-state" -> "on" or "off".
std::map<std::string, std::string> ReadFields(const std::string& pdf) {
    // Fields of every page are read; types other than text and button are skipped, and the
    // static_casts rely on the type() check before them.
    std::map<std::string, std::string> out;
    auto doc = Poppler::Document::load(QString::fromStdString(pdf));
    EXPECT_TRUE(doc);
    if (!doc)
        return out;
    for (int i = 0; i < doc->numPages(); ++i)
        for (const auto& f : doc->page(i)->formFields()) {
            const std::string name = f->fullyQualifiedName().toStdString();
            if (f->type() == Poppler::FormField::FormText)
                out[name] = static_cast<Poppler::FormFieldText&>(*f).text().toStdString();
            else if (f->type() == Poppler::FormField::FormButton) {
                auto& b = static_cast<Poppler::FormFieldButton&>(*f);
                // The caption stands for the on-state, matching the "name/onState" keys built from
                // the links below.
                out[name + "/" + b.caption().toStdString()] = b.state() ? "on" : "off";
            }
        }
    return out;
}

TEST(OfficialPdfForm, ImportFillExportAndNewerVersion) {
    TempDir t;
    const std::string v1 = MakeForm(t, "bauantrag.pdf", "v1");
    if (v1.empty())
        GTEST_SKIP() << "/usr/bin/python3 with reportlab is needed to make the test forms";
    Installation inst;

    // The import reports set A12, set number 12, form 1, two pages and the title in its JSON.
    QJsonObject imp = inst.Cli({"import-pdf", v1});
    EXPECT_EQ(imp["set"].toString(), "A12");
    EXPECT_EQ(imp["setNumber"].toInt(), 12);
    EXPECT_EQ(imp["form"].toInt(), 1);
    EXPECT_EQ(imp["pages"].toInt(), 2);
    EXPECT_EQ(imp["title"].toString(), "Bauantrag Muster");
    auto links = LoadPdfLinks(inst.forms(), 1);
    ASSERT_TRUE(links);
    std::map<std::string, PdfFieldLink> by;
    for (const auto& f : links->fields)
        by[f.name + "/" + f.onState] = f;
    // One flag per page: page 1 portrait, page 2 landscape.
    EXPECT_EQ(links->landscape, (std::vector<bool>{false, true}));
    EXPECT_EQ(by.at("Beschreibung/").kind, 'a');
    EXPECT_EQ(by.at("Neubau/Yes").kind, 'x');
    EXPECT_EQ(by.at("Art/Gewerbe").kind, 'x');
    EXPECT_EQ(by.at("Baukosten/").kind, 'e');
    EXPECT_EQ(by.at("Datum/").kind, 't');

    const std::string prj = inst.home.file("DATEN/Prüfung.PRJ");
    inst.Cli({"new", "--state", "BAY", "--name", "Prüfung", "--dir", inst.home.file("DATEN")});
    // The position add-form reports is the number later passed as --form.
    const int pos = inst.Cli({"add-form", prj, "--set", "12", "--number", "1"})["position"].toInt();
    const std::string form = std::to_string(pos);
    // Each value goes to the page and wertIndex the link names for that field.
    auto set = [&](const PdfFieldLink& l, const std::string& v) {
        inst.Cli({"set", prj, "--form", form, "--page", std::to_string(l.page), "--index",
                  std::to_string(l.wertIndex), v});
    };
    // Builder and plot come from the master data.
    inst.Cli({"set", prj, "--stamm", "10", "Müller"});
    inst.Cli({"set", prj, "--stamm", "46", "Großhausen"});
    set(by.at("Beschreibung/"), "Anbau einer Garage");
    set(by.at("Bemerkung/"), "eilt");
    set(by.at("Neubau/Yes"), "X");
    set(by.at("Art/Gewerbe"), "X");
    set(by.at("Baukosten/"), "1234,5");
    set(by.at("Datum/"), "01.02.2026");

    // The export: the form's own text once, as text, and the values.
    const std::string exported = t.file("export.pdf");
    // --forms limits the export to the added form.
    inst.Cli({"pdf", prj, "-o", exported, "--forms", form});
    const std::string text = PdfText(exported);
    EXPECT_EQ(Count(text, "Antrag auf Baugenehmigung"), 1u) << text;
    EXPECT_EQ(Count(text, "Berechnung Seite 2"), 1u) << text;
    // "1234,5" entered for Baukosten must come out formatted as "1.234,50".
    for (const char* v : {"Müller", "Großhausen", "Anbau einer Garage", "1.234,50", "01.02.2026"})
        EXPECT_NE(text.find(v), std::string::npos) << v << "\n" << text;

    // The official PDF: every value in its own field, rendered.
    const std::string filled = t.file("amtlich.pdf");
    inst.Cli({"fill-pdf", prj, "--form", form, "-o", filled});
    auto fields = ReadFields(filled);
    EXPECT_EQ(fields["Bauherr.Name"], "Müller");
    // A field nothing filled reads back as an empty string.
    EXPECT_EQ(fields["Bauherr.Vorname"], "");
    EXPECT_EQ(fields["Grundstueck.Gemarkung"], "Großhausen");
    EXPECT_EQ(fields["Beschreibung"], "Anbau einer Garage");
    EXPECT_EQ(fields["Baukosten"], "1.234,50");
    EXPECT_EQ(fields["Datum"], "01.02.2026");
    EXPECT_EQ(fields["Neubau/Yes"], "on");
    EXPECT_EQ(fields["Art/Gewerbe"], "on");
    // The other option of the Art group must stay off.
    EXPECT_EQ(fields["Art/Wohnhaus"], "off");
    const std::string shown = PdfText(filled);
    for (const char* v : {"Müller", "Anbau einer Garage", "1.234,50"})
        EXPECT_NE(shown.find(v), std::string::npos) << v << "\n" << shown;

    // A newer version of the same form keeps the project's values.
    const std::string v2 = MakeForm(t, "bauantrag2.pdf", "v2");
    ASSERT_FALSE(v2.empty());
    // --replace 1 puts the new version in place of form 1 instead of adding another.
    QJsonObject again = inst.Cli({"import-pdf", v2, "--replace", "1"});
    EXPECT_EQ(again["form"].toInt(), 1);
    EXPECT_TRUE(again["replaced"].toBool());
    const std::string filled2 = t.file("amtlich2.pdf");
    inst.Cli({"fill-pdf", prj, "--form", form, "-o", filled2});
    fields = ReadFields(filled2);
    EXPECT_EQ(fields["Beschreibung"], "Anbau einer Garage");
    EXPECT_EQ(fields["Bauherr.Name"], "Müller");
    EXPECT_EQ(fields["Art/Gewerbe"], "on");
    // The remark moved to page 2 and its value with it.
    EXPECT_EQ(fields["Bemerkung"], "eilt");
    // A field new in v2 starts empty.
    EXPECT_EQ(fields["Aktenzeichen"], "");
    // The new field takes values like the others.
    links = LoadPdfLinks(inst.forms(), 1);
    ASSERT_TRUE(links);
    // The links are reloaded because v2 adds Aktenzeichen, which the earlier list does not hold.
    for (const auto& f : links->fields)
        if (f.name == "Aktenzeichen")
            set(f, "AZ 7/26");
    inst.Cli({"fill-pdf", prj, "--form", form, "-o", filled2});
    EXPECT_EQ(ReadFields(filled2)["Aktenzeichen"], "AZ 7/26");
    EXPECT_EQ(ReadFields(filled2)["Bemerkung"], "eilt");
}

TEST(OfficialPdfForm, BadPdfsAreRefusedWithoutTouchingTheSet) {
    TempDir t;
    const std::string good = MakeForm(t, "gut.pdf", "v1");
    if (good.empty())
        GTEST_SKIP() << "/usr/bin/python3 with reportlab is needed to make the test forms";
    const std::string bytes = test::ReadAll(good);
    // A null message accepts either a refusal with any non-empty error or a successful import.
    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        {MakeForm(t, "geschuetzt.pdf", "encrypted"), kMsgPdfEncrypted},
        {MakeForm(t, "viele.pdf", "many"), kMsgPdfTooManyFields},
        {t.write("halb.pdf", bytes.substr(0, bytes.size() / 3)), nullptr},
        {t.write("kaputt.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\n"), nullptr},
        {t.write("text.pdf", "kein PDF"), kMsgPdfNoForm},
    };
    // The target folder lies in the test's own temp dir, not in an installation.
    const std::string forms = t.file("FORMULAR/9.80/");
    for (const auto& c : cases) {
        ASSERT_FALSE(c.file.empty());
        std::string error;
        auto r = ImportPdfForm(forms, c.file, "", error);
        // A damaged file may still be readable; then it is a form like any.
        if (c.message) {
            EXPECT_FALSE(r) << c.file;
            EXPECT_EQ(error, c.message) << c.file;
        } else if (!r) {
            EXPECT_FALSE(error.empty()) << c.file;
        }
        if (!r) {
            // Whatever the reason, a refused import must leave no FKORRA12.SEQ behind.
            EXPECT_FALSE(FileExists(forms + "FKORRA12.SEQ")) << c.file;
        }
    }
}

} // namespace
} // namespace plavoro
