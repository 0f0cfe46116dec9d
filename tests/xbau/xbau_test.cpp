// XBau applications: the message against the official schemas (libxml2 and
// xmllint), the data where a receiving system looks for it, the PDF
// attachments, the round trip into an empty project, and hostile messages.
#include "common/testutil.h"
#include "exchange/xbau.h"
#include "platform/fsutil.h"
#include "print/gfx/pdfa.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <gtest/gtest.h>

namespace plavoro {
namespace {

using test::TempDir;

std::string SchemaFile() {
    return test::DemoDir() + "/XBAU/2.6/xbau-nachrichten-baugenehmigung.xsd";
}

// Every command is run against the demo installation through `--home`, with Qt's offscreen
// platform so that no display is needed; the exit code is returned, and stdout and stderr are
// captured only when pointers are passed.
int Cli(const std::vector<std::string>& args, std::string* out = nullptr,
        std::string* err = nullptr) {
    std::vector<std::string> a{"--home", test::DemoDir()};
    a.insert(a.end(), args.begin(), args.end());
    return test::RunProgram(test::CliPath(), a, out, err, {"QT_QPA_PLATFORM=offscreen"});
}

// xmllint, the reference reader, with the shipped schemas and no network.
int XmlLint(const std::string& file, std::string* err) {
    // `--noout` keeps the document from being echoed and `--nonet` forbids fetching, so every
    // schema import has to resolve from the shipped files; exit status 0 means the file is valid.
    return test::RunProgram("/usr/bin/xmllint",
                            {"--noout", "--nonet", "--schema", SchemaFile(), file}, nullptr, err);
}

// Evaluates XPath the way a receiving system would, on a file.
class XPathDoc {
public:
    // XML_PARSE_NONET stops network loads, and XML_PARSE_HUGE lifts libxml2's size limits so that
    // large base64 attachments parse. The XBau namespace is bound to prefix "x"; elements outside
    // it are addressed without a prefix in the paths below. If parsing fails, ctx_ stays null and
    // ok() is false.
    explicit XPathDoc(const std::string& file) {
        doc_ = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        if (doc_) {
            ctx_ = xmlXPathNewContext(doc_);
            xmlXPathRegisterNs(ctx_, BAD_CAST "x", BAD_CAST "http://www.xleitstelle.de/xbau/2/6");
        }
    }
    // The XPath context refers to the document, so it is freed first.
    ~XPathDoc() {
        if (ctx_)
            xmlXPathFreeContext(ctx_);
        if (doc_)
            xmlFreeDoc(doc_);
    }
    bool ok() const { return ctx_ != nullptr; }
    std::vector<std::string> All(const std::string& path) const {
        std::vector<std::string> out;
        // A failed expression gives a null result and an empty vector; xmlXPathFreeObject does
        // nothing on null.
        xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST path.c_str(), ctx_);
        if (r && r->nodesetval)
            for (int i = 0; i < r->nodesetval->nodeNr; ++i) {
                // The caller owns the string from xmlNodeGetContent and frees it; a node without
                // content still adds an empty entry, so the result has one entry per matched node,
                // in document order.
                xmlChar* s = xmlNodeGetContent(r->nodesetval->nodeTab[i]);
                out.emplace_back(s ? reinterpret_cast<const char*>(s) : "");
                xmlFree(s);
            }
        xmlXPathFreeObject(r);
        return out;
    }
    std::string One(const std::string& path) const {
        auto all = All(path);
        // When not exactly one node matches, the result is a marker such as "<0 nodes>" or "<2
        // nodes>", so a failed comparison shows the count instead of a misleading value.
        return all.size() == 1 ? all.front() : "<" + std::to_string(all.size()) + " nodes>";
    }

private:
    xmlDocPtr doc_ = nullptr;
    xmlXPathContextPtr ctx_ = nullptr;
};

QJsonObject Dump(const std::string& prj) {
    std::string out, err;
    // EXPECT rather than ASSERT lets the test go on; if the output is not JSON, fromJson gives an
    // empty object and the later lookups find nothing.
    EXPECT_EQ(Cli({"dump", prj}, &out, &err), 0) << err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

// The names and the description carry XML markup characters (&, <, >, quotes) together with
// multi-byte UTF-8, to test both escaping and encoding; the single attachment holds only a minimal
// PDF header and end marker.
XbauAntrag SampleAntrag() {
    XbauAntrag a;
    a.bauherr = {"M\xC3\xBC\xC3\x9Fig",
                 "J\xC3\xBCrgen",
                 "Hauptstra\xC3\x9F\x65 12a",
                 "80331",
                 "M\xC3\xBCnchen",
                 "",
                 "089 1234",
                 "",
                 "j@example.de"};
    a.entwurf.name = "B\xC3\xBCro Gr\xC3\xB6\xC3\x9F & Partner <Nord>";
    a.entwurf.strasse = "Lindenweg";
    a.kammerNummer = "12345";
    a.bezeichnung = "Neubau \"Haus am H\xC3\xBCgel\" <EFH> & 'Garage'";
    a.massnahmen = {"Neubau"};
    a.gemeinde = "Bad T\xC3\xB6lz";
    a.grundstueck.strasse = "Am B\xC3\xBChl 7";
    a.grundstueck.plz = "83646";
    a.grundstueck.ort = "Bad T\xC3\xB6lz";
    a.gemarkung = "T\xC3\xB6lz";
    a.flur = "3";
    a.flurstuecke = {"112/4", "112/5"};
    a.bundesland = "09";
    a.uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    a.created = "2026-12-13T14:00:00+01:00";
    a.anlagen.push_back({"Bauantrag", "Bauantrag.pdf", "0200", "2026-12-13", "%PDF-1.4\n%%EOF\n"});
    return a;
}

TEST(XbauMessage, MarkupAndUmlautsStayValidAndReadBack) {
    const XbauMapping m = XbauMapping::Defaults();
    const XbauAntrag a = SampleAntrag();
    const std::string xml = BuildXbauMessage(a, m);
    // The library's own validator returns a list of findings, and an empty list means the message
    // passed.
    EXPECT_EQ(ValidateXbauMessage(xml, SchemaFile()), std::vector<std::string>{});
    TempDir t;
    const std::string file = t.file("antrag.xml");
    ASSERT_TRUE(WriteFileAtomic(file, xml));
    std::string err;
    // The same message is checked a second time, by the external reader on the written file.
    EXPECT_EQ(XmlLint(file, &err), 0) << err;
    XPathDoc d(file);
    ASSERT_TRUE(d.ok());
    // Comparing the XPath text with the raw input shows that markup characters were escaped on
    // writing and come back unchanged on parsing.
    EXPECT_EQ(d.One("//x:bezeichnungDesBauvorhabens"), a.bezeichnung);
    EXPECT_EQ(d.One("//x:entwurfsverfasser/x:personendaten/organisation/name/name"),
              a.entwurf.name);

    XbauAntrag back;
    std::string error;
    ASSERT_TRUE(ReadXbauMessage(xml, back, error)) << error;
    EXPECT_EQ(back.bezeichnung, a.bezeichnung);
    EXPECT_EQ(back.bauherr.name, a.bauherr.name);
    EXPECT_EQ(back.bauherr.vorname, a.bauherr.vorname);
    EXPECT_EQ(back.bauherr.strasse, a.bauherr.strasse);
    EXPECT_EQ(back.bauherr.email, a.bauherr.email);
    EXPECT_EQ(back.entwurf.name, a.entwurf.name);
    EXPECT_EQ(back.kammerNummer, a.kammerNummer);
    EXPECT_EQ(back.gemeinde, a.gemeinde);
    EXPECT_EQ(back.gemarkung, a.gemarkung);
    EXPECT_EQ(back.flurstuecke, a.flurstuecke);
    // The measure was given as text but reads back as code "11", so this field does not round-trip
    // unchanged.
    EXPECT_EQ(back.massnahmen, std::vector<std::string>{"11"});
    ASSERT_EQ(back.anlagen.size(), 1u);
    EXPECT_EQ(back.anlagen[0].fileName, "Bauantrag.pdf");
}

TEST(XbauMessage, BusinessRulesOfTheWrittenElements) {
    const XbauMapping m = XbauMapping::Defaults();
    XbauAntrag a = SampleAntrag();
    // A DVDV identifier is a three-letter prefix, a colon and digits.
    a.behoerdeKennung = "Landratsamt";
    // A value that does not fit the identifier pattern gives exactly one finding, and that finding
    // names the "leser" element.
    auto f = ValidateXbauMessage(BuildXbauMessage(a, m), SchemaFile());
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("\"leser\""), std::string::npos) << f[0];
    a.behoerdeKennung = "bau:091730000";
    EXPECT_TRUE(ValidateXbauMessage(BuildXbauMessage(a, m), SchemaFile()).empty());
    // No element may be empty, even where the schema allows it.
    std::string xml = BuildXbauMessage(a, m);
    const std::string flur = "<flur>3</flur>";
    // This depends on the builder writing exactly `<flur>3</flur>` from the sample's flur value;
    // the element is then left holding only a space.
    xml.replace(xml.find(flur), flur.size(), "<flur> </flur>");
    f = ValidateXbauMessage(xml, SchemaFile());
    ASSERT_FALSE(f.empty());
    // Content made only of whitespace counts as empty, and the last finding names the element.
    EXPECT_NE(f.back().find("flur"), std::string::npos) << f.back();
}

TEST(XbauMessage, PartsOfTheMasterData) {
    struct Case {
        std::string in;
        std::vector<std::string> parcels;
    };
    // Comma, semicolon and newline all separate parcels and surrounding spaces are trimmed, so " 7
    // ;8/1\n9" gives three parcels; a string of only separators and spaces gives none.
    for (const Case& c : std::vector<Case>{
             {"112/4, 112/5", {"112/4", "112/5"}}, {" 7 ;8/1\n9", {"7", "8/1", "9"}}, {" , ", {}}})
        EXPECT_EQ(SplitFlurstuecke(c.in), c.parcels) << c.in;
    // Characters such as '/' and ':' become '_', while spaces, parentheses and non-ASCII bytes
    // stay, and ".pdf" is appended; "***" becomes "___.pdf".
    EXPECT_EQ(XbauFileName("Bauantrag (Seite 1/2): \xC3\x84nderung"),
              "Bauantrag (Seite 1_2)_ \xC3\x84nderung.pdf");
    EXPECT_EQ(XbauFileName("***"), "___.pdf");
    EXPECT_EQ(XbauBundesland("BAY"), "09");
    // A code without a known mapping gives an empty string rather than an error.
    EXPECT_EQ(XbauBundesland("A01"), "");
    XbauAntrag a = SampleAntrag();
    a.gemarkung.clear();
    a.flur.clear();
    // Missing items are joined with "; " after a fixed lead-in, in the order XbauMissing lists
    // them.
    EXPECT_EQ(XbauMissingText(XbauMissing(a)),
              "F\xC3\xBCr den XBau-Antrag fehlt: Gemarkung des Baugrundst\xC3\xBC"
              "cks; Flur des Baugrundst\xC3\xBC"
              "cks");
}

TEST(XbauImport, HostileMessagesAreRefusedWithoutReadingAnything) {
    TempDir t;
    // This file's contents act as a marker: the check at the end requires that they appear in no
    // error text.
    t.write("secret.txt", "GEHEIM");
    const std::string ns = "xmlns:x=\"http://www.xleitstelle.de/xbau/2/6\"";
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The entity case has a valid root, namespace and version, so the DOCTYPE is the only ground
    // for refusal; the second case shows that an external DTD is refused even with an unrelated
    // root. The other cases cover a different message type in the same namespace, a missing
    // namespace, a different version, binary bytes and empty input.
    const std::vector<Case> cases = {
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file://" + t.file("secret.txt") +
             "\">]><x:baugenehmigung.antrag.0200 " + ns +
             " version=\"2.6\"><x:bauvorhaben><x:bezeichnungDesBauvorhabens>&e;</"
             "x:bezeichnungDesBauvorhabens></x:bauvorhaben></x:baugenehmigung.antrag.0200>",
         "DTD"},
        {"external DTD",
         "<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"http://example.invalid/x.dtd\"><a/>", "DTD"},
        {"wrong root", "<x:baugenehmigung.bescheid.0203 " + ns + " version=\"2.6\"/>",
         "kein XBau-Bauantrag"},
        {"wrong namespace", "<baugenehmigung.antrag.0200 version=\"2.6\"/>", "kein XBau-Bauantrag"},
        {"wrong version", "<x:baugenehmigung.antrag.0200 " + ns + " version=\"2.5\"/>",
         "XBau-Version \xE2\x80\x9E"
         "2.5"},
        {"not XML", "Bauantrag\x01\x02", "kein wohlgeformtes XML"},
        {"empty", "", "kein wohlgeformtes XML"},
    };
    for (const Case& c : cases) {
        XbauAntrag a;
        // This sentinel lets the test see whether a failed read wrote anything into the target.
        a.bezeichnung = "unber\xC3\xBChrt";
        std::string error;
        EXPECT_FALSE(ReadXbauMessage(c.bytes, a, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // A refused message leaves the target exactly as it was, with no partial fill.
        EXPECT_EQ(a.bezeichnung, "unber\xC3\xBChrt") << c.what;
        EXPECT_EQ(error.find("GEHEIM"), std::string::npos) << c.what;
    }
}

// A Bavarian project of the demo template with umlauts in every name and
// two parcels, written as an application and read back into an empty one.
class XbauCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        // The project is created from the demo template for the state, and each value is then set
        // by its own CLI call, which opens and saves the file again. A failed ASSERT ends the test
        // before the test body runs.
        ASSERT_EQ(Cli({"new", "--state", "BAY", "--name", "W\xC3\xBCrmtal", "--dir", dir.path(),
                       "--template", test::DemoDir() + "/VORLAGEN/Wohnhaus BAY.PJT"},
                      nullptr, &err),
                  0)
            << err;
        // The project file is named after the project name with ".PRJ" appended, inside `--dir`.
        prj = dir.file("W\xC3\xBCrmtal.PRJ");
        for (const auto& [n, v] : Values())
            ASSERT_EQ(Cli({"set", prj, "--stamm", std::to_string(n), v}, nullptr, &err), 0) << err;
    }
    // The same list sets the values and drives the round-trip check. That check compares the two
    // projects' dumps rather than these literals, so entries such as the empty 21 are compared
    // however dump reports them.
    static std::vector<std::pair<int, std::string>> Values() {
        return {{10, "M\xC3\xBC\xC3\x9Fig"},
                {11, "J\xC3\xBCrgen"},
                {13, "Hauptstra\xC3\x9F\x65 12a"},
                {14, "80331"},
                {15, "M\xC3\xBCnchen"},
                {16, "089 1234"},
                {19, "j.muessig@example.de"},
                {20, "Architekturb\xC3\xBCro Gr\xC3\xB6\xC3\x9F & Partner"},
                {21, ""}, // an office: no first name
                {23, "Lindenstra\xC3\x9F\x65 5"},
                {24, "90762"},
                {25, "F\xC3\xBCrth"},
                {29, "buero@example.de"},
                {57, "BY-12345"},
                {40, "Bad T\xC3\xB6lz"},
                {41, "\xC3\x96"
                     "d"},
                {43, "Am B\xC3\xBChl 7"},
                {44, "83646"},
                {45, "Bad T\xC3\xB6lz"},
                {46, "T\xC3\xB6lz-S\xC3\xBC"
                     "d"},
                {47, "3"},
                {48, "112/4, 112/5"},
                {50, "Neubau \"Haus am H\xC3\xBCgel\" <EFH> & Garage"},
                {51, "X"}};
    }
    TempDir dir;
    std::string prj;
};

TEST_F(XbauCli, ApplicationIsValidCompleteAndRoundTrips) {
    const std::string xml = dir.file("antrag.xml");
    std::string out, err;
    // The application is written straight to the file given with `-o`, and the run must succeed
    // before the schema check.
    ASSERT_EQ(Cli({"xbau", prj, "-o", xml}, &out, &err), 0) << err;
    ASSERT_EQ(XmlLint(xml, &err), 0) << err;

    XPathDoc d(xml);
    ASSERT_TRUE(d.ok());
    // The root and the XBau elements carry the "x" prefix; header and person elements from outside
    // that namespace carry none.
    const std::string root = "/x:baugenehmigung.antrag.0200";
    const std::string bv = root + "/x:bauvorhaben";
    // The message type code matches the suffix of the root element's name.
    EXPECT_EQ(d.One(root + "/nachrichtenkopf.g2g/identifikation.nachricht/nachrichtentyp/code"),
              "0200");
    // The author is filled from the office name in stamm 20, not from the builder.
    EXPECT_EQ(d.One(root + "/nachrichtenkopf.g2g/autor/name"),
              "Architekturb\xC3\xBCro Gr\xC3\xB6\xC3\x9F & Partner");
    EXPECT_EQ(
        d.One(bv + "/x:beteiligte/x:bauherr/x:bauherr/natuerlichePerson/name/familienname/name"),
        "M\xC3\xBC\xC3\x9Fig");
    // The applicant's place comes from stamm 15, the builder's own address.
    EXPECT_EQ(d.One(root + "/x:antragsteller/natuerlichePerson/anschrift/ort"), "M\xC3\xBCnchen");
    EXPECT_EQ(
        d.One(bv + "/x:beteiligte/x:entwurfsverfasser/x:personendaten/organisation/name/name"),
        "Architekturb\xC3\xBCro Gr\xC3\xB6\xC3\x9F & Partner");
    // The `//` step finds the membership number at any depth below the project, and One still
    // insists that there is exactly one.
    EXPECT_EQ(d.One(bv + "//x:mitgliedsnummer"), "BY-12345");
    EXPECT_EQ(d.One(bv + "/x:bezeichnungDesBauvorhabens"),
              "Neubau \"Haus am H\xC3\xBCgel\" <EFH> & Garage");
    // As in the sample test, the measure text becomes code "11".
    EXPECT_EQ(d.One(bv + "/x:gegenstand/x:artDerMassnahme/code"), "11");
    const std::string g = bv + "/x:verortung/x:baugrundstueck/x:grundstueck";
    EXPECT_EQ(d.One(g + "/x:anschrift/ort"), "Bad T\xC3\xB6lz");
    // "112/4, 112/5" gives two parcels, and the part after the slash becomes nenner, so the values
    // are 4 and 5. Each parcel repeats the gemarkung and the state code "09" derived from BAY,
    // which is why each list holds two equal entries.
    EXPECT_EQ(d.All(g + "/x:flurstueck/kodierungFlurstueck/nenner"),
              (std::vector<std::string>{"4", "5"}));
    EXPECT_EQ(d.All(g + "/x:flurstueck/kodierungFlurstueck/gemarkung/bezeichnung"),
              (std::vector<std::string>{"T\xC3\xB6lz-S\xC3\xBC"
                                        "d",
                                        "T\xC3\xB6lz-S\xC3\xBC"
                                        "d"}));
    EXPECT_EQ(d.All(g + "/x:flurstueck/bundesland/code"), (std::vector<std::string>{"09", "09"}));

    // One PDF/A document per form of the project, each a valid PDF.
    const QJsonArray forms = Dump(prj)["forms"].toArray();
    const auto uris =
        d.All(root + "/x:anlagen/anlage/anhangOderVerlinkung/verlinkung/uriVerlinkung");
    const auto titles = d.All(root + "/x:anlagen/anlage/bezeichnung");
    ASSERT_FALSE(uris.empty());
    EXPECT_EQ(uris.size(), static_cast<size_t>(forms.size()));
    EXPECT_EQ(titles.size(), uris.size());
    const std::string prefix = "data:application/pdf;base64,";
    for (size_t i = 0; i < uris.size(); ++i) {
        // `rfind(prefix, 0) == 0` is a starts-with test; the attachments are embedded as data
        // URIs, not linked files.
        ASSERT_EQ(uris[i].rfind(prefix, 0), 0u);
        // With AbortOnBase64DecodingErrors, an invalid character gives an empty array, which the
        // PDF checks below then reject.
        const QByteArray pdf =
            QByteArray::fromBase64(QByteArray::fromStdString(uris[i].substr(prefix.size())),
                                   QByteArray::AbortOnBase64DecodingErrors);
        const std::string file = dir.file("anlage" + std::to_string(i) + ".pdf");
        ASSERT_TRUE(WriteFileAtomic(file, pdf.toStdString()));
        // qpdf's exit status checks the structure; CheckPdfA then checks PDF/A conformance and
        // reports its first problem with the form's title.
        EXPECT_EQ(test::RunProgram("/usr/bin/qpdf", {"--check", file}, nullptr, &err), 0)
            << titles[i] << err;
        const PdfAFindings f = CheckPdfA(file);
        EXPECT_TRUE(f.ok()) << titles[i] << ": " << (f.problems.empty() ? "" : f.problems[0]);
    }

    // Taken into an empty project, the master data come back as they were.
    ASSERT_EQ(Cli({"new", "--state", "BAY", "--name", "Leer\xC3\xA4", "--dir", dir.path()}, nullptr,
                  &err),
              0)
        << err;
    const std::string empty = dir.file("Leer\xC3\xA4.PRJ");
    ASSERT_EQ(Cli({"xbau-import", empty, xml}, &out, &err), 0) << err;
    const QJsonObject before = Dump(prj)["stamm"].toObject();
    const QJsonObject after = Dump(empty)["stamm"].toObject();
    // Each stamm number is looked up as a string key in both dumps, and the value after the import
    // must equal the source project's value.
    for (const auto& [n, v] : Values())
        EXPECT_EQ(after[QString::number(n)].toString(), before[QString::number(n)].toString()) << n;
}

TEST_F(XbauCli, MissingPlotDataIsNamedAndNothingIsWritten) {
    std::string err;
    // Setting a stamm value to an empty string clears it, so the export must fail with the same
    // missing-data message as in the library test.
    ASSERT_EQ(Cli({"set", prj, "--stamm", "46", ""}, nullptr, &err), 0) << err;
    ASSERT_EQ(Cli({"set", prj, "--stamm", "47", ""}, nullptr, &err), 0) << err;
    const std::string xml = dir.file("antrag.xml");
    EXPECT_NE(Cli({"xbau", prj, "-o", xml}, nullptr, &err), 0);
    EXPECT_NE(err.find("F\xC3\xBCr den XBau-Antrag fehlt: Gemarkung des Baugrundst\xC3\xBC"
                       "cks; Flur des Baugrundst\xC3\xBC"
                       "cks"),
              std::string::npos)
        << err;
    EXPECT_FALSE(FileExists(xml));
}

TEST_F(XbauCli, ImportWithAnEntityChangesNothing) {
    const QJsonObject before = Dump(prj)["stamm"].toObject();
    const std::string bad = dir.file("boese.xml");
    // The entity points at a local system file, so reading it would leak text into the
    // description.
    dir.write("boese.xml",
              "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
              "<x:baugenehmigung.antrag.0200 xmlns:x=\"http://www.xleitstelle.de/xbau/2/6\" "
              "version=\"2.6\"><x:bauvorhaben><x:bezeichnungDesBauvorhabens>&e;"
              "</x:bezeichnungDesBauvorhabens></x:bauvorhaben></x:baugenehmigung.antrag.0200>");
    std::string err;
    EXPECT_NE(Cli({"xbau-import", prj, bad}, nullptr, &err), 0);
    EXPECT_NE(err.find("DTD"), std::string::npos) << err;
    // The whole stamm object is compared, so no field may change, not only the description.
    EXPECT_EQ(Dump(prj)["stamm"].toObject(), before);
}

} // namespace
} // namespace plavoro
