// Authorities' PDFs as other programs write them, built object by object:
// on-states other than /Yes, boxes shown twice, radio groups, combo boxes,
// fonts with their own encoding, multi-line fields, fields whose widgets are
// kids, signatures, XFA and hostile field trees. The filled file is read the
// way a printing service does: its appearances flattened into the page.
#include "catalogue/gfx/pdfdocument.h"
#include "catalogue/pdfformset.h"
#include "common/testutil.h"
#include "pdfform/cli_fixture.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"

#define POINTERHOLDER_TRANSITION 4
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace plavoro {
namespace {

using test::Installation;
using test::TempDir;

// A PDF written object by object; object numbers start at 1.
class HandPdf {
public:
    // Appends a body and returns its object number, which is the new count, so the first object is
    // 1 and numbers follow the order of calls.
    int Add(std::string body) {
        objs_.push_back(std::move(body));
        return static_cast<int>(objs_.size());
    }
    // Takes a number for an object whose body must name objects added later, like a catalogue that
    // names its pages; its empty body must be replaced with Set before Build, or the object is
    // written with nothing between obj and endobj.
    int Reserve() { return Add(std::string()); }
    // n must be a number returned by Add or Reserve; it indexes objs_ at n - 1.
    void Set(int n, std::string body) { objs_[static_cast<size_t>(n - 1)] = std::move(body); }
    // /Length counts the bytes of data alone: the line break after stream and the one before
    // endstream lie outside it, so data "BT ET" gives /Length 5.
    static std::string Stream(const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    }
    static std::string Ref(int n) { return std::to_string(n) + " 0 R"; }
    // Objects are written in number order, each offset noted before it, then a classic
    // cross-reference table; root must be a number of this writer, and trailerExtra is pasted into
    // the trailer dictionary as written.
    std::string Build(int root, const std::string& trailerExtra = std::string()) const {
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> at;
        for (size_t i = 0; i < objs_.size(); ++i) {
            at.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objs_[i] + "\nendobj\n";
        }
        const size_t xref = out.size();
        // The table starts at object 0, the head of the free list, so its size is one more than
        // the object count: three objects give "0 4".
        out += "xref\n0 " + std::to_string(objs_.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t a : at) {
            char b[24];
            // Each entry is a ten-digit byte offset, generation 00000 and n, with a space before
            // the newline, which makes the fixed 20 bytes an entry must have.
            std::snprintf(b, sizeof b, "%010zu 00000 n \n", a);
            out += b;
        }
        out += "trailer\n<< /Size " + std::to_string(objs_.size() + 1) + " /Root " + Ref(root) +
               " " + trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    // Object bodies; object n sits at index n - 1.
    std::vector<std::string> objs_;
};

// What a test form holds besides its ordinary fields.
struct Extras {
    std::string title = "Bauantrag Hand";
    bool signature = false;              // a signed signature field, certified without changes
    bool xfa = false;                    // an XFA part beside the fields
    bool xfaOnly = false;                // only the XFA part, no fields
    bool preFilled = false;              // the box ticked on both widgets, a name typed in
    std::vector<std::string> moreFields; // plain text fields
};

// The form: a text field in a font with an /Encoding dictionary (codes of
// its own for the umlauts), a centred multi-line field, a box with the
// on-state /Ja shown by two widgets, a box with /On, a radio group, a combo
// box and a text field whose widgets are its kids.
std::string HandForm(const Extras& x = Extras()) {
    HandPdf p;
    // Reserved first so they get numbers 1, 2 and 3, and the objects below can point at the page
    // before its body, which lists their widgets, is known.
    const int cat = p.Reserve(), pages = p.Reserve(), page = p.Reserve();
    // The /Differences array gives codes from 1 upward to the named glyphs, so in this font code 1
    // is ü and 11 is Ö; text can show these characters only through these codes.
    const int font =
        p.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
              "/Differences [ 1 /udieresis /Udieresis /germandbls /adieresis /Euro /quotedblbase "
              "/quotedblleft /endash /odieresis /Adieresis /Odieresis ] >> >>");
    const int zadb = p.Add("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    const int content = p.Add(HandPdf::Stream("", "BT /F1 12 Tf 50 800 Td (Antrag) Tj ET"));
    // Every widget points to its page and carries /F 4, the print flag.
    const std::string w = " /Type /Annot /Subtype /Widget /F 4 /P " + HandPdf::Ref(page);
    std::vector<int> fields, annots;
    // A field that is its own widget: one object number goes into both the field list and the
    // page's annotation list.
    auto text = [&](const std::string& name, const std::string& rect, const std::string& more) {
        int n = p.Add("<< /FT /Tx /T (" + name + ") /DA (/F1 10 Tf 0 g) /Rect [" + rect + "]" + w +
                      more + " >>");
        fields.push_back(n);
        annots.push_back(n);
    };
    // The appearance of the pre-filled name; it is always written but referenced only when
    // preFilled is set.
    const int nameAp =
        p.Add(HandPdf::Stream("/Subtype /Form /BBox [0 0 250 20] /Resources << /Font << /F1 " +
                                  HandPdf::Ref(font) + " >> >>",
                              "/Tx BMC q BT /F1 10 Tf 0 g 2 6 Td (Vorbelegt) Tj ET Q EMC"));
    text("Name", "50 700 300 720",
         x.preFilled ? " /V (Vorbelegt) /AP << /N " + HandPdf::Ref(nameAp) + " >>" : "");
    // /Ff 4096 is the multi-line flag and /Q 1 centres the text.
    text("Beschreibung", "50 600 300 680", " /Ff 4096 /Q 1");
    const int on =
        p.Add(HandPdf::Stream("/BBox [0 0 12 12]", "q BT /ZaDb 10 Tf 1 1 Td (4) Tj ET Q"));
    const int off = p.Add(HandPdf::Stream("/BBox [0 0 12 12]", ""));
    // Each box widget gets a normal appearance per state: the on-state named by state, drawn with
    // a ZapfDingbats glyph, and /Off, an empty stream that draws nothing.
    auto ap = [&](const std::string& state) {
        return " /AP << /N << /" + state + " " + HandPdf::Ref(on) + " /Off " + HandPdf::Ref(off) +
               " >> >>";
    };
    // Two widgets of one box, on-state /Ja.
    const int neubau = p.Reserve();
    // One name serves as the field's /V and as each widget's /AS, so the pre-filled box is ticked
    // at both.
    const std::string ticked = x.preFilled ? "Ja" : "Off";
    const int nb1 = p.Add("<< /Parent " + HandPdf::Ref(neubau) + " /Rect [50 500 62 512]" + w +
                          ap("Ja") + " /AS /" + ticked + " >>");
    const int nb2 = p.Add("<< /Parent " + HandPdf::Ref(neubau) + " /Rect [50 300 62 312]" + w +
                          ap("Ja") + " /AS /" + ticked + " >>");
    // The parent is Set only after its kids exist, since /Kids needs their numbers and each kid's
    // /Parent needs this one.
    p.Set(neubau, "<< /FT /Btn /T (Neubau) /V /" + ticked + " /Kids [" + HandPdf::Ref(nb1) + " " +
                      HandPdf::Ref(nb2) + "] >>");
    fields.push_back(neubau);
    annots.insert(annots.end(), {nb1, nb2});
    // A box whose widget is the field, on-state /On.
    const int abriss = p.Add("<< /FT /Btn /T (Abriss) /V /Off /Rect [100 500 112 512]" + w +
                             ap("On") + " /AS /Off >>");
    fields.push_back(abriss);
    annots.push_back(abriss);
    // A radio group of two options.
    const int art = p.Reserve();
    const int r1 = p.Add("<< /Parent " + HandPdf::Ref(art) + " /Rect [50 450 62 462]" + w +
                         ap("Wohnhaus") + " /AS /Off >>");
    const int r2 = p.Add("<< /Parent " + HandPdf::Ref(art) + " /Rect [100 450 112 462]" + w +
                         ap("Gewerbe") + " /AS /Off >>");
    // /Ff 49152 is the radio flag 32768 plus the no-toggle-to-off flag 16384; each kid has its own
    // on-state, Wohnhaus or Gewerbe.
    p.Set(art, "<< /FT /Btn /Ff 49152 /T (Art) /V /Off /Kids [" + HandPdf::Ref(r1) + " " +
                   HandPdf::Ref(r2) + "] >>");
    fields.push_back(art);
    annots.insert(annots.end(), {r1, r2});
    // A combo box that allows its options only.
    const int bauart = p.Add("<< /FT /Ch /Ff 131072 /T (Bauweise) /Opt [(Massiv) (Holz)] "
                             "/DA (/F1 10 Tf 0 g) /Rect [50 400 200 420]" +
                             w + " >>");
    fields.push_back(bauart);
    annots.push_back(bauart);
    // A text field whose widget is a kid of its own.
    const int ort = p.Reserve();
    const int ortW =
        p.Add("<< /Parent " + HandPdf::Ref(ort) + " /Rect [50 350 300 370]" + w + " >>");
    p.Set(ort, "<< /FT /Tx /T (Bauort) /DA (/F1 10 Tf 0 g) /Kids [" + HandPdf::Ref(ortW) + "] >>");
    fields.push_back(ort);
    annots.push_back(ortW);
    // Extra fields are 10 by 0.2 points, stacked down from y 250 in steps of 0.2: the first spans
    // 250.00 to 250.20, the second 249.80 to 250.00, so a thousand of them end near y 50, still on
    // the page.
    double y = 250;
    for (const std::string& name : x.moreFields) {
        char rect[64];
        std::snprintf(rect, sizeof rect, "300 %.2f 310 %.2f", y, y + 0.2);
        y -= 0.2;
        text(name, rect, "");
    }
    std::string acroExtra, rootExtra;
    if (x.signature) {
        // The signature value is named both by the field and by /Perms /DocMDP with /P 1, which
        // certifies the form with no changes allowed.
        const int sigv = p.Add("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter "
                               "/adbe.pkcs7.detached /ByteRange [0 0 0 0] /Contents <00> "
                               "/Reference [<< /Type /SigRef /TransformMethod /DocMDP "
                               "/TransformParams << /Type /TransformParams /P 1 /V /1.2 >> >>] >>");
        const int sig = p.Add("<< /FT /Sig /T (Unterschrift) /V " + HandPdf::Ref(sigv) +
                              " /Rect [0 0 0 0]" + w + " >>");
        fields.push_back(sig);
        annots.push_back(sig);
        // /SigFlags 3 sets both the signatures-exist and the append-only bits.
        acroExtra += " /SigFlags 3";
        rootExtra += " /Perms << /DocMDP " + HandPdf::Ref(sigv) + " >>";
    }
    if (x.xfa || x.xfaOnly) {
        const int xfa = p.Add(HandPdf::Stream(
            "", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><template/></xdp:xdp>"));
        acroExtra += " /XFA " + HandPdf::Ref(xfa);
    }
    // Fields and annotations are emptied after the XFA stream was added; the field objects stay in
    // the file but nothing refers to them, so only the XFA part describes the form.
    if (x.xfaOnly) {
        fields.clear();
        annots.clear();
        rootExtra += " /NeedsRendering true";
    }
    auto refs = [](const std::vector<int>& v) {
        std::string s;
        for (int n : v)
            s += HandPdf::Ref(n) + " ";
        return s;
    };
    const int info = p.Add("<< /Title (" + x.title + ") >>");
    // The catalogue is Set last because it needs the final field list and the extra AcroForm and
    // root keys; /DR lists both fonts under the names the /DA strings use.
    p.Set(cat, "<< /Type /Catalog /Pages " + HandPdf::Ref(pages) + " /AcroForm << /Fields [" +
                   refs(fields) + "] /DR << /Font << /F1 " + HandPdf::Ref(font) + " /ZaDb " +
                   HandPdf::Ref(zadb) + " >> >> /DA (/F1 0 Tf 0 g)" + acroExtra + " >>" +
                   rootExtra + " >>");
    p.Set(pages, "<< /Type /Pages /Kids [" + HandPdf::Ref(page) + "] /Count 1 >>");
    p.Set(page, "<< /Type /Page /Parent " + HandPdf::Ref(pages) +
                    " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + HandPdf::Ref(font) +
                    " >> >> /Contents " + HandPdf::Ref(content) + " /Annots [" + refs(annots) +
                    "] >>");
    // The title goes into the document info dictionary, where the last test gives two forms the
    // same one.
    return p.Build(cat, "/Info " + HandPdf::Ref(info));
}

// A field tree in which each field is the only kid of the next.
std::string DeepForm(int depth) {
    HandPdf p;
    const int cat = p.Reserve(), pages = p.Reserve(), page = p.Reserve();
    // All numbers are reserved before any body is written, because each node names both its parent
    // and its kid; depth must be at least 1, since front and back are read below.
    std::vector<int> chain;
    for (int i = 0; i < depth; ++i)
        chain.push_back(p.Reserve());
    for (int i = 0; i < depth; ++i) {
        std::string body = "<< /T (f" + std::to_string(i) + ")";
        if (i > 0)
            body += " /Parent " + HandPdf::Ref(chain[static_cast<size_t>(i - 1)]);
        // Only the last node is a terminal text field and widget; those above have no /FT, so with
        // depth 3 the field's full name is f0.f1.f2.
        if (i + 1 < depth)
            body += " /Kids [" + HandPdf::Ref(chain[static_cast<size_t>(i + 1)]) + "]";
        else
            body += " /FT /Tx /Type /Annot /Subtype /Widget /Rect [50 50 200 70] /P " +
                    HandPdf::Ref(page);
        p.Set(chain[static_cast<size_t>(i)], body + " >>");
    }
    // /Fields lists only the top node and /Annots only the bottom one, so a reader reaches the
    // widget only by walking the whole chain.
    p.Set(cat, "<< /Type /Catalog /Pages " + HandPdf::Ref(pages) + " /AcroForm << /Fields [" +
                   HandPdf::Ref(chain.front()) + "] >> >>");
    p.Set(pages, "<< /Type /Pages /Kids [" + HandPdf::Ref(page) + "] /Count 1 >>");
    p.Set(page, "<< /Type /Page /Parent " + HandPdf::Ref(pages) +
                    " /MediaBox [0 0 595 842] /Annots [" + HandPdf::Ref(chain.back()) + "] >>");
    return p.Build(cat);
}

// A project with the imported form 1 and the values of `values` (PDF field
// name/on-state -> value).
struct FilledProject {
    std::string prj;
    std::string form;
    // Creates project Prüfung, adds form 1 of set 12 and sets each value through the command line;
    // a key is the link's PDF name, a slash and its on-state, which is empty for text fields, so
    // "Name/" or "Neubau/Ja".
    FilledProject(const Installation& inst, const std::map<std::string, std::string>& values) {
        prj = inst.home.file("DATEN/Prüfung.PRJ");
        inst.Cli({"new", "--state", "BAY", "--name", "Prüfung", "--dir", inst.home.file("DATEN")});
        // add-form reports the new form's position in the project; fill-pdf later names the form
        // by it.
        form = std::to_string(
            inst.Cli({"add-form", prj, "--set", "12", "--number", "1"})["position"].toInt());
        // Reads the links the import wrote for form 1; without them no value can be set, and the
        // failed expectation already marks the test.
        auto links = LoadPdfLinks(inst.forms(), 1);
        EXPECT_TRUE(links);
        if (!links)
            return;
        // The map is walked in key order, so values for one field are set in that order and a
        // later one can overwrite an earlier one.
        for (const auto& [key, value] : values) {
            bool found = false;
            // Every matching link is set, not only the first, and a key without a link fails the
            // test with the key named.
            for (const PdfFieldLink& l : links->fields)
                if (l.name + "/" + l.onState == key) {
                    inst.Cli({"set", prj, "--form", form, "--page", std::to_string(l.page),
                              "--index", std::to_string(l.wertIndex), value});
                    found = true;
                }
            EXPECT_TRUE(found) << key;
        }
    }
};

// Runs a program and returns its standard output; a non-zero exit fails the test, naming the
// program and its error output.
std::string Run(const std::string& program, const std::vector<std::string>& args) {
    std::string out, err;
    EXPECT_EQ(test::RunProgram(program, args, &out, &err), 0) << program << ": " << err;
    return out;
}

// The page as a viewer that does not redraw fields shows it.
std::string FlattenedText(const TempDir& t, const std::string& pdf) {
    // Each call writes flat.pdf in t, replacing the one before.
    const std::string flat = t.file("flat.pdf");
    std::string out, err;
    // qpdf draws each annotation's appearance stream into the page content, so pdftotext then
    // reads what the appearances show, not the field values.
    const int rc =
        test::RunProgram("/usr/bin/qpdf", {"--flatten-annotations=all", pdf, flat}, &out, &err);
    EXPECT_TRUE(rc == 0 || rc == 3) << err; // 3: warnings only
    // "-" makes pdftotext write to standard output, which Run returns; -layout keeps the lines of
    // the page.
    return Run("/usr/bin/pdftotext", {"-layout", flat, "-"});
}

// The field dictionaries of a PDF by fully qualified name.
std::map<std::string, QPDFObjectHandle> FieldsOf(QPDF& pdf) {
    std::map<std::string, QPDFObjectHandle> out;
    // A stack of pending nodes, each with its parent's full name, walked without recursion, so a
    // deep tree needs no deep calls.
    std::vector<std::pair<QPDFObjectHandle, std::string>> todo;
    QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
    for (int i = 0; fields.isArray() && i < fields.getArrayNItems(); ++i)
        todo.push_back({fields.getArrayItem(i), ""});
    while (!todo.empty()) {
        auto [f, prefix] = todo.back();
        todo.pop_back();
        std::string name = prefix;
        // A node without /T adds nothing to the name; with one, names join with dots, so prefix
        // "Art" and /T (x) give "Art.x".
        if (f.getKey("/T").isString())
            name += (name.empty() ? "" : ".") + f.getKey("/T").getUTF8Value();
        // A later node with the same full name replaces the earlier entry.
        out[name] = f;
        QPDFObjectHandle kids = f.getKey("/Kids");
        // Kids without /T are widgets, not fields, and are not descended into.
        for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i)
            if (kids.getArrayItem(i).hasKey("/T"))
                todo.push_back({kids.getArrayItem(i), name});
    }
    return out;
}

std::string NameOrText(QPDFObjectHandle v) {
    if (v.isName())
        return v.getName();
    if (v.isString())
        return v.getUTF8Value();
    return "<none>";
}

std::string StateOf(QPDFObjectHandle widget) {
    return widget.getKey("/AS").isName() ? widget.getKey("/AS").getName() : "<none>";
}

// A filled PDF read back with qpdf, its fields by fully qualified name.
struct FilledPdf {
    // The handles in fields belong to pdf; declared first, pdf is destroyed last, and the handles
    // are usable only while the FilledPdf lives.
    QPDF pdf;
    std::map<std::string, QPDFObjectHandle> fields;
    explicit FilledPdf(const std::string& file) {
        // Warnings are not printed; the tests check the files with qpdf --check on their own.
        pdf.setSuppressWarnings(true);
        pdf.processFile(file.c_str());
        fields = FieldsOf(pdf);
    }
};

TEST(HandMadePdfForm, FillsEveryKindOfFieldAsTheAuthorityWroteIt) {
    TempDir t;
    Installation inst;
    // The unfilled bytes, kept to compare as the prefix of the filled file.
    const std::string src = t.write("antrag.pdf", HandForm());
    const std::string original = test::ReadAll(src);
    inst.Cli({"import-pdf", src});
    // The name holds umlauts, ß, a euro sign, German quotes and a dash, which this form's font
    // shows only through its own codes.
    FilledProject fp(inst, {{"Name/", "Müller Ärger Öl ß € „x“ – ü"},
                            {"Beschreibung/", "Zeile eins\r\nZeile zwei größer"},
                            {"Neubau/Ja", "X"},
                            {"Abriss/On", "X"},
                            {"Art/Gewerbe", "X"},
                            {"Bauweise/", "Holz"},
                            {"Bauort/", "Großhausen"}});
    const std::string filled = t.file("amtlich.pdf");
    inst.Cli({"fill-pdf", fp.prj, "--form", fp.form, "-o", filled});
    const std::string bytes = test::ReadAll(filled);

    // The authority's revision stays as it was; the values follow it.
    ASSERT_GT(bytes.size(), original.size());
    // The filled file begins with every byte of the original and is longer, so the values were
    // appended as an update after it.
    EXPECT_EQ(bytes.compare(0, original.size(), original), 0);
    std::string out, err;
    // qpdf --check exits 0 only when it finds neither errors nor warnings.
    EXPECT_EQ(test::RunProgram("/usr/bin/qpdf", {"--check", filled}, &out, &err), 0) << out << err;

    // Appearances: German text in the field's own encoding, lines kept.
    const std::string shown = FlattenedText(t, filled);
    for (const char* v : {"Müller Ärger Öl ß € „x“ – ü", "Großhausen", "Holz"})
        EXPECT_NE(shown.find(v), std::string::npos) << v << "\n" << shown;
    // Both lines of Beschreibung must show and a line break must lie between their starts, so the
    // CRLF value was drawn on two lines, not joined.
    const size_t one = shown.find("Zeile eins"), two = shown.find("Zeile zwei größer");
    ASSERT_NE(one, std::string::npos) << shown;
    ASSERT_NE(two, std::string::npos) << shown;
    EXPECT_NE(shown.substr(one, two - one).find('\n'), std::string::npos) << shown;

    // Values at the fields, each widget in its own on-state.
    FilledPdf read(filled);
    auto& fields = read.fields;
    // The box's value sits at the parent field, while each of its two widgets must show its own
    // /AS /Ja.
    EXPECT_EQ(NameOrText(fields["Neubau"].getKey("/V")), "/Ja");
    QPDFObjectHandle kids = fields["Neubau"].getKey("/Kids");
    ASSERT_EQ(kids.getArrayNItems(), 2);
    EXPECT_EQ(StateOf(kids.getArrayItem(0)), "/Ja");
    EXPECT_EQ(StateOf(kids.getArrayItem(1)), "/Ja");
    EXPECT_EQ(NameOrText(fields["Abriss"].getKey("/V")), "/On");
    EXPECT_EQ(StateOf(fields["Abriss"]), "/On");
    EXPECT_EQ(NameOrText(fields["Art"].getKey("/V")), "/Gewerbe");
    kids = fields["Art"].getKey("/Kids");
    // Kid 0 is the Wohnhaus widget and kid 1 Gewerbe, in the /Kids order HandForm wrote, so only
    // the chosen option is in its on-state.
    EXPECT_EQ(StateOf(kids.getArrayItem(0)), "/Off");
    EXPECT_EQ(StateOf(kids.getArrayItem(1)), "/Gewerbe");
    EXPECT_EQ(NameOrText(fields["Bauweise"].getKey("/V")), "Holz");
    EXPECT_EQ(NameOrText(fields["Bauort"].getKey("/V")), "Großhausen");
    EXPECT_EQ(NameOrText(fields["Name"].getKey("/V")), "Müller Ärger Öl ß € „x“ – ü");
}

TEST(HandMadePdfForm, ValuesTheFileCameWithNeitherShowUnderThePageNorStayWhenCleared) {
    TempDir t;
    Extras x;
    x.preFilled = true;
    // The file itself comes with the box ticked and the name filled in.
    const std::string bytes = HandForm(x);

    // The page under the program's values: no box ticked, no name.
    PdfPageSource src;
    ASSERT_TRUE(src.OpenData(bytes));
    // Rendered at 595 by 842 pixels, the size of the MediaBox, so one pixel is one point; the
    // checks below pass only if the render leaves the widgets' appearances out, since the file's
    // box has /AS /Ja and the name an appearance.
    const QImage page = src.Render(1, QSize(595, 842));
    ASSERT_FALSE(page.isNull());
    // Counts pixels darker than grey 128 in a rectangle given in PDF points; image rows count from
    // the top, so the box at y 500 to 512 is rows 330 to 341.
    auto dark = [&page](int x0, int y0, int x1, int y1) { // PDF points, from the bottom
        int n = 0;
        for (int y = 842 - y1; y < 842 - y0; ++y)
            for (int x = x0; x < x1; ++x)
                n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    // Covers the word Antrag the page content draws at 50 800, so a blank render cannot pass the
    // checks after it.
    EXPECT_GT(dark(45, 790, 120, 815), 0); // the page's own text is there
    EXPECT_EQ(dark(50, 500, 62, 512), 0);
    EXPECT_EQ(dark(50, 300, 62, 312), 0);
    EXPECT_EQ(dark(50, 700, 300, 720), 0);

    // A project that leaves the box empty turns it off on both widgets.
    Installation inst;
    inst.Cli({"import-pdf", t.write("vorbelegt.pdf", bytes)});
    // Only the name is set; the project gives the box no value.
    FilledProject fp(inst, {{"Name/", "Neu"}});
    const std::string filled = t.file("amtlich.pdf");
    inst.Cli({"fill-pdf", fp.prj, "--form", fp.form, "-o", filled});
    FilledPdf read(filled);
    auto& fields = read.fields;
    EXPECT_EQ(NameOrText(fields["Neubau"].getKey("/V")), "/Off");
    QPDFObjectHandle kids = fields["Neubau"].getKey("/Kids");
    EXPECT_EQ(StateOf(kids.getArrayItem(0)), "/Off");
    EXPECT_EQ(StateOf(kids.getArrayItem(1)), "/Off");
    const std::string shown = FlattenedText(t, filled);
    EXPECT_NE(shown.find("Neu"), std::string::npos) << shown;
    // The file's own appearance text must be gone from the flattened page, replaced by the
    // project's value.
    EXPECT_EQ(shown.find("Vorbelegt"), std::string::npos) << shown;
}

TEST(HandMadePdfForm, TickingAnOptionOfAGroupClearsTheOthers) {
    TempDir t;
    Installation inst;
    inst.Cli({"import-pdf", t.write("antrag.pdf", HandForm())});
    // Set in name order: "Gewerbe" first, then "Wohnhaus" replaces it.
    FilledProject fp(inst, {{"Art/Gewerbe", "X"}, {"Art/Wohnhaus", "X"}});
    const std::string filled = t.file("amtlich.pdf");
    inst.Cli({"fill-pdf", fp.prj, "--form", fp.form, "-o", filled});
    FilledPdf read(filled);
    auto& fields = read.fields;
    // Field value and widget states both follow the option set last.
    EXPECT_EQ(NameOrText(fields["Art"].getKey("/V")), "/Wohnhaus");
    QPDFObjectHandle kids = fields["Art"].getKey("/Kids");
    EXPECT_EQ(StateOf(kids.getArrayItem(0)), "/Wohnhaus");
    EXPECT_EQ(StateOf(kids.getArrayItem(1)), "/Off");
}

TEST(HandMadePdfForm, AValueOutsideTheOptionsIsAnErrorNotASilentBlank) {
    TempDir t;
    Installation inst;
    inst.Cli({"import-pdf", t.write("antrag.pdf", HandForm())});
    // Stroh is not among the combo box's /Opt entries, and the field lacks the edit flag.
    FilledProject fp(inst, {{"Bauweise/", "Stroh"}});
    const std::string filled = t.file("amtlich.pdf");
    int rc = 0;
    std::string err;
    // Cli gets rc and err here so the failing run can be examined.
    inst.Cli({"fill-pdf", fp.prj, "--form", fp.form, "-o", filled}, &rc, &err);
    EXPECT_NE(rc, 0);
    EXPECT_NE(err.find("Stroh"), std::string::npos) << err;
    // The refusal leaves no output file at all.
    EXPECT_FALSE(FileExists(filled));
}

TEST(HandMadePdfForm, SignedAndHybridFormsAreFilledAsAnUpdate) {
    // Each case is a form variant and a word the fill command's notice must contain.
    const struct {
        const char* what;
        Extras extras;
        const char* notice; // a word the notice must hold
    } cases[] = {
        {"signed",
         [] {
             Extras x;
             x.signature = true;
             return x;
         }(),
         "Signatur"},
        {"hybrid",
         [] {
             Extras x;
             x.xfa = true;
             return x;
         }(),
         "XFA"},
    };
    for (const auto& c : cases) {
        // Each case gets its own directory and installation, so nothing carries over between them.
        TempDir t;
        Installation inst;
        const std::string src = t.write("antrag.pdf", HandForm(c.extras));
        const std::string original = test::ReadAll(src);
        inst.Cli({"import-pdf", src});
        FilledProject fp(inst, {{"Name/", "Müller"}, {"Neubau/Ja", "X"}});
        const std::string filled = t.file("amtlich.pdf");
        // The JSON result's "notice" tells the user about the signature or the XFA part.
        QJsonObject r = inst.Cli({"fill-pdf", fp.prj, "--form", fp.form, "-o", filled});
        EXPECT_TRUE(r["notice"].toString().contains(QLatin1String(c.notice)))
            << c.what << ": " << r["notice"].toString().toStdString();
        const std::string bytes = test::ReadAll(filled);
        // As with the plain form, the original bytes stay the prefix of the filled file, so the
        // revision the signature covers is kept.
        EXPECT_EQ(bytes.compare(0, original.size(), original), 0) << c.what;
        std::string out, err;
        EXPECT_EQ(test::RunProgram("/usr/bin/qpdf", {"--check", filled}, &out, &err), 0)
            << c.what << out << err;
        FilledPdf read(filled);
        // Viewers that know XFA show the fields only when it is gone.
        EXPECT_FALSE(read.pdf.getRoot().getKey("/AcroForm").hasKey("/XFA")) << c.what;
        EXPECT_EQ(NameOrText(read.fields["Name"].getKey("/V")), "Müller") << c.what;
        EXPECT_NE(FlattenedText(t, filled).find("Müller"), std::string::npos) << c.what;
    }
}

TEST(HandMadePdfForm, HostileOrUnsupportedFormsAreRefusedQuicklyAndLeaveNothing) {
    TempDir t;
    Extras xfaOnly;
    xfaOnly.xfaOnly = true;
    Extras crowded;
    // A thousand extra fields beside HandForm's seven put 1007 widgets on page 1.
    for (int i = 0; i < 1000; ++i)
        crowded.moreFields.push_back("Feld" + std::to_string(i));
    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        {t.write("xfa.pdf", HandForm(xfaOnly)), kMsgPdfXfaOnly},
        {t.write("tief.pdf", DeepForm(3000)), kMsgPdfTooDeep},
        {t.write("voll.pdf", HandForm(crowded)), kMsgPdfTooManyPageFields},
    };
    // ImportPdfForm is called directly on this forms directory, without an installation.
    const std::string forms = t.file("FORMULAR/9.80/");
    for (const auto& c : cases) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        // Each refusal must give its own message, take less than ten seconds and write neither
        // FKORRA12.SEQ nor PDFSTAMM.TXT.
        auto r = ImportPdfForm(forms, c.file, "", error);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(r) << c.file;
        EXPECT_EQ(error, c.message) << c.file;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.file;
        EXPECT_FALSE(FileExists(forms + "FKORRA12.SEQ")) << c.file;
        EXPECT_FALSE(FileExists(forms + "PDFSTAMM.TXT")) << c.file;
    }
    // A modest tree is a form like any.
    std::string error;
    // The same directory then takes a chain five deep, so the depth limit lies between 5 and 3000
    // and the refusals left the directory usable.
    EXPECT_TRUE(ImportPdfForm(forms, t.write("flach.pdf", DeepForm(5)), "", error)) << error;
    EXPECT_TRUE(FileExists(forms + "PDFSTAMM.TXT"));
}

TEST(HandMadePdfForm, SameTitleOtherFieldsIsANewFormAndReplacingIsAsked) {
    TempDir t;
    Installation inst;
    Extras a, b;
    a.title = b.title = "Formular";
    // b has HandForm's seven fields plus these twelve, so 12 of its 19 fields are new to form 1.
    b.moreFields = {"Kennzeichen", "Farbe", "Hersteller", "Baujahr",  "Leistung", "Gewicht",
                    "Breite",      "Tiefe", "Hoehe",      "Material", "Preis",    "Lieferant"};
    QJsonObject first = inst.Cli({"import-pdf", t.write("a.pdf", HandForm(a))});
    EXPECT_EQ(first["form"].toInt(), 1);
    // Another form with the same title: more than half of its fields are new.
    QJsonObject second = inst.Cli({"import-pdf", t.write("b.pdf", HandForm(b))});
    // Same title, but not taken as a newer version: it becomes form 2 and replaces nothing.
    EXPECT_EQ(second["form"].toInt(), 2);
    EXPECT_FALSE(second["replaced"].toBool());
    EXPECT_EQ(second["newerVersionOf"].toInt(), 0);

    // A newer version of the first: recognised, replaced only when asked.
    FilledProject fp(inst, {{"Name/", "Müller"}, {"Abriss/On", "X"}});
    Extras a2 = a;
    // a2 has form 1's seven fields and one new one, 1 of 8, so it is taken for a newer version of
    // form 1.
    a2.moreFields = {"Aktenzeichen"};
    const std::string v2 = t.write("a2.pdf", HandForm(a2));
    QJsonObject third = inst.Cli({"import-pdf", v2});
    EXPECT_EQ(third["form"].toInt(), 3);
    EXPECT_EQ(third["newerVersionOf"].toInt(), 1);
    // The same file again with --replace 1 writes it over form 1; the third import's form 3 stays.
    QJsonObject replaced = inst.Cli({"import-pdf", v2, "--replace", "1"});
    EXPECT_EQ(replaced["form"].toInt(), 1);
    EXPECT_TRUE(replaced["replaced"].toBool());
    const std::string filled = t.file("amtlich.pdf");
    inst.Cli({"fill-pdf", fp.prj, "--form", fp.form, "-o", filled});
    FilledPdf read(filled);
    auto& fields = read.fields;
    EXPECT_EQ(NameOrText(fields["Name"].getKey("/V")), "Müller");
    EXPECT_EQ(NameOrText(fields["Abriss"].getKey("/V")), "/On");
    // The field only the new version has is in the filled file.
    EXPECT_TRUE(fields.count("Aktenzeichen"));
}

} // namespace
} // namespace plavoro
