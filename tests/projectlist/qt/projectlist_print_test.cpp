// The project list printed on a real print server (a private cupsd with a
// cups-pdf queue), started from the project browser's "Projektliste drucken"
// of the main window; the PDF the queue writes is read back page by page.
#include "common/printserver.h"
#include "common/testutil.h"
#include "projectlist/projectlist_fixture.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "print/printjob.h"
#include "print/ui/printdialogs.h"
#include "print/ui/projectlistui.h"
#include "project/browser.h"
#include "project/projectfile.h"
#include "project/ui/opendlg.h"
#include "shell/ui/mainform.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace plavoro;

namespace {

namespace fs = std::filesystem;

// The characters of a UTF-8 text without blanks, one string each.
std::vector<std::string> Glyphs(const std::string& utf8) {
    std::vector<std::string> out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::string ch = utf8.substr(i, n);
        i += n;
        if (ch != " " && ch != "\n" && ch != "\f" && ch != "\r" && ch != "\t")
            out.push_back(ch);
    }
    return out;
}

// The queue's PDF draws every glyph of the list font, but the characters it
// names for them are its own: one consistent substitution per document. Its
// pages are read in drawing order (pdftotext -raw) and matched against the
// texts the list must show; a match learns the substitution, and a page that
// is not fully known is read back with it.
class GlyphKey {
public:
    // Expected texts in drawing order (CP1252); a text of only '\x01' stands
    // for that many characters not known in advance (the print time).
    static std::vector<std::string> Expect(const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (const std::string& t : texts) {
            if (!t.empty() && t.find_first_not_of('\x01') == std::string::npos) {
                out.insert(out.end(), t.size(), std::string());
                continue;
            }
            for (const std::string& g : Glyphs(Utf8FromCp1252(t)))
                out.push_back(g);
        }
        return out;
    }
    // Whether the glyphs begin with the expected characters under one
    // consistent substitution (learnt as it goes). `whole`: nothing may follow.
    // The first glyph of a document may be missing from the text.
    bool Match(const std::vector<std::string>& glyphs, std::vector<std::string> expected,
               bool whole) {
        auto attempt = [&](const std::vector<std::string>& exp) {
            if (glyphs.size() < exp.size() || (whole && glyphs.size() != exp.size()) ||
                !Consistent(glyphs, exp))
                return false;
            for (size_t i = 0; i < exp.size(); ++i)
                if (!exp[i].empty()) {
                    key_[glyphs[i]] = exp[i];
                    back_[exp[i]] = glyphs[i];
                }
            return true;
        };
        if (!first_ || expected.empty())
            return attempt(expected);
        first_ = false;
        if (attempt(expected))
            return true;
        expected.erase(expected.begin());
        return attempt(expected);
    }
    // The glyphs read back with the learnt substitution, unknown ones as '?'.
    std::string Read(const std::vector<std::string>& glyphs) const {
        std::string out;
        for (const std::string& g : glyphs) {
            auto it = key_.find(g);
            out += it == key_.end() ? std::string("?") : it->second;
        }
        return out;
    }

private:
    bool Consistent(const std::vector<std::string>& glyphs,
                    const std::vector<std::string>& expected) const {
        std::map<std::string, std::string> key = key_, back = back_;
        for (size_t i = 0; i < expected.size() && i < glyphs.size(); ++i) {
            if (expected[i].empty())
                continue;
            auto k = key.emplace(glyphs[i], expected[i]);
            auto b = back.emplace(expected[i], glyphs[i]);
            if (k.first->second != expected[i] || b.first->second != glyphs[i])
                return false;
        }
        return true;
    }
    std::map<std::string, std::string> key_, back_;
    bool first_ = true;
};

// The pages of the one PDF in `folder` as glyphs in drawing order.
std::vector<std::vector<std::string>> PageGlyphs(const std::string& folder) {
    std::string pdf;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".pdf")
            pdf = e.path().string();
    std::vector<std::vector<std::string>> out;
    if (pdf.empty())
        return out;
    std::string info;
    test::RunProgram("/usr/bin/pdfinfo", {pdf}, &info);
    const size_t at = info.find("Pages:");
    const int pages = at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    for (int p = 1; p <= pages; ++p) {
        std::string text;
        test::RunProgram("/usr/bin/pdftotext",
                         {"-raw", "-f", std::to_string(p), "-l", std::to_string(p), pdf, "-"},
                         &text);
        out.push_back(Glyphs(text));
    }
    return out;
}

// What one page shows before its rows (CP1252), with the print time unknown.
std::vector<std::string> PageHead(const std::string& folder, int page) {
    return {"Orv-Plavoro f\xFCr Windows - Version 9.83",
            "Seite " + std::to_string(page),
            "Ausdruck der Projektliste f\xFCr Verzeichnis " + TextFromPath(folder),
            "vom :",
            std::string(15, '\x01'),
            "Attr",
            "Datei",
            "Version",
            "Land",
            "erstellt",
            "ge\xE4ndert",
            "Bemerkung",
            "von",
            "von"};
}

// The two lines of a project's row, as the list must show them.
std::vector<std::string> Row(const std::string& path) {
    const ProjectSummary s = ReadProjectSummary(path);
    std::vector<std::string> out;
    if (s.archiviert == 1)
        out.push_back("A");
    std::string file = ModelName(BaseName(path));
    out.push_back(file.substr(0, 50));
    out.push_back(s.version);
    out.push_back(s.land);
    out.push_back(s.erstellt);
    out.push_back(s.geaendert);
    out.push_back(s.bemerkung.substr(0, 70));
    out.push_back(s.ersteller);
    out.push_back(s.bearbeiter);
    return out;
}

const std::string kLegend = "  Attr :  A = archiviert";

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int PdfCount(const std::string& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().extension() == ".pdf";
    return n;
}

} // namespace

class ProjectListPrintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!test::PrintServer::Available())
            QSKIP("needs root, cupsd, the cups-pdf backend and pdftotext");
        server_ = std::make_unique<test::PrintServer>();
        std::string why;
        QVERIFY2(server_->Start(why), why.c_str());
        qputenv("CUPS_SERVER", QByteArray("localhost:") + QByteArray::number(server_->port()));
        root_ = dir_.path() + "/";
    }

    void rowsCutTextsAndTheArchiveMark() {
        const std::string f = root_ + "Projekte M\xC3\xBCller/";
        // 56 characters and a remark of 90: both are cut.
        const std::string longName = "Wohnhaus mit Einliegerwohnung und Doppelgarage Nordost";
        const std::string longRemark = "Umbau des Dachgeschosses mit Gauben, neue Treppe und "
                                       "Balkon zur Gartenseite hin gelegen, Stra\xDF"
                                       "e";
        const std::vector<std::string> projects = {
            test::WriteListProject(f, "Haus", "Anbau Garage"),
            test::WriteListProject(f, "Scheune", "fertig", true),
            test::WriteListProject(f, longName, longRemark)};
        // The folder also holds files that are no projects.
        fs::copy_file(projects[0], f + "Kopie.txt");
        std::ofstream(f + "Fremd.PRJ") << "kein Projekt";

        server_->ClearOutput();
        FixedPrompter pr;
        QCOMPARE(PrintProjectListOn(server_->queue(), f, "#PV", Margins{}, pr), 1);
        QVERIFY(pr.asked.empty());
        QCOMPARE(server_->WaitForPdf().size(), size_t(1));
        const auto pages = PageGlyphs(server_->outDir());
        QCOMPARE(pages.size(), size_t(1));
        // Header and titles, one two-line row per project in file order (the
        // name cut at 50 characters, the remark at 70, "A" on the archived
        // one), nothing for the other files, the legend.
        std::vector<std::string> page = PageHead(f, 1);
        for (const std::string& p : projects)
            page = Join(page, Row(p));
        page.push_back(kLegend);
        GlyphKey key;
        QVERIFY2(key.Match(pages[0], GlyphKey::Expect(page), true), key.Read(pages[0]).c_str());
    }

    void emptyFolderPrintsNothingAndNonProjectsGiveOneEmptyPage() {
        const std::string empty = root_ + "Leer/";
        const std::string others = root_ + "Fremde Dateien/";
        fs::create_directories(empty);
        fs::create_directories(others);
        std::ofstream(others + "a.prj") << "kein Projekt";
        std::ofstream(others + "b.PRJ") << "";

        server_->ClearOutput();
        FixedPrompter pr;
        QCOMPARE(PrintProjectListOn(server_->queue(), empty, "#PV", Margins{}, pr), 0);
        QCOMPARE(PrintProjectListOn(server_->queue(), others, "#PV", Margins{}, pr), 1);
        QVERIFY(pr.asked.empty());
        QCOMPARE(server_->WaitForPdf().size(), size_t(1));
        // The queue got one document: the empty folder sent none.
        QCOMPARE(PdfCount(server_->outDir()), 1);
        const auto pages = PageGlyphs(server_->outDir());
        QCOMPARE(pages.size(), size_t(1));
        std::vector<std::string> page = PageHead(others, 1);
        page.push_back(kLegend);
        GlyphKey key;
        QVERIFY2(key.Match(pages[0], GlyphKey::Expect(page), true), key.Read(pages[0]).c_str());
    }

    void browserButtonPrintsPagesThatGoOnWithTheNextFile() {
        const std::string f = root_ + "Viele Projekte/";
        std::vector<std::string> paths, names;
        for (int i = 0; i < 40; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "Bauantrag %02i", i);
            // The remark carries every digit, so the read-back learns them.
            paths.push_back(test::WriteListProject(f, name, "Ziffern 0123456789"));
            names.push_back(std::string(name) + ".PRJ");
        }
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "TEST");
        App().programFolder = home.path() + "/";
        const auto keptSource = PrinterNameSource();
        PrinterNameSource() = [this] { return std::vector<std::string>{server_->queue()}; };
        CurrentPrinter().printerName = server_->queue();
        FixedPrompter pr(Answer::No);
        TCbMainForm window(App(), store, pr);
        TCbOpenDlg dlg(pr, &store, std::string());
        dlg.Start(f);
        auto* print = dlg.findChild<QToolButton*>(QStringLiteral("CmDruck"));
        QVERIFY(print);
        QVERIFY(print->isEnabled());

        server_->ClearOutput();
        // The printer selection appears under the list's caption; OK prints.
        QString caption;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != QStringLiteral("TCbDruckerSetup"))
                return;
            caption = d->windowTitle();
            d->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
        answer.start();
        print->click();
        answer.stop();
        PrinterNameSource() = keptSource;
        QCOMPARE(caption, QStringLiteral("Projektliste drucken"));
        QVERIFY(pr.asked.empty());

        QVERIFY(server_->WaitForPdf().size() >= 2);
        const auto pages = PageGlyphs(server_->outDir());
        QVERIFY(pages.size() >= 2);
        // Learnt from the first page's head and first row.
        GlyphKey key;
        QVERIFY2(key.Match(pages[0],
                           GlyphKey::Expect(Join(PageHead(dlg.list()->folder(), 1), Row(paths[0]))),
                           false),
                 key.Read(pages[0]).c_str());
        std::vector<std::string> printed;
        for (size_t n = 0; n < pages.size(); ++n) {
            const std::string text = key.Read(pages[n]);
            // Every page repeats header and titles with its own number.
            const std::string head = "Seite" + std::to_string(n + 1) + "AusdruckderProjektliste";
            QVERIFY2(text.find(head) != std::string::npos, text.c_str());
            QVERIFY2(text.find("AttrDateiVersionLanderstelltge\xC3\xA4ndertBemerkungvonvon") !=
                         std::string::npos,
                     text.c_str());
            // The legend closes the page ("=" is not learnt from the first row).
            QVERIFY2(text.size() > 20 && text.substr(text.size() - 17) == "Attr:A?archiviert",
                     text.c_str());
            for (size_t at = text.find("Bauantrag"); at != std::string::npos;
                 at = text.find("Bauantrag", at + 1))
                printed.push_back(text.substr(at, 9) + " " + text.substr(at + 9, 6));
        }
        // Every file once, page after page in file order.
        QCOMPARE(printed, names);
    }

    void cleanupTestCase() { server_.reset(); }

private:
    test::TempDir dir_;
    std::string root_;
    std::unique_ptr<test::PrintServer> server_;
};

QTEST_MAIN(ProjectListPrintTest)
#include "projectlist_print_test.moc"
