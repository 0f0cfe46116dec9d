/*
 * Converts between a project's master data and XBau 2.6 building-application messages in both
 * directions. For export, an XbauMapping (defaults, overridden by an ini file) ties role names to
 * master-data numbers. XbauFromProject gathers the values into an XbauAntrag, XbauMissing lists
 * absent required data, and BuildXbauMessage writes the XML through Writer. ValidateXbauMessage
 * parses with libxml2 under a guarded entity loader, checks the result against a cached schema,
 * and applies a few business rules. For import, ReadXbauMessage refuses DTDs, checks the root,
 * namespace and version, and extracts an XbauAntrag; ApplyXbauToProject then writes its non-empty
 * values back. A process-wide schema cache behind a mutex and thread-local loader state are shared
 * by the libxml2 functions.
 */
#include "exchange/xbau.h"

#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/ini.h"
#include "project/projekt.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>

namespace plavoro {

namespace {

// Namespace that the import requires on the root element; the export declares it under the prefix
// "xbau".
const char* const kNs = "http://www.xleitstelle.de/xbau/2/6";
// Local name of the root. It is written with the prefix "xbau:", while the import compares it
// without a prefix, because libxml2 keeps the prefix out of the node name.
const char* const kRoot = "baugenehmigung.antrag.0200";

// Strips spaces, tabs, CR and LF from both ends. An empty or all-blank input gives an empty
// string; for example, "  12a \n" becomes "12a".
std::string Trim(std::string s) {
    const char* ws = " \t\r\n";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

// The master datum of a role as UTF-8, trimmed.
std::string Value(const Projekt& p, const XbauMapping& m, const std::string& role) {
    // An unmapped role, or a number outside 1..kMaxStamm, yields 0 from Number and hence an empty
    // string. The value is converted from CP1252 before trimming, so the XML side always receives
    // UTF-8.
    const int n = m.Number(role);
    return n > 0 ? Trim(Utf8FromCp1252(p.StammValue(n))) : std::string();
}

// Role names are formed as prefix plus suffix, e.g. "Bauherr" + "PLZ" gives "BauherrPLZ", and must
// match the keys in the mapping's stamm. The ortsteil field is not filled here.
XbauAkteur AkteurFrom(const Projekt& p, const XbauMapping& m, const std::string& prefix) {
    XbauAkteur a;
    a.name = Value(p, m, prefix + "Name");
    a.vorname = Value(p, m, prefix + "Vorname");
    a.strasse = Value(p, m, prefix + "Strasse");
    a.plz = Value(p, m, prefix + "PLZ");
    a.ort = Value(p, m, prefix + "Ort");
    a.telefon = Value(p, m, prefix + "Telefon");
    a.fax = Value(p, m, prefix + "Telefax");
    a.email = Value(p, m, prefix + "EMail");
    return a;
}

// Replaces the five XML special characters with entity references. It serves both text and
// attribute values, which is why quotes are escaped too. For example, `A&B "x"` becomes `A&amp;B
// &quot;x&quot;`. Bytes of 0x80 and above pass unchanged, so multi-byte UTF-8 survives intact.
std::string Escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Control characters other than tab and line ends are not XML.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

// Builds the message; elements with an empty text are left out, because the
// business rules forbid empty elements.
class Writer {
public:
    // Writes the start tag on its own line, indented two spaces per open element, and pushes the
    // tag so that Close can emit the matching end tag. Every Open needs exactly one Close, in
    // reverse order. `attrs` is appended verbatim, so it must begin with a space, as Attr's
    // results do.
    void Open(const std::string& tag, const std::string& attrs = std::string()) {
        Indent();
        out_ += "<" + tag + attrs + ">\n";
        stack_.push_back(tag);
    }
    // Requires at least one open element. The tag is popped before indenting, so the end tag lines
    // up with its start tag.
    void Close() {
        const std::string tag = stack_.back();
        stack_.pop_back();
        Indent();
        out_ += "</" + tag + ">\n";
    }
    // Empty text writes nothing, so callers can pass optional values unchecked. An enclosing
    // Open/Close pair is still written, which is why WriteAnschrift tests its fields before
    // opening.
    void Leaf(const std::string& tag, const std::string& text,
              const std::string& attrs = std::string()) {
        if (text.empty())
            return;
        Indent();
        out_ += "<" + tag + attrs + ">" + Escape(text) + "</" + tag + ">\n";
    }
    // A code element: <tag attrs><code>value</code></tag>.
    void Code(const std::string& tag, const std::string& value, const std::string& attrs) {
        // An empty value drops the whole element together with its attributes, such as
        // listVersionID.
        if (value.empty())
            return;
        Indent();
        out_ += "<" + tag + attrs + "><code>" + Escape(value) + "</code></" + tag + ">\n";
    }
    // Mutable access lets BuildXbauMessage place the XML declaration before the first Open and
    // move the finished text out at the end.
    std::string& out() { return out_; }

private:
    // Open indents before pushing and Close after popping, so both tags of an element sit at the
    // same depth.
    void Indent() { out_.append(stack_.size() * 2, ' '); }
    std::string out_;
    std::vector<std::string> stack_;
};

// The leading space lets results be concatenated straight after a tag name. Only the value is
// escaped; for example, Attr("version", "2.6") gives ` version="2.6"`.
std::string Attr(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + Escape(value) + "\"";
}

// "Hauptstraße 12a" -> "Hauptstraße", "12a"; no number -> all street.
void SplitStreet(const std::string& s, std::string& street, std::string& number) {
    // Must match the whole string. Group 1 is the street up to its last non-blank character; group
    // 2 is the number, made of digits, an optional letter and an optional "-" or "/" range. For
    // example, "Hauptstraße 12-14" gives "Hauptstraße" and "12-14", and "Weg 3 b" gives "Weg" and
    // "3 b". The pattern is static, so it is compiled only once.
    static const std::regex re(R"(^(.*\S)\s+(\d+\s?[A-Za-z]?(\s?[-/]\s?\d+\s?[A-Za-z]?)?)$)");
    std::smatch m;
    if (std::regex_match(s, m, re)) {
        street = m[1].str();
        number = m[2].str();
    } else {
        street = s;
        number.clear();
    }
}

// The element is skipped entirely when all four address fields are empty; otherwise the street is
// split into strasse and hausnummer.
void WriteAnschrift(Writer& w, const std::string& tag, const XbauAkteur& a) {
    if (a.strasse.empty() && a.plz.empty() && a.ort.empty() && a.ortsteil.empty())
        return;
    std::string street, number;
    SplitStreet(a.strasse, street, number);
    w.Open(tag);
    w.Leaf("strasse", street);
    w.Leaf("hausnummer", number);
    w.Leaf("postleitzahl", a.plz);
    w.Leaf("ort", a.ort);
    w.Leaf("ortsteil", a.ortsteil);
    w.Close();
}

// A non-empty vorname selects natuerlichePerson, with separate family and first names; otherwise
// organisation is used with the single name. Whichever branch runs leaves its element open, so the
// kommunikation entries land inside it.
void WriteAkteur(Writer& w, const XbauAkteur& a, const XbauMapping& m) {
    const std::string kanal = Attr("listVersionID", m.erreichbarkeitVersion);
    // Each non-empty contact value becomes one kommunikation element whose channel code and list
    // version come from the mapping.
    auto kommunikation = [&](const std::string& code, const std::string& value) {
        if (value.empty())
            return;
        w.Open("kommunikation");
        w.Code("kanal", code, kanal);
        w.Leaf("kennung", value);
        w.Close();
    };
    if (!a.vorname.empty()) {
        w.Open("natuerlichePerson");
        w.Open("name");
        w.Open("familienname");
        w.Leaf("name", a.name);
        w.Close();
        w.Open("vorname");
        w.Leaf("name", a.vorname);
        w.Close();
        w.Close();
        WriteAnschrift(w, "anschrift", a);
    } else {
        w.Open("organisation");
        w.Open("name");
        w.Leaf("name", a.name);
        w.Close();
        WriteAnschrift(w, "anschrift", a);
    }
    kommunikation(m.codeEmail, a.email);
    kommunikation(m.codeTelefon, a.telefon);
    kommunikation(m.codeFax, a.fax);
    // Closes the natuerlichePerson or organisation element opened in either branch above.
    w.Close();
}

// Any non-blank text counts as a ticked box, so "X", "x" or "ja" all mean on, and empty or blank
// means off.
bool Ticked(const std::string& v) {
    return !Trim(v).empty();
}

} // namespace

// ---------------------------------------------------------------- mapping

XbauMapping XbauMapping::Defaults() {
    // stamm ties role names to master-data numbers, massnahme ties the four tick-box roles to
    // measure codes, and anlageart ties "LAND/<form>" keys plus the "*" fallback to attachment
    // codes. Code-list versions and channel codes keep their member initial values here.
    XbauMapping m;
    m.stamm = {{"BauherrName", 10},
               {"BauherrVorname", 11},
               {"BauherrStrasse", 13},
               {"BauherrPLZ", 14},
               {"BauherrOrt", 15},
               {"BauherrTelefon", 16},
               {"BauherrTelefax", 17},
               {"BauherrEMail", 19},
               {"EntwurfName", 20},
               {"EntwurfVorname", 21},
               {"EntwurfStrasse", 23},
               {"EntwurfPLZ", 24},
               {"EntwurfOrt", 25},
               {"EntwurfTelefon", 26},
               {"EntwurfTelefax", 27},
               {"EntwurfEMail", 29},
               {"EntwurfKammernummer", 57},
               {"Gemeinde", 40},
               {"GrundstueckOrtsteil", 41},
               {"GrundstueckStrasse", 43},
               {"GrundstueckPLZ", 44},
               {"GrundstueckOrt", 45},
               {"Gemarkung", 46},
               {"Flur", 47},
               {"Flurstuecke", 48},
               {"Bezeichnung", 50},
               {"Neubau", 51},
               {"Umbau", 52},
               {"Nutzungsaenderung", 53},
               {"Abbruch", 54}};
    m.massnahme = {
        {"Neubau", "11"}, {"Umbau", "12"}, {"Nutzungsaenderung", "13"}, {"Abbruch", "30"}};
    m.anlageart = {{"LAND/1", "0200"}, {"LAND/2", "0400"}, {"LAND/3", "1300"},
                   {"LAND/4", "1300"}, {"LAND/5", "0900"}, {"*", "9900"}};
    return m;
}

// Starts from Defaults, so ini entries only override or add, and a missing file yields the
// defaults unchanged. Stammdaten values go through atoi, so a non-numeric entry becomes 0, which
// Number then treats as unmapped.
XbauMapping XbauMapping::Load(const std::string& iniFile) {
    XbauMapping m = Defaults();
    if (!FileExists(iniFile))
        return m;
    for (const std::string& k : IniKeys(iniFile, "Stammdaten"))
        if (auto v = IniRead(iniFile, "Stammdaten", k))
            m.stamm[k] = std::atoi(v->c_str());
    for (const std::string& k : IniKeys(iniFile, "Massnahme"))
        if (auto v = IniRead(iniFile, "Massnahme", k))
            m.massnahme[k] = Trim(*v);
    // Keys are upper-cased so that the "LAND/3" or "A05/2" keys built by Anlageart match whatever
    // case the file uses.
    for (const std::string& k : IniKeys(iniFile, "Anlagen"))
        if (auto v = IniRead(iniFile, "Anlagen", k))
            m.anlageart[Cp1252Upper(k) == "*" ? "*" : Cp1252Upper(k)] = Trim(*v);
    // An absent or blank Codelisten entry keeps the previous value instead of clearing it.
    auto code = [&](const char* key, std::string& target) {
        if (auto v = IniRead(iniFile, "Codelisten", key); v && !Trim(*v).empty())
            target = Trim(*v);
    };
    code("AnlagenVersion", m.anlagenListVersion);
    code("MimeTypeVersion", m.mimeListVersion);
    code("ErreichbarkeitVersion", m.erreichbarkeitVersion);
    code("EMail", m.codeEmail);
    code("Telefon", m.codeTelefon);
    code("Telefax", m.codeFax);
    code("AutorVerzeichnisdienst", m.autorVerzeichnisdienst);
    code("VerzeichnisdienstVersion", m.verzeichnisdienstVersion);
    code("BundeslandVersion", m.bundeslandVersion);
    return m;
}

// Returns 0 for unknown roles and for numbers outside 1..kMaxStamm, so callers test n > 0 before
// touching the project.
int XbauMapping::Number(const std::string& role) const {
    auto it = stamm.find(role);
    return it == stamm.end() || it->second < 1 || it->second > kMaxStamm ? 0 : it->second;
}

// Set 0 with form 3 gives "LAND/3"; set 5 with form 2 gives "A05/2". With the defaults, "LAND/4"
// yields "1300", while "A05/2" is not found, falls back to "*" and yields "9900". The final
// literal is used only when "*" is also missing.
std::string XbauMapping::Anlageart(int set, int form) const {
    char key[32];
    if (set == 0)
        std::snprintf(key, sizeof key, "LAND/%d", form);
    else
        std::snprintf(key, sizeof key, "A%02d/%d", set, form);
    auto it = anlageart.find(key);
    if (it == anlageart.end())
        it = anlageart.find("*");
    return it == anlageart.end() ? std::string("9900") : it->second;
}

// Finds a subfolder named XBAU in any letter case. If there is none, it appends "XBAU" directly to
// programFolder, so that folder is expected to end with a separator. The result always ends with
// "/".
std::string XbauFolder(const std::string& programFolder) {
    std::string f = FindNoCase(programFolder, "XBAU");
    return (f.empty() ? programFolder + "XBAU" : f) + "/";
}

// The schema file sits in the "2.6" subfolder of the XBAU folder; LoadSchema restricts includes to
// that file's folder.
std::string XbauSchemaFile(const std::string& programFolder) {
    return XbauFolder(programFolder) + "2.6/xbau-nachrichten-baugenehmigung.xsd";
}

std::string XbauMappingFile(const std::string& programFolder) {
    return XbauFolder(programFolder) + "xbau.ini";
}

// ---------------------------------------------------------------- export

std::string XbauBundesland(const std::string& stateCode) {
    // The state abbreviation is matched case-insensitively through Cp1252Upper. An unknown
    // abbreviation gives an empty string, which makes Writer::Code leave out every bundesland
    // element.
    static const std::map<std::string, std::string> kCodes = {
        {"SWH", "01"}, {"HAM", "02"}, {"NSA", "03"}, {"BRE", "04"}, {"NRW", "05"}, {"HES", "06"},
        {"RLP", "07"}, {"BWB", "08"}, {"BAY", "09"}, {"SAR", "10"}, {"BLN", "11"}, {"BRA", "12"},
        {"MVP", "13"}, {"SAC", "14"}, {"SAN", "15"}, {"THU", "16"}};
    auto it = kCodes.find(Cp1252Upper(stateCode));
    return it == kCodes.end() ? std::string() : it->second;
}

// Commas, semicolons and newlines all separate entries. The appended comma flushes the last piece,
// and empty pieces are dropped. For example, "12/3; 14,, 15\n" gives "12/3", "14" and "15".
std::vector<std::string> SplitFlurstuecke(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text + ",") {
        if (c == ',' || c == ';' || c == '\n') {
            cur = Trim(cur);
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

// Keeps ASCII letters, ASCII digits and the listed signs, plus the listed umlauts and symbols;
// every other character, including other non-ASCII letters, becomes '_'. For example, "Lageplan
// 1:500" gives "Lageplan 1_500.pdf". A blank result becomes "Anlage".
std::string XbauFileName(const std::string& titleUtf8) {
    // The schema's pattern: letters incl. German umlauts, digits and a few
    // signs, then an extension.
    static const std::string kAllowed = "-_ !=+~,;.#$%()[]";
    QString in = QString::fromUtf8(titleUtf8);
    QString out;
    for (QChar c : in) {
        const bool ok =
            (c.unicode() < 128 &&
             (c.isLetterOrNumber() || kAllowed.find(char(c.unicode())) != std::string::npos)) ||
            QStringLiteral("ÄÖÜäöüß°§").contains(c);
        out += ok ? c : QChar('_');
    }
    out = out.trimmed();
    if (out.isEmpty())
        out = QStringLiteral("Anlage");
    return out.toStdString() + ".pdf";
}

// Leaves uuid, created, the authority fields and anlagen empty. The measures hold role names here,
// not codes, and the state comes from the project's land through XbauBundesland.
XbauAntrag XbauFromProject(const Projekt& p, const XbauMapping& m) {
    XbauAntrag a;
    a.bauherr = AkteurFrom(p, m, "Bauherr");
    a.entwurf = AkteurFrom(p, m, "Entwurf");
    a.kammerNummer = Value(p, m, "EntwurfKammernummer");
    a.bezeichnung = Value(p, m, "Bezeichnung");
    // The raw CP1252 value is tested, which is fine because Ticked only checks whether it is
    // blank. Roles with no master-data number are never reported as ticked.
    for (const auto& [role, code] : m.massnahme) {
        (void)code;
        const int n = m.Number(role);
        if (n > 0 && Ticked(p.StammValue(n)))
            a.massnahmen.push_back(role);
    }
    a.gemeinde = Value(p, m, "Gemeinde");
    a.grundstueck.strasse = Value(p, m, "GrundstueckStrasse");
    a.grundstueck.plz = Value(p, m, "GrundstueckPLZ");
    a.grundstueck.ort = Value(p, m, "GrundstueckOrt");
    a.grundstueck.ortsteil = Value(p, m, "GrundstueckOrtsteil");
    a.gemarkung = Value(p, m, "Gemarkung");
    a.flur = Value(p, m, "Flur");
    a.flurstuecke = SplitFlurstuecke(Value(p, m, "Flurstuecke"));
    a.bundesland = XbauBundesland(p.land);
    return a;
}

// Checks only the data the message cannot do without; contact details, measures and addresses are
// optional. An empty result means the message can be built.
std::vector<std::string> XbauMissing(const XbauAntrag& a) {
    std::vector<std::string> miss;
    if (a.bauherr.name.empty())
        miss.push_back("Name des Bauherrn");
    if (a.entwurf.name.empty())
        miss.push_back("Name des Entwurfsverfassers");
    if (a.bezeichnung.empty())
        miss.push_back("Bezeichnung des Bauvorhabens");
    if (a.gemeinde.empty())
        miss.push_back("Gemeinde des Baugrundst\xC3\xBC"
                       "cks");
    if (a.gemarkung.empty())
        miss.push_back("Gemarkung des Baugrundst\xC3\xBC"
                       "cks");
    if (a.flur.empty())
        miss.push_back("Flur des Baugrundst\xC3\xBC"
                       "cks");
    if (a.flurstuecke.empty())
        miss.push_back("Flurst\xC3\xBC"
                       "ck des Baugrundst\xC3\xBC"
                       "cks");
    return miss;
}

// Joins the entries with "; " after a fixed prefix. For example, two entries A and B give
// "<prefix>A; B"; an empty list returns the prefix alone.
std::string XbauMissingText(const std::vector<std::string>& missing) {
    std::string s = "F\xC3\xBCr den XBau-Antrag fehlt: ";
    for (size_t i = 0; i < missing.size(); ++i)
        s += (i ? "; " : "") + missing[i];
    return s;
}

// Writes the header, antragsteller, bauvorhaben (beteiligte, gegenstand, verortung) and anlagen in
// the order the schema expects. Elements with empty values are left out, and every Open is paired
// with a Close, the last of which closes the root. The result is not validated here; that is done
// by ValidateXbauMessage.
std::string BuildXbauMessage(const XbauAntrag& a, const XbauMapping& m) {
    Writer w;
    w.out() = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    w.Open("xbau:" + std::string(kRoot),
           Attr("xmlns:xbau", kNs) + Attr("produkt", "Plavoro") +
               Attr("produkthersteller", "Plavoro") + Attr("produktversion", "9.83") +
               Attr("standard", "XBau-Hochbau") + Attr("version", "2.6"));
    w.Open("nachrichtenkopf.g2g");
    w.Open("identifikation.nachricht");
    w.Leaf("nachrichtenUUID", a.uuid);
    // The message-type code is fixed to the same number that appears in the root element's name.
    w.Code("nachrichtentyp", "0200",
           Attr("listURI", "urn:xoev-de:xbau:codeliste:xbau-nachrichten") +
               Attr("listVersionID", "4.0"));
    w.Leaf("erstellungszeitpunkt", a.created);
    w.Close();
    // One list-version attribute is shared by the verzeichnisdienst codes of leser and autor.
    const std::string vd = Attr("listVersionID", m.verzeichnisdienstVersion);
    // The recipient is written only when an authority id is set, and its name falls back to that
    // id.
    if (!a.behoerdeKennung.empty()) {
        w.Open("leser");
        w.Code("verzeichnisdienst", "DVDV", vd);
        w.Leaf("kennung", a.behoerdeKennung);
        w.Leaf("name", a.behoerdeName.empty() ? a.behoerdeKennung : a.behoerdeName);
        w.Close();
    }
    // The author is the office that drew up the application.
    std::string office =
        a.entwurf.vorname.empty() ? a.entwurf.name : a.entwurf.vorname + " " + a.entwurf.name;
    // The autor kennung is the chamber number when present, otherwise the office name. If the
    // mapped directory is DVDV, ValidateXbauMessage later requires the kennung to match
    // DvdvPattern.
    w.Open("autor");
    w.Code("verzeichnisdienst", m.autorVerzeichnisdienst, vd);
    w.Leaf("kennung", a.kammerNummer.empty() ? office : a.kammerNummer);
    w.Leaf("name", office);
    w.Close();
    w.Close();

    const std::string land = Attr("listVersionID", m.bundeslandVersion);
    // The same builder data fills both antragsteller and beteiligte/bauherr, and both are skipped
    // when a.bauherr reports empty.
    if (!a.bauherr.empty()) {
        w.Open("xbau:antragsteller");
        WriteAkteur(w, a.bauherr, m);
        w.Close();
    }
    w.Open("xbau:bauvorhaben");
    w.Leaf("xbau:bezeichnungDesBauvorhabens", a.bezeichnung);
    w.Open("xbau:beteiligte");
    if (!a.bauherr.empty()) {
        // The nested bauherr/bauherr pair is the path that ReadXbauMessage follows back.
        w.Open("xbau:bauherr");
        w.Open("xbau:bauherr");
        WriteAkteur(w, a.bauherr, m);
        w.Close();
        w.Close();
    }
    if (!a.entwurf.empty()) {
        w.Open("xbau:entwurfsverfasser");
        w.Open("xbau:personendaten");
        WriteAkteur(w, a.entwurf, m);
        w.Close();
        // The membership block is written only with a chamber number; its bundesland code is
        // omitted when the state is unknown.
        if (!a.kammerNummer.empty()) {
            w.Open("xbau:berechtigung");
            w.Open("xbau:mitgliedschaftInland");
            w.Open("xbau:mitgliedsnummerBundesland");
            w.Leaf("xbau:mitgliedsnummer", a.kammerNummer);
            w.Code("xbau:bundesland", a.bundesland, land);
            w.Close();
            w.Close();
            w.Close();
        }
        w.Close();
    }
    // Closes beteiligte, which is opened even when neither party has data.
    w.Close();
    if (!a.massnahmen.empty()) {
        w.Open("xbau:gegenstand");
        // Roles missing from the mapping are skipped; the others are written as their mapped
        // codes.
        for (const std::string& role : a.massnahmen) {
            auto it = m.massnahme.find(role);
            if (it != m.massnahme.end())
                w.Code("xbau:artDerMassnahme", it->second, std::string());
        }
        w.Close();
    }
    // Opens verortung, baugrundstueck and grundstueck; the four Close calls after the parcel loop
    // close them and then bauvorhaben.
    w.Open("xbau:verortung");
    w.Open("xbau:baugrundstueck");
    w.Open("xbau:grundstueck");
    {
        // Example: gemeinde "Musterstadt" with postal town "Musterstadt-Nord" gives ort
        // "Musterstadt" and zusatz "Musterstadt-Nord". ReadXbauMessage reverses this mapping.
        XbauAkteur addr = a.grundstueck;
        // The municipality is the address's town; a postal town of another
        // name follows as the address's addition.
        const std::string postalTown = addr.ort;
        addr.ort = a.gemeinde.empty() ? postalTown : a.gemeinde;
        std::string street, number;
        SplitStreet(addr.strasse, street, number);
        w.Open("xbau:anschrift");
        w.Leaf("strasse", street);
        w.Leaf("hausnummer", number);
        w.Leaf("postleitzahl", addr.plz);
        w.Leaf("ort", addr.ort);
        w.Leaf("ortsteil", addr.ortsteil);
        if (!postalTown.empty() && postalTown != addr.ort)
            w.Leaf("zusatz", postalTown);
        w.Close();
    }
    // "12/3" gives zaehler 12 and nenner 3; "15" has no slash, so substr takes the whole string
    // and no nenner is written. The state, gemarkung and flur are repeated for every parcel.
    for (const std::string& f : a.flurstuecke) {
        const size_t slash = f.find('/');
        w.Open("xbau:flurstueck");
        w.Code("bundesland", a.bundesland, land);
        w.Open("kodierungFlurstueck");
        w.Open("gemarkung");
        w.Leaf("bezeichnung", a.gemarkung);
        w.Close();
        w.Leaf("flur", a.flur);
        w.Leaf("zaehler", Trim(f.substr(0, slash)));
        if (slash != std::string::npos)
            w.Leaf("nenner", Trim(f.substr(slash + 1)));
        w.Close();
        w.Close();
    }
    w.Close();
    w.Close();
    w.Close();
    w.Close();

    // Each attachment carries title, date, type code, a fixed PDF MIME type, its PDF content and
    // its file name.
    if (!a.anlagen.empty()) {
        w.Open("xbau:anlagen");
        for (const XbauAttachment& at : a.anlagen) {
            w.Open("anlage");
            w.Leaf("bezeichnung", at.title);
            w.Leaf("datum", at.date);
            w.Code("anlageart", at.code,
                   Attr("listURI", "urn:xoev-de:xbau:codeliste:anlagen") +
                       Attr("listVersionID", m.anlagenListVersion));
            w.Code("mimeType", "application/pdf",
                   Attr("listURI", "urn:xoev-de:xbau:codeliste:xbau-mimetypes") +
                       Attr("listVersionID", m.mimeListVersion));
            // The document travels inside the message as a data URI, so the
            // message is complete on its own.
            w.Open("anhangOderVerlinkung");
            w.Open("verlinkung");
            // fromRawData wraps the bytes without copying, and toBase64 builds a new array within
            // the same expression, so nothing refers to at.pdf afterwards.
            const QByteArray b64 =
                QByteArray::fromRawData(at.pdf.data(), static_cast<qsizetype>(at.pdf.size()))
                    .toBase64();
            w.Leaf("uriVerlinkung", "data:application/pdf;base64," + b64.toStdString());
            w.Leaf("dateiname", at.fileName);
            w.Close();
            w.Close();
            w.Close();
        }
        w.Close();
    }
    w.Close();
    // Moves the buffer out, since the Writer is discarded on return.
    return std::move(w.out());
}

// ---------------------------------------------------------------- libxml2

namespace {

// What the entity loader may open while this code reads XML: nothing while
// a message is parsed (no DTD, no external entity, no network), only the
// schemas of the installation's folder while they are read. Other users of
// libxml2 in the process keep its own loader.
enum class LoadMode { Default, Nothing, SchemaFolder };
// Thread-local, so a parse on one thread does not change what the loader allows on another.
// Default passes every request straight to the saved loader.
thread_local LoadMode tMode = LoadMode::Default;
// Set only while LoadSchema runs, and then points at its local folder string.
thread_local const std::string* tSchemaFolder = nullptr;
// The loader libxml2 had before InitLibxml replaced it; permitted loads are passed on to it.
xmlExternalEntityLoader gDefaultLoader = nullptr;

xmlParserInputPtr GuardedLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (tMode == LoadMode::Default)
        return gDefaultLoader(url, id, ctxt);
    if (tMode == LoadMode::SchemaFolder && tSchemaFolder && url) {
        std::string path = url;
        if (path.rfind("file://", 0) == 0)
            path = path.substr(7);
        if (path.find("://") == std::string::npos) {
            path = QUrl::fromPercentEncoding(QByteArray::fromStdString(path)).toStdString();
            std::error_code ec;
            const std::string real = std::filesystem::weakly_canonical(path, ec).string();
            if (!ec && real.rfind(*tSchemaFolder, 0) == 0)
                return gDefaultLoader(real.c_str(), id, ctxt);
        }
    }
    return nullptr;
}

// call_once installs the guard once per process and saves the previous loader before replacing it.
// A second run would save GuardedLoader itself as the default.
void InitLibxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        gDefaultLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(GuardedLoader);
    });
}

// ctx must be a std::vector<std::string>*. Warnings are skipped and at most 20 errors are kept, so
// a badly broken file cannot flood the report. Messages are trimmed, dropping libxml2's trailing
// newline, and formatted as "Zeile N: text".
void CollectError(void* ctx, xmlErrorPtr e) {
    auto* out = static_cast<std::vector<std::string>*>(ctx);
    if (!e || e->level < XML_ERR_ERROR || out->size() >= 20)
        return;
    std::string msg = Trim(e->message ? e->message : "");
    out->push_back("Zeile " + std::to_string(e->line) + ": " + msg);
}

// Holds one compiled schema for one file path. LoadSchema does not lock, so callers must hold mu
// for both loading and validation, as ValidateXbauMessage does.
struct SchemaCache {
    std::mutex mu;
    std::string file;
    xmlSchemaPtr schema = nullptr;
};

SchemaCache& Cache() {
    static SchemaCache c;
    return c;
}

// Lets every return path free the parsed document.
struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// Parses with no network, no DTD, no entity substitution; text of any size
// (attachments), which is safe because a document type declaration, the
// only source of entities, is refused before parsing.
DocPtr ParseDoc(std::string_view bytes, std::vector<std::string>& errors) {
    InitLibxml();
    // xmlCtxtReadMemory takes an int length, so larger inputs are refused before the cast.
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    // libxml2's error handler is per thread; collect instead of printing.
    xmlSetStructuredErrorFunc(&errors, CollectError);
    // Any DTD or entity load during this read is refused by GuardedLoader; Default is restored
    // right after, whatever the result.
    tMode = LoadMode::Nothing;
    xmlDoc* doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()),
                                    "message.xml", "UTF-8", XML_PARSE_NONET | XML_PARSE_HUGE);
    tMode = LoadMode::Default;
    // Resetting the handler keeps later libxml2 use on this thread from writing into `errors`
    // after it is gone.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(ctxt);
    return DocPtr(doc);
}

// Returns the cached schema when the same path is asked for again; a different path first frees
// the old schema. On failure c.file is not updated and the schema stays null, so the next call
// retries. Parser messages are reported only when parsing fails.
xmlSchemaPtr LoadSchema(const std::string& file, std::vector<std::string>& errors) {
    SchemaCache& c = Cache();
    if (c.schema && c.file == file)
        return c.schema;
    if (c.schema) {
        xmlSchemaFree(c.schema);
        c.schema = nullptr;
    }
    InitLibxml();
    std::error_code ec;
    // Canonicalized in the same way GuardedLoader treats requested paths, so the prefix test
    // compares like with like. Trailing slashes are stripped and exactly one is added, so
    // "/x/2.6/a.xsd" matches "/x/2.6/" but "/x/2.6b/a.xsd" does not.
    std::string folder = std::filesystem::weakly_canonical(DirName(file), ec).string();
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    folder += '/';
    // Points at the local string, and is reset to null after parsing and before `folder` goes out
    // of scope.
    tSchemaFolder = &folder;
    tMode = LoadMode::SchemaFolder;
    std::vector<std::string> ignored;
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(file.c_str());
    if (pc) {
        // One namespace is imported twice by the official files; libxml2's
        // warning about it is harmless.
        xmlSchemaSetParserStructuredErrors(pc, CollectError, &ignored);
        c.schema = xmlSchemaParse(pc);
        xmlSchemaFreeParserCtxt(pc);
    }
    tSchemaFolder = nullptr;
    tMode = LoadMode::Default;
    if (!c.schema) {
        errors.push_back("Die XBau-Schemas der Installation fehlen oder sind besch\xC3\xA4"
                         "digt: " +
                         file);
        for (auto& e : ignored)
            errors.push_back(e);
        return nullptr;
    }
    c.file = file;
    return c.schema;
}

// Compares only the local name and ignores the namespace, so "xbau:bauvorhaben" and "bauvorhaben"
// match alike; a null node gives false.
bool IsElement(xmlNode* n, const char* name) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
}

// Returns the first matching child, or nullptr; a null parent gives nullptr, which lets Path chain
// lookups without checks.
xmlNode* Child(xmlNode* n, const char* name) {
    if (!n)
        return nullptr;
    for (xmlNode* c = n->children; c; c = c->next)
        if (IsElement(c, name))
            return c;
    return nullptr;
}

// Returns all matching direct children in document order; a null parent gives an empty list.
std::vector<xmlNode*> Children(xmlNode* n, const char* name) {
    std::vector<xmlNode*> out;
    if (n)
        for (xmlNode* c = n->children; c; c = c->next)
            if (IsElement(c, name))
                out.push_back(c);
    return out;
}

// The text of an element that holds only text.
std::string Text(xmlNode* n) {
    // Concatenates only direct text and CDATA children, ignoring nested elements, then trims the
    // result; a null node gives "".
    std::string s;
    if (!n)
        return s;
    for (xmlNode* c = n->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            s += reinterpret_cast<const char*>(c->content);
    return Trim(s);
}

// Any missing step makes the rest of the chain stay nullptr, so Text(Path(...)) quietly yields ""
// for absent branches.
xmlNode* Path(xmlNode* n, std::initializer_list<const char*> names) {
    for (const char* name : names)
        n = Child(n, name);
    return n;
}

// The rule that no element may be empty or hold only white space.
void CheckEmpty(xmlNode* n, std::vector<std::string>& out) {
    for (xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        bool hasElement = false;
        for (xmlNode* k = c->children; k; k = k->next)
            if (k->type == XML_ELEMENT_NODE)
                hasElement = true;
        if (!hasElement && Text(c).empty())
            out.push_back("Das Element \xE2\x80\x9E" +
                          std::string(reinterpret_cast<const char*>(c->name)) +
                          "\xE2\x80\x9C ist leer.");
        else
            CheckEmpty(c, out);
    }
}

const std::regex& DvdvPattern() {
    // Three lowercase letters, a colon and digits: "abc:123" passes, while "ABC:123" and "abc:"
    // fail.
    static const std::regex re("^[a-z]{3}:[0-9]+$");
    return re;
}

} // namespace

// An empty result means the message is valid. A parse failure ends the checks at once, as does a
// missing schema. A schema violation is reported, but the business rules still run afterwards. The
// lock is held only around schema loading and validation.
std::vector<std::string> ValidateXbauMessage(const std::string& xml,
                                             const std::string& schemaFile) {
    std::vector<std::string> findings;
    std::vector<std::string> parseErrors;
    DocPtr doc = ParseDoc(xml, parseErrors);
    if (!doc) {
        findings.push_back("Die XBau-Nachricht ist kein wohlgeformtes XML.");
        for (auto& e : parseErrors)
            findings.push_back(e);
        return findings;
    }
    {
        std::lock_guard<std::mutex> lock(Cache().mu);
        xmlSchemaPtr schema = LoadSchema(schemaFile, findings);
        if (!schema)
            return findings;
        xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
        std::vector<std::string> errors;
        xmlSchemaSetValidStructuredErrors(vc, CollectError, &errors);
        const int rc = xmlSchemaValidateDoc(vc, doc.get());
        xmlSchemaFreeValidCtxt(vc);
        if (rc != 0) {
            findings.push_back("Die XBau-Nachricht entspricht nicht dem XBau-2.6-Schema.");
            for (auto& e : errors)
                findings.push_back(e);
        }
    }
    // The business rules of the elements written here.
    xmlNode* root = xmlDocGetRootElement(doc.get());
    CheckEmpty(root, findings);
    xmlNode* head = Child(root, "nachrichtenkopf.g2g");
    // Only leser and autor whose verzeichnisdienst code is "DVDV" are checked; a missing kennung
    // is "" and therefore fails the pattern.
    for (const char* who : {"leser", "autor"}) {
        xmlNode* b = Child(head, who);
        if (b && Text(Path(b, {"verzeichnisdienst", "code"})) == "DVDV" &&
            !std::regex_match(Text(Child(b, "kennung")), DvdvPattern()))
            findings.push_back(
                "Eine Beh\xC3\xB6rdenkennung im DVDV muss aus einem Pr\xC3\xA4"
                "fix aus drei "
                "Kleinbuchstaben, einem Doppelpunkt und einer Folge von Ziffern bestehen. Die "
                "Beh\xC3\xB6rdenkennung des Elements \"" +
                std::string(who) + "\" verst\xC3\xB6\xC3\x9Ft gegen diese Festlegung.");
    }
    return findings;
}

// ---------------------------------------------------------------- import

namespace {

// natuerlichePerson takes precedence over organisation. The street becomes "strasse hausnummer",
// the reverse of SplitStreet; for example, "Hauptstraße" and "12a" give "Hauptstraße 12a", with
// strasseHausnummer as the fallback. Contacts are read from the same element: code "01" fills
// email, "02" or "03" fills telefon and "04" fills fax. Only the first entry of each kind is kept.
XbauAkteur AkteurFromXml(xmlNode* akteur) {
    XbauAkteur a;
    if (!akteur)
        return a;
    xmlNode* person = Child(akteur, "natuerlichePerson");
    xmlNode* org = Child(akteur, "organisation");
    xmlNode* anschrift = nullptr;
    xmlNode* base = person ? person : org;
    if (person) {
        a.name = Text(Path(person, {"name", "familienname", "name"}));
        a.vorname = Text(Path(person, {"name", "vorname", "name"}));
        anschrift = Child(person, "anschrift");
    } else if (org) {
        a.name = Text(Path(org, {"name", "name"}));
        anschrift = Child(org, "anschrift");
    }
    if (anschrift) {
        const std::string street = Text(Child(anschrift, "strasse"));
        const std::string number = Text(Child(anschrift, "hausnummer"));
        a.strasse = street.empty() ? Text(Child(anschrift, "strasseHausnummer"))
                                   : (number.empty() ? street : street + " " + number);
        a.plz = Text(Child(anschrift, "postleitzahl"));
        a.ort = Text(Child(anschrift, "ort"));
        a.ortsteil = Text(Child(anschrift, "ortsteil"));
    }
    for (xmlNode* k : Children(base, "kommunikation")) {
        const std::string code = Text(Path(k, {"kanal", "code"}));
        const std::string value = Text(Child(k, "kennung"));
        if (code == "01" && a.email.empty())
            a.email = value;
        else if ((code == "02" || code == "03") && a.telefon.empty())
            a.telefon = value;
        else if (code == "04" && a.fax.empty())
            a.fax = value;
    }
    return a;
}

} // namespace

// On failure it sets `error` and leaves `out` untouched; on success `out` is replaced entirely.
// Elements are found by local name, so any namespace prefix is accepted.
bool ReadXbauMessage(std::string_view bytes, XbauAntrag& out, std::string& error) {
    if (bytes.size() > kMaxXbauMessage) {
        error = "Die XBau-Nachricht ist zu gro\xC3\x9F.";
        return false;
    }
    // A received message never needs a document type declaration; refusing
    // it rules out every entity, internal or external.
    if (bytes.find("<!DOCTYPE") != std::string_view::npos ||
        bytes.find("<!ENTITY") != std::string_view::npos) {
        error = "Die XBau-Nachricht enth\xC3\xA4lt eine Dokumenttypdeklaration (DTD) und wird "
                "nicht gelesen.";
        return false;
    }
    std::vector<std::string> errors;
    DocPtr doc = ParseDoc(bytes, errors);
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        error = "Die Datei ist kein wohlgeformtes XML" +
                (errors.empty() ? std::string(".") : " (" + errors.front() + ").");
        return false;
    }
    // A second check on the parsed document catches any DTD the byte search could not see.
    if (doc->intSubset || doc->extSubset) {
        error = "Die XBau-Nachricht enth\xC3\xA4lt eine Dokumenttypdeklaration (DTD) und wird "
                "nicht gelesen.";
        return false;
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const bool nsOk = root->ns && root->ns->href && xmlStrcmp(root->ns->href, BAD_CAST kNs) == 0;
    if (!IsElement(root, kRoot) || !nsOk) {
        error = "Die Datei ist kein XBau-Bauantrag (baugenehmigung.antrag.0200 der XBau 2.6).";
        return false;
    }
    // A missing version attribute gives "", which then fails the comparison with "2.6".
    xmlChar* v = xmlGetNoNsProp(root, BAD_CAST "version");
    const std::string version = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    if (version != "2.6") {
        error = "Die Nachricht hat die XBau-Version \xE2\x80\x9E" + version +
                "\xE2\x80\x9C; gelesen wird XBau 2.6.";
        return false;
    }
    XbauAntrag a;
    a.uuid =
        Text(Path(root, {"nachrichtenkopf.g2g", "identifikation.nachricht", "nachrichtenUUID"}));
    a.created = Text(
        Path(root, {"nachrichtenkopf.g2g", "identifikation.nachricht", "erstellungszeitpunkt"}));
    xmlNode* vorhaben = Child(root, "bauvorhaben");
    a.bezeichnung = Text(Child(vorhaben, "bezeichnungDesBauvorhabens"));
    xmlNode* beteiligte = Child(vorhaben, "beteiligte");
    // Falls back to antragsteller when beteiligte holds no builder data.
    a.bauherr = AkteurFromXml(Path(beteiligte, {"bauherr", "bauherr"}));
    if (a.bauherr.empty())
        a.bauherr = AkteurFromXml(Child(root, "antragsteller"));
    xmlNode* ev = Child(beteiligte, "entwurfsverfasser");
    a.entwurf = AkteurFromXml(Child(ev, "personendaten"));
    xmlNode* mitglied = Path(ev, {"berechtigung", "mitgliedschaftInland"});
    a.kammerNummer = Text(Path(mitglied, {"mitgliedsnummerBundesland", "mitgliedsnummer"}));
    // Stores codes rather than roles; ApplyXbauToProject accepts either form.
    for (xmlNode* art : Children(Child(vorhaben, "gegenstand"), "artDerMassnahme"))
        a.massnahmen.push_back(Text(Child(art, "code"))); // codes here, roles after mapping
    xmlNode* grundstueck = Path(vorhaben, {"verortung", "baugrundstueck", "grundstueck"});
    // The address's ort becomes gemeinde, and zusatz, when present, becomes the postal town, which
    // otherwise equals gemeinde. This is the inverse of the export.
    if (xmlNode* an = Child(grundstueck, "anschrift")) {
        const std::string street = Text(Child(an, "strasse"));
        const std::string number = Text(Child(an, "hausnummer"));
        a.grundstueck.strasse = street.empty() ? Text(Child(an, "strasseHausnummer"))
                                               : (number.empty() ? street : street + " " + number);
        a.grundstueck.plz = Text(Child(an, "postleitzahl"));
        a.gemeinde = Text(Child(an, "ort"));
        const std::string zusatz = Text(Child(an, "zusatz"));
        a.grundstueck.ort = zusatz.empty() ? a.gemeinde : zusatz;
        a.grundstueck.ortsteil = Text(Child(an, "ortsteil"));
    }
    // gemarkung (falling back to its nummer), flur and the state are taken from the first parcel
    // that has them. Each parcel is rebuilt as "zaehler/nenner", e.g. 12 and 3 give "12/3".
    for (xmlNode* f : Children(grundstueck, "flurstueck")) {
        xmlNode* k = Child(f, "kodierungFlurstueck");
        if (a.gemarkung.empty()) {
            a.gemarkung = Text(Path(k, {"gemarkung", "bezeichnung"}));
            if (a.gemarkung.empty())
                a.gemarkung = Text(Path(k, {"gemarkung", "nummer"}));
        }
        if (a.flur.empty())
            a.flur = Text(Child(k, "flur"));
        if (a.bundesland.empty())
            a.bundesland = Text(Path(f, {"bundesland", "code"}));
        std::string parcel = Text(Child(k, "zaehler"));
        const std::string nenner = Text(Child(k, "nenner"));
        if (!nenner.empty())
            parcel += "/" + nenner;
        if (!parcel.empty())
            a.flurstuecke.push_back(parcel);
    }
    // Only metadata is read; the PDF content and link URI are not, so at.pdf stays empty. The file
    // name comes from verlinkung, otherwise from anhang.
    for (xmlNode* an : Children(Child(root, "anlagen"), "anlage")) {
        XbauAttachment at;
        at.title = Text(Child(an, "bezeichnung"));
        at.date = Text(Child(an, "datum"));
        at.code = Text(Path(an, {"anlageart", "code"}));
        xmlNode* link = Path(an, {"anhangOderVerlinkung", "verlinkung"});
        xmlNode* anhang = Path(an, {"anhangOderVerlinkung", "anhang"});
        at.fileName = Text(Child(link ? link : anhang, "dateiname"));
        a.anlagen.push_back(std::move(at));
    }
    out = std::move(a);
    return true;
}

// Returns the master-data numbers it changed, in the order of the changes; only values that differ
// are written. MarkModified is called only when at least one value changed.
std::vector<int> ApplyXbauToProject(const XbauAntrag& a, const XbauMapping& m, Projekt& p) {
    std::vector<int> changed;
    // What the message leaves out keeps the project's value.
    auto set = [&](const std::string& role, const std::string& utf8) {
        // The value is converted to CP1252 before the comparison, so an equal value does not count
        // as a change.
        const int n = m.Number(role);
        if (n <= 0 || utf8.empty())
            return;
        const std::string v = Cp1252FromUtf8(utf8);
        if (p.StammValue(n) == v)
            return;
        p.SetStammValue(n, v);
        changed.push_back(n);
    };
    auto akteur = [&](const std::string& prefix, const XbauAkteur& x) {
        set(prefix + "Name", x.name);
        set(prefix + "Vorname", x.vorname);
        set(prefix + "Strasse", x.strasse);
        set(prefix + "PLZ", x.plz);
        set(prefix + "Ort", x.ort);
        set(prefix + "Telefon", x.telefon);
        set(prefix + "Telefax", x.fax);
        set(prefix + "EMail", x.email);
    };
    akteur("Bauherr", a.bauherr);
    akteur("Entwurf", a.entwurf);
    set("EntwurfKammernummer", a.kammerNummer);
    set("Bezeichnung", a.bezeichnung);
    // The message lists every kind of measure: boxes of the others are cleared.
    for (const auto& [role, code] : m.massnahme) {
        // A box is on when any message entry equals either its code or its role name. Its stored
        // value is rewritten only when its ticked state differs, so an existing "ja" stays. For
        // example, with codes {"11"}, an empty Neubau box becomes "X" and a ticked Umbau box is
        // cleared.
        bool on = false;
        for (const std::string& c : a.massnahmen)
            on = on || c == code || c == role;
        const int n = m.Number(role);
        if (n > 0 && Ticked(p.StammValue(n)) != on) {
            p.SetStammValue(n, on ? "X" : "");
            changed.push_back(n);
        }
    }
    set("Gemeinde", a.gemeinde);
    set("GrundstueckStrasse", a.grundstueck.strasse);
    set("GrundstueckPLZ", a.grundstueck.plz);
    set("GrundstueckOrt", a.grundstueck.ort);
    set("GrundstueckOrtsteil", a.grundstueck.ortsteil);
    set("Gemarkung", a.gemarkung);
    set("Flur", a.flur);
    // Parcels are joined with ", ", which SplitFlurstuecke splits again on export. An empty list
    // leaves the stored value as it is.
    std::string parcels;
    for (const std::string& f : a.flurstuecke)
        parcels += (parcels.empty() ? "" : ", ") + f;
    set("Flurstuecke", parcels);
    if (!changed.empty())
        p.MarkModified();
    return changed;
}

} // namespace plavoro
