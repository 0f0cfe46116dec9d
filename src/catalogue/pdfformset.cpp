/*
 * Turns the widget list of a fillable PDF into a form of the PDF form set, and reads back the
 * files that result. PlanPdfImport picks the form number from the set's catalogue, orders the
 * widgets, and chooses each field's kind, value index and master-data number. From these it builds
 * position lines and a PdfFormLinks. WritePdfImport then writes the PDF, the links file,
 * conversion records, the position file and the catalogue from that plan. StammNameTable matches
 * field names to master-data numbers through FieldNameWords, and PdfFormLinks serializes the
 * tab-separated links file that LoadPdfLinks reads back.
 */
#include "catalogue/pdfformset.h"

#include "catalogue/catalogue.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace plavoro {

const char* const kSetPdfTitle = "Amtliche PDF-Formulare";
const char* const kMsgPdfNoForm = "Die Datei ist kein lesbares PDF-Dokument.";
const char* const kMsgPdfEncrypted =
    "Das PDF-Dokument ist verschl\xFCsselt und kann nicht \xFC\x62\x65rnommen werden.";
const char* const kMsgPdfTooLarge = "Das PDF-Dokument ist zu gro\xDF (h\xF6\x63hstens 64 MB).";
const char* const kMsgPdfTooManyPages =
    "Das PDF-Dokument hat mehr als 99 Seiten und kann nicht \xFC\x62\x65rnommen werden.";
const char* const kMsgPdfTooManyFields =
    "Das PDF-Dokument hat zu viele Formularfelder (h\xF6\x63hstens 2499).";
const char* const kMsgPdfTooManyPageFields =
    "Eine Seite des PDF-Dokuments hat zu viele Formularfelder (h\xF6\x63hstens 995).";
const char* const kMsgPdfNoFormToReplace =
    "Das zu ersetzende Formular gibt es im Formularsatz der PDF-Formulare nicht.";
const char* const kMsgPdfTooDeep =
    "Die Formularfelder des PDF-Dokuments sind zu tief verschachtelt; das Dokument kann "
    "nicht \xFC\x62\x65rnommen werden.";
const char* const kMsgPdfXfaOnly =
    "Das PDF-Dokument enth\xE4lt ein XFA-Formular, das nicht unterst\xFCtzt wird.";
const char* const kMsgPdfSetFull = "Der Formularsatz der PDF-Formulare ist voll (99 Formulare).";
const char* const kMsgPdfFormWriteFailed =
    "Die Dateien des Formulars konnten nicht geschrieben werden.";

namespace {

std::string Trim(std::string_view s) {
    // Bytes go through unsigned char so that letters above 0x7F never reach isspace as negative
    // values.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// Percent-escapes what would break a tab-separated line.
std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        // '%' itself is escaped so that Unescape can round-trip: a tab becomes "%09" and '%'
        // becomes "%25". The buffer holds the three characters and the terminator.
        if (c == '%' || u < 0x20 || u == 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; any other '%' is copied as it stands,
        // so "%G1" stays unchanged.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // Every input gives at least one piece, so cols[0] always exists: "" gives one empty piece,
    // and "a\tb\t" gives "a", "b" and "".
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(
            s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return out;
        start = at + 1;
    }
}

bool ParseInt(std::string_view s, int& v) {
    // At most six digits keep the sum within int; signs, spaces and empty text fail and leave v as
    // it was.
    if (s.empty() || s.size() > 6)
        return false;
    int r = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        r = r * 10 + (c - '0');
    }
    v = r;
    return true;
}

} // namespace

char KindFromFormat(std::string_view script) {
    // Only the name of the formatting function is looked at; nothing of the
    // script is ever run.
    auto has = [&](const char* w) { return script.find(w) != std::string_view::npos; };
    // Date and time checks come first. A number format counts as 'e' when one of the listed
    // currency markers also appears in the script, else as 'n'; 0 means no kind was found.
    if (has("AFDate_Format") || has("AFDate_Keystroke") || has("AFTime_Format"))
        return 't';
    if (has("AFNumber_Format") || has("AFNumber_Keystroke")) {
        if (has("\xE2\x82\xAC") || has("EUR") || has("\\u20ac") || has("\\u20AC"))
            return 'e';
        return 'n';
    }
    if (has("AFPercent_Format"))
        return 'n';
    return 0;
}

char KindFromName(std::string_view utf8) {
    // The first word that is one of the listed words decides: "BaukostenGesamt" splits into
    // "baukosten" and "gesamt" and gives 'e'.
    for (const std::string& w : FieldNameWords(utf8)) {
        if (w == "datum" || w == "date")
            return 't';
        if (w == "betrag" || w == "kosten" || w == "eur" || w == "euro" || w == "baukosten")
            return 'e';
        if (w == "anzahl" || w == "flaeche" || w == "menge")
            return 'n';
    }
    return 0;
}

// Splits at every character isalnum rejects and wherever a capital follows a small letter, and
// lowercases the result. "Bauherr_Vorname" gives "bauherr" and "vorname", and "eMail" gives "e"
// and "mail". "PLZOrt" stays the one word "plzort", because a capital after a capital never
// splits.
std::vector<std::string> FieldNameWords(std::string_view utf8) {
    std::vector<std::string> words;
    std::string cur;
    bool prevLower = false;
    auto flush = [&] {
        if (!cur.empty())
            words.push_back(cur);
        cur.clear();
    };
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The German letters outside ASCII, spelled out.
        if (c == 0xC3 && i + 1 < utf8.size()) {
            unsigned char d = static_cast<unsigned char>(utf8[i + 1]);
            const char* sub = nullptr;
            bool upper = false;
            switch (d) {
            case 0xA4:
                sub = "ae";
                break;
            case 0xB6:
                sub = "oe";
                break;
            case 0xBC:
                sub = "ue";
                break;
            case 0x84:
                sub = "ae";
                upper = true;
                break;
            case 0x96:
                sub = "oe";
                upper = true;
                break;
            case 0x9C:
                sub = "ue";
                upper = true;
                break;
            case 0x9F:
                sub = "ss";
                break;
            default:
                break;
            }
            if (sub) {
                if (upper && prevLower)
                    flush();
                cur += sub;
                prevLower = !upper;
                ++i;
                continue;
            }
        }
        if (std::isalnum(c)) {
            bool upper = std::isupper(c) != 0;
            if (upper && prevLower)
                flush();
            cur += static_cast<char>(std::tolower(c));
            prevLower = std::islower(c) != 0;
        } else {
            flush();
            prevLower = false;
        }
    }
    flush();
    return words;
}

std::string StammNameTable::DefaultText() {
    return "# Feldnamen amtlicher PDF-Formulare und ihre Stammdaten-Nummern.\n"
           "# Jede Zeile: Wörter = Nummer. Alle Wörter müssen im Feldnamen vorkommen;\n"
           "# \"|\" trennt gleichwertige Wörter. Die erste passende Zeile gilt.\n"
           "Bauherr|Bauherrin|Bauherrschaft|Antragsteller|Antragstellerin Vorname = 11\n"
           "Bauherr|Bauherrin|Bauherrschaft|Antragsteller|Antragstellerin Name = 10\n"
           "Bauherr|Bauherrin|Bauherrschaft|Antragsteller|Antragstellerin Straße = 13\n"
           "Bauherr|Bauherrin|Bauherrschaft|Antragsteller|Antragstellerin PLZ|Postleitzahl = 14\n"
           "Bauherr|Bauherrin|Bauherrschaft|Antragsteller|Antragstellerin Ort|Wohnort = 15\n"
           "Bauherr|Bauherrin|Bauherrschaft|Antragsteller|Antragstellerin Telefon|Tel = 16\n"
           "Bauherr|Bauherrin|Bauherrschaft|Antragsteller|Antragstellerin E-Mail|Email|Mail = 19\n"
           "Entwurfsverfasser|Entwurfsverfasserin|Architekt|Architektin|Planverfasser Vorname = "
           "21\n"
           "Entwurfsverfasser|Entwurfsverfasserin|Architekt|Architektin|Planverfasser Name|Büro = "
           "20\n"
           "Entwurfsverfasser|Entwurfsverfasserin|Architekt|Architektin|Planverfasser Straße = 23\n"
           "Entwurfsverfasser|Entwurfsverfasserin|Architekt|Architektin|Planverfasser "
           "PLZ|Postleitzahl = 24\n"
           "Entwurfsverfasser|Entwurfsverfasserin|Architekt|Architektin|Planverfasser Ort = 25\n"
           "Entwurfsverfasser|Entwurfsverfasserin|Architekt|Architektin|Planverfasser Telefon|Tel "
           "= 26\n"
           "Grundstück|Baugrundstück Gemeinde = 40\n"
           "Grundstück|Baugrundstück Ortsteil = 41\n"
           "Grundstück|Baugrundstück Straße = 43\n"
           "Grundstück|Baugrundstück PLZ|Postleitzahl = 44\n"
           "Grundstück|Baugrundstück Ort = 45\n"
           "Gemarkung = 46\n"
           "Flurstück|Flurstücke|Flurstücksnummer = 48\n"
           "Flur = 47\n"
           "Vorhaben|Bauvorhaben Bezeichnung = 50\n";
}

void StammNameTable::Parse(std::string_view utf8) {
    rules_.clear();
    for (std::string_view line : Split(utf8, '\n')) {
        std::string l = Trim(line);
        if (l.empty() || l[0] == '#')
            continue;
        // The last '=' separates the words from the number. A line with no '=', a number outside
        // 1..600 or no usable word is skipped silently. "Vorhaben|Bauvorhaben Bezeichnung = 50"
        // becomes the groups {vorhaben, bauvorhaben} and {bezeichnung} with number 50.
        size_t eq = l.rfind('=');
        if (eq == std::string::npos)
            continue;
        int nr = 0;
        if (!ParseInt(Trim(std::string_view(l).substr(eq + 1)), nr) || nr < 1 || nr > 600)
            continue;
        StammRule r;
        r.stammNr = nr;
        std::string words = l.substr(0, eq);
        // Runs of spaces give empty pieces, which are skipped.
        for (std::string_view w : Split(words, ' ')) {
            if (Trim(w).empty())
                continue;
            std::vector<std::string> alts;
            for (std::string_view a : Split(w, '|')) {
                // A written alternative may itself be several words ("E-Mail").
                std::string joined;
                for (const std::string& part : FieldNameWords(a))
                    joined += part;
                if (!joined.empty())
                    alts.push_back(joined);
            }
            if (!alts.empty())
                r.words.push_back(std::move(alts));
        }
        if (!r.words.empty())
            rules_.push_back(std::move(r));
    }
}

StammNameTable StammNameTable::Default() {
    StammNameTable t;
    t.Parse(DefaultText());
    return t;
}

int StammNameTable::Match(std::string_view fieldNameUtf8) const {
    std::vector<std::string> words = FieldNameWords(fieldNameUtf8);
    // Adjacent words also count joined ("E", "Mail" -> "email").
    std::set<std::string> have(words.begin(), words.end());
    for (size_t i = 0; i + 1 < words.size(); ++i)
        have.insert(words[i] + words[i + 1]);
    // Rules are tried in file order, and a rule matches when each of its word groups has some
    // alternative in `have`. "Bauherr E-Mail" gives bauherr, e and mail, plus the joined
    // "bauherre" and "email", so the default rules return 19. No match returns 0.
    for (const StammRule& r : rules_) {
        bool all = std::all_of(r.words.begin(), r.words.end(), [&](const auto& alts) {
            return std::any_of(alts.begin(), alts.end(),
                               [&](const std::string& a) { return have.count(a) != 0; });
        });
        if (all)
            return r.stammNr;
    }
    return 0;
}

// ---- links file ----

std::string PdfFormLinks::Serialize() const {
    // The text has a header comment and one S line per page (Q landscape, H portrait). Then comes
    // one F line per field with page, value index, kind, escaped on-state and escaped name, and
    // then the O lines. O lines follow all F lines because Parse attaches each one to a field it
    // has already read.
    std::string out = "# Plavoro PDF-Formularfelder 1\n";
    for (size_t i = 0; i < landscape.size(); ++i)
        out += "S\t" + std::to_string(i + 1) + "\t" + (landscape[i] ? "Q" : "H") + "\n";
    for (const PdfFieldLink& f : fields)
        out += "F\t" + std::to_string(f.page) + "\t" + std::to_string(f.wertIndex) + "\t" +
               std::string(1, f.kind) + "\t" + Escape(f.onState) + "\t" + Escape(f.name) + "\n";
    // The options of choice fields, after all fields.
    for (const PdfFieldLink& f : fields) {
        // Only fields with options, or ones marked editable, get an O line; E marks editable and F
        // fixed.
        if (f.options.empty() && !f.editable)
            continue;
        out += "O\t" + std::to_string(f.page) + "\t" + std::to_string(f.wertIndex) + "\t" +
               (f.editable ? "E" : "F");
        for (const std::string& o : f.options)
            out += "\t" + Escape(o);
        out += "\n";
    }
    return out;
}

std::optional<PdfFormLinks> PdfFormLinks::Parse(std::string_view bytes) {
    // Any line with an unknown tag, a wrong column count or a bad number rejects the whole file.
    // Lines starting with '#', the header among them, and empty lines are skipped.
    PdfFormLinks l;
    for (std::string_view line : Split(bytes, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        auto cols = Split(line, '\t');
        if (cols[0] == "S" && cols.size() == 3) {
            int page = 0;
            if (!ParseInt(cols[1], page) || page < 1 || page > kPdfMaxPages)
                return std::nullopt;
            // S lines may come in any order, and pages with no S line stay portrait, so "S\t3\tQ"
            // alone gives false, false, true.
            if (l.landscape.size() < static_cast<size_t>(page))
                l.landscape.resize(static_cast<size_t>(page), false);
            l.landscape[static_cast<size_t>(page - 1)] = cols[2] == "Q";
        } else if (cols[0] == "F" && cols.size() == 6) {
            PdfFieldLink f;
            if (!ParseInt(cols[1], f.page) || !ParseInt(cols[2], f.wertIndex) ||
                cols[3].size() != 1 || f.page < 1 || f.page > kPdfMaxPages || f.wertIndex < 1)
                return std::nullopt;
            f.kind = cols[3][0];
            f.onState = Unescape(cols[4]);
            f.name = Unescape(cols[5]);
            l.fields.push_back(std::move(f));
        } else if (cols[0] == "O" && cols.size() >= 4) {
            int page = 0, index = 0;
            if (!ParseInt(cols[1], page) || !ParseInt(cols[2], index))
                return std::nullopt;
            PdfFieldLink* f = nullptr;
            // When two fields share the same page and index, the O line goes to the later one.
            for (PdfFieldLink& c : l.fields)
                if (c.page == page && c.wertIndex == index)
                    f = &c;
            if (!f)
                return std::nullopt;
            f->editable = cols[3] == "E";
            for (size_t i = 4; i < cols.size(); ++i)
                f->options.push_back(Unescape(cols[i]));
        } else {
            return std::nullopt;
        }
    }
    return l;
}

bool PdfFieldLink::Allows(std::string_view cp1252) const {
    // No options, an editable choice or an empty value accept anything. Otherwise the CP1252 value
    // is turned into UTF-8 and must equal an option exactly, case included.
    if (options.empty() || editable || cp1252.empty())
        return true;
    const std::string v = Utf8FromCp1252(cp1252);
    return std::find(options.begin(), options.end(), v) != options.end();
}

std::string PdfChoiceMessage(const PdfFieldLink& l) {
    std::string list;
    for (const std::string& o : l.options) {
        // The length is checked before each option is added. So the list stops with ", ..." once
        // it passes 400 bytes, and it may exceed that by one option.
        if (list.size() > 400) {
            list += ", ...";
            break;
        }
        list += (list.empty() ? "" : ", ") + Cp1252FromUtf8(o);
    }
    return "Dieses Feld des amtlichen PDF-Formulars erlaubt nur die Werte: " + list + ".";
}

const PdfFieldLink* PdfFormLinks::Find(int page, int wertIndex) const {
    for (const PdfFieldLink& f : fields)
        if (f.page == page && f.wertIndex == wertIndex)
            return &f;
    return nullptr;
}

std::string PdfFormFileName(int form) {
    char buf[32];
    // Form 7 gives "F07" followed by the set code and ".PDF"; the links file name differs only in
    // ".PFL".
    std::snprintf(buf, sizeof buf, "F%02i%s.PDF", form, kSetPdfCode);
    return buf;
}
std::string PdfLinksFileName(int form) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "F%02i%s.PFL", form, kSetPdfCode);
    return buf;
}
std::string PdfStammTableFileName() {
    return "PDFSTAMM.TXT";
}

std::string FindPdfFormFile(std::string_view formSetFolder, int set, int form) {
    // Other sets, and form numbers outside 1..kPdfMaxForms, never have a PDF file; a missing file
    // also gives empty text.
    if (set != kSetPdf || form < 1 || form > kPdfMaxForms)
        return std::string();
    std::string f = FindNoCase(formSetFolder, PdfFormFileName(form));
    return !f.empty() && FileExists(f) ? f : std::string();
}

std::optional<PdfFormLinks> LoadPdfLinks(std::string_view formSetFolder, int form) {
    // Missing, unreadable and malformed links files all give nullopt; 16 MiB is passed to
    // ReadFileBytes as its limit.
    std::string f = FindNoCase(formSetFolder, PdfLinksFileName(form));
    if (f.empty())
        return std::nullopt;
    auto bytes = ReadFileBytes(f, size_t(16) << 20);
    if (!bytes)
        return std::nullopt;
    return PdfFormLinks::Parse(*bytes);
}

std::optional<bool> PdfPageLandscape(std::string_view formSetFolder, int set, int form, int page) {
    if (set != kSetPdf)
        return std::nullopt;
    // The links file is read and parsed again on every call; a page outside its S lines gives
    // nullopt.
    auto l = LoadPdfLinks(formSetFolder, form);
    if (!l || page < 1 || static_cast<size_t>(page) > l->landscape.size())
        return std::nullopt;
    return l->landscape[static_cast<size_t>(page - 1)];
}

LayoutFrame PageLayoutFrame(bool landscape) {
    // The printable page in layout units: portrait fields are measured from
    // (134, 58) with 2224 x 3343 units and drawn 4 lower; landscape pages are
    // shifted and scaled by the renderer to this window.
    if (landscape)
        return {24, 171, 3136, 2229};
    return {134, 54, 2224, 3343};
}

namespace {

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};

// The field-position line of a widget inside its box (layout units).
std::string PosLine(int form, int page, int no, char kind, const Box& a, int stammNr, int index,
                    int maxLength, bool multiline) {
    int x = 0, y = 0, hoehe = 14, breite = 20;
    // A cross keeps height 14 and width 20 and only moves its corner, so that the corner sits 20
    // left of and 22 above the box centre.
    if (kind == 'x') {
        // The program draws its own cross; centre it on the PDF's box.
        x = static_cast<int>(std::lround(a.x + a.w / 2 - 20));
        y = static_cast<int>(std::lround(a.y + a.h / 2 - 22));
    } else {
        const bool num = kind == 'n' || kind == 'e';
        const bool date = kind == 't';
        const double off = num ? 26 : 6;
        x = static_cast<int>(std::lround(a.x + off));
        y = static_cast<int>(std::lround(a.y + 2));
        // Height: a box 50 units high gives (50 - 4) / 3.5625 = 12.9, stored as 12; single-line
        // fields stop at 14.
        hoehe = std::max(1, static_cast<int>((a.h - 4) / 3.5625));
        if (!multiline)
            hoehe = std::min(hoehe, 14);
        // The widest field that fits on screen and on paper.
        const double room = std::max(0.0, a.w - off);
        const double screen = date ? room / 2.85 : room / 2.85 + 3;
        const double paper = (room * 2368 / 2224 - 3) / 3;
        breite = static_cast<int>(std::floor(std::min(screen, paper)));
        if (maxLength > 0)
            breite = std::min(breite, maxLength * 10 + 9);
        breite = std::clamp(breite, 10, 1009);
    }
    x = std::clamp(x, 0, 9999);
    y = std::clamp(y, 0, 9999);
    char buf[64];
    // The line is 31 characters when every value fits its width. In order: form 2, page 2, field
    // number 4, x 4, y 4, height 4, kind 1, width less 10 in 3, master-data number 3 and value
    // index 4. A negative snprintf result gives an empty line.
    int n = std::snprintf(buf, sizeof buf, "%02d%02d%04d%04d%04d%04d%c%03d%03d%04d", form, page, no,
                          x, y, std::min(hoehe, 9999), kind, breite - 10, stammNr, index);
    return std::string(buf, static_cast<size_t>(std::max(0, n)));
}

struct CatalogueState {
    std::string text;                  // the catalogue file as it stands (may be empty)
    std::map<int, std::string> titles; // form number -> title
};

// The set's catalogue file is found without regard to case, and a missing file gives no text and
// no titles. Only numbers 1..kPdfMaxForms are kept, and a number listed twice takes the later
// title.
CatalogueState ReadSetCatalogue(std::string_view formSetFolder) {
    CatalogueState st;
    std::string f = FindNoCase(formSetFolder, std::string("FKORR") + kSetPdfCode + ".SEQ");
    if (f.empty())
        return st;
    if (auto bytes = ReadFileBytes(f, size_t(4) << 20))
        st.text = *bytes;
    for (std::string_view line : Split(st.text, '\n')) {
        int n = 0;
        TFormName e;
        if (ParseCatalogueLine(line, n, e) && n >= 1 && n <= kPdfMaxForms)
            st.titles[n] = e.title;
    }
    return st;
}

std::string CleanTitle(std::string_view titleUtf8) {
    // '|' and control bytes become spaces because '|' separates the title fields of the catalogue
    // line that WritePdfImport writes. The cut to 99 bytes may leave a trailing space, hence the
    // second Trim.
    std::string t = Cp1252FromUtf8(titleUtf8);
    for (char& c : t)
        if (c == '|' || static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    t = Trim(t);
    if (t.size() > 99)
        t.resize(99);
    return Trim(t);
}

} // namespace

std::string PdfFormTitle(std::string_view formSetFolder, int form) {
    CatalogueState cat = ReadSetCatalogue(formSetFolder);
    auto it = cat.titles.find(form);
    return it == cat.titles.end() ? std::string() : it->second;
}

int PdfFormPredecessor(const PdfFormInfo& info, std::string_view title,
                       std::string_view formSetFolder) {
    // Candidates are catalogue forms with the same title, compared without regard to case, in
    // ascending number. The first whose links file shares more than half of the larger name set
    // wins. With 40 old names and 50 new ones, 26 common names match and 25 do not; on-states are
    // not compared.
    std::string t = CleanTitle(title);
    if (t.empty())
        t = "PDF-Formular";
    std::set<std::string> fresh;
    for (const PdfWidget& w : info.widgets)
        if (!w.name.empty())
            fresh.insert(w.name);
    CatalogueState cat = ReadSetCatalogue(formSetFolder);
    for (const auto& [n, old] : cat.titles) {
        if (!Cp1252EqualNoCase(old, t))
            continue;
        auto links = LoadPdfLinks(formSetFolder, n);
        if (!links)
            continue;
        std::set<std::string> names;
        for (const PdfFieldLink& f : links->fields)
            names.insert(f.name);
        size_t common = 0;
        for (const std::string& name : names)
            common += fresh.count(name);
        // The same title alone is no proof: most fields must be the same.
        if (common > 0 && common * 2 > std::max(names.size(), fresh.size()))
            return n;
    }
    return 0;
}

std::optional<PdfImportPlan> PlanPdfImport(const PdfFormInfo& info, std::string_view title,
                                           std::string_view formSetFolder,
                                           const StammNameTable& names, std::string& error,
                                           int replaceForm) {
    // Empty documents, and ones with too many pages or fields, are refused before anything is read
    // from the form set.
    if (info.pages.empty()) {
        error = kMsgPdfNoForm;
        return std::nullopt;
    }
    if (info.pages.size() > static_cast<size_t>(kPdfMaxPages)) {
        error = kMsgPdfTooManyPages;
        return std::nullopt;
    }
    if (info.widgets.size() > static_cast<size_t>(kPdfMaxWidgets)) {
        error = kMsgPdfTooManyFields;
        return std::nullopt;
    }
    PdfImportPlan plan;
    plan.title = CleanTitle(title);
    if (plan.title.empty())
        plan.title = "PDF-Formular";
    plan.pages = static_cast<int>(info.pages.size());
    // The form's orientation in the catalogue follows its first page alone.
    plan.landscape = info.pages.front().landscape();

    CatalogueState cat = ReadSetCatalogue(formSetFolder);
    if (replaceForm > 0) {
        // Only a form of this set that is there can be replaced.
        if (!cat.titles.count(replaceForm) || !LoadPdfLinks(formSetFolder, replaceForm)) {
            error = kMsgPdfNoFormToReplace;
            return std::nullopt;
        }
        plan.form = replaceForm;
        plan.replaces = true;
    } else {
        // A new form takes the highest number plus one, so with forms 1, 2 and 5 it becomes 6, and
        // gaps are never filled.
        plan.form = cat.titles.empty() ? 1 : cat.titles.rbegin()->first + 1;
        if (plan.form > kPdfMaxForms) {
            error = kMsgPdfSetFull;
            return std::nullopt;
        }
    }

    // A newer version keeps the value index of every field whose name is
    // still there, so the values stored in projects stay with their fields.
    std::map<std::pair<std::string, std::string>, std::pair<int, int>> old;
    // Each page's counter starts at its highest old index. So every new index is larger than any
    // index the old version used on that page, and an index freed by a removed field is not handed
    // out again.
    std::map<int, int> nextIndex; // page -> highest index in use
    if (plan.replaces)
        if (auto ol = LoadPdfLinks(formSetFolder, plan.form))
            for (const PdfFieldLink& f : ol->fields) {
                old[{f.name, f.onState}] = {f.page, f.wertIndex};
                nextIndex[f.page] = std::max(nextIndex[f.page], f.wertIndex);
            }

    for (const PdfPageInfo& pg : info.pages)
        plan.links.landscape.push_back(pg.landscape());

    // Widgets in page order, top to bottom and left to right, as the user tabs.
    std::vector<const PdfWidget*> order;
    // Widgets outside the page range, without size or without a name get no field.
    for (const PdfWidget& w : info.widgets)
        if (w.page >= 1 && w.page <= plan.pages && w.w > 0 && w.h > 0 && !w.name.empty())
            order.push_back(&w);
    std::stable_sort(order.begin(), order.end(), [](const PdfWidget* a, const PdfWidget* b) {
        if (a->page != b->page)
            return a->page < b->page;
        // Positions are fractions of the page, so tops less than 0.004 apart count as one row and
        // are ordered by x; stable_sort keeps document order for exact ties.
        if (std::fabs(a->y - b->y) > 0.004)
            return a->y < b->y;
        return a->x < b->x;
    });

    std::set<std::pair<int, int>> used;
    std::set<std::pair<std::string, std::string>> seen;
    std::map<int, int> fieldNo;
    for (const PdfWidget* w : order) {
        // A field shown by several widgets gets one value: its first widget.
        if (!seen.insert({w->name, w->onState}).second)
            continue;
        // Check boxes and radio buttons become 'x'. Text fields take their kind from the format
        // script, then from the name, else 'a'; every other type is 'a'.
        char kind = 'a';
        switch (w->type) {
        case PdfWidget::Type::CheckBox:
        case PdfWidget::Type::Radio:
            kind = 'x';
            break;
        case PdfWidget::Type::Text:
            if (char k = KindFromFormat(w->formatScript))
                kind = k;
            else if (char k2 = KindFromName(w->name))
                kind = k2;
            break;
        default:
            kind = 'a';
            break;
        }
        int index = 0;
        // The old index is kept only when the field stays on its page and no earlier field of this
        // plan took that index. Otherwise a new index is drawn and, for a field that existed, a
        // move is recorded. Field "Name" at page 1, index 4, now on page 2 with page 2's counter
        // at 9, gets index 10 and the move (1, 4, 2, 10).
        auto it = old.find({w->name, w->onState});
        if (it != old.end() && it->second.first == w->page &&
            !used.count({w->page, it->second.second}))
            index = it->second.second;
        if (index == 0) {
            index = ++nextIndex[w->page];
            if (it != old.end())
                plan.moves.push_back({it->second.first, it->second.second, w->page, index});
        }
        nextIndex[w->page] = std::max(nextIndex[w->page], index);
        // A value index above 995 exceeds the limit the message names, so the whole plan fails.
        if (index > 995) {
            error = kMsgPdfTooManyPageFields;
            return std::nullopt;
        }
        used.insert({w->page, index});
        const bool land = plan.links.landscape[static_cast<size_t>(w->page - 1)];
        LayoutFrame fr = PageLayoutFrame(land);
        // Widget rectangles are fractions of the page and become layout units of the page's frame:
        // x 0.5 on a portrait page gives 134 + 0.5 * 2224 = 1246.
        Box a{fr.x + w->x * fr.w, fr.y + w->y * fr.h, w->w * fr.w, w->h * fr.h};
        // Crosses never get master data; each matched field counts toward withMasterData.
        const int stamm = kind == 'x' ? 0 : names.Match(w->name);
        if (stamm > 0)
            ++plan.withMasterData;
        // Field numbers count from 1 on each page, in the sorted order.
        plan.posLines.push_back(PosLine(plan.form, w->page, ++fieldNo[w->page], kind, a, stamm,
                                        index, w->maxLength, w->multiline));
        plan.links.fields.push_back(
            {w->page, index, kind, w->name, w->onState, w->options, w->editable});
        ++plan.fields;
    }
    return plan;
}

namespace {

// The file `name` of the folder: the existing entry whatever its case, else a
// new one.
std::string TargetIn(std::string_view folder, const std::string& name) {
    std::string f = FindNoCase(folder, name);
    return f.empty() ? JoinPath(folder, name) : f;
}

std::string KonvLine(const PdfImportPlan& plan, const PdfMove& m) {
    // Builds one conversion record for TKonvertTab: the set code, "00" in the unused column, form,
    // old page, old index, new page and new index, then CR LF. Pages and indexes here are 1-based;
    // TKonvertTab::ParseUnguarded subtracts 1 from each.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s00%02d%02d%04d%02d%04d\r\n", kSetPdfCode, plan.form,
                  m.oldPage, m.oldIndex, m.newPage, m.newIndex);
    return buf;
}

} // namespace

bool WritePdfImport(const PdfImportPlan& plan, std::string_view pdfBytes,
                    std::string_view formSetFolder, std::string& error) {
    // The failure message is set first so that each early return carries it; only full success
    // clears it.
    error = kMsgPdfFormWriteFailed;
    if (!DirExists(formSetFolder) && !MakeDirs(formSetFolder))
        return false;
    // The field-position file without the old lines of this form.
    const std::string posName = std::string("FRAGE") + kSetPdfCode + ".pos";
    const std::string posPath = TargetIn(formSetFolder, posName);
    std::string pos;
    if (auto old = ReadFileBytes(posPath, size_t(64) << 20)) {
        // Lines of this form start with its two-digit number as PosLine writes it (form 7 gives
        // "07"). Those lines and empty ones are dropped, '#' lines are kept, and every kept line
        // ends in CR LF again. With no readable file, a header comment starts a new one.
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%02d", plan.form);
        for (std::string_view line : Split(*old, '\n')) {
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty() || (line.size() >= 2 && line[0] != '#' && line.substr(0, 2) == prefix))
                continue;
            pos += std::string(line) + "\r\n";
        }
    } else {
        pos = std::string("# ") + kSetPdfCode + " " + kSetPdfTitle + "\r\n";
    }
    for (const std::string& l : plan.posLines)
        pos += l + "\r\n";

    // The catalogue with this form's line (replaced when it was there).
    const std::string catPath =
        TargetIn(formSetFolder, std::string("FKORR") + kSetPdfCode + ".SEQ");
    std::string cat;
    // The first line that does not parse as a catalogue entry counts as the set's title line; when
    // none is found, the set title is put in front.
    bool haveTitle = false;
    if (auto old = ReadFileBytes(catPath, size_t(4) << 20)) {
        for (std::string_view line : Split(*old, '\n')) {
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty())
                continue;
            int n = 0;
            TFormName e;
            if (ParseCatalogueLine(line, n, e) && n == plan.form)
                continue;
            if (!haveTitle && !ParseCatalogueLine(line, n, e))
                haveTitle = true;
            cat += std::string(line) + "\r\n";
        }
    }
    if (!haveTitle)
        cat = std::string(kSetPdfTitle) + "\r\n" + cat;
    char head[96];
    // The new entry goes at the end: the form number, the orientation flag in the fourth place,
    // fixed values, then "|title|PDF title".
    std::snprintf(head, sizeof head, "%d 0 0 %d 1 0 0 0 0 0 0 ", plan.form, plan.landscape ? 1 : 0);
    cat += std::string(head) + "|" + plan.title + "|PDF " + plan.title + "\r\n";

    std::string konv;
    const std::string konvPath = TargetIn(formSetFolder, "konvtab.fld");
    // The conversion table is read and written only when fields moved; new records are appended to
    // its current text.
    if (!plan.moves.empty()) {
        if (auto old = ReadFileBytes(konvPath, size_t(16) << 20))
            konv = *old;
        for (const PdfMove& m : plan.moves)
            konv += KonvLine(plan, m);
    }

    // Files that only this form uses first, the catalogue that lists it last.
    std::string why;
    // A failed write stops here and keeps the failure message; files written before it stay in
    // place.
    if (!WriteFileAtomic(TargetIn(formSetFolder, PdfFormFileName(plan.form)), pdfBytes, &why))
        return false;
    if (!WriteFileAtomic(TargetIn(formSetFolder, PdfLinksFileName(plan.form)),
                         plan.links.Serialize(), &why))
        return false;
    if (!plan.moves.empty() && !WriteFileAtomic(konvPath, konv, &why))
        return false;
    if (!WriteFileAtomic(posPath, pos, &why))
        return false;
    if (!WriteFileAtomic(catPath, cat, &why))
        return false;
    error.clear();
    return true;
}

StammNameTable LoadStammNameTable(std::string_view formSetFolder, bool writeDefault) {
    std::string f = FindNoCase(formSetFolder, PdfStammTableFileName());
    std::optional<std::string> bytes;
    if (!f.empty())
        bytes = ReadFileBytes(f, size_t(1) << 20);
    // A missing or unreadable table gives the built-in rules. With writeDefault, the default text
    // is also written to the folder, and a failed write is ignored.
    if (!bytes) {
        // The installation gets its own copy to edit.
        if (writeDefault)
            (void)WriteFileAtomic(JoinPath(formSetFolder, PdfStammTableFileName()),
                                  StammNameTable::DefaultText());
        return StammNameTable::Default();
    }
    StammNameTable t;
    t.Parse(*bytes);
    return t;
}

} // namespace plavoro
