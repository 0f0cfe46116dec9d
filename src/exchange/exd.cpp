#include "exchange/exd.h"

#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "formfill/formcontext.h"
#include "formula/evaluator.h"
#include "platform/fsutil.h"
#include "shell/appstate.h"
#include "shell/projectview.h"
#include "shell/prompt.h"
#include "shell/settings.h"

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
    if (!f.bemerkung.empty())
        line += " " + OneLine(f.bemerkung);
    return line;
}

// Writes the value lines of one form.
void WriteFormValues(std::string& out, const Projekt& p, const FormListe& f, FormelModus mode,
                     const NumberSettings& ns) {
    // The field definitions tell which records show master data; read only
    // when a formula is evaluated.
    std::unique_ptr<PositionFormular> defs;
    bool defsRead = false;
    for (int pg = 1; pg <= std::min(f.pageCount(), kMaxExdPage); ++pg) {
        const SeiteArray& s = *f.Page(pg);
        int n = std::min(s.fieldCount(), kMaxExdIndex);
        for (int i = 0; i < n; ++i) {
            const FeldArray& rec = s.felder[static_cast<size_t>(i)];
            if (rec.feldMarke != 0 || !rec.HasValue())
                continue;
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%02i %03i ", pg, i + 1);
            out += prefix;
            if (rec.wert.rfind(":=", 0) != 0) {
                out += EncodeExdValue(rec.wert);
            } else if (mode == FormelModus::Exportiert) {
                out += EncodeExdValue(rec.wert);
            } else if (mode == FormelModus::DurchWerte) {
                if (!defsRead) {
                    defsRead = true;
                    defs = std::make_unique<PositionFormular>();
                    if (!ReadLayout(*defs, p.formSetFolder, p.land, f.satz, f.nummer, f.pageCount(),
                                    LayoutOptions(), nullptr))
                        defs.reset();
                }
                ProjektFormulaContext ctx(p, f.position, defs.get());
                FormulaField self;
                const FeldDef* d = defs ? defs->Find(pg, i + 1) : nullptr;
                self.stammNr = d && d->stammNr > 0 ? d->stammNr : 0;
                self.page = pg;
                self.field = i + 1;
                self.kind = rec.art;
                self.picture = rec.formel;
                std::string result;
                EvaluateFieldFormula(rec.wert, ctx, self, ns, result);
                out += EncodeExdValue(result);
            }
            out += '\n';
        }
    }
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
            // Line breaks are encoded as in form values, so a value of several
            // lines cannot break the block apart.
            out += prefix + EncodeExdValue(v) + "\n";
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
        WriteFormValues(out, p, *f, rq.formeln, ns);
        out += std::string(kFormEnde) + "\n";
    }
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

ImportResult ImportData(Projekt& p, const ExdFile& f, bool stamm, const std::vector<int>& blocks,
                        const FormSpecSource& source, Prompter* prompter) {
    ImportResult r;
    bool changed = false;
    auto fail = [&](size_t lineNo) {
        r.complete = false;
        r.badLine = lineNo;
        if (prompter)
            prompter->Tell(exdmsg::kCaptionImport, exdmsg::kBadFormat, Icon::Error);
        if (changed)
            p.MarkModified();
        return r;
    };
    size_t badLine = 0;

    if (stamm) {
        for (int n = 1; n <= kMaxStamm; ++n)
            p.SetStammValue(n, std::string_view());
        changed = true;
        if (f.hasStamm && !ForEachLine(f, f.stamm, [&](std::string_view l, size_t lineNo) {
                int number = 0;
                std::string value;
                if (l.empty())
                    return true;
                if (!ParseStammLine(l, number, value)) {
                    badLine = lineNo;
                    return false;
                }
                p.SetStammValue(number, value);
                return true;
            }))
            return fail(badLine);
    }

    std::vector<int> chosen = blocks;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    bool tableFull = false;
    for (int b : chosen) {
        if (b < 0 || static_cast<size_t>(b) >= f.blocks.size())
            continue;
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
        r.added.push_back(form.position);
        const int position = form.position;
        bool read = ForEachLine(f, blk.body, [&](std::string_view l, size_t lineNo) {
            int page = 0, index = 0;
            std::string value;
            if (!ParseValueLine(l, page, index, value)) {
                badLine = lineNo;
                return false;
            }
            // Lines for pages or fields the form does not have are passed over.
            p.SetFieldValue(position, page, index - 1, value);
            return true;
        });
        if (!read)
            return fail(badLine);
    }
    if (changed)
        p.MarkModified();
    return r;
}

} // namespace plavoro
