// Ident registers printed on a real print server (a private cupsd with a
// cups-pdf queue); the PDF the queue writes is read back page by page.
#include "appcore/prompt.h"
#include "common/printserver.h"
#include "common/testutil.h"
#include "formfill/renderrules.h"
#include "platform/cp1252.h"
#include "print/ui/identprint.h"
#include "survey/ident.h"
#include "survey/ui/identdialogs.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

using namespace plavoro;

namespace {

std::string Register(int first, int lines) {
    std::string r;
    for (int i = 0; i < lines; ++i) {
        char buf[80];
        std::snprintf(buf, sizeof buf,
                      "%010i   01.02.2026   10:00   /projekte/Stra\xDF"
                      "e\r\n",
                      first + i);
        r += buf;
    }
    return r;
}

// The queue's PDF keeps the glyphs but not which characters they stand for;
// each document uses one consistent substitution. It is learnt from lines whose
// text is known, and then read back from every page.
class GlyphKey {
public:
    static std::vector<std::string> Chars(const std::string& utf8) {
        std::vector<std::string> out;
        for (size_t i = 0; i < utf8.size();) {
            size_t n = 1;
            unsigned char c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0xF0)
                n = 4;
            else if (c >= 0xE0)
                n = 3;
            else if (c >= 0xC0)
                n = 2;
            std::string ch = utf8.substr(i, n);
            i += n;
            if (ch != " " && ch != "\t")
                out.push_back(ch);
        }
        return out;
    }
    static std::vector<std::string> Lines(const std::string& page) {
        std::vector<std::string> out;
        std::istringstream in(page);
        for (std::string l; std::getline(in, l);)
            if (l.find_first_not_of(" \f\r") != std::string::npos)
                out.push_back(l);
        return out;
    }
    // `plain` in CP1252; false when the glyph count does not match.
    bool Learn(const std::string& line, const std::string& plain) {
        auto g = Chars(line);
        auto p = Chars(Utf8FromCp1252(plain));
        if (g.size() != p.size())
            return false;
        for (size_t i = 0; i < g.size(); ++i)
            key_[g[i]] = p[i];
        return true;
    }
    // Learns only the known start and end of a line (the middle may be laid
    // out in ways the glyph count does not follow).
    bool LearnEnds(const std::string& line, const std::string& head, const std::string& tail) {
        auto g = Chars(line);
        auto h = Chars(Utf8FromCp1252(head));
        auto t = Chars(Utf8FromCp1252(tail));
        if (g.size() < h.size() + t.size())
            return false;
        for (size_t i = 0; i < h.size(); ++i)
            key_[g[i]] = h[i];
        for (size_t i = 0; i < t.size(); ++i)
            key_[g[g.size() - t.size() + i]] = t[i];
        return true;
    }
    // The page with known glyphs read back (blanks kept), unknown ones as '?'.
    std::string Read(const std::string& page) const {
        std::string out;
        for (size_t i = 0; i < page.size();) {
            size_t n = 1;
            unsigned char c = static_cast<unsigned char>(page[i]);
            if (c >= 0xF0)
                n = 4;
            else if (c >= 0xE0)
                n = 3;
            else if (c >= 0xC0)
                n = 2;
            std::string ch = page.substr(i, n);
            i += n;
            if (ch == " " || ch == "\n") {
                out += ch;
                continue;
            }
            auto it = key_.find(ch);
            out += it == key_.end() ? std::string("?") : it->second;
        }
        return out;
    }

private:
    std::map<std::string, std::string> key_;
};

// Blanks collapsed, so layout spacing does not matter.
std::string Squeeze(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || (!out.empty() && out.back() != ' '))
            out += c;
    return out;
}

// Where the queue drew a glyph as a blank, or the read-back could not learn
// it ("?": a glyph that only the random test folder's name uses), any
// character of `word` may stand; at least one character must match.
int CountLoose(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        size_t i = 0, known = 0;
        for (; i < word.size(); ++i) {
            const char c = text[at + i];
            if (c == word[i])
                ++known;
            else if (c != ' ' && c != '?')
                break;
        }
        if (i == word.size() && known > 0)
            ++n;
    }
    return n;
}

int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

} // namespace

class IdentPrintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!test::PrintServer::Available())
            QSKIP("needs root, cupsd, the cups-pdf backend and pdftotext");
        server_ = std::make_unique<test::PrintServer>();
        std::string why;
        QVERIFY2(server_->Start(why), why.c_str());
        // The print system is asked for the first time after this.
        qputenv("CUPS_SERVER", QByteArray("localhost:") + QByteArray::number(server_->port()));
        folder_ = dir_.path() + "/";
        dir_.write("statRLP.ini", Register(1234000, 150));
        dir_.write("statHES.ini", Register(8000100, 3));
        dir_.write("statSAC.ini", Register(12000010, 2));
        dir_.write("statNSA.ini", Register(305000500, 4));
    }

    void longRegisterGoesOnOverPages() {
        server_->ClearOutput();
        FixedPrompter prompter;
        PrintIdentLists({{0, "Rheinland-Pfalz", "RLP"}}, folder_, server_->queue(), Margins{},
                        prompter);
        QVERIFY(prompter.asked.empty());
        std::vector<std::string> pdf = server_->WaitForPdf(true);
        QVERIFY(pdf.size() >= 2);
        std::vector<std::string> pages = ReadBack(pdf, folder_ + "statRLP.ini", 1234000);
        QCOMPARE(pages.size(), pdf.size());
        std::string all;
        for (size_t n = 0; n < pages.size(); ++n) {
            const std::string t = Squeeze(pages[n]);
            QVERIFY2(t.find("Seite " + std::to_string(n + 1)) != std::string::npos, t.c_str());
            QCOMPARE(Count(t, "Ausdruck der Identnummerndatei "), 1);
            QCOMPARE(CountLoose(t, "statRLP.ini"), 1);
            QCOMPARE(Count(t, "Ident-Nr. Datum Zeit Projekt"), 1);
            // the header rule and the footer rule
            QCOMPARE(Count(t, std::string(64, '_')), 2);
            all += pages[n];
        }
        // every register line once
        for (int i = 0; i < 150; ++i) {
            char head[16];
            std::snprintf(head, sizeof head, "%010i", 1234000 + i);
            QVERIFY2(CountLoose(all, head) == 1, head);
        }
    }

    void secondAndFourthStateOfTheListArePrinted() {
        server_->ClearOutput();
        FixedPrompter prompter;
        TCbIdentDruck dlg(folder_, [&](const std::vector<IdentListEntry>& chosen) {
            PrintIdentLists(chosen, folder_, server_->queue(), Margins{}, prompter);
        });
        dlg.show();
        auto* liste = dlg.findChild<QListWidget*>(QStringLiteral("liste"));
        QVERIFY(liste);
        QCOMPARE(liste->count(), 4);
        liste->item(1)->setSelected(true);
        liste->item(3)->setSelected(true);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        std::vector<std::string> pdf = server_->WaitForPdf(true);
        QCOMPARE(pdf.size(), size_t(2));
        const std::string second = IdentRegisterPath(folder_, dlg.entries()[1].code);
        std::vector<std::string> pages = ReadBack(pdf, second, Start(dlg.entries()[1].code));
        QCOMPARE(pages.size(), size_t(2));
        // the registers of the second and fourth entry, in list order, each from page 1
        for (int k = 0; k < 2; ++k) {
            std::string path = IdentRegisterPath(folder_, dlg.entries()[k == 0 ? 1 : 3].code);
            const std::string& t = pages[static_cast<size_t>(k)];
            QVERIFY2(CountLoose(t, "stat" + path.substr(path.size() - 7)) == 1, t.c_str());
            QVERIFY(Squeeze(t).find("Seite 1") != std::string::npos);
        }
        int printedRegisters = 0;
        for (const auto& e : dlg.entries())
            printedRegisters += CountLoose(pages[0] + pages[1], "stat" + e.code + ".ini");
        QCOMPARE(printedRegisters, 2);
    }

    void missingRegisterAbortsWithMessage() {
        FixedPrompter prompter;
        PrintIdentLists({{0, "Bayern", "BAY"}}, folder_, server_->queue(), Margins{}, prompter);
        QCOMPARE(prompter.asked.size(), size_t(1));
        QCOMPARE(
            prompter.asked[0].text,
            std::string("Datei mit Identifikationsnummern f\xFCr Erhebungsbogen nicht gefunden"));
        FixedPrompter other;
        PrintIdentLists({{0, "Hessen", "HES"}}, folder_, "no_such_queue", Margins{}, other);
        QCOMPARE(other.asked.size(), size_t(1));
        QCOMPARE(other.asked[0].text, std::string("Fehler beim Drucken !"));
    }

    void cleanupTestCase() { server_.reset(); }

private:
    static int Start(const std::string& code) {
        return code == "RLP"   ? 1234000
               : code == "HES" ? 8000100
               : code == "SAC" ? 12000010
                               : 305000500;
    }
    // Learns the document's glyphs from the first page (its header, the path of
    // its register and its first register lines) and reads every page back.
    static std::vector<std::string> ReadBack(const std::vector<std::string>& pdf,
                                             const std::string& path, int first) {
        GlyphKey key;
        auto lines = GlyphKey::Lines(pdf.at(0));
        if (lines.size() < 8)
            return {};
        // The first glyph of a document may come out as a blank: the header
        // line is learnt from its end.
        bool ok = key.LearnEnds(lines[0], "", "Version 9.83 Seite 1") &&
                  key.LearnEnds(lines[1], "Ausdruck der Identnummerndatei ",
                                path.substr(path.rfind('/') + 1)) &&
                  key.Learn(lines[3], " Ident-Nr.       Datum          Zeit      Projekt") &&
                  key.Learn(lines[4], std::string(64, '_'));
        for (size_t i = 5; ok && i < lines.size() && i < 25; ++i) {
            std::string reg = Register(first + static_cast<int>(i - 5), 1);
            reg.resize(reg.size() - 2);
            if (lines[i].find_first_not_of(" ") != std::string::npos &&
                GlyphKey::Chars(lines[i]).size() == GlyphKey::Chars(Utf8FromCp1252(reg)).size())
                ok = key.Learn(lines[i], reg);
        }
        if (!ok)
            return {};
        std::vector<std::string> out;
        for (const auto& p : pdf)
            out.push_back(key.Read(p));
        return out;
    }

    test::TempDir dir_;
    std::string folder_;
    std::unique_ptr<test::PrintServer> server_;
};

QTEST_MAIN(IdentPrintTest)
#include "identprint_test.moc"
