/*
 * Resolves data links in field text to values, where a link is a descriptor "MDB;...", "XLS;..."
 * or "ASC;...". Text-file links are read straight from the file on each lookup. Access and Excel
 * links go through DDE conversations that TDDEList keeps in its list; each is evaluated once,
 * reused when kind, file and arguments match, and updated by RefreshLinks. The file also writes
 * and parses descriptors and the Access SQL query. CreateLink is the interactive path: choose a
 * file, connect, pick a query or cell, write the descriptor, parse it back and evaluate it.
 * Failures become result texts starting with '#' or messages through the prompter.
 */
#include "formula/datalinks.h"

#include "appcore/prompt.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace plavoro {

namespace {

// Captions and message texts shown through the prompter.
const char* const kCaptionFehler = "FEHLER";
const char* const kCaptionError = "F E H L E R !";
const char* const kCaptionWarning = "A C H T U N G !";
const char* const kMsgNoAccessFile = "Access-Datei nicht vorhanden!";
const char* const kMsgNoExcelFile =
    "Excel-Datei nicht vorhanden,\noder Datei enth\xE4lt keine Tabelle!";
const char* const kMsgMaxLinks = "Die maximale Anzahl von DDE-Verkn\xFCpfungen wurde erreicht!";
const char* const kMsgNoDatabase = "Es wurde keine Datenbank gew\xE4hlt";
const char* const kMsgNoFile = "\nEs wurde keine Datei gew\xE4hlt";
const char* const kMsgLinkFailed = "DDE-Verkn\xFCpfung konnte nicht erstellt werden!";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string TrimTrailing(std::string s) {
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
    return s;
}

// A whole number as the original reads it: leading blanks, a sign, digits;
// 0 when there are none.
int ToNumber(const std::string& s) {
    // errno is cleared first so that an ERANGE left by an earlier call is not taken for an
    // overflow here. Results are clamped to plus or minus 1000000000; "12abc" gives 12 and "abc"
    // gives 0.
    errno = 0;
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v > 1000000000L)
        return 1000000000;
    if (v < -1000000000L)
        return -1000000000;
    return static_cast<int>(v);
}

// The answer cut at its first tab or carriage return and at the result length.
std::string CutAnswer(const std::string& a) {
    // For example "42\t\r\n" gives "42"; an answer with neither character is kept up to
    // kLinkResultLength.
    size_t e = a.find_first_of("\t\r");
    std::string v = a.substr(0, e);
    if (v.size() > kLinkResultLength)
        v.resize(kLinkResultLength);
    return v;
}

bool NameFitsBrackets(const std::string& n) {
    // Names go between '[' and ']' in the SQL, so a name that is empty, longer than
    // kLinkArgLength, or holds a bracket or a control character is refused.
    if (n.empty() || n.size() > kLinkArgLength)
        return false;
    for (unsigned char c : n)
        if (c == '[' || c == ']' || c < 0x20)
            return false;
    return true;
}

} // namespace

// ------------------------------------------------------------------ descriptors

std::optional<LinkDescriptor> ParseLinkDescriptor(std::string_view text) {
    // `text` is the descriptor without "@(" and ")". Its kind runs up to the first ';', is trimmed
    // of blanks and is matched without regard to case.
    size_t semi = text.find(';');
    if (semi == std::string_view::npos)
        return std::nullopt;
    std::string kind(text.substr(0, semi));
    size_t b = kind.find_first_not_of(" \t");
    kind = TrimTrailing(b == std::string::npos ? std::string() : kind.substr(b));
    LinkDescriptor d;
    if (Cp1252EqualNoCase(kind, "MDB"))
        d.kind = kLinkAccess;
    else if (Cp1252EqualNoCase(kind, "XLS"))
        d.kind = kLinkExcel;
    else if (Cp1252EqualNoCase(kind, "ASC"))
        d.kind = kLinkAscii;
    else
        return std::nullopt;
    // Access descriptors carry table, display column, link column and condition; Excel and
    // text-file descriptors carry a column and a row.
    const size_t count = d.kind == kLinkAccess ? 4 : 2;
    size_t pos = semi + 1;
    for (size_t i = 0; i < count; ++i) {
        if (pos > text.size())
            break;
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        size_t end = text.size();
        // Only arguments before the last one end at a ';'. The last takes the rest of the text,
        // semicolons included.
        if (i + 1 < count) {
            end = text.find(';', pos);
            if (end == std::string_view::npos) {
                end = text.size();
            }
        }
        std::string a(text.substr(pos, end - pos));
        if (a.size() > kLinkArgLength)
            a.resize(kLinkArgLength);
        a = TrimTrailing(std::move(a));
        // For Access and Excel, quotes around a whole argument are dropped, so a quoted name
        // "Kunden" becomes Kunden. A condition such as ="abc" starts with '=' and keeps its
        // quotes.
        if (d.kind != kLinkAscii && a.size() >= 2 && a.front() == '"' && a.back() == '"')
            a = a.substr(1, a.size() - 2);
        d.args.push_back(std::move(a));
        pos = end + 1;
        // When no ';' is left, the remaining arguments stay missing; "XLS;3" stops after one
        // argument and is refused below.
        if (end == text.size() && i + 1 < count)
            break;
    }
    // A text-file link with its line missing still reads (and reports it).
    if (d.args.size() < count && !(d.kind == kLinkAscii && !d.args.empty()))
        return std::nullopt;
    // Traced for "ASC;2": the single argument is accepted and padded here with an empty line
    // argument. ToNumber reads that as 0, so ReadAscLink reports "#keine Zeile".
    d.args.resize(count);
    return d;
}

std::optional<AccessQuery> ParseCondition(std::string_view c) {
    // Two-character operators come first so that "<=5" is not read as "<" with the value "=5".
    static const std::pair<const char*, LinkOperator> kOps[] = {
        {"<>", LinkOperator::Ne}, {"<=", LinkOperator::Le}, {">=", LinkOperator::Ge},
        {"=", LinkOperator::Eq},  {"<", LinkOperator::Lt},  {">", LinkOperator::Gt},
    };
    for (const auto& [text, op] : kOps) {
        std::string_view t(text);
        if (c.substr(0, t.size()) != t)
            continue;
        AccessQuery q;
        q.op = op;
        std::string_view v = c.substr(t.size());
        // A value in double quotes is a text value and loses its quotes: ="abc" gives the value
        // abc with textValue set.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            q.textValue = true;
            v = v.substr(1, v.size() - 2);
        }
        q.value = std::string(v);
        return q;
    }
    return std::nullopt;
}

std::optional<std::string> BuildAccessQuery(const std::string& table, const std::string& display,
                                            const std::string& link, std::string_view condition) {
    if (!NameFitsBrackets(table) || !NameFitsBrackets(display) || !NameFitsBrackets(link))
        return std::nullopt;
    if (!ParseCondition(condition))
        return std::nullopt;
    // For table T, display D, link L and condition "=5" this gives Select DISTINCTROW
    // [T].[D],[T].[L] FROM [T] WHERE (([T].[L]=5)); which ParseAccessQuery reads back.
    return "Select DISTINCTROW [" + table + "].[" + display + "],[" + table + "].[" + link +
           "] FROM [" + table + "] WHERE (([" + table + "].[" + link + "]" +
           std::string(condition) + "));";
}

std::optional<AccessQuery> ParseAccessQuery(std::string_view sql) {
    size_t pos = 0;
    auto literal = [&](std::string_view w) {
        // Keywords match without regard to case but need exactly the spacing BuildAccessQuery
        // writes. pos never passes sql.size(), so the subtraction cannot wrap.
        if (sql.size() - pos < w.size() || !Cp1252EqualNoCase(sql.substr(pos, w.size()), w))
            return false;
        pos += w.size();
        return true;
    };
    auto ident = [&](std::string& out) {
        if (pos >= sql.size() || sql[pos] != '[')
            return false;
        size_t e = sql.find(']', pos + 1);
        if (e == std::string_view::npos)
            return false;
        out = std::string(sql.substr(pos + 1, e - pos - 1));
        pos = e + 1;
        return NameFitsBrackets(out);
    };
    std::string t1, d, t2, l1, t3, t4, l2;
    if (!literal("Select DISTINCTROW ") || !ident(t1) || !literal(".") || !ident(d) ||
        !literal(",") || !ident(t2) || !literal(".") || !ident(l1) || !literal(" FROM ") ||
        !ident(t3) || !literal(" WHERE ((") || !ident(t4) || !literal(".") || !ident(l2))
        return std::nullopt;
    // The query must name one table throughout and the same link column twice, exactly as
    // BuildAccessQuery writes it.
    if (t1 != t2 || t1 != t3 || t1 != t4 || l1 != l2)
        return std::nullopt;
    std::string_view rest = sql.substr(pos);
    // The condition is whatever lies between the link column and the closing "));".
    if (rest.size() < 3 || rest.substr(rest.size() - 3) != "));")
        return std::nullopt;
    auto q = ParseCondition(rest.substr(0, rest.size() - 3));
    if (!q)
        return std::nullopt;
    q->table = t1;
    q->display = d;
    q->link = l1;
    return q;
}

std::string BuildCondition(std::string_view op, std::string_view value, int typeCode) {
    // Text-like fields quote the value: "=" with abc gives ="abc", while a number field gives =5.
    if (IsTextLikeField(typeCode))
        return std::string(op) + "\"" + std::string(value) + "\"";
    return std::string(op) + std::string(value);
}

std::string AccessDescriptor(std::string_view table, std::string_view display,
                             std::string_view link, std::string_view condition) {
    return "@(MDB;" + std::string(table) + ";" + std::string(display) + ";" + std::string(link) +
           ";" + std::string(condition) + ")";
}

std::string CellDescriptor(int kind, int column, int row) {
    // For example kLinkExcel, column 3, row 7 gives "@(XLS;3;7)"; every other kind is written as
    // ASC.
    return std::string(kind == kLinkExcel ? "@(XLS;" : "@(ASC;") + std::to_string(column) + ";" +
           std::to_string(row) + ")";
}

// ------------------------------------------------------------------ text files

std::string ReadAscLink(const std::string& diskPath, const std::string& fileName, int column,
                        int line) {
    // Line and column count from 1. Zero or less, which ToNumber gives for a missing or
    // non-numeric argument, is reported before the file is opened.
    if (line < 1)
        return "#keine Zeile";
    if (column < 1)
        return "#keine Spalte";
    struct stat st {};
    // Only regular files: a pipe or device would block the form.
    if (diskPath.empty() || ::stat(diskPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "#Dateifehler:" + fileName;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(diskPath.c_str(), "rb"), std::fclose);
    if (!f)
        return "#Dateifehler:" + fileName;
    std::string text;
    int current = 0;
    while (current < line) {
        text.clear();
        int c;
        bool any = false;
        while ((c = std::fgetc(f.get())) != EOF) {
            any = true;
            if (c == '\n')
                break;
            // A longer line keeps its first characters.
            if (text.size() < kAscLineLength)
                text.push_back(static_cast<char>(c));
        }
        if (std::ferror(f.get()))
            return "#Lesefehler";
        // Not a single character read means the file ended before this line.
        if (!any)
            return "#Fehler: Zeile nicht vorhanden ";
        ++current;
        // This line ran to end of file without a newline, so no later line exists when more are
        // wanted.
        if (c == EOF && current < line)
            return "#Fehler: Zeile nicht vorhanden ";
    }
    // Lines ending in CR LF lose the carriage return before they are split.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    // A line without ';' is one column: column 1 returns it whole, and any other column fails.
    if (text.find(';') == std::string::npos) {
        if (column == 1)
            return text;
        return "#Fehler: Spalte nicht vorhanden ";
    }
    size_t start = 0;
    for (int k = 1;; ++k) {
        size_t e = text.find(';', start);
        if (k == column)
            return text.substr(start, e == std::string::npos ? std::string::npos : e - start);
        if (e == std::string::npos)
            return "#Fehler: Spalte nicht vorhanden ";
        start = e + 1;
    }
}

// ------------------------------------------------------------------ link list

void TDDEList::Tell(const char* text) {
    if (prompter_)
        prompter_->Tell(kCaptionFehler, text, Icon::Error);
}

dde_link* TDDEList::Find(int kind, const std::array<std::string, 6>& arg) {
    // Links match on kind and file name without regard to case. For Excel the column and row
    // compare as numbers, so "03" finds "3"; for other kinds every further argument compares as
    // text without regard to case.
    for (auto& l : links_) {
        if (l->kind != kind || !Cp1252EqualNoCase(l->arg[0], arg[0]))
            continue;
        bool same = true;
        if (kind == kLinkExcel) {
            same =
                ToNumber(l->arg[1]) == ToNumber(arg[1]) && ToNumber(l->arg[2]) == ToNumber(arg[2]);
        } else {
            for (size_t i = 1; i < arg.size() && same; ++i)
                same = Cp1252EqualNoCase(l->arg[i], arg[i]);
        }
        if (same)
            return l.get();
    }
    return nullptr;
}

bool TDDEList::ConnectNew(dde_link& l) {
    const bool access = l.kind == kLinkAccess;
    // The conversation is dropped and set up again with the file name as topic, so this also works
    // on a link that was connected before.
    l.dde->Disconnect();
    l.dde->SetService(access ? "msaccess" : "excel");
    l.dde->SetTopic(l.arg[0]);
    if (l.dde->Connect())
        return true;
    // Not answering: "start" the service on the file, then try again.
    if (!l.arg[0].empty() && !CanStartDdeService(l.dde->service(), l.arg[0])) {
        l.result = "#Appl";
        return false;
    }
    // After up to five more attempts the user is told, and the result names the missing database
    // or table.
    for (int i = 0; i < 5; ++i)
        if (l.dde->Connect())
            return true;
    Tell(access ? kMsgNoAccessFile : kMsgNoExcelFile);
    l.result = access ? "#Database" : "#Tabelle";
    return false;
}

void TDDEList::EvaluateNew(dde_link& l) {
    if (!ConnectNew(l))
        return;
    if (l.kind == kLinkAccess) {
        // The query takes descriptor arguments 1 to 4, which follow the file name in arg[0].
        auto sql = BuildAccessQuery(l.arg[1], l.arg[2], l.arg[3], l.arg[4]);
        if (!sql) {
            // Nothing is run for a descriptor that cannot be written safely.
            l.result = "#Request";
            return;
        }
        // The query travels in the topic, "file;SQL query", on a fresh conversation, and its
        // answer is requested as the item "Data". An empty answer becomes "#Bezug".
        l.dde->Disconnect();
        l.dde->SetService("msaccess");
        l.dde->SetTopic(l.arg[0] + ";SQL " + *sql);
        if (!l.dde->Request("Data") || !l.dde->result()) {
            l.result = "#Request";
            return;
        }
        l.result = l.dde->result()->empty() ? std::string("#Bezug") : CutAnswer(*l.dde->result());
        return;
    }
    // Excel cells are addressed as Z<row>S<column>: "XLS;3;7" puts 3 in arg[1] and 7 in arg[2],
    // giving "Z7S3".
    const std::string item =
        "Z" + std::to_string(ToNumber(l.arg[2])) + "S" + std::to_string(ToNumber(l.arg[1]));
    if (!l.dde->Request(item) || !l.dde->result()) {
        l.result = "#Link";
        return;
    }
    l.result = CutAnswer(*l.dde->result());
}

bool TDDEList::ResolveLink(std::string_view descriptor, const LinkFiles& files,
                           std::string& value) {
    auto d = ParseLinkDescriptor(descriptor);
    if (!d)
        return false;
    // Text-file links are read again on every call and never enter the list.
    if (d->kind == kLinkAscii) {
        std::string file = TrimTrailing(files.ascii);
        value = ReadAscLink(PathFromText(file), file, ToNumber(d->args[0]), ToNumber(d->args[1]));
        return true;
    }
    // arg[0] holds the data file and arg[1] onward the descriptor arguments, the layout that Find
    // compares.
    std::array<std::string, 6> arg;
    arg[0] = d->kind == kLinkAccess ? files.access : files.excel;
    for (size_t i = 0; i < d->args.size() && i + 1 < arg.size(); ++i)
        arg[i + 1] = d->args[i];
    // A link already in the list returns its stored result without asking the application again;
    // only RefreshLinks updates that result.
    if (dde_link* l = Find(d->kind, arg)) {
        value = l->result;
        return true;
    }
    // With the list full, the field gets no value and false is returned.
    if (links_.size() >= static_cast<size_t>(kMaxLinks))
        return false;
    auto l = std::make_unique<dde_link>();
    l->dde = std::make_unique<DDEInterface>();
    l->dde->SetPrompter(prompter_);
    l->kind = d->kind;
    l->id = nextId_++;
    l->app = d->kind == kLinkAccess ? "MS Access" : "MS Excel";
    l->arg = arg;
    // The link is kept even when evaluation fails, so later lookups get its '#' result back
    // instead of reconnecting.
    EvaluateNew(*l);
    value = l->result;
    links_.push_back(std::move(l));
    return true;
}

void TDDEList::RefreshLinks() {
    for (auto& l : links_) {
        // Access links request "Data" again on the conversation EvaluateNew set up, and a failure
        // replaces the value with "#Request". Entries of other kinds, such as text-file links
        // stored by CreateLink, are skipped.
        if (l->kind == kLinkAccess) {
            if (!l->dde->Request("Data") || !l->dde->result())
                l->result = "#Request";
            else
                l->result = l->dde->result()->empty() ? std::string("#Bezug")
                                                      : CutAnswer(*l->dde->result());
        } else if (l->kind == kLinkExcel) {
            const std::string item = "Z" + std::to_string(ToNumber(l->arg[2])) + "S" +
                                     std::to_string(ToNumber(l->arg[1]));
            // A workbook that does not answer keeps the value it gave before.
            if (l->dde->Request(item) && l->dde->result())
                l->result = CutAnswer(*l->dde->result());
        }
    }
}

std::optional<std::string> TDDEList::CreateLink(int kind, LinkFiles& files, LinkDialogs& dialogs) {
    auto fail = [&]() -> std::optional<std::string> {
        if (prompter_)
            prompter_->Tell(kCaptionError, kMsgLinkFailed, Icon::Error);
        return std::nullopt;
    };
    // The limit is checked before any dialog opens.
    if (links_.size() >= static_cast<size_t>(kMaxLinks)) {
        if (prompter_)
            prompter_->Tell(kCaptionWarning, kMsgMaxLinks, Icon::Warning);
        return std::nullopt;
    }
    // `file` refers into `files`, so a file chosen here stays set for later links of the same
    // kind.
    std::string& file = files.of(kind);
    if (file.empty()) {
        static const char* const kTitles[] = {"Datenbank w\xE4hlen", "Excel-Datei w\xE4hlen",
                                              "ASCII-Datei w\xE4hlen"};
        static const char* const kFilters[] = {"MS AccessDatenbank (*.mdb)|*.mdb",
                                               "MS Excel Tabelle(*.xls)|*.xls",
                                               "ASCII-Datei(*.asc)|*.asc"};
        // The title and filter tables are indexed by kind - 1.
        auto chosen = dialogs.ChooseDataFile(kind, kTitles[kind - 1], kFilters[kind - 1]);
        if (!chosen || chosen->empty()) {
            if (prompter_)
                prompter_->Tell(kCaptionError, kind == kLinkAccess ? kMsgNoDatabase : kMsgNoFile,
                                Icon::Error);
            return std::nullopt;
        }
        file = *chosen;
    }
    auto l = std::make_unique<dde_link>();
    l->dde = std::make_unique<DDEInterface>();
    l->dde->SetPrompter(prompter_);
    l->kind = kind;
    l->arg[0] = file;
    std::string descriptor;
    // Only Access and Excel links connect before their dialog; a failed connection ends with the
    // failure message.
    if (kind == kLinkAccess || kind == kLinkExcel) {
        l->app = kind == kLinkAccess ? "MS Access" : "MS Excel";
        if (!ConnectNew(*l)) {
            if (l->result != "#Appl" && kind == kLinkAccess)
                l->result = "#Link";
            return fail();
        }
    }
    if (kind == kLinkAccess) {
        // The Access dialog builds its descriptor over the open conversation. A cancelled dialog,
        // here or for a cell, returns nothing and shows no message.
        auto d = dialogs.ChooseAccessLink(*l->dde, file);
        if (!d)
            return std::nullopt;
        descriptor = *d;
    } else {
        auto cell = dialogs.ChooseCell(kind);
        if (!cell)
            return std::nullopt;
        descriptor = CellDescriptor(kind, cell->first, cell->second);
    }
    // The descriptor must have the form "@(...)" and parse back to the same kind. Its arguments
    // then fill arg[1] onward the same way ResolveLink fills them, so Find can match this entry
    // later.
    if (descriptor.size() < 4 || descriptor.compare(0, 2, "@(") != 0 || descriptor.back() != ')')
        return fail();
    auto d = ParseLinkDescriptor(std::string_view(descriptor).substr(2, descriptor.size() - 3));
    if (!d || d->kind != kind)
        return fail();
    for (size_t i = 0; i < d->args.size() && i + 1 < l->arg.size(); ++i)
        l->arg[i + 1] = d->args[i];
    l->id = nextId_++;
    // The new link's value is read now, so the field shows it at once.
    if (kind != kLinkAscii)
        EvaluateNew(*l);
    // Text-file links are stored without a value; their value is read through ResolveLink.
    links_.push_back(std::move(l));
    return descriptor;
}

} // namespace plavoro
