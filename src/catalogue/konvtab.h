#pragma once
// The field conversion table "konvtab.fld": moves values of fields whose page
// or value index changed between two versions of a form set.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plavoro {

class Prompter;

struct KonvEntry {
    std::string satzName; // "BAY" ... "A01"
    uint8_t frei = 0;     // columns 3-4, read but not compared
    uint8_t formular = 0;
    uint8_t alteSeite = 0;  // 0-based
    int16_t alterIndex = 0; // 0-based
    int16_t neueSeite = 0;  // 0-based
    int16_t neuerIndex = 0; // 0-based
};

class TKonvertTab {
public:
    static constexpr size_t kRecordSize = 21; // 19 characters, CR, LF

    // Reads "konvtab.fld" of `formSetFolder` (any case). A missing file leaves
    // the table empty; one that cannot be read shows the message and returns false.
    bool Load(const std::string& formSetFolder, Prompter* prompter);
    void Parse(std::string_view bytes);
    void Clear() {
        entries_.clear();
        Index();
    }

    const std::vector<KonvEntry>& entries() const { return entries_; }
    size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // One step: the first matching entry's new place; false when none matches.
    bool Map(std::string_view satzName, int form, int& page, int& index) const;
    // Repeated mapping until no entry matches, at most as many steps as the
    // table has entries (a cycle stops there). Page and index are 0-based.
    void Convert(std::string_view satzName, int form, int& page, int& index) const;
    // Whether any entry names this set and old page (0-based).
    bool HasPage(std::string_view satzName, int page) const;

private:
    // Builds the look-ups once per table: a table of tens of thousands of
    // entries is otherwise searched whole for every step of every field.
    void Index();
    void ParseUnguarded(std::string_view bytes);
    // The first entry for an old place, or -1.
    long Find(std::string_view satzName, int form, int page, int index) const;

    std::vector<KonvEntry> entries_;
    std::unordered_map<std::string, size_t> byOldPlace_; // first entry per old place
    std::unordered_set<std::string> pages_;              // set and old page of every entry
};

extern const char* const kMsgKonvtabNotLoaded;

} // namespace plavoro
