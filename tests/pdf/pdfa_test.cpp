// PDF/A output: the rules a validator checks first (XMP identification,
// output intent, embedded fonts, document ID, no transparency in part 1,
// PDF 1.4 structure), read back with libqpdf, qpdf --check and poppler, for a
// demo project and for projects holding imported official PDF forms.
#include "common/formset_fixture.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "print/gfx/pdfa.h"

// Drives the command-line tool to create a project, fill master data and export it, then checks
// the output as PDF/A; the define must precede the qpdf headers because they read it. ExpectPdfA
// joins the in-program CheckPdfA findings with qpdf --check and the version pdfinfo reports, and
// Bookmarks reads the outline through libqpdf so titles can be compared with PDF/A on and off.
// OfficialInstallation builds a home holding one generated, imported form and a project using it,
// and its made flag lets the test skip when python3 cannot build the form. The form test runs once
// per expected part and also checks the PDF carried inside the XBau message.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace plavoro {
namespace {

using test::TempDir;

// Prepends --home to the arguments and runs under the offscreen Qt platform so no display is
// needed; the exit code is returned and out and err are filled only when given.
int Cli(const std::string& home, const std::vector<std::string>& args, std::string* out = nullptr,
        std::string* err = nullptr) {
    std::vector<std::string> a{"--home", home};
    a.insert(a.end(), args.begin(), args.end());
    return test::RunProgram(test::CliPath(), a, out, err, {"QT_QPA_PLATFORM=offscreen"});
}

// Every bookmark title, depth first.
std::vector<std::string> Bookmarks(const std::string& pdf) {
    std::vector<std::string> out;
    QPDF q;
    q.processFile(pdf.c_str());
    QPDFOutlineDocumentHelper h(q);
    // A std::function is needed so the lambda can call itself; parents are pushed before their
    // kids, so a top-level title comes before everything nested under it.
    std::function<void(std::vector<QPDFOutlineObjectHelper>)> walk =
        [&](std::vector<QPDFOutlineObjectHelper> items) {
            for (auto& i : items) {
                out.push_back(i.getTitle());
                walk(i.getKids());
            }
        };
    walk(h.getTopLevelOutlines());
    return out;
}

// Every run must report conformance B; each problem CheckPdfA lists becomes its own failure, and
// part 1 must carry version 1.4 while any other part must carry 1.7.
void ExpectPdfA(const std::string& pdf, int part) {
    const PdfAFindings f = CheckPdfA(pdf);
    EXPECT_EQ(f.part, part) << pdf;
    EXPECT_EQ(f.conformance, "B");
    for (const auto& p : f.problems)
        ADD_FAILURE() << pdf << ": " << p;
    std::string err;
    EXPECT_EQ(test::RunProgram("/usr/bin/qpdf", {"--check", pdf}, nullptr, &err), 0) << err;
    std::string info;
    EXPECT_EQ(test::RunProgram("/usr/bin/pdfinfo", {pdf}, &info), 0);
    const size_t at = info.find("PDF version:");
    ASSERT_NE(at, std::string::npos) << info;
    // Takes the text after the 12 characters of "PDF version:" up to the end of that line; "PDF
    // version:    1.4" gives "    1.4", whose leading spaces the next line removes.
    std::string version = info.substr(at + 12, info.find('\n', at) - at - 12);
    version.erase(0, version.find_first_not_of(' '));
    EXPECT_EQ(version, part == 1 ? "1.4" : "1.7");
}

TEST(PdfA, DemoProjectIsPdfA1bWithItsBookmarks) {
    TempDir dir;
    const std::string home = test::DemoDir();
    std::string out, err;
    // The project name holds UTF-8 umlauts and sharp s, so the file name and the first bookmark
    // both go through non-ASCII text.
    ASSERT_EQ(Cli(home,
                  {"new", "--state", "SAC", "--name", "Gr\xC3\xBCn\xC3\x9F", "--dir", dir.path(),
                   "--template", home + "/VORLAGEN/Wohnhaus SAC.PJT"},
                  nullptr, &err),
              0)
        << err;
    const std::string prj = dir.file("Gr\xC3\xBCn\xC3\x9F.PRJ");
    // The value mixes umlauts with an ampersand; it must come back unchanged from pdftotext
    // further down.
    ASSERT_EQ(Cli(home, {"set", prj, "--stamm", "10", "M\xC3\xBCller & S\xC3\xB6hne"}), 0);
    const std::string pdf = dir.file("a.pdf");
    ASSERT_EQ(Cli(home, {"pdf", prj, "-o", pdf}, &out, &err), 0) << err;
    // The tool prints JSON; "1b" is the part followed by the conformance letter.
    EXPECT_NE(out.find("\"pdfa\": \"1b\""), std::string::npos) << out;
    ExpectPdfA(pdf, 1);
    const auto marks = Bookmarks(pdf);
    ASSERT_GE(marks.size(), 3u);
    EXPECT_EQ(marks[0], "Gr\xC3\xBCn\xC3\x9F");
    // Only the first and third titles are pinned; the second is left unchecked.
    EXPECT_EQ(marks[2], "Seite 1");
    std::string text;
    ASSERT_EQ(test::RunProgram("/usr/bin/pdftotext", {pdf, "-"}, &text), 0);
    EXPECT_NE(text.find("M\xC3\xBCller & S\xC3\xB6hne"), std::string::npos);

    // Turned off: plain PDF, which the check tells apart.
    ASSERT_EQ(Cli(home, {"pdf", prj, "-o", pdf, "--no-pdfa"}, &out, &err), 0) << err;
    // With --no-pdfa the same JSON key turns to false, the check finds part 0 and reports not ok,
    // yet the outline must stay identical.
    EXPECT_NE(out.find("\"pdfa\": false"), std::string::npos) << out;
    const PdfAFindings plain = CheckPdfA(pdf);
    EXPECT_EQ(plain.part, 0);
    EXPECT_FALSE(plain.ok());
    EXPECT_EQ(Bookmarks(pdf), marks);
}

// A small installation holding one imported official PDF form.
struct OfficialInstallation {
    TempDir home;
    std::string prj;
    bool made = false;
    // Returns early with made still false when python3 fails or writes no form, leaving the rest
    // of the setup undone.
    explicit OfficialInstallation(const std::string& script, const std::string& variant) {
        test::WriteSmallInstallation(home);
        // The XBAU folder is copied from the demo because the test later writes an XBau message.
        std::filesystem::copy(test::DemoDir() + "/XBAU", home.file("XBAU"),
                              std::filesystem::copy_options::recursive);
        const std::string form = home.file("form.pdf");
        std::vector<std::string> args{script, form};
        if (!variant.empty())
            args.push_back(variant);
        if (test::RunProgram("/usr/bin/python3", args) != 0 || !FileExists(form))
            return;
        std::string out, err;
        EXPECT_EQ(Cli(home.path(), {"import-pdf", form}, &out, &err), 0) << err;
        // The literal is split because "\x9C" followed directly by "bung" would read the hex digit
        // b into the escape; the path is where new puts a project named so in DATEN.
        prj = home.file("DATEN/\xC3\x9C"
                        "bung.PRJ");
        EXPECT_EQ(Cli(home.path(),
                      {"new", "--state", "BAY", "--name",
                       "\xC3\x9C"
                       "bung",
                       "--dir", home.file("DATEN")},
                      nullptr, &err),
                  0)
            << err;
        // Adds form number 1 of set 12, the place the test expects the import to give the
        // generated form.
        EXPECT_EQ(
            Cli(home.path(), {"add-form", prj, "--set", "12", "--number", "1"}, nullptr, &err), 0)
            << err;
        EXPECT_EQ(Cli(home.path(), {"set", prj, "--stamm", "10", "Wei\xC3\x9F"}), 0);
        made = true;
    }
};

TEST(PdfA, OfficialFormsUnderneathKeepPdfA) {
    struct Case {
        std::string script, variant;
        int part;
    };
    // The first form is expected to give part 1, the second part 2; the header notes that part 1
    // allows no transparency.
    for (const Case& c : {Case{test::TestDataDir() + "/pdfform/make_form.py", "v1", 1},
                          Case{test::TestDataDir() + "/pdfa/make_alpha_form.py", "", 2}}) {
        OfficialInstallation inst(c.script, c.variant);
        // GTEST_SKIP returns from the whole test body, so a missing generator also skips the
        // remaining case.
        if (!inst.made)
            GTEST_SKIP() << "/usr/bin/python3 with reportlab is needed to make the test forms";
        const std::string pdf = inst.home.file("out.pdf");
        std::string out, err;
        ASSERT_EQ(Cli(inst.home.path(), {"pdf", inst.prj, "-o", pdf}, &out, &err), 0) << err;
        // Builds the expected marker from the case, "1b" or "2b".
        EXPECT_NE(out.find("\"pdfa\": \"" + std::to_string(c.part) + "b\""), std::string::npos)
            << out;
        ExpectPdfA(pdf, c.part);
        const auto marks = Bookmarks(pdf);
        ASSERT_GE(marks.size(), 3u) << c.script;
        EXPECT_EQ(marks[0], "\xC3\x9C"
                            "bung");
        std::string text;
        ASSERT_EQ(test::RunProgram("/usr/bin/pdftotext", {pdf, "-"}, &text), 0);
        EXPECT_NE(text.find("Wei\xC3\x9F"), std::string::npos) << text;

        // In an XBau application the form goes as the authority's own PDF,
        // filled, and written again as PDF/A.
        for (const auto& [n, v] :
             std::vector<std::pair<const char*, const char*>>{{"20", "B\xC3\xBCro"},
                                                              {"40", "F\xC3\xBCssen"},
                                                              {"46", "F\xC3\xBCssen"},
                                                              {"47", "2"},
                                                              {"48", "7"},
                                                              {"50", "Garage"}})
            ASSERT_EQ(Cli(inst.home.path(), {"set", inst.prj, "--stamm", n, v}), 0);
        // The XBau message embeds the filled form as a base64 data URI.
        const std::string xml = inst.home.file("antrag.xml");
        ASSERT_EQ(Cli(inst.home.path(), {"xbau", inst.prj, "-o", xml}, &out, &err), 0) << err;
        const std::string msg = test::ReadAll(xml);
        const std::string prefix = "data:application/pdf;base64,";
        // The payload runs from just after the prefix to the next '<', the end of the element text
        // holding it.
        const size_t at = msg.find(prefix);
        ASSERT_NE(at, std::string::npos);
        const size_t end = msg.find('<', at);
        const QByteArray filled = QByteArray::fromBase64(
            QByteArray::fromStdString(msg.substr(at + prefix.size(), end - at - prefix.size())));
        const std::string att = inst.home.file("anlage.pdf");
        // The decoded bytes are written to disk so the same external checks can run on the
        // attachment.
        ASSERT_TRUE(WriteFileAtomic(att, filled.toStdString()));
        ExpectPdfA(att, c.part);
        std::string info;
        ASSERT_EQ(test::RunProgram("/usr/bin/pdfinfo", {att}, &info), 0);
        EXPECT_NE(info.find("AcroForm"), std::string::npos) << info; // still fillable
    }
}

} // namespace
} // namespace plavoro
