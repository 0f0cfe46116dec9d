/*
 * Runs data-link requests inside the process, with no outside DDE server. Each service name maps
 * in a registry to a factory that opens a conversation for a topic: "msaccess" opens a
 * LinkDatabase, and "excel" serves cells of a parsed workbook from a shared cache. A DDEInterface
 * is used in order: set the service and topic, Connect finds the factory and opens the
 * conversation, then Request sets the item and Transact asks the conversation. The answer stays in
 * result_ until GetData, TableList or the next request reads it. Text crosses the interface as
 * CP1252 model text and is turned into UTF-8 only for the database and workbook layers.
 */
#include "formula/dde.h"

#include "appcore/prompt.h"
#include "formula/datalinks.h"
#include "formula/linkdatabase.h"
#include "formula/workbook.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <QDateTime>
#include <QFileInfo>

#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace plavoro {

namespace {

// Shared by every DDEInterface in the process. At most one transaction holds it at a time, and
// Busy reports it.
std::atomic<bool> g_busy{false};

// Holds the busy flag for one transaction.
class BusyScope {
public:
    // exchange returns the previous value, so only the scope that switched the flag from false to
    // true owns it and clears it on exit. A nested or concurrent scope sees true, owns nothing and
    // leaves the flag alone.
    BusyScope() : owner_(!g_busy.exchange(true)) {}
    ~BusyScope() {
        if (owner_)
            g_busy = false;
    }
    bool owner() const { return owner_; }

private:
    bool owner_;
};

std::string Utf8(std::string_view cp1252) {
    return Utf8FromCp1252(cp1252);
}

std::string Model(const std::string& utf8) {
    return Cp1252FromUtf8(utf8);
}

// Joins names with tabs after converting each to CP1252. An empty list gives an empty string, and
// a single name gets no tab.
std::string JoinTabs(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty())
            out.push_back('\t');
        out += Model(n);
    }
    return out;
}

// ------------------------------------------------------------------ msaccess

class DatabaseConversation : public DdeConversation {
public:
    // Database answers TableList and QueryList, Table and Query answer the field-name items, and
    // Sql answers only "Data". Any other item yields none, which Transact reports as not
    // processed.
    enum class Kind { Database, Table, Query, Sql };
    DatabaseConversation(std::unique_ptr<LinkDatabase> db, Kind kind, std::string name,
                         AccessQuery query)
        : db_(std::move(db)), kind_(kind), name_(std::move(name)), query_(std::move(query)) {}

    std::optional<std::string> Request(const std::string& item) override {
        if (kind_ == Kind::Database) {
            if (Cp1252EqualNoCase(item, "TableList"))
                return JoinTabs(db_->Tables());
            if (Cp1252EqualNoCase(item, "QueryList"))
                return JoinTabs(db_->Queries());
            return std::nullopt;
        }
        if (kind_ == Kind::Table || kind_ == Kind::Query) {
            // "FieldNames;T" returns a names line, CRLF, then a line of type numbers. Fields A and
            // B with types 10 and 4 give "A\tB\r\n10\t4", while plain "FieldNames" gives just
            // "A\tB". FieldNames below splits on that CRLF.
            if (!Cp1252EqualNoCase(item, "FieldNames;T") && !Cp1252EqualNoCase(item, "FieldNames"))
                return std::nullopt;
            auto fields = db_->Fields(kind_ == Kind::Query, name_);
            if (!fields)
                return std::nullopt;
            std::string names, types;
            for (const auto& f : *fields) {
                if (!names.empty()) {
                    names.push_back('\t');
                    types.push_back('\t');
                }
                names += Model(f.name);
                types += std::to_string(f.type);
            }
            if (Cp1252EqualNoCase(item, "FieldNames"))
                return names;
            return names + "\r\n" + types;
        }
        if (!Cp1252EqualNoCase(item, "Data"))
            return std::nullopt;
        return RunQuery();
    }

private:
    // Names compare as Access compares them: without regard to case.
    static bool SameName(const std::string& a, const std::string& b) {
        // An exact byte match short-circuits. Otherwise both names are decoded from UTF-8 and
        // compared without regard to case.
        return a == b ||
               QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
                       .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                                Qt::CaseInsensitive) == 0;
    }

    // Runs the query only when every name is one the database itself lists;
    // the database's own spelling of each name is used from then on.
    std::optional<std::string> RunQuery() {
        // The parsed query holds CP1252 text, so it is converted to UTF-8 before it is compared
        // with the names the database returns.
        std::string table = Utf8(query_.table);
        std::string display = Utf8(query_.display);
        std::string link = Utf8(query_.link);
        bool isQuery = false, known = false;
        // The first match wins, and tables are searched before queries. A table therefore hides a
        // query with the same name.
        for (const auto& t : db_->Tables())
            if (!known && SameName(t, table)) {
                known = true;
                table = t;
            }
        if (!known) {
            for (const auto& q : db_->Queries())
                if (!known && SameName(q, table)) {
                    known = true;
                    table = q;
                }
            // Set only when the name was found among the queries; Fields is told which list the
            // name came from.
            isQuery = known;
        }
        if (!known)
            return std::nullopt;
        auto fields = db_->Fields(isQuery, table);
        if (!fields)
            return std::nullopt;
        bool haveDisplay = false, haveLink = false;
        for (const auto& f : *fields) {
            if (!haveDisplay && SameName(f.name, display)) {
                haveDisplay = true;
                display = f.name;
            }
            if (!haveLink && SameName(f.name, link)) {
                haveLink = true;
                link = f.name;
            }
        }
        if (!haveDisplay || !haveLink)
            return std::nullopt;
        // The value goes to the database as UTF-8. textValue records whether it was quoted, so the
        // lookup can tell text from numeric comparison.
        auto v = db_->Lookup(table, display, link, query_.op, Utf8(query_.value), query_.textValue);
        if (!v)
            return std::nullopt;
        return Model(*v);
    }

    std::unique_ptr<LinkDatabase> db_;
    Kind kind_;
    std::string name_; // UTF-8
    AccessQuery query_;
};

// The path is everything before the first semicolon. The keyword after it is matched without
// regard to case, and the name starts right after the keyword's space, so "x.mdb;table Orders" is
// a Table topic named "Orders". An unknown keyword or an unparsable SQL query gives null, and a
// topic without a semicolon is a Database topic.
std::unique_ptr<DdeConversation> OpenDatabaseTopic(const std::string& topic) {
    // "<path>", "<path>;TABLE <name>", "<path>;QUERY <name>", "<path>;SQL <query>"
    std::string path = topic, rest;
    auto kind = DatabaseConversation::Kind::Database;
    std::string name;
    AccessQuery query;
    size_t semi = topic.find(';');
    if (semi != std::string::npos) {
        path = topic.substr(0, semi);
        rest = topic.substr(semi + 1);
        auto starts = [&](const char* w) {
            size_t n = std::char_traits<char>::length(w);
            return rest.size() >= n && Cp1252EqualNoCase(rest.substr(0, n), w);
        };
        if (starts("TABLE ")) {
            kind = DatabaseConversation::Kind::Table;
            name = Utf8(rest.substr(6));
        } else if (starts("QUERY ")) {
            kind = DatabaseConversation::Kind::Query;
            name = Utf8(rest.substr(6));
        } else if (starts("SQL ")) {
            kind = DatabaseConversation::Kind::Sql;
            auto q = ParseAccessQuery(rest.substr(4));
            if (!q)
                return nullptr;
            query = *q;
        } else {
            return nullptr;
        }
    }
    auto db = OpenLinkDatabase(PathFromText(path));
    if (!db)
        return nullptr;
    return std::make_unique<DatabaseConversation>(std::move(db), kind, std::move(name),
                                                  std::move(query));
}

// ------------------------------------------------------------------ excel

// One parsed copy of a workbook per file and state on disk, shared by every
// link on it, every page and every run: a large workbook is read once, not
// once per linked field. A file that changed on disk is read again.
class WorkbookCache {
public:
    // An entry is reused only when both the modification time and the size match. Otherwise it is
    // erased and the file is read again. A missing file returns null without touching the cache.
    std::shared_ptr<const Worksheet> Get(const std::string& diskPath) {
        QFileInfo fi(QtPath(diskPath));
        if (!fi.exists())
            return nullptr;
        const QDateTime stamp = fi.lastModified();
        const qint64 size = fi.size();
        {
            // The lock is held only while the list is searched and changed. It is released while
            // the workbook is parsed, so a slow read does not block lookups of other files.
            std::lock_guard<std::mutex> g(lock_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->path == diskPath) {
                    if (it->stamp == stamp && it->size == size) {
                        // Most recently used first.
                        entries_.splice(entries_.begin(), entries_, it);
                        return entries_.front().sheet;
                    }
                    entries_.erase(it);
                    break;
                }
        }
        auto ws = ReadWorkbookFile(diskPath);
        if (!ws)
            return nullptr;
        auto sheet = std::make_shared<const Worksheet>(std::move(*ws));
        std::lock_guard<std::mutex> g(lock_);
        entries_.push_front(Entry{diskPath, stamp, size, sheet});
        // A few workbooks stay parsed; older ones go when no link holds them.
        while (entries_.size() > kKeep)
            entries_.pop_back();
        return sheet;
    }

private:
    static constexpr size_t kKeep = 4;
    struct Entry {
        std::string path;
        QDateTime stamp;
        qint64 size;
        std::shared_ptr<const Worksheet> sheet;
    };
    std::mutex lock_;
    std::list<Entry> entries_;
};

WorkbookCache& Workbooks() {
    static WorkbookCache c;
    return c;
}

class WorkbookConversation : public DdeConversation {
public:
    WorkbookConversation(std::string diskPath, std::shared_ptr<const Worksheet> ws)
        : path_(std::move(diskPath)), sheet_(std::move(ws)) {}

    // The item must look like "Z3S2", which means row 3, column 2. "Z1S1" is the shortest valid
    // form, hence the size check.
    std::optional<std::string> Request(const std::string& item) override {
        // "Z<row>S<column>"
        if (item.size() < 4 || (item[0] != 'Z' && item[0] != 'z'))
            return std::nullopt;
        size_t s = item.find_first_of("Ss", 1);
        if (s == std::string::npos)
            return std::nullopt;
        // Yields 0 for an empty, non-digit or longer than seven-digit text. The seven-digit limit
        // keeps the int from overflowing, and the bounds check below rejects the 0.
        auto number = [](std::string_view t) -> int {
            if (t.empty() || t.size() > 7)
                return 0;
            int n = 0;
            for (char c : t) {
                if (c < '0' || c > '9')
                    return 0;
                n = n * 10 + (c - '0');
            }
            return n;
        };
        int row = number(std::string_view(item).substr(1, s - 1));
        int col = number(std::string_view(item).substr(s + 1));
        if (row < 1 || col < 1 || row > kMaxSheetRows || col > kMaxSheetCols)
            return std::nullopt;
        // The workbook as it now is on disk, so refreshing a link shows what
        // was saved meanwhile.
        auto now = Workbooks().Get(path_);
        if (!now)
            return std::nullopt;
        sheet_ = std::move(now);
        return Model(sheet_->Cell(row, col));
    }

private:
    std::string path_;
    std::shared_ptr<const Worksheet> sheet_;
};

// The first cache lookup both checks the file and parses it, so connecting fails for a file that
// is missing or unreadable.
std::unique_ptr<DdeConversation> OpenWorkbookTopic(const std::string& topic) {
    std::string path = PathFromText(topic);
    auto ws = Workbooks().Get(path);
    if (!ws)
        return nullptr;
    return std::make_unique<WorkbookConversation>(path, std::move(ws));
}

// ------------------------------------------------------------------ registry

struct Registry {
    std::mutex lock;
    std::map<std::string, DdeServiceFactory> services;
    // The built-in services. RegisterDdeService can replace or remove them.
    Registry() {
        services["msaccess"] = OpenDatabaseTopic;
        services["excel"] = OpenWorkbookTopic;
    }
};

Registry& Services() {
    static Registry r;
    return r;
}

// Names are lowered before lookup, so service names match without regard to case. An unknown name
// gives an empty factory, which Connect treats as no conversation.
DdeServiceFactory FindService(const std::string& name) {
    Registry& r = Services();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.services.find(Cp1252Lower(name));
    return it == r.services.end() ? DdeServiceFactory() : it->second;
}

} // namespace

// Returns the factory previously registered under the name, empty if there was none. Passing an
// empty factory removes the service instead of storing it.
DdeServiceFactory RegisterDdeService(const std::string& name, DdeServiceFactory factory) {
    Registry& r = Services();
    std::lock_guard<std::mutex> g(r.lock);
    DdeServiceFactory old;
    if (auto it = r.services.find(Cp1252Lower(name)); it != r.services.end())
        old = it->second;
    if (factory)
        r.services[Cp1252Lower(name)] = std::move(factory);
    else
        r.services.erase(Cp1252Lower(name));
    return old;
}

// The built-in services are judged by the file alone, not by the registry. For "msaccess" a file
// with another extension still qualifies when its first 16 bytes equal the SQLite header text
// including its trailing NUL. A file shorter than that does not qualify.
bool CanStartDdeService(const std::string& service, const std::string& file) {
    const std::string s = Cp1252Lower(service);
    const std::string e = LowerExtension(file);
    if (s == "msaccess") {
        if (e == ".mdb" || e == ".accdb")
            return true;
        // SQLite files carry any name; they are known by their header.
        auto head = ReadFileHead(PathFromText(file), 16);
        return e == ".db" || e == ".sqlite" || e == ".sqlite3" ||
               (head && head->size() == 16 &&
                head->compare(0, 16, std::string("SQLite format 3\0", 16)) == 0);
    }
    if (s == "excel")
        return IsWorkbookName(file);
    // A service registered by the program itself can always be reached.
    return static_cast<bool>(FindService(service));
}

// ------------------------------------------------------------------ DDEInterface

DDEInterface::~DDEInterface() {
    Disconnect();
}

void DDEInterface::SetService(std::string_view service) {
    // The service name is cut to kNameLength - 1 characters; item and poke data are cut to
    // kItemLength - 1 in the same way.
    service_ = std::string(service.substr(0, kNameLength - 1));
}

void DDEInterface::SetTopic(std::string_view topic) {
    // The topic of a query may be long; the conversation layer takes it whole.
    topic_ = std::string(topic);
}

void DDEInterface::SetItem(std::string_view item) {
    item_ = std::string(item.substr(0, kItemLength - 1));
}

void DDEInterface::SetPokeData(std::string_view data) {
    pokeData_ = std::string(data.substr(0, kItemLength - 1));
}

// Does nothing when already connected. When the service is unknown or its factory returns null,
// kDdeErrNoConv is recorded through EvaluateError and 0 is returned.
int DDEInterface::Connect() {
    if (conversation_)
        return 1;
    DdeServiceFactory f = FindService(service_);
    if (f)
        conversation_ = f(topic_);
    if (!conversation_) {
        EvaluateError(kDdeErrNoConv);
        return 0;
    }
    lastError_ = 0;
    return 1;
}

void DDEInterface::Disconnect() {
    conversation_.reset();
}

// Returns 1 on success and 0 otherwise.
int DDEInterface::Transact(int type) {
    BusyScope busy;
    // Another transaction holds the busy flag. The last error is reported again and 0 is returned
    // whatever that error was.
    if (!busy.owner()) {
        // A transaction is already running: only the last error is evaluated.
        EvaluateError(lastError_);
        return 0;
    }
    if (!conversation_)
        return EvaluateError(kDdeErrNoConv) ? 1 : 0;
    switch (type) {
    case kRequest: {
        auto a = conversation_->Request(item_);
        if (!a)
            return EvaluateError(kDdeErrNotProcessed) ? 1 : 0;
        // result_ changes only on success. Request clears it first, so a failed request leaves it
        // empty rather than showing an older answer.
        result_ = std::move(a);
        lastError_ = 0;
        return 1;
    }
    case kExecute:
        // Success maps to code 0, which EvaluateError accepts, so the transaction returns 1.
        return EvaluateError(conversation_->Execute(item_) ? 0 : kDdeErrNotProcessed) ? 1 : 0;
    case kPoke:
        return EvaluateError(conversation_->Poke(pokeData_, item_) ? 0 : kDdeErrNotProcessed) ? 1
                                                                                              : 0;
    // Advise loops are not offered by these conversations; starting one is always reported as not
    // processed.
    case kAdviseStart:
        return EvaluateError(kDdeErrNotProcessed) ? 1 : 0;
    default:
        return 0;
    }
}

// Connects on demand. The request is tried up to kRequestTries times, yielding between tries,
// which gives a transaction holding the busy flag a chance to finish.
int DDEInterface::Request(std::string_view item) {
    if (!conversation_ && !Connect())
        return 0;
    result_.reset();
    SetItem(item);
    for (int i = 0; i < kRequestTries; ++i) {
        if (Transact(kRequest))
            return 1;
        std::this_thread::yield();
    }
    return 0;
}

// With a null buffer this returns the size needed. Otherwise it copies at most `size` bytes with
// no terminator: a result "12,5" with size 2 fills "12" and returns 2. With no result it returns
// 0.
size_t DDEInterface::GetData(char* buf, size_t size) const {
    if (!result_)
        return 0;
    if (!buf)
        return result_->size();
    size_t n = std::min(size, result_->size());
    std::copy_n(result_->data(), n, buf);
    return n;
}

std::optional<std::string> DDEInterface::TableList() {
    if (!Request("TableList"))
        return std::nullopt;
    return result_;
}

std::optional<std::string> DDEInterface::QueryList() {
    if (!Request("QueryList"))
        return std::nullopt;
    return result_;
}

// kind 0 means a table and any other value a query. The old conversation is dropped because the
// topic changed. When the answer has no CRLF only `names` is set and `types` keeps its previous
// content.
int DDEInterface::FieldNames(int kind, std::string_view name, std::string_view database,
                             std::string& names, std::string& types) {
    SetTopic(std::string(database) + (kind == 0 ? ";TABLE " : ";QUERY ") + std::string(name));
    SetService("msaccess");
    Disconnect();
    if (!Connect() || !Request("FieldNames;T") || !result_)
        return 0;
    const std::string& a = *result_;
    size_t br = a.find("\r\n");
    if (br == std::string::npos) {
        names = a;
        return 1;
    }
    names = a.substr(0, br);
    types = a.substr(br + 2);
    return 1;
}

// Code 0 and kDdeErrExecAckTimeout count as success. Codes in the DDE range go to DdeError, and
// any other code is reported as general error 100. The code is stored either way, and Transact
// replays it when busy.
bool DDEInterface::EvaluateError(int code) {
    lastError_ = code;
    if (code == 0 || code == kDdeErrExecAckTimeout)
        return true;
    if (code >= kDdeErrFirst && code <= kDdeErrLast)
        DdeError(code);
    else
        GeneralError(100);
    return false;
}

// Without a prompter errors are dropped silently. Codes other than 100 to 103 get their own
// message.
void DDEInterface::GeneralError(int code) {
    if (!prompter_)
        return;
    const char* text = nullptr;
    switch (code) {
    case 100:
        text = "Unknown case.";
        break;
    case 101:
        text = "DDEConnect did not.";
        break;
    case 102:
        text = "Parameter out of bounds";
        break;
    case 103:
        text = "Error while parsing Group data.";
        break;
    default:
        prompter_->Tell("Unknown case in General Error module", std::string(), Icon::Error);
        return;
    }
    prompter_->Tell("General Error", text, Icon::Error);
}

void DDEInterface::DdeError(int) {}

// True while any DDEInterface in the process is inside Transact.
bool DDEInterface::Busy() {
    return g_busy;
}

} // namespace plavoro
