/*
 * Checks, repairs and produces PDF/A files with qpdf. CheckPdfA reads a file and lists in German
 * what keeps it from being PDF/A. ConvertToPdfA strips actions and scripts, makes annotations
 * printable, embeds standard fonts from the URW Type 1 set through EmbedStandardFonts, copies the
 * output intent from a small PDF/A document that Qt renders, writes new XMP metadata and saves the
 * result. The part written is 1 unless Walk finds transparency on a page, in which case it is 2.
 * SetPdfAPart can change the part in existing metadata.
 */
#include "print/gfx/pdfa.h"

#include "print/gfx/pdfa_qpdf.h"

#include "platform/fsname.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace plavoro {

const char* const kMsgPdfA2b =
    "Ein amtliches Formular enth\xE4lt Transparenz: die PDF-Datei wurde als PDF/A-2b erstellt.";

namespace {

// The value of pdfaid:<key> in an XMP packet, as element or attribute.
std::string XmpValue(const std::string& xmp, const std::string& key) {
    // The element form wins when both forms appear. "<pdfaid:part> 1 </pdfaid:part>" gives "1" and
    // "pdfaid:conformance='B'" gives "B". When neither is found the result is an empty string,
    // which CheckPdfA reads as part 0.
    std::smatch m;
    const std::regex element("<pdfaid:" + key + ">\\s*([^<\\s]*)\\s*</pdfaid:" + key + ">");
    if (std::regex_search(xmp, m, element))
        return m[1].str();
    const std::regex attribute("pdfaid:" + key + "\\s*=\\s*[\"']([^\"']*)[\"']");
    if (std::regex_search(xmp, m, attribute))
        return m[1].str();
    return std::string();
}

bool IsName(QPDFObjectHandle o, const char* name) {
    return o.isName() && o.getName() == name;
}

double NumberOr(QPDFObjectHandle o, double def) {
    return o.isNumber() ? o.getNumericValue() : def;
}

// Whether the dictionary itself asks for transparency.
bool DictNeedsTransparency(QPDFObjectHandle d) {
    // Any of these counts: a soft mask other than /None, a stroke or fill opacity below 1, a blend
    // mode other than Normal or Compatible (alone or anywhere in an array), or a transparency
    // group. A missing CA or ca counts as opaque.
    if (d.hasKey("/SMask") && !IsName(d.getKey("/SMask"), "/None"))
        return true;
    if (NumberOr(d.getKey("/CA"), 1.0) < 1.0 || NumberOr(d.getKey("/ca"), 1.0) < 1.0)
        return true;
    QPDFObjectHandle bm = d.getKey("/BM");
    if (bm.isName() && !IsName(bm, "/Normal") && !IsName(bm, "/Compatible"))
        return true;
    if (bm.isArray())
        for (auto& b : bm.getArrayAsVector())
            if (!IsName(b, "/Normal") && !IsName(b, "/Compatible"))
                return true;
    QPDFObjectHandle group = d.getKey("/Group");
    if (group.isDictionary() && IsName(group.getKey("/S"), "/Transparency"))
        return true;
    return false;
}

// Walks dictionaries and arrays depth first. seen makes each indirect object visited once, which
// also stops reference cycles, and found ends the walk at the first hit. Streams are judged by
// their dictionaries only.
void Walk(QPDFObjectHandle o, std::set<QPDFObjGen>& seen, bool& found) {
    if (found)
        return;
    if (o.isIndirect()) {
        if (!seen.insert(o.getObjGen()).second)
            return;
    }
    if (o.isStream())
        o = o.getDict();
    if (o.isDictionary()) {
        if (DictNeedsTransparency(o)) {
            found = true;
            return;
        }
        for (auto& k : o.getKeys())
            if (k != "/Parent" && k != "/P")
                Walk(o.getKey(k), seen, found);
    } else if (o.isArray()) {
        for (auto& i : o.getArrayAsVector())
            Walk(i, seen, found);
    }
}

bool FontEmbedded(QPDFObjectHandle font) {
    QPDFObjectHandle sub = font.getKey("/Subtype");
    if (IsName(sub, "/Type3"))
        return true; // drawn by its own glyph procedures
    // A composite font counts as embedded when its first descendant is.
    if (IsName(sub, "/Type0")) {
        QPDFObjectHandle d = font.getKey("/DescendantFonts");
        if (!d.isArray() || d.getArrayNItems() < 1)
            return false;
        return FontEmbedded(d.getArrayItem(0));
    }
    QPDFObjectHandle fd = font.getKey("/FontDescriptor");
    // Any of the three font file keys counts, whatever the font type.
    return fd.isDictionary() &&
           (fd.hasKey("/FontFile") || fd.hasKey("/FontFile2") || fd.hasKey("/FontFile3"));
}

bool ForbiddenAction(QPDFObjectHandle d) {
    // ConvertToPdfA removes annotation actions of these types, and CheckPdfA reports them anywhere
    // in the file.
    static const std::set<std::string> kForbidden = {
        "/JavaScript", "/Launch", "/SubmitForm", "/ImportData", "/ResetForm",
        "/GoToR",      "/Movie",  "/Sound",      "/Hide",       "/Rendition"};
    QPDFObjectHandle s = d.getKey("/S");
    return s.isName() && kForbidden.count(s.getName()) > 0;
}

} // namespace

bool NeedsTransparency(QPDFObjectHandle obj) {
    // Each call gets a fresh seen set, so separate calls do not share visited objects.
    std::set<QPDFObjGen> seen;
    bool found = false;
    Walk(obj, seen, found);
    return found;
}

void SetPdfAPart(QPDF& pdf, int part) {
    // Rewrites the number in all three notations of the part. A document without a metadata
    // stream, or metadata without a part entry, is left as it is. Example: part 2 turns
    // <pdfaid:part>1</pdfaid:part> and pdfaid:part='1' into 2.
    QPDFObjectHandle meta = pdf.getRoot().getKey("/Metadata");
    if (!meta.isStream())
        return;
    std::shared_ptr<Buffer> buf = meta.getStreamData();
    std::string xmp(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
    const std::string p = std::to_string(part);
    xmp = std::regex_replace(xmp, std::regex("<pdfaid:part>\\s*[0-9]+\\s*</pdfaid:part>"),
                             "<pdfaid:part>" + p + "</pdfaid:part>");
    xmp = std::regex_replace(xmp, std::regex("pdfaid:part\\s*=\\s*\"[0-9]+\""),
                             "pdfaid:part=\"" + p + "\"");
    xmp = std::regex_replace(xmp, std::regex("pdfaid:part\\s*=\\s*'[0-9]+'"),
                             "pdfaid:part='" + p + "'");
    // Null filter and decode parameters store the XMP unfiltered.
    meta.replaceStreamData(xmp, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

PdfAFindings CheckPdfA(const std::string& path) {
    // Collects every finding instead of stopping at the first. An exception while reading adds one
    // last entry and keeps the findings made before it.
    PdfAFindings r;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle meta = root.getKey("/Metadata");
        if (!meta.isStream()) {
            r.problems.push_back("keine XMP-Metadaten");
        } else {
            std::shared_ptr<Buffer> buf = meta.getStreamData();
            std::string xmp(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
            // atoi of a missing value gives 0, which the range test below reports.
            r.part = std::atoi(XmpValue(xmp, "part").c_str());
            r.conformance = XmpValue(xmp, "conformance");
            if (r.part < 1 || r.part > 3)
                r.problems.push_back("keine PDF/A-Kennung (pdfaid:part) in den Metadaten");
            if (r.conformance.empty())
                r.problems.push_back("keine PDF/A-Konformit\xE4tsstufe (pdfaid:conformance)");
        }
        bool intent = false;
        QPDFObjectHandle intents = root.getKey("/OutputIntents");
        // Only an intent of subtype GTS_PDFA1 with an embedded profile stream counts.
        if (intents.isArray())
            for (auto& i : intents.getArrayAsVector())
                if (i.isDictionary() && IsName(i.getKey("/S"), "/GTS_PDFA1") &&
                    i.getKey("/DestOutputProfile").isStream())
                    intent = true;
        if (!intent)
            r.problems.push_back("kein Output-Intent mit ICC-Profil");
        QPDFObjectHandle id = pdf.getTrailer().getKey("/ID");
        if (!id.isArray() || id.getArrayNItems() != 2)
            r.problems.push_back("keine Dokument-ID");
        if (pdf.getTrailer().hasKey("/Encrypt"))
            r.problems.push_back("verschl\xFCsselt");
        // The version and object-stream checks apply to part 1 only; ConvertToPdfA writes that
        // part as version 1.4 without object streams.
        if (r.part == 1) {
            // This is a plain string comparison of the version text, e.g. "1.7" > "1.4".
            if (pdf.getPDFVersion() > "1.4")
                r.problems.push_back("PDF-Version " + pdf.getPDFVersion() +
                                     " \xFC"
                                     "ber 1.4");
            for (auto& [og, e] : pdf.getXRefTable())
                if (e.getType() == 2) {
                    r.problems.push_back("komprimierte Objektstr\xF6me");
                    break;
                }
        }
        if (root.hasKey("/AA") || root.getKey("/Names").hasKey("/JavaScript"))
            r.problems.push_back("Aktionen beim \xD6"
                                 "ffnen");
        bool unembedded = false, transparency = false, action = false;
        // One pass over all objects checks fonts, transparency (part 1 only) and actions; each
        // kind is reported once.
        for (QPDFObjectHandle o : pdf.getAllObjects()) {
            QPDFObjectHandle d = o.isStream() ? o.getDict() : o;
            if (!d.isDictionary())
                continue;
            if (IsName(d.getKey("/Type"), "/Font") && !FontEmbedded(d))
                unembedded = true;
            if (r.part == 1 && DictNeedsTransparency(d))
                transparency = true;
            // A /JS key anywhere counts as script, whatever the action type.
            if (ForbiddenAction(d) || d.hasKey("/JS"))
                action = true;
        }
        if (unembedded)
            r.problems.push_back("nicht eingebettete Schrift");
        if (transparency)
            r.problems.push_back("Transparenz in PDF/A-1");
        if (action)
            r.problems.push_back("JavaScript oder externe Aktion");
    } catch (const std::exception&) {
        r.problems.push_back("PDF-Datei nicht lesbar");
    }
    return r;
}

} // namespace plavoro

// ------------------------------------------------------------ font embedding

namespace plavoro {

namespace {

// Folder that must hold a .afm metrics file and a .t1 font file for each name UrwFor returns.
const char* const kUrwFolder = "/usr/share/fonts/type1/urw-base35/";

// Glyph names of WinAnsiEncoding, codes 32..255 ("" = none).
const char* const kWinAnsi[224] = {"space",
                                   "exclam",
                                   "quotedbl",
                                   "numbersign",
                                   "dollar",
                                   "percent",
                                   "ampersand",
                                   "quotesingle",
                                   "parenleft",
                                   "parenright",
                                   "asterisk",
                                   "plus",
                                   "comma",
                                   "hyphen",
                                   "period",
                                   "slash",
                                   "zero",
                                   "one",
                                   "two",
                                   "three",
                                   "four",
                                   "five",
                                   "six",
                                   "seven",
                                   "eight",
                                   "nine",
                                   "colon",
                                   "semicolon",
                                   "less",
                                   "equal",
                                   "greater",
                                   "question",
                                   "at",
                                   "A",
                                   "B",
                                   "C",
                                   "D",
                                   "E",
                                   "F",
                                   "G",
                                   "H",
                                   "I",
                                   "J",
                                   "K",
                                   "L",
                                   "M",
                                   "N",
                                   "O",
                                   "P",
                                   "Q",
                                   "R",
                                   "S",
                                   "T",
                                   "U",
                                   "V",
                                   "W",
                                   "X",
                                   "Y",
                                   "Z",
                                   "bracketleft",
                                   "backslash",
                                   "bracketright",
                                   "asciicircum",
                                   "underscore",
                                   "grave",
                                   "a",
                                   "b",
                                   "c",
                                   "d",
                                   "e",
                                   "f",
                                   "g",
                                   "h",
                                   "i",
                                   "j",
                                   "k",
                                   "l",
                                   "m",
                                   "n",
                                   "o",
                                   "p",
                                   "q",
                                   "r",
                                   "s",
                                   "t",
                                   "u",
                                   "v",
                                   "w",
                                   "x",
                                   "y",
                                   "z",
                                   "braceleft",
                                   "bar",
                                   "braceright",
                                   "asciitilde",
                                   "bullet",
                                   "Euro",
                                   "bullet",
                                   "quotesinglbase",
                                   "florin",
                                   "quotedblbase",
                                   "ellipsis",
                                   "dagger",
                                   "daggerdbl",
                                   "circumflex",
                                   "perthousand",
                                   "Scaron",
                                   "guilsinglleft",
                                   "OE",
                                   "bullet",
                                   "Zcaron",
                                   "bullet",
                                   "bullet",
                                   "quoteleft",
                                   "quoteright",
                                   "quotedblleft",
                                   "quotedblright",
                                   "bullet",
                                   "endash",
                                   "emdash",
                                   "tilde",
                                   "trademark",
                                   "scaron",
                                   "guilsinglright",
                                   "oe",
                                   "bullet",
                                   "zcaron",
                                   "Ydieresis",
                                   "space",
                                   "exclamdown",
                                   "cent",
                                   "sterling",
                                   "currency",
                                   "yen",
                                   "brokenbar",
                                   "section",
                                   "dieresis",
                                   "copyright",
                                   "ordfeminine",
                                   "guillemotleft",
                                   "logicalnot",
                                   "hyphen",
                                   "registered",
                                   "macron",
                                   "degree",
                                   "plusminus",
                                   "twosuperior",
                                   "threesuperior",
                                   "acute",
                                   "mu",
                                   "paragraph",
                                   "periodcentered",
                                   "cedilla",
                                   "onesuperior",
                                   "ordmasculine",
                                   "guillemotright",
                                   "onequarter",
                                   "onehalf",
                                   "threequarters",
                                   "questiondown",
                                   "Agrave",
                                   "Aacute",
                                   "Acircumflex",
                                   "Atilde",
                                   "Adieresis",
                                   "Aring",
                                   "AE",
                                   "Ccedilla",
                                   "Egrave",
                                   "Eacute",
                                   "Ecircumflex",
                                   "Edieresis",
                                   "Igrave",
                                   "Iacute",
                                   "Icircumflex",
                                   "Idieresis",
                                   "Eth",
                                   "Ntilde",
                                   "Ograve",
                                   "Oacute",
                                   "Ocircumflex",
                                   "Otilde",
                                   "Odieresis",
                                   "multiply",
                                   "Oslash",
                                   "Ugrave",
                                   "Uacute",
                                   "Ucircumflex",
                                   "Udieresis",
                                   "Yacute",
                                   "Thorn",
                                   "germandbls",
                                   "agrave",
                                   "aacute",
                                   "acircumflex",
                                   "atilde",
                                   "adieresis",
                                   "aring",
                                   "ae",
                                   "ccedilla",
                                   "egrave",
                                   "eacute",
                                   "ecircumflex",
                                   "edieresis",
                                   "igrave",
                                   "iacute",
                                   "icircumflex",
                                   "idieresis",
                                   "eth",
                                   "ntilde",
                                   "ograve",
                                   "oacute",
                                   "ocircumflex",
                                   "otilde",
                                   "odieresis",
                                   "divide",
                                   "oslash",
                                   "ugrave",
                                   "uacute",
                                   "ucircumflex",
                                   "udieresis",
                                   "yacute",
                                   "thorn",
                                   "ydieresis"};

// Metrics from an AFM file. Fields keep these defaults when the file has no matching line.
struct Afm {
    std::map<std::string, int> byName;
    std::map<int, int> byCode; // the font's built-in encoding
    int bbox[4] = {0, -200, 1000, 900};
    double italic = 0;
    int ascent = 800, descent = -200, capHeight = 700, stemV = 80;
};

bool ReadAfm(const std::string& path, Afm& a) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string key;
        ss >> key;
        // A metrics line such as "C 65 ; WX 722 ; N A ; B ..." gives code 65 and width 722 for
        // glyph A. The semicolons are read as tokens and skipped.
        if (key == "C") {
            int code = -1, wx = 0;
            std::string name, tok;
            ss >> code;
            while (ss >> tok) {
                if (tok == "WX")
                    ss >> wx;
                else if (tok == "N")
                    ss >> name;
            }
            if (!name.empty())
                a.byName[name] = wx;
            // Unencoded glyphs have code -1 and are kept by name only.
            if (code >= 0)
                a.byCode[code] = wx;
        } else if (key == "FontBBox") {
            ss >> a.bbox[0] >> a.bbox[1] >> a.bbox[2] >> a.bbox[3];
        } else if (key == "ItalicAngle") {
            ss >> a.italic;
        } else if (key == "Ascender") {
            ss >> a.ascent;
        } else if (key == "Descender") {
            ss >> a.descent;
        } else if (key == "CapHeight") {
            ss >> a.capHeight;
        } else if (key == "StdVW") {
            ss >> a.stemV;
        }
    }
    // A file without any named glyph counts as unreadable.
    return !a.byName.empty();
}

// The URW font of a standard font name; empty when there is none.
std::string UrwFor(std::string name, bool& symbolic) {
    symbolic = false;
    // A subset tag is six characters plus '+', so "ABCDEF+Helvetica-Bold" becomes
    // "Helvetica-Bold".
    if (name.size() > 7 && name[6] == '+')
        name = name.substr(7); // a subset prefix
    std::string low;
    for (char c : name)
        low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool bold = low.find("bold") != std::string::npos;
    const bool italic =
        low.find("italic") != std::string::npos || low.find("oblique") != std::string::npos;
    // Example: "Helvetica-BoldOblique" is bold and italic and maps to NimbusSans-BoldItalic;
    // "Times-Roman" maps to NimbusRoman-Regular.
    const char* style = bold && italic ? "BoldItalic"
                        : bold         ? "Bold"
                        : italic       ? "Italic"
                                       : "Regular";
    // These are prefix tests on the lower-cased name, so "Arial,Bold" also matches.
    auto starts = [&](const char* p) { return low.rfind(p, 0) == 0; };
    if (starts("zapfdingbats")) {
        // symbolic marks the two symbol fonts. EmbedStandardFonts gives them the symbolic flag and
        // never assumes WinAnsi for them by default.
        symbolic = true;
        return "D050000L";
    }
    if (starts("symbol")) {
        symbolic = true;
        return "StandardSymbolsPS";
    }
    if (starts("helvetica") || starts("arial"))
        return std::string("NimbusSans-") + style;
    if (starts("courier"))
        return std::string("NimbusMonoPS-") + style;
    if (starts("times")) {
        const char* s = bold && italic ? "BoldItalic"
                        : bold         ? "Bold"
                        : italic       ? "Italic"
                                       : "Regular";
        return std::string("NimbusRoman-") + s;
    }
    // Other names get no replacement and stay unembedded.
    return std::string();
}

// A Type 1 font file split as the FontFile stream wants it: clear text,
// binary part, trailer.
bool ReadType1(const std::string& path, std::string& data, size_t& l1, size_t& l2, size_t& l3) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (data.size() > 2 && static_cast<unsigned char>(data[0]) == 0x80)
        return false; // segmented files are not in the set used here
    // The clear-text part ends after "currentfile eexec" and the line breaks or blanks that
    // follow. The trailer starts at the first run of 64 '0' characters after that.
    size_t at = data.find("currentfile eexec");
    if (at == std::string::npos)
        return false;
    at += 17;
    while (at < data.size() && (data[at] == '\r' || data[at] == '\n' || data[at] == ' '))
        ++at;
    const size_t zeros = data.find(std::string(64, '0'), at);
    if (zeros == std::string::npos)
        return false;
    // Example: with the binary part starting at 1001 and the zeros at 30000 in a 30600-byte file,
    // the lengths are 1001, 28999 and 600.
    l1 = at;
    l2 = zeros - at;
    l3 = data.size() - zeros;
    return true;
}

QPDFObjectHandle Int(long long v) {
    return QPDFObjectHandle::newInteger(v);
}

} // namespace

// Returns how many font dictionaries were changed. Each URW font's metrics and file stream are
// read once and cached, so every font that maps to the same URW name shares one FontFile stream.
int EmbedStandardFonts(QPDF& pdf) {
    std::map<std::string, QPDFObjectHandle> files;
    std::map<std::string, Afm> metrics;
    int done = 0;
    for (QPDFObjectHandle font : pdf.getAllObjects()) {
        if (!font.isDictionary() || !IsName(font.getKey("/Type"), "/Font"))
            continue;
        QPDFObjectHandle sub = font.getKey("/Subtype");
        // Only simple Type1 and TrueType fonts without a font file are replaced; Type0, Type3 and
        // embedded fonts are left alone.
        if (!(IsName(sub, "/Type1") || IsName(sub, "/TrueType")) || FontEmbedded(font))
            continue;
        QPDFObjectHandle base = font.getKey("/BaseFont");
        if (!base.isName())
            continue;
        bool symbolic = false;
        const std::string urw = UrwFor(base.getName().substr(1), symbolic);
        if (urw.empty())
            continue;
        Afm& afm = metrics[urw];
        // A failed read leaves an empty cache entry, so a later font with the same name tries
        // again and is skipped again.
        if (afm.byName.empty() && !ReadAfm(kUrwFolder + urw + ".afm", afm))
            continue;
        // This is a reference into the cache, so assigning the new stream below fills the cache
        // slot.
        QPDFObjectHandle& file = files[urw];
        if (!file.isInitialized()) {
            std::string data;
            size_t l1 = 0, l2 = 0, l3 = 0;
            if (!ReadType1(kUrwFolder + urw + ".t1", data, l1, l2, l3))
                continue;
            file = QPDFObjectHandle::newStream(&pdf, data);
            // Length1 to Length3 give the sizes of the clear-text, binary and trailer parts of the
            // one stream.
            file.getDict().replaceKey("/Length1", Int(static_cast<long long>(l1)));
            file.getDict().replaceKey("/Length2", Int(static_cast<long long>(l2)));
            file.getDict().replaceKey("/Length3", Int(static_cast<long long>(l3)));
        }
        // Code -> glyph name of the font's encoding; widths by name.
        std::map<int, std::string> names;
        QPDFObjectHandle enc = font.getKey("/Encoding");
        // WinAnsi applies when it is named, when it is the base of a Differences dictionary, or
        // for a non-symbolic TrueType font with no encoding at all.
        const bool winAnsi =
            IsName(enc, "/WinAnsiEncoding") ||
            (enc.isDictionary() && IsName(enc.getKey("/BaseEncoding"), "/WinAnsiEncoding")) ||
            (!symbolic && IsName(sub, "/TrueType") && !enc.isDictionary() && !enc.isName());
        if (winAnsi)
            for (int c = 32; c < 256; ++c)
                names[c] = kWinAnsi[c - 32];
        // Differences restart the code at each number and count up per name, so [32 /space /a 40
        // /b] maps codes 32, 33 and 40.
        if (enc.isDictionary() && enc.getKey("/Differences").isArray()) {
            int code = 0;
            for (auto& d : enc.getKey("/Differences").getArrayAsVector()) {
                if (d.isInteger())
                    code = static_cast<int>(d.getIntValue());
                else if (d.isName())
                    names[code++] = d.getName().substr(1);
            }
        }
        QPDFObjectHandle widths = QPDFObjectHandle::newArray();
        // Fills all 256 widths. A code with a glyph name from the encoding takes that glyph's AFM
        // width (0 when the AFM lacks it); otherwise it takes the width of the font's built-in
        // code, or 0.
        for (int c = 0; c < 256; ++c) {
            int w = 0;
            auto n = names.find(c);
            if (n != names.end()) {
                auto it = afm.byName.find(n->second);
                w = it != afm.byName.end() ? it->second : 0;
            } else if (auto it = afm.byCode.find(c); it != afm.byCode.end()) {
                w = it->second;
            }
            widths.appendItem(Int(w));
        }
        QPDFObjectHandle fd = QPDFObjectHandle::newDictionary();
        fd.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
        fd.replaceKey("/FontName", base);
        // Font descriptor flag 4 marks a symbolic font and 32 a non-symbolic one.
        fd.replaceKey("/Flags", Int(symbolic ? 4 : 32));
        fd.replaceKey("/FontBBox",
                      QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                          Int(afm.bbox[0]), Int(afm.bbox[1]), Int(afm.bbox[2]), Int(afm.bbox[3])}));
        fd.replaceKey("/ItalicAngle", QPDFObjectHandle::newReal(afm.italic, 1));
        fd.replaceKey("/Ascent", Int(afm.ascent));
        fd.replaceKey("/Descent", Int(afm.descent));
        fd.replaceKey("/CapHeight", Int(afm.capHeight));
        fd.replaceKey("/StemV", Int(afm.stemV));
        fd.replaceKey("/FontFile", file);
        // A TrueType font becomes Type1 as well, because the embedded file is a Type 1 font.
        font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
        font.replaceKey("/FirstChar", Int(0));
        font.replaceKey("/LastChar", Int(255));
        font.replaceKey("/Widths", widths);
        font.replaceKey("/FontDescriptor", pdf.makeIndirectObject(fd));
        // A TrueType font that had no encoding gets the WinAnsiEncoding its widths were measured
        // with. A Differences dictionary stays as it is.
        if (winAnsi && !enc.isDictionary())
            font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
        ++done;
    }
    return done;
}

} // namespace plavoro

// ------------------------------------------------------------ conversion

namespace plavoro {

namespace {

// The output intent (with its sRGB profile) of Qt's own PDF/A documents.
// `source` must outlive the writing of `target`: qpdf copies stream data
// from it then.
struct IntentSource {
    // Declared before pdf, so it is destroyed after the QPDF that reads it.
    QByteArray bytes; // read in place by `pdf`
    QPDF pdf;
};

// Makes Qt write an empty PDF/A-1b document into memory, opens it with qpdf and copies its
// /OutputIntents into target. Returns null when painting cannot start or the document has no
// intents array; ConvertToPdfA then gives up.
QPDFObjectHandle OutputIntents(QPDF& target, std::unique_ptr<IntentSource>& source) {
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        QPdfWriter w(&buf);
        w.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        QPainter p;
        // Beginning and ending a painter is enough for Qt to write the document with its output
        // intent.
        if (!p.begin(&w))
            return QPDFObjectHandle::newNull();
        p.end();
    }
    source = std::make_unique<IntentSource>();
    // qpdf reads the bytes held by source, which outlives this function.
    source->bytes = buf.data();
    source->pdf.processMemoryFile("intent", source->bytes.constData(),
                                  static_cast<size_t>(source->bytes.size()));
    QPDFObjectHandle intents = source->pdf.getRoot().getKey("/OutputIntents");
    if (!intents.isArray())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle out = QPDFObjectHandle::newArray();
    for (auto& it : intents.getArrayAsVector()) {
        // Indirect entries are copied whole into target. Direct dictionaries are rebuilt key by
        // key, with indirect values copied into target and all other values shallow-copied.
        if (it.isIndirect()) {
            out.appendItem(target.copyForeignObject(it));
            continue;
        }
        if (!it.isDictionary())
            continue;
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        for (const std::string& k : it.getKeys()) {
            QPDFObjectHandle v = it.getKey(k);
            d.replaceKey(k, v.isIndirect() ? target.copyForeignObject(v) : v.shallowCopy());
        }
        out.appendItem(d);
    }
    return out;
}

std::string XmpPacket(int part) {
    // The part number is the only field that varies; conformance is always B.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
           "   <pdfaid:part>" +
           std::to_string(part) +
           "</pdfaid:part>\n"
           "   <pdfaid:conformance>B</pdfaid:conformance>\n"
           "  </rdf:Description>\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
           "   <xmp:CreatorTool>Plavoro</xmp:CreatorTool>\n"
           "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

} // namespace

int ConvertToPdfA(const std::string& in, const std::string& out) {
    // Returns the PDF/A part written (1 or 2), or 0 when the input is encrypted, no output intent
    // can be made, the rename fails or qpdf throws. The result is written to out.part first and
    // renamed to out only when complete, so a failed write leaves no partial out.
    const std::string part = out + ".part";
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(in.c_str());
        // Encrypted input is refused before anything is written.
        if (pdf.isEncrypted())
            return 0;
        QPDFObjectHandle root = pdf.getRoot();
        // No scripts, nothing that runs on opening.
        root.removeKey("/AA");
        root.removeKey("/OpenAction");
        if (root.getKey("/Names").isDictionary())
            root.getKey("/Names").removeKey("/JavaScript");
        QPDFObjectHandle acro = root.getKey("/AcroForm");
        if (acro.isDictionary()) {
            // The appearances are in the file; PDF/A forbids asking for new ones.
            acro.removeKey("/NeedAppearances");
            // The XFA form data is dropped, so only the AcroForm fields remain.
            acro.removeKey("/XFA");
        }
        int transparency = 1;
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle po = page.getObjectHandle();
            po.removeKey("/AA");
            QPDFObjectHandle annots = po.getKey("/Annots");
            if (annots.isArray())
                for (auto& a : annots.getArrayAsVector()) {
                    if (!a.isDictionary())
                        continue;
                    a.removeKey("/AA");
                    if (ForbiddenAction(a.getKey("/A")))
                        a.removeKey("/A");
                    // Printable, never hidden.
                    long long f = a.getKey("/F").isInteger() ? a.getKey("/F").getIntValue() : 0;
                    f = (f | 4) & ~static_cast<long long>(1 | 2 | 32);
                    a.replaceKey("/F", QPDFObjectHandle::newInteger(f));
                }
            // Transparency in any page's resources, group or annotations lifts the whole document
            // to part 2.
            if (NeedsTransparency(po.getKey("/Resources")) ||
                NeedsTransparency(po.getKey("/Group")) || NeedsTransparency(annots))
                transparency = 2;
        }
        // Fonts without a URW match stay unembedded.
        EmbedStandardFonts(pdf);
        // Declared here so its document stays alive until QPDFWriter has written the copied intent
        // data.
        std::unique_ptr<IntentSource> intentSource;
        QPDFObjectHandle intents = OutputIntents(pdf, intentSource);
        if (intents.isNull())
            return 0;
        root.replaceKey("/OutputIntents", intents);
        // The new metadata replaces any old packet and states the part decided above.
        QPDFObjectHandle meta = QPDFObjectHandle::newStream(&pdf, XmpPacket(transparency));
        meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        meta.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        root.replaceKey("/Metadata", meta);
        // The document information would have to match the metadata entry by
        // entry; without it there is nothing to disagree.
        pdf.getTrailer().removeKey("/Info");
        {
            QPDFWriter w(pdf, part.c_str());
            // Object streams are off and the version is 1.4 for part 1, whose checks in CheckPdfA
            // forbid both; part 2 is written as 1.7.
            w.setObjectStreamMode(qpdf_o_disable);
            w.forcePDFVersion(transparency == 1 ? "1.4" : "1.7");
            w.write();
        }
        if (!RenameFile(part, out, false)) {
            (void)RemoveFile(part);
            return 0;
        }
        return transparency;
    } catch (const std::exception&) {
        (void)RemoveFile(part);
        // Any qpdf error removes the partial output; out keeps whatever it held before.
        return 0;
    }
}

} // namespace plavoro
