#include "exchange/exd.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "formfill/formcontext.h"
#include "formula/evaluator.h"
#include "platform/fsutil.h"
#include "project/projectview.h"
#include "project/projekt.h"
#include "survey/ident.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace plavoro {

namespace exdmsg {
const char* const kCaptionImport = "F E H L E R - Import ";
const char* const kUnreadable = "\n\nUng\xFCltige Importdatei oder\nImportdatei besch\xE4"
                                "digt";
const char* const kOtherState = "\n\nUng\xFCltige Importdatei oder\nung\xFCltiges Bundesland";
const char* const kBadFormat = "\n\nUng\xFCltiges Format in Importdatei";
const char* const kNothingChosen = "Es wurde kein Daten\nzum Exportieren ausgew\xE4hlt";
const char* const kFileExists = "Exportdatei besteht bereits\nsoll diese \xFC"
                                "berschrieben werden ?";
const char* const kUserForm = "Benutzerdefinierte Formulare k\xF6nnen nicht exportiert werden";
const char* const kExportFailed = "Export fehlgeschlagen";
const char* const kBreakBytes = "Das Zeichen \"\x8A\" wird beim Import als Zeilenumbruch gelesen.\n"
                                "Die Werte dieser Felder \xE4ndern sich dadurch:";
const char* const kValueCut = "Diese Werte sind zu lang f\xFCr die Exportdatei und wurden "
                              "gek\xFCrzt:";
} // namespace exdmsg

namespace {

constexpr std::string_view kStammAnfang = "Stammdatenanfang";
constexpr std::string_view kStammEnde = "Stammdatenende";
constexpr std::string_view kFormAnfang = "Formularanfang";
constexpr std::string_view kFormEnde = "Formularende";
constexpr std::string_view kVersion = "VERSION";

// Pages and value indexes are written in two and three digits.
constexpr int kMaxExdPage = 99;
constexpr int kMaxExdIndex = 999;

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number at `offset` as the C library reads it (leading blanks, a sign,
// digits); 0 when there is none. Kept far from overflow.
int NumberAt(std::string_view s, size_t offset) {
    if (offset >= s.size())
        return 0;
    size_t i = offset;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    long v = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i)
        v = std::min<long>(v * 10 + (s[i] - '0'), 1000000);
    return static_cast<int>(negative ? -v : v);
}

// A text for one line of the file: line breaks and other control bytes
// would split or garble the line.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return out;
}

// A catalogue title as a list shows it: a "%s" for the form's name is left
// empty (the name follows in parentheses).
std::string ListTitle(std::string title) {
    title = FormatTitle(title, "");
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    return title;
}

std::string FormHeader(const FormListe& f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %3i %3i", kFormAnfang.data(), f.satz, f.nummer);
    std::string line = buf;
    // A survey form's ident text is no name: its number belongs to this
    // project, and any reader would take it for the new form's number.
    if (!f.bemerkung.empty() && !IsIdentRemark(f.bemerkung))
        line += " " + OneLine(f.bemerkung);
    return line;
}

// The field definitions of a form; null when its form set lacks them.
std::unique_ptr<PositionFormular> ReadDefs(const Projekt& p, const FormListe& f) {
    auto defs = std::make_unique<PositionFormular>();
    if (!ReadLayout(*defs, p.formSetFolder, p.land, f.satz, f.nummer, f.pageCount(),
                    LayoutOptions(), nullptr))
        defs.reset();
    return defs;
}

// Whether a record stands for master data rather than for a value of its
// own: a kind letter "A" record or a field defined with a master-data number,
// unless its link was switched off. Such values travel in the master-data
// block (or, like a kind letter "A" record's, are not kept at all).
bool MasterLinkedRecord(const FeldArray& rec, const FeldDef* def) {
    if (rec.stammAus)
        return false;
    return rec.feldMarke > 0 || (def && def->stammNr > 0 && def->stammNr <= kMaxStamm);
}

// Bytes that the reader turns into line breaks.
bool HasBreakBytes(std::string_view v) {
    return v.find('\x8A') != std::string_view::npos || v.find('\x8D') != std::string_view::npos;
}

// A value as one line of the file, at most as long as the reader takes.
std::string LineValue(std::string_view v, std::vector<std::string>* cut, const std::string& where) {
    std::string out = EncodeExdValue(v);
    if (out.size() > kMaxExdValue) {
        out.resize(kMaxExdValue);
        if (cut)
            cut->push_back(where);
    }
    return out;
}

std::string FieldPlace(const Projekt& p, const FormListe& f, int page, int index) {
    return "Formular " + std::to_string(f.position) + " (" +
           ListTitle(p.FormName(f.satz, f.nummer)) + "), Seite " + std::to_string(page) +
           ", Feld " + std::to_string(index);
}

// What an export changes on its way back in, by field.
struct ExportNotes {
    std::vector<std::string> breaks; // values holding the bytes of an encoded line break
    std::vector<std::string> cut;    // values longer than a line may carry
};

// Writes the value lines of one form.
void WriteFormValues(std::string& out, const Projekt& p, const FormListe& f, FormelModus mode,
                     const NumberSettings& ns, ExportNotes& notes) {
    const std::unique_ptr<PositionFormular> defs = ReadDefs(p, f);
    for (int pg = 1; pg <= std::min(f.pageCount(), kMaxExdPage); ++pg) {
        const SeiteArray& s = *f.Page(pg);
        int n = std::min(s.fieldCount(), kMaxExdIndex);
        for (int i = 0; i < n; ++i) {
            const FeldArray& rec = s.felder[static_cast<size_t>(i)];
            const FeldDef* d = defs ? defs->Find(pg, i + 1) : nullptr;
            if (rec.feldMarke < 0 || !rec.HasValue() || MasterLinkedRecord(rec, d))
                continue;
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%02i %03i ", pg, i + 1);
            out += prefix;
            std::string value;
            if (rec.wert.rfind(":=", 0) != 0 || mode == FormelModus::Exportiert) {
                value = rec.wert;
            } else if (mode == FormelModus::DurchWerte) {
                ProjektFormulaContext ctx(p, f.position, defs.get());
                FormulaField self;
                self.stammNr = d && d->stammNr > 0 ? d->stammNr : 0;
                self.page = pg;
                self.field = i + 1;
                self.kind = rec.art;
                self.picture = rec.formel;
                EvaluateFieldFormula(rec.wert, ctx, self, ns, value);
            }
            const std::string where = FieldPlace(p, f, pg, i + 1);
            if (HasBreakBytes(value))
                notes.breaks.push_back(where);
            out += LineValue(value, &notes.cut, where);
            out += '\n';
        }
    }
}

void TellNotes(Prompter* prompter, const char* text, const std::vector<std::string>& places) {
    if (!prompter || places.empty())
        return;
    std::string msg = text;
    const size_t shown = std::min<size_t>(places.size(), 15);
    for (size_t i = 0; i < shown; ++i)
        msg += "\n" + places[i];
    if (places.size() > shown)
        msg += "\n... (" + std::to_string(places.size() - shown) + " weitere)";
    prompter->Tell(kCaptionAttention, msg, Icon::Warning);
}

} // namespace

std::string EncodeExdValue(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\n')
            c = '\x8A';
        else if (c == '\r')
            c = '\x8D';
    }
    return out;
}

std::string DecodeExdValue(std::string_view line) {
    std::string out(line);
    for (char& c : out) {
        if (c == '\n' || c == '\r')
            c = ' ';
        else if (c == '\x8A')
            c = '\n';
        else if (c == '\x8D')
            c = '\r';
    }
    return out;
}

int ExdVersionNumber(std::string_view version) {
    size_t i = 0;
    while (i < version.size() && version[i] == ' ')
        ++i;
    if (i >= version.size() || !IsDigit(version[i]))
        return 0;
    int major = 0;
    for (; i < version.size() && IsDigit(version[i]) && major < 10000; ++i)
        major = major * 10 + (version[i] - '0');
    int minor = 0;
    if (i < version.size() && version[i] == '.') {
        ++i;
        // Two digits after the point: "6.1" is read as "6.10".
        for (int d = 0; d < 2; ++d) {
            int digit = 0;
            if (i < version.size() && IsDigit(version[i]))
                digit = version[i++] - '0';
            minor = minor * 10 + digit;
        }
    }
    return major * 100 + minor;
}

std::vector<ExportChoice> ExportChoices(const Projekt& p) {
    std::vector<ExportChoice> out;
    for (const auto& f : p.formen()) {
        if (f->position < 1 || f->satz == kSetStammHouse)
            continue;
        ExportChoice c;
        c.position = f->position;
        c.caption = (f->satz != 0 ? "*" : " ") + ListTitle(p.FormName(f->satz, f->nummer));
        if (!f->bemerkung.empty())
            c.caption += "  (" + f->bemerkung + ")";
        else if (f->kopie > 1)
            c.caption += "  (" + std::to_string(f->kopie) + ")";
        out.push_back(std::move(c));
    }
    return out;
}

std::string BuildExd(const Projekt& p, const ExportRequest& rq, const NumberSettings& ns,
                     Prompter* prompter) {
    std::string out;
    ExportNotes notes;
    out += OneLine(p.land) + "\n";
    out += std::string(kVersion) + " " + kProgramVersion + "\n";
    out += OneLine(p.ordner + p.name) + "\n";
    if (rq.stamm) {
        out += std::string(kStammAnfang) + "\n";
        for (int n = 1; n <= kMaxStamm; ++n) {
            const std::string& v = p.StammValue(n);
            if (v.empty())
                continue;
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%03i=", n - 1);
            const std::string where = "Stammdaten Nr. " + std::to_string(n);
            if (HasBreakBytes(v))
                notes.breaks.push_back(where);
            // Line breaks are encoded as in form values, so a value of several
            // lines cannot break the block apart.
            out += prefix + LineValue(v, &notes.cut, where) + "\n";
        }
        out += std::string(kStammEnde) + "\n";
    }
    for (int pos : rq.positions) {
        const FormListe* f = p.FindForm(pos);
        if (!f)
            continue;
        if (f->satz >= kSetWithdrawn) {
            if (prompter)
                prompter->Tell(kCaptionAttention, exdmsg::kUserForm, Icon::Warning);
            continue;
        }
        if (f->nummer >= 99)
            continue; // the master-data form: its values travel in the master-data block
        out += FormHeader(*f) + "\n";
        WriteFormValues(out, p, *f, rq.formeln, ns, notes);
        out += std::string(kFormEnde) + "\n";
    }
    TellNotes(prompter, exdmsg::kBreakBytes, notes.breaks);
    TellNotes(prompter, exdmsg::kValueCut, notes.cut);
    return out;
}

bool ExportData(const Projekt& p, const std::string& path, const ExportRequest& rq,
                const NumberSettings& ns, Prompter* prompter) {
    std::string bytes = BuildExd(p, rq, ns, prompter);
    if (!WriteFileAtomic(path, bytes)) {
        if (prompter)
            prompter->Tell(kCaptionError, exdmsg::kExportFailed, Icon::Error);
        return false;
    }
    return true;
}

namespace {

// The line that starts at `pos`, without its line end ("\n", a "\r" before it
// tolerated); `pos` moves to the next line.
std::string_view NextLine(std::string_view d, size_t& pos) {
    size_t end = d.find('\n', pos);
    size_t next = end == std::string_view::npos ? d.size() : end + 1;
    if (end == std::string_view::npos)
        end = d.size();
    std::string_view line = d.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    pos = next;
    return line;
}

} // namespace

bool ForEachLine(const ExdFile& f, const ExdRange& r,
                 const std::function<bool(std::string_view, size_t)>& fn) {
    std::string_view d = std::string_view(f.data).substr(0, std::min(r.end, f.data.size()));
    size_t pos = r.begin;
    for (size_t n = r.firstLine; pos < d.size(); ++n) {
        std::string_view line = NextLine(d, pos);
        if (!fn(line, n))
            return false;
    }
    return true;
}

ExdFile ReadExd(std::string_view bytes) {
    ExdFile f;
    f.data.assign(bytes);
    const std::string_view d(f.data);
    f.state = std::string(d.substr(0, 3));

    size_t pos = 0;
    size_t lineNo = 1;
    NextLine(d, pos); // the state
    if (pos < d.size()) {
        size_t at = pos;
        std::string_view v = NextLine(d, at);
        if (StartsWith(v, kVersion)) {
            std::string version(v.substr(kVersion.size()));
            while (!version.empty() && version.front() == ' ')
                version.erase(version.begin());
            version = OneLine(version.substr(0, 8));
            while (!version.empty() && version.back() == ' ')
                version.pop_back();
            f.version = version;
            pos = at;
            ++lineNo;
        }
    }
    const bool setNumbers = ExdVersionNumber(f.version) >= kExdSetNumbersFrom;

    enum class In { Nothing, Stamm, Block } in = In::Nothing;
    auto close = [&](size_t at) {
        if (in == In::Stamm)
            f.stamm.end = at;
        else if (in == In::Block)
            f.blocks.back().body.end = at;
        in = In::Nothing;
    };
    while (pos < d.size()) {
        const size_t start = pos;
        std::string_view l = NextLine(d, pos);
        ++lineNo;
        if (StartsWith(l, kFormAnfang)) {
            close(start);
            if (f.blocks.size() >= kMaxExdBlocks)
                break;
            ExdBlock b;
            size_t nameAt = 0;
            if (setNumbers) {
                b.satz = NumberAt(l, 15);
                b.nummer = NumberAt(l, 19);
                nameAt = 23;
            } else {
                b.nummer = NumberAt(l, 15);
                nameAt = 19;
            }
            if (l.size() > nameAt)
                b.name = OneLine(l.substr(nameAt, kMaxExdBlockName));
            b.body = ExdRange{pos, d.size(), lineNo + 1};
            f.blocks.push_back(std::move(b));
            in = In::Block;
        } else if (in == In::Block && StartsWith(l, kFormEnde)) {
            close(start);
        } else if (in == In::Stamm && StartsWith(l, kStammEnde)) {
            close(start);
        } else if (in == In::Nothing && !f.hasStamm && StartsWith(l, kStammAnfang)) {
            f.hasStamm = true;
            f.stamm = ExdRange{pos, d.size(), lineNo + 1};
            in = In::Stamm;
        }
    }
    close(d.size());
    return f;
}

ExdOpen OpenExd(const std::string& path, std::string_view stateCode, ExdFile& out,
                Prompter* prompter) {
    return OpenExdBytes(DirExists(path) ? std::nullopt : ReadFileBytes(path, kMaxExdFile),
                        stateCode, out, prompter);
}

ExdOpen OpenExdBytes(const std::optional<std::string>& bytes, std::string_view stateCode,
                     ExdFile& out, Prompter* prompter) {
    if (!bytes) {
        if (prompter)
            prompter->Tell(kCaptionAttention, exdmsg::kUnreadable, Icon::Warning);
        return ExdOpen::Unreadable;
    }
    // The state is checked on the raw bytes, before anything else is read.
    if (bytes->size() < 3 || stateCode.size() < 3 ||
        std::string_view(*bytes).substr(0, 3) != stateCode.substr(0, 3)) {
        if (prompter)
            prompter->Tell(kCaptionAttention, exdmsg::kOtherState, Icon::Warning);
        return ExdOpen::OtherState;
    }
    out = ReadExd(*bytes);
    return ExdOpen::Ok;
}

std::vector<ImportChoice> ImportChoices(const Projekt& p, const ExdFile& f) {
    std::vector<ImportChoice> out;
    for (size_t i = 0; i < f.blocks.size(); ++i) {
        const ExdBlock& b = f.blocks[i];
        if (b.satz == kSetStammHouse)
            continue;
        ImportChoice c;
        c.block = static_cast<int>(i);
        c.caption = ListTitle(FormTitleFor(p.katalog, p.land, b.satz, b.nummer));
        if (!b.name.empty())
            c.caption += " (" + b.name + ")";
        out.push_back(std::move(c));
    }
    return out;
}

namespace {

// A master-data line: three digits, "=", the value.
bool ParseStammLine(std::string_view l, int& number, std::string& value) {
    if (l.size() < 4 || !IsDigit(l[0]) || !IsDigit(l[1]) || !IsDigit(l[2]) || l[3] != '=')
        return false;
    if (l.size() - 4 > kMaxExdValue || l.find('\0') != std::string_view::npos)
        return false;
    number = (l[0] - '0') * 100 + (l[1] - '0') * 10 + (l[2] - '0') + 1;
    if (number > kMaxStamm)
        return false;
    value = DecodeExdValue(l.substr(4));
    return true;
}

// A value line: two digits, a blank, three digits, a blank, the value.
bool ParseValueLine(std::string_view l, int& page, int& index, std::string& value) {
    if (l.size() < 7 || !IsDigit(l[0]) || !IsDigit(l[1]) || l[2] != ' ' || !IsDigit(l[3]) ||
        !IsDigit(l[4]) || !IsDigit(l[5]) || l[6] != ' ')
        return false;
    if (l.size() - 7 > kMaxExdValue || l.find('\0') != std::string_view::npos)
        return false;
    page = (l[0] - '0') * 10 + (l[1] - '0');
    index = (l[3] - '0') * 100 + (l[4] - '0') * 10 + (l[5] - '0');
    value = DecodeExdValue(l.substr(7));
    return true;
}

bool CanAdd(const Projekt& p, const ExdBlock& b) {
    if (b.satz < 0 || b.satz >= kSetWithdrawn || b.satz == kSetStammHouse)
        return false;
    if (b.nummer < 1 || b.nummer > kMaxFormNumber)
        return false;
    return p.katalog.Find(b.satz, b.nummer) != nullptr;
}

} // namespace

namespace {

// The first malformed line among those an import of `stamm` and `chosen`
// reads; 0 when every one is well-formed.
size_t FirstBadLine(const ExdFile& f, bool stamm, const std::vector<int>& chosen) {
    size_t bad = 0;
    if (stamm && f.hasStamm)
        ForEachLine(f, f.stamm, [&](std::string_view l, size_t lineNo) {
            int number = 0;
            std::string value;
            if (l.empty() || ParseStammLine(l, number, value))
                return true;
            bad = lineNo;
            return false;
        });
    for (int b : chosen) {
        if (bad)
            break;
        const ExdBlock& blk = f.blocks[static_cast<size_t>(b)];
        if (blk.satz == kSetStammHouse)
            continue;
        ForEachLine(f, blk.body, [&](std::string_view l, size_t lineNo) {
            int page = 0, index = 0;
            std::string value;
            if (ParseValueLine(l, page, index, value))
                return true;
            bad = lineNo;
            return false;
        });
    }
    return bad;
}

} // namespace

ImportResult ImportData(Projekt& p, const ExdFile& f, bool stamm, const std::vector<int>& blocks,
                        const FormSpecSource& source, Prompter* prompter) {
    ImportResult r;
    std::vector<int> chosen;
    for (int b : blocks)
        if (b >= 0 && static_cast<size_t>(b) < f.blocks.size())
            chosen.push_back(b);
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());

    // The whole file is checked first: a refused import leaves the project
    // exactly as it was.
    if (size_t bad = FirstBadLine(f, stamm, chosen)) {
        r.complete = false;
        r.badLine = bad;
        if (prompter)
            prompter->Tell(exdmsg::kCaptionImport, exdmsg::kBadFormat, Icon::Error);
        return r;
    }

    bool changed = false;
    if (stamm) {
        for (int n = 1; n <= kMaxStamm; ++n)
            p.SetStammValue(n, std::string_view());
        changed = true;
        if (f.hasStamm)
            ForEachLine(f, f.stamm, [&](std::string_view l, size_t) {
                int number = 0;
                std::string value;
                if (!l.empty() && ParseStammLine(l, number, value))
                    p.SetStammValue(number, value);
                return true;
            });
    }

    bool tableFull = false;
    for (int b : chosen) {
        const ExdBlock& blk = f.blocks[static_cast<size_t>(b)];
        if (blk.satz == kSetStammHouse)
            continue;
        if (tableFull || !CanAdd(p, blk)) {
            r.skipped.push_back(b);
            continue;
        }
        size_t before = p.formen().size();
        if (!p.AddPendingForm(blk.satz, blk.nummer)) {
            tableFull = true;
            r.skipped.push_back(b);
            continue;
        }
        changed = true;
        p.SyncForms(source);
        if (p.formen().size() <= before) {
            r.skipped.push_back(b);
            continue;
        }
        FormListe& form = *p.formen().back();
        form.bemerkung = blk.name.substr(0, kMaxFormRemark);
        // The exported remark may be a survey form's ident text: numbers are
        // issued by this installation's register, never taken from a file.
        if (IsIdentRemark(form.bemerkung))
            form.bemerkung.clear();
        r.added.push_back(form.position);
        const int position = form.position;
        const std::unique_ptr<PositionFormular> defs = ReadDefs(p, form);
        ForEachLine(f, blk.body, [&](std::string_view l, size_t) {
            int page = 0, index = 0;
            std::string value;
            if (!ParseValueLine(l, page, index, value))
                return true;
            // Lines for pages or fields the form does not have are passed over.
            if (!p.SetFieldValue(position, page, index - 1, value) || value.empty())
                return true;
            // Only fields whose master-data link was switched off send their
            // own value: it shows here again with the link off.
            FeldArray& rec =
                p.FindForm(position)->Page(page)->felder[static_cast<size_t>(index - 1)];
            if (MasterLinkedRecord(rec, defs ? defs->Find(page, index) : nullptr))
                rec.stammAus = 1;
            return true;
        });
    }
    if (changed)
        p.MarkModified();
    return r;
}

} // namespace plavoro
