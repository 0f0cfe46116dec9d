/*
 * Reads, scans and rewrites the fixed-column field-position files ("FRAGE<set>.pos") of a form
 * set. The readers use PosLines, which cuts the bytes with SplitLines, drops an unterminated last
 * piece and lines in inactive "#if"/"#else"/"#endif" sections, and leaves the decoding of columns
 * to Col. ReadLayout fills a PositionFormular with the fields of one form, and IndexScan builds
 * one row of field kinds per page, indexed by value index. The rewrite helpers work on raw lines
 * that keep their own line ends, and ReplacePosFile stores the result through a ".pon" file that
 * is renamed over the original. TFeldPosition holds a whole file as records from Open until Close
 * or destruction, patches coordinate columns in place and writes every record back.
 */
#include "catalogue/feldpos.h"

#include "appcore/prompt.h"
#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "catalogue/pdfformset.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace plavoro {

const char* const kMsgPosNotRead = "Fragendatei kann nicht\ngelesen werden";
const char* const kMsgPosOverflow = "Tabellen\xFC\x62\x65rlauf beim Lesen der Pos-Dateien";
const char* const kMsgIndexNotOpened = "Die Indexdatei %s konnte nicht ge\xF6\x66\x66net werden!";
const char* const kMsgPosMalformed = "Fehler in der Fragedatei";
const char* const kMsgInvalidProjectName = "Ung\xFCltiger Projektname";
const char* const kMsgPosOpenFailed = "Fehler beim \xD6\x66\x66nen der Fragedatei";

namespace {

// Field-position files are a few thousand lines; this bounds a damaged one.

// A column read as a decimal number the way atoi reads it: leading blanks, an
// optional sign, digits up to the first other character. Characters past the
// end of the line read as nothing (0).
int Col(std::string_view line, size_t from, size_t width) {
    // A column that starts past the end of a short line reads as 0, so optional trailing columns
    // default to zero.
    if (from >= line.size())
        return 0;
    // substr stops at the end of the line, so a short line gives the digits it has: Col("0103", 2,
    // 4) reads "03" and gives 3, and Col(" -12x", 0, 5) gives -12.
    std::string_view s = line.substr(from, width);
    size_t p = 0;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
        ++p;
    bool neg = false;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) {
        neg = s[p] == '-';
        ++p;
    }
    // A long run of digits (a field text read as a number) stops growing at
    // the largest int instead of overflowing.
    int v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        int d = s[p] - '0';
        v = v > (INT_MAX - d) / 10 ? INT_MAX : v * 10 + d;
        ++p;
    }
    return neg ? -v : v;
}

char ColChar(std::string_view line, size_t at) {
    return at < line.size() ? line[at] : '\0';
}

// Without a prompter the message is dropped silently, which lets the parsers run without a user
// interface.
void Tell(Prompter* p, const char* caption, const std::string& text, Icon icon = Icon::Error) {
    if (p)
        p->Tell(caption, text, icon);
}

// Raw lines of a file with their own line ends, for the rewrites.
std::vector<std::string> RawLines(std::string_view bytes) {
    // Each piece keeps its '\n' (and any '\r' before it), and only the last may lack one, so
    // joining the pieces gives back the input byte for byte.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t nl = bytes.find('\n', i);
        size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
        out.emplace_back(bytes.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string_view StripEnd(std::string_view l) {
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
        l.remove_suffix(1);
    return l;
}

// Returns whatever CR and LF characters end the line ("\r\n", "\n" or ""), so a rewritten line can
// reuse the file's own line end.
std::string LineEndOf(std::string_view l) {
    return std::string(l.substr(StripEnd(l).size()));
}

bool IsComment(std::string_view l) {
    return !l.empty() && l[0] == '#';
}

} // namespace

int FeldDef::CharLimit() const {
    // breite is stored as the width column plus 10 (see ParseFeldDefLine), so a column value of 30
    // gives breite 40 and a limit of 4 characters; the limit never exceeds 100.
    return std::min(breite / 10, 100);
}

const FeldDef* PositionFormular::Find(int seite, int wertIndex) const {
    for (const FeldDef& d : *this)
        if (d.seite == seite && d.wertIndex == wertIndex)
            return &d;
    return nullptr;
}

void PositionFormular::Clear() {
    // Every slot is reset, not only the used ones, so no stale definition survives a later partial
    // fill.
    std::fill(defs_.begin(), defs_.end(), FeldDef{});
    count_ = 0;
    seiten = 0;
}

bool PositionFormular::Add(const FeldDef& d) {
    // A full table refuses the definition and returns false; ParseLayoutUnguarded detects the
    // limit through count() instead.
    if (count_ >= kMaxFeldDefs)
        return false;
    defs_[static_cast<size_t>(count_++)] = d;
    return true;
}

std::string PosFileName(int satz, std::string_view stateCode) {
    // Set 0 uses the full state code here, while the catalogue file name takes only its first
    // three characters.
    std::string set = satz == 0 ? std::string(stateCode) : SetCode(satz);
    return "FRAGE" + set + ".pos";
}

std::string FindPosFile(const std::string& formSetFolder, int satz, std::string_view stateCode) {
    std::string p = FindNoCase(formSetFolder, PosFileName(satz, stateCode));
    return FileExists(p) ? p : std::string();
}

bool ParseFeldDefLine(std::string_view line, size_t rawLength, const LayoutOptions& opt, int& form,
                      FeldDef& d) {
    if (IsComment(line))
        return false;
    d = FeldDef{};
    // Column layout: 0-1 form, 2-3 page, 4-7 field number, 8-11 x, 12-15 y, 16-19 height, 20 kind
    // letter, 21-23 width, 24-26 master-data number, 27-30 value index, 31-34 group and group
    // position, 35-40 reference page and field, 41-42 address part.
    form = Col(line, 0, 2);
    d.seite = static_cast<int16_t>(Col(line, 2, 2));
    d.nummer = static_cast<int16_t>(Col(line, 4, 4));
    d.nummerOrg = d.nummer;
    d.x = static_cast<int16_t>(Col(line, 8, 4));
    d.y = static_cast<int16_t>(Col(line, 12, 4));
    d.hoehe = static_cast<int16_t>(Col(line, 16, 4));
    d.breite = static_cast<int16_t>(Col(line, 21, 3) + 10);
    d.stammNr = static_cast<int16_t>(Col(line, 24, 3));
    d.wertIndex = static_cast<int16_t>(Col(line, 27, 4));
    int adress = 0;
    // rawLength includes the line end, so a 34-character record ending in LF has rawLength 35 and
    // already counts as carrying the group columns.
    if (rawLength >= 35) {
        d.gruppe = static_cast<int16_t>(Col(line, 31, 2));
        d.gruppenPos = static_cast<int16_t>(Col(line, 33, 2));
    }
    if (rawLength >= 41) {
        d.refSeite = static_cast<int16_t>(Col(line, 35, 2));
        d.refFeld = static_cast<int16_t>(Col(line, 37, 4));
    }
    // Without the address column adress is -1, which gives adressTeil -2; a column value of 0
    // gives -1 and a value of 3 gives 2.
    if (rawLength >= 43)
        adress = Col(line, 41, 2);
    else
        adress = -1;
    d.adressTeil = static_cast<int16_t>(adress - 1);
    // A reference needs both its page and its field; if either is 0, both become -1.
    if (d.refSeite == 0 || d.refFeld == 0) {
        d.refSeite = -1;
        d.refFeld = -1;
    }
    // An upper-case letter makes the field mandatory, except that 'A' and 'X' are mandatory only
    // when opt.neuFeld is off; any unlisted letter, including a blank, gives kArtFree.
    char k = ColChar(line, 20);
    switch (k) {
    case 'a':
        d.art = kArtText;
        break;
    case 'A':
        d.art = kArtText;
        d.pflicht = opt.neuFeld ? 0 : 1;
        break;
    case 'b':
        d.art = kArtText;
        d.ohneStempel = 1;
        break;
    case 'n':
        d.art = kArtNumber;
        break;
    case 'N':
        d.art = kArtNumber;
        d.pflicht = 1;
        break;
    case 'g':
        d.art = kArtInteger;
        break;
    case 'G':
        d.art = kArtInteger;
        d.pflicht = 1;
        break;
    case 'x':
        d.art = kArtCheckbox;
        break;
    case 'X':
        d.art = kArtCheckbox;
        d.pflicht = opt.neuFeld ? 0 : 1;
        break;
    case 'y':
        d.art = kArtCheckbox;
        d.ankreuzRahmen = 1;
        break;
    case 'd':
        d.art = kArtTagesdatum;
        break;
    case 'D':
        d.art = kArtTagesdatum;
        d.pflicht = 1;
        break;
    case 't':
        d.art = kArtDatum;
        break;
    case 'T':
        d.art = kArtDatum;
        d.pflicht = 1;
        break;
    case 'i':
        d.art = kArtIdent;
        break;
    case 'I':
        d.art = kArtIdent;
        d.pflicht = 1;
        break;
    case 'e':
        d.art = kArtCurrency;
        break;
    case 'E':
        d.art = kArtCurrency;
        d.pflicht = 1;
        break;
    case 'f':
        d.art = kArtCurrencyInt;
        break;
    case 'F':
        d.art = kArtCurrencyInt;
        d.pflicht = 1;
        break;
    case 's':
        d.art = kArtStamp;
        break;
    default:
        d.art = kArtFree;
        break;
    }
    return true;
}

bool PosSectionLine(std::string_view t, std::string_view stateCode, bool& active) {
    // The three characters after "#if " are compared with the state code regardless of case, and
    // an empty state code never activates a section. There is no nesting: "#else" flips the
    // current state and "#endif" always reactivates.
    if (t.rfind("#if ", 0) == 0) {
        active = Cp1252EqualNoCase(t.substr(4, 3), stateCode) && !stateCode.empty();
        return true;
    }
    if (t.rfind("#else", 0) == 0) {
        active = !active;
        return true;
    }
    if (t.rfind("#endif", 0) == 0) {
        active = true;
        return true;
    }
    return false;
}

std::vector<TextLine> PosLines(std::string_view bytes, std::string_view stateCode) {
    std::vector<TextLine> out;
    bool active = true;
    for (TextLine& l : SplitLines(bytes, kPosLineBuffer)) {
        // Only a final piece without a line end is incomplete, so the last line of a file is
        // skipped unless it ends with a line end; a line longer than the buffer continues as a
        // separate piece that is parsed on its own.
        if (!l.complete)
            continue;
        if (PosSectionLine(l.text, stateCode, active))
            continue;
        if (active)
            out.push_back(std::move(l));
    }
    return out;
}

static bool ParseLayoutUnguarded(PositionFormular& pf, std::string_view bytes,
                                 std::string_view stateCode, int nummer, const LayoutOptions& opt,
                                 Prompter* prompter) {
    for (const TextLine& l : PosLines(bytes, stateCode)) {
        int form = 0;
        FeldDef d;
        // Comment lines and fields of other form numbers are skipped, so one file can hold the
        // fields of many forms.
        if (!ParseFeldDefLine(l.text, l.rawLength, opt, form, d) || form != nummer)
            continue;
        pf.Add(d);
        // The page count is the highest page number among the form's fields.
        if (d.seite > pf.seiten)
            pf.seiten = d.seite;
        // The limit is checked after each add, so reaching kMaxFeldDefs stops parsing with a
        // message and false; the definitions read so far stay in pf.
        if (pf.count() >= kMaxFeldDefs) {
            Tell(prompter, "F E H L E R", kMsgPosOverflow);
            return false;
        }
    }
    return true;
}

bool ParseLayout(PositionFormular& pf, std::string_view bytes, std::string_view stateCode,
                 int nummer, const LayoutOptions& opt, Prompter* prompter) {
    // A damaged file is reported, never allowed to end the program.
    try {
        return ParseLayoutUnguarded(pf, bytes, stateCode, nummer, opt, prompter);
    } catch (const std::exception&) {
        // After an exception no partial layout is left behind.
        pf.Clear();
        Tell(prompter, "F E H L E R", kMsgPosNotRead);
        return false;
    }
}

bool ReadLayout(PositionFormular& pf, const std::string& formSetFolder, std::string_view stateCode,
                int satz, int nummer, int pagesFromTable, const LayoutOptions& opt,
                Prompter* prompter) {
    pf.Clear();
    pf.satz = satz;
    pf.nummer = nummer;
    // User forms have no position file; their page count comes from the caller's table.
    if (satz == kSetUser) {
        pf.seiten = pagesFromTable;
        return true;
    }
    std::string path = FindPosFile(formSetFolder, satz, stateCode);
    std::optional<std::string> bytes =
        path.empty() ? std::nullopt : ReadFileBytes(path, kMaxPosFile);
    if (!bytes) {
        Tell(prompter, "F E H L E R", kMsgPosNotRead);
        return false;
    }
    const bool ok = ParseLayout(pf, *bytes, stateCode, nummer, opt, prompter);
    // An imported PDF form has as many pages as its PDF, with fields or not.
    if (auto links = satz == kSetPdf ? LoadPdfLinks(formSetFolder, nummer) : std::nullopt)
        pf.seiten = std::max<int>(pf.seiten, static_cast<int>(links->landscape.size()));
    return ok;
}

// Only the lower-case letters and 'A' are told apart; every other character, including the '0'
// used for gaps, reads as text. `ident` is only ever set to true, so across calls it records
// whether any 'i' field was seen.
uint8_t IndexScanKind(char letter, bool& mark, bool& ident) {
    mark = false;
    switch (letter) {
    case 'a':
    case 'b':
        return kArtText;
    case 'n':
        return kArtNumber;
    case 'g':
        return kArtInteger;
    case 'x':
    case 'y':
        return kArtCheckbox;
    case 'd':
        return kArtTagesdatum;
    case 't':
        return kArtDatum;
    case 'i':
        ident = true;
        return kArtIdent;
    case 'e':
        return kArtCurrency;
    case 'f':
        return kArtCurrencyInt;
    case 's':
        return kArtStamp;
    case 'A':
        mark = true;
        return kArtText;
    default:
        return kArtText;
    }
}

static FormSpec IndexScanUnguarded(std::string_view bytes, std::string_view stateCode, int nummer) {
    // One row of letters per page, indexed by value index; blanks are gaps.
    std::vector<std::string> rows;
    int lastPage = 0;
    for (const TextLine& l : PosLines(bytes, stateCode)) {
        // Only fields of the requested form count, and a page outside 1..kIndexScanPages is
        // ignored completely.
        if (Col(l.text, 0, 2) != nummer)
            continue;
        int page = Col(l.text, 2, 2);
        int index = Col(l.text, 27, 4);
        if (page < 1 || page > kIndexScanPages)
            continue;
        lastPage = page;
        // A page gets a row even when its value index is out of range, so that page still counts.
        if (rows.size() < static_cast<size_t>(page))
            rows.resize(static_cast<size_t>(page));
        if (index < 1 || index > kIndexScanMaxIndex)
            continue;
        std::string& row = rows[static_cast<size_t>(page - 1)];
        if (row.size() < static_cast<size_t>(index))
            row.resize(static_cast<size_t>(index), ' ');
        char k = ColChar(l.text, 20);
        // A blank or missing kind letter is stored as '0', which IndexScanKind reads as text
        // without a mark.
        row[static_cast<size_t>(index - 1)] = k == ' ' || k == '\0' ? '0' : k;
    }
    FormSpec formSpec;
    // The number of pages is the page of the last matching line.
    rows.resize(static_cast<size_t>(lastPage));
    formSpec.pages.resize(rows.size());
    for (size_t p = 0; p < rows.size(); ++p) {
        PageSpec& ps = formSpec.pages[p];
        for (char c : rows[p]) {
            bool mark = false;
            // Value indexes that no line defines were padded with blanks and also become text
            // entries without a mark, so each row has one kind per index from 1 to the highest
            // index seen.
            ps.kinds.push_back(IndexScanKind(c == ' ' ? '0' : c, mark, formSpec.hasIdent));
            ps.marks.push_back(mark ? 1 : 0);
        }
    }
    return formSpec;
}

FormSpec IndexScanBytes(std::string_view bytes, std::string_view stateCode, int nummer) {
    try {
        return IndexScanUnguarded(bytes, stateCode, nummer);
    } catch (const std::exception&) {
        return FormSpec{};
    }
}

std::optional<FormSpec> IndexScan(const std::string& formSetFolder, std::string_view stateCode,
                                  int satz, int nummer, Prompter* prompter) {
    std::string set = satz == 0 ? std::string(stateCode) : SetCode(satz);
    // The name is searched in lower case, and on failure the message shows the lower-case name
    // joined to the folder.
    std::string lower = Cp1252Lower("frage" + set + ".pos");
    std::string path = FindNoCase(formSetFolder, lower);
    std::optional<std::string> bytes =
        path.empty() || !FileExists(path) ? std::nullopt : ReadFileBytes(path, kMaxPosFile);
    if (!bytes) {
        char msg[1200];
        std::snprintf(msg, sizeof msg, kMsgIndexNotOpened, JoinPath(formSetFolder, lower).c_str());
        Tell(prompter, "F E H L E R !", msg);
        return std::nullopt;
    }
    FormSpec spec = IndexScanBytes(*bytes, stateCode, nummer);
    // An imported PDF form has as many pages as its PDF, with fields or not.
    if (auto links = satz == kSetPdf ? LoadPdfLinks(formSetFolder, nummer) : std::nullopt)
        if (spec.pages.size() < links->landscape.size())
            spec.pages.resize(links->landscape.size());
    return spec;
}

bool IndexScanApplies(int satz, std::string_view stateCode, int nummer) {
    if (satz == kSetUser)
        return false;
    // A state code starting with 'A' (in either case) together with form 99 is exempt, matching
    // the not-editable rule of FormTitleFor.
    if (satz == 0 && !stateCode.empty() && (stateCode[0] == 'A' || stateCode[0] == 'a') &&
        nummer == 99)
        return false;
    return true;
}

FormSpecSource ScanSource(std::string formSetFolder, std::string stateCode, Prompter* prompter) {
    return [folder = std::move(formSetFolder), state = std::move(stateCode),
            prompter](int satz, int nummer) -> std::optional<FormSpec> {
        if (!IndexScanApplies(satz, state, nummer))
            return FormSpec{};
        return IndexScan(folder, state, satz, nummer, prompter);
    };
}

// ---- rewrites ----

int NextFreeValueIndex(std::string_view bytes, int form, int page) {
    // Gives the highest value index on the page plus one: indexes 3, 7 and 5 give 8, and a page
    // with no lines gives 1.
    int best = 0;
    for (const std::string& raw : RawLines(bytes)) {
        std::string_view l = StripEnd(raw);
        if (IsComment(l) || Col(l, 0, 2) != form || Col(l, 2, 2) != page)
            continue;
        best = std::max(best, Col(l, 27, 4));
    }
    return best + 1;
}

std::string InsertLine(std::string_view bytes, int form, int page, int afterIndex,
                       std::string_view line) {
    std::vector<std::string> lines = RawLines(bytes);
    auto ofPage = [&](std::string_view l) {
        return !IsComment(l) && Col(l, 0, 2) == form && Col(l, 2, 2) == page;
    };
    size_t insertAt = lines.size();
    size_t lastOfPage = std::string::npos;
    size_t match = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view l = StripEnd(lines[i]);
        if (!ofPage(l))
            continue;
        lastOfPage = i;
        // Only columns 29-30, the last two digits of the value index, are compared with afterIndex
        // % 100, so afterIndex 112 matches index "0012" as well as "0112".
        if (match == std::string::npos && Col(l, 29, 2) == afterIndex % 100)
            match = i;
    }
    if (match != std::string::npos) {
        insertAt = lines.size();
        // After the matching line, the new line goes before the first later non-comment line that
        // belongs to another page or has a lower-case kind letter, which places it after any
        // following lines with upper-case kind letters.
        for (size_t i = match + 1; i < lines.size(); ++i) {
            std::string_view l = StripEnd(lines[i]);
            if (IsComment(l))
                continue;
            char k = ColChar(l, 20);
            if (!ofPage(l) || (k >= 'a' && k <= 'z')) {
                insertAt = i;
                break;
            }
        }
    } else if (lastOfPage != std::string::npos) {
        // Without a match, the new line goes after the page's last line, and without any line of
        // the page it goes at the end of the file.
        insertAt = lastOfPage + 1;
    }
    // A last line without line end must not swallow the new line.
    if (insertAt == lines.size() && !lines.empty() && lines.back().back() != '\n')
        lines.back() += LineEndOf(line).empty() ? "\n" : LineEndOf(line);
    lines.insert(lines.begin() + static_cast<long>(insertAt), std::string(line));
    std::string out;
    for (const auto& l : lines)
        out += l;
    return out;
}

std::string Renumber(std::string_view bytes) {
    std::string out;
    int curForm = -1, curPage = -1, counter = 0;
    std::vector<std::pair<std::pair<int, int>, int>> counters;
    // Each raw line is copied so that its number columns can be overwritten in place.
    for (std::string raw : RawLines(bytes)) {
        std::string_view l = StripEnd(raw);
        // Comments and lines shorter than 8 characters cannot hold a field number and are copied
        // unchanged.
        if (IsComment(l) || l.size() < 8) {
            out += raw;
            continue;
        }
        int form = Col(l, 0, 2), page = Col(l, 2, 2);
        // Counters are kept per form and page, so pages that alternate continue their numbering:
        // page 1, page 1, page 2, page 1 gives 1, 2, 1, 3.
        if (form != curForm || page != curPage) {
            // Field numbers count per form and page, also when the group is split.
            counter = 0;
            for (auto& c : counters)
                if (c.first == std::make_pair(form, page))
                    counter = c.second;
            curForm = form;
            curPage = page;
        }
        ++counter;
        bool found = false;
        for (auto& c : counters)
            if (c.first == std::make_pair(form, page)) {
                c.second = counter;
                found = true;
            }
        if (!found)
            counters.push_back({{form, page}, counter});
        char num[16];
        // The number is written as four digits into columns 4-7; the % 10000 keeps it to four
        // digits.
        std::snprintf(num, sizeof num, "%04i", counter % 10000);
        raw.replace(4, 4, num);
        // 'B' and 'C', the kind letters written by NewTextLine and NewCheckboxLine, become the
        // ordinary text kind 'a' and checkbox kind 'x' once the file is renumbered.
        if (raw.size() > 20 && l.size() > 20) {
            if (raw[20] == 'B')
                raw[20] = 'a';
            else if (raw[20] == 'C')
                raw[20] = 'x';
        }
        out += raw;
    }
    return out;
}

std::string NewCheckboxLine(int form, int page, int fieldNumber, int x, int y, int valueIndex) {
    char buf[128];
    // The fixed part gives height 14, kind 'C', width code 010 and master-data number 000, so the
    // value index falls on columns 27-30.
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i0014C010000%04i\n", form, page, fieldNumber,
                  x, y, valueIndex);
    return buf;
}

std::string NewTextLine(int form, int page, int fieldNumber, int x, int y, int valueIndex) {
    char buf[128];
    // This is the same layout as the checkbox line, but with kind 'B' and width code 100.
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i0014B100000%04i\n", form, page, fieldNumber,
                  x, y, valueIndex);
    return buf;
}

bool ReplacePosFile(const std::string& posPath, std::string_view bytes) {
    std::string pon = posPath;
    // The last four characters (normally ".pos") are replaced, so the temporary file sits beside
    // the target.
    if (pon.size() >= 4)
        pon.replace(pon.size() - 4, 4, ".pon");
    // The ".pon" file is written completely and synced before it takes the
    // place of the ".pos", so an interrupted rewrite never leaves a half file.
    std::string err;
    if (!WriteFileAtomic(pon, bytes, &err))
        return false;
    return RenameFile(pon, posPath, false);
}

// ---- export of a project's fields ----

std::optional<int> AuthoringFormNumber(std::string_view name) {
    // Only six-character names starting with 'F' or 'f' qualify, and the rest is read like a
    // column: "F00012" gives 12, and a name with no digits after the letter gives 0.
    if (name.size() != 6 || (name[0] != 'F' && name[0] != 'f'))
        return std::nullopt;
    return Col(name, 1, 5);
}

std::string AuthoringExportLine(int form, int page, int fieldNumber, const ExportGeometry& g,
                                uint8_t art, std::string_view text, int valueIndex) {
    // art indexes the letter table directly; any value past its 11 letters is written as '0'.
    static const char kLetters[] = "angxdtaipef";
    char letter = art < sizeof kLetters - 1 ? kLetters[art] : '0';
    // Every value keeps to its columns, or the line would read back shifted.
    auto fit = [](long v, long most) { return std::clamp(v, 0L, most); };
    // Coordinates are rounded down to a multiple of 3 (100 gives 99), a height below 28 becomes
    // 14, and a width below 20 gives code 1; otherwise the code is width/10 - 1, so 250 gives 24.
    long x = fit(g.x / 3 * 3, 9999), y = fit(g.y / 3 * 3, 9999);
    long h = fit(g.height < 28 ? 14 : g.height, 9999);
    long w = fit(g.width < 20 ? 1 : g.width / 10 - 1, 99);
    // The text as a number; one that does not fit four digits is no master-data number.
    int number = Col(text, 0, text.size());
    if (number < 0 || number > 9999)
        number = 0;
    char buf[160];
    // The lines always end in CR LF, whatever the target file uses.
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04li%04li%04li%c%02li%04i%04i\r\n", form, page,
                  fieldNumber, x, y, h, letter, w, number, valueIndex);
    return buf;
}

// ---- TFeldPosition ----

bool TFeldPosition::Open(const std::string& posPath, Prompter* prompter,
                         std::string_view stateCode) {
    // The previous contents are dropped first, and open_ stays false unless the whole file is
    // accepted.
    records_.clear();
    open_ = false;
    bool active = true;
    auto bytes = posPath.empty() ? std::nullopt : ReadFileBytes(posPath, kMaxPosFile);
    if (!bytes) {
        Tell(prompter, "ACHTUNG", kMsgPosOpenFailed, Icon::Warning);
        return false;
    }
    for (const std::string& raw : RawLines(*bytes)) {
        std::string_view l = StripEnd(raw);
        // The line end of the first line is used for every record on writing; if the first line
        // has none, lineEnd_ keeps its earlier value.
        if (records_.empty() && !LineEndOf(raw).empty())
            lineEnd_ = LineEndOf(raw);
        Record r;
        if (IsComment(l)) {
            // Section lines decide, as for the readers, which records apply to
            // the state; the others are edited nowhere but written back.
            PosSectionLine(l, stateCode, active);
            r.text.assign(l);
            r.comment = true;
        } else {
            r.active = active;
            // A non-comment line shorter than 31 characters rejects the whole file and leaves no
            // records.
            if (l.size() + 1 < 32) {
                Tell(prompter, "ACHTUNG", kMsgPosMalformed, Icon::Warning);
                records_.clear();
                return false;
            }
            // Records are at least 43 characters; what stands beyond the
            // columns the editor changes is written back unchanged.
            r.text.assign(l);
            // Padding to 43 characters means that Put always replaces existing columns and never
            // needs to grow the text.
            if (r.text.size() < 43)
                r.text.resize(43, ' ');
        }
        records_.push_back(std::move(r));
    }
    path_ = posPath;
    open_ = true;
    return true;
}

bool TFeldPosition::Close() {
    // A closed or never-opened file is not written, so Close after Close, or the destructor after
    // Close, does nothing.
    if (!open_)
        return true;
    open_ = false;
    std::string out;
    for (const Record& r : records_)
        out += r.text + lineEnd_;
    return ReplacePosFile(path_, out);
}

TFeldPosition::~TFeldPosition() {
    // Destruction writes back any file that is still open, whether or not it was changed.
    Close();
}

int TFeldPosition::Find(int form, int page, int valueIndex) const {
    for (size_t i = 0; i < records_.size(); ++i) {
        const Record& r = records_[i];
        // Comment records and records of inactive state sections are never found; the result is
        // the record index, or -1.
        if (!r.comment && r.active && Col(r.text, 0, 2) == form && Col(r.text, 2, 2) == page &&
            Col(r.text, 27, 4) == valueIndex)
            return static_cast<int>(i);
    }
    return -1;
}

int TFeldPosition::Column(int rec, size_t from, size_t width) const {
    if (rec < 0 || rec >= static_cast<int>(records_.size()))
        return 0;
    return Col(records_[static_cast<size_t>(rec)].text, from, width);
}

void TFeldPosition::Put(int rec, size_t from, size_t width, int v) {
    if (rec < 0 || rec >= static_cast<int>(records_.size()) ||
        records_[static_cast<size_t>(rec)].comment)
        return;
    // Values are clamped to the column's width, 0 to 9999 for four digits and 0 to 999 for three,
    // so SetWidthCode(rec, 1500) writes "999" and -5 writes "000".
    int limit = width == 4 ? 9999 : 999;
    v = std::clamp(v, 0, limit);
    char buf[16];
    std::snprintf(buf, sizeof buf, width == 4 ? "%04i" : "%03i", v);
    // The replacement has the same width as the column, so the record length and all other columns
    // stay as they are.
    records_[static_cast<size_t>(rec)].text.replace(from, width, buf);
}

int TFeldPosition::X(int rec) const {
    return Column(rec, 8, 4);
}
int TFeldPosition::Y(int rec) const {
    return Column(rec, 12, 4);
}
int TFeldPosition::Height(int rec) const {
    return Column(rec, 16, 4);
}
int TFeldPosition::WidthCode(int rec) const {
    return Column(rec, 21, 3);
}
void TFeldPosition::SetX(int rec, int v) {
    Put(rec, 8, 4, v);
}
void TFeldPosition::SetY(int rec, int v) {
    Put(rec, 12, 4, v);
}
void TFeldPosition::SetHeight(int rec, int v) {
    Put(rec, 16, 4, v);
}
void TFeldPosition::SetWidthCode(int rec, int v) {
    Put(rec, 21, 3, v);
}

} // namespace plavoro
