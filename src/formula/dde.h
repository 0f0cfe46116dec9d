#pragma once
// The client of a data conversation. Its requests are answered by in-process
// data services instead of running programs:
//  - "msaccess": a database file (SQLite, or Access through mdbtools). The
//    topic is the database path, "<path>;TABLE <name>" or "<path>;QUERY
//    <name>" (item "FieldNames;T"), or "<path>;SQL <query>" (item "Data");
//    the database itself answers "TableList" and "QueryList".
//  - "excel": a workbook (".xls", ".xlsx", ".ods", ".csv"); the topic is its
//    path and the item "Z<row>S<column>" answers the cell's displayed value.
// Texts crossing this interface are CP1252 bytes, paths included.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plavoro {

class Prompter;

// One open conversation with a data service.
class DdeConversation {
public:
    virtual ~DdeConversation() = default;
    // The answer to a request, or none when the service does not answer.
    virtual std::optional<std::string> Request(const std::string& item) = 0;
    // Execute and poke are not offered by the data services.
    virtual bool Execute(const std::string& /*command*/) { return false; }
    virtual bool Poke(const std::string& /*item*/, const std::string& /*data*/) { return false; }
};

// Opens a conversation on `topic`, or returns null when the topic cannot be
// opened (no such file, damaged file, a query that fails the checks).
using DdeServiceFactory = std::function<std::unique_ptr<DdeConversation>(const std::string& topic)>;

// Registers (or, with an empty factory, removes) a service under a name,
// compared without regard to case. "msaccess" and "excel" are built in.
// Returns the factory it replaces.
DdeServiceFactory RegisterDdeService(const std::string& name, DdeServiceFactory factory);

// The stand-in for starting the program that serves `service` on `file`:
// true when a data service can open files of this kind at all.
bool CanStartDdeService(const std::string& service, const std::string& file);

// Error codes of the conversation layer.
inline constexpr int kDdeErrFirst = 0x4000;
inline constexpr int kDdeErrExecAckTimeout = 0x4005;
inline constexpr int kDdeErrNoConv = 0x400A;
inline constexpr int kDdeErrNotProcessed = 0x4009;
inline constexpr int kDdeErrBusy = 0x4001;
inline constexpr int kDdeErrLast = 0x4010;

class DDEInterface {
public:
    enum Transaction { kAdviseStart = 1, kRequest = 2, kExecute = 3, kPoke = 4 };
    static constexpr int kRequestTries = 5;
    static constexpr size_t kNameLength = 256;
    static constexpr size_t kItemLength = 1024;

    DDEInterface() = default;
    virtual ~DDEInterface();
    DDEInterface(const DDEInterface&) = delete;
    DDEInterface& operator=(const DDEInterface&) = delete;

    void SetService(std::string_view service);
    void SetTopic(std::string_view topic);
    const std::string& service() const { return service_; }
    const std::string& topic() const { return topic_; }
    bool connected() const { return conversation_ != nullptr; }
    // Whose questions the error reports go to; none shows nothing.
    void SetPrompter(Prompter* p) { prompter_ = p; }

    // 1 when connected, else 0 (after evaluating the error).
    int Connect();
    void Disconnect();
    // Connects when needed and asks for `item` up to five times; 1 with the
    // answer in result(), else 0 without a message.
    int Request(std::string_view item);
    // One transaction on the conversation; the item and data buffers are set
    // with SetItem / SetPokeData. Returns 1 on success.
    int Transact(int type);
    void SetItem(std::string_view item);
    void SetPokeData(std::string_view data);
    // The data of the last request: copies up to `size` bytes into `buf` and
    // returns the number copied; with no buffer, returns the size.
    size_t GetData(char* buf = nullptr, size_t size = 0) const;
    const std::optional<std::string>& result() const { return result_; }

    // The names of the tables / queries of the database the conversation is
    // on, separated by tab characters; none when the service does not answer.
    std::optional<std::string> TableList();
    std::optional<std::string> QueryList();
    // Switches to the field list of a table (kind 0) or query (kind 1) of
    // `database` and asks for it: the answer's first line becomes `names`, the
    // rest `types` (unchanged when the answer has no line break). 1 on success.
    int FieldNames(int kind, std::string_view name, std::string_view database, std::string& names,
                   std::string& types);

    // Evaluates an error code the way every call does: 0 is success, an
    // execute time-out counts as success, the codes of the conversation layer
    // go to DdeError, anything else to GeneralError(100). True for success.
    bool EvaluateError(int code);
    // The messages of the program's general error handler.
    virtual void GeneralError(int code);
    // Errors of the conversation layer: shown to no one.
    virtual void DdeError(int code);
    int lastError() const { return lastError_; }

    // True while a transaction of any conversation is running.
    static bool Busy();

private:
    std::string service_, topic_;
    std::string item_, pokeData_;
    std::optional<std::string> result_;
    std::unique_ptr<DdeConversation> conversation_;
    Prompter* prompter_ = nullptr;
    int lastError_ = 0;
};

} // namespace plavoro
