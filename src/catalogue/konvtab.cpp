#include "catalogue/konvtab.h"

#include "appcore/prompt.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"

#include <vector>

namespace plavoro {

const char* const kMsgKonvtabNotLoaded = "      Datei f\xFCr Feldkonvertierung\n         "
                                         "'KONVTAB.FLD'\n       konnte nicht geladen werden";

namespace {
std::string PlaceKey(std::string_view satzName, int form, int page, int index) {
    std::string k = Cp1252Upper(satzName);
    k.push_back('\0');
    for (int v : {form, page, index})
        k.append(reinterpret_cast<const char*>(&v), sizeof v);
    return k;
}

std::string PageKey(std::string_view satzName, int page) {
    return PlaceKey(satzName, 0, page, 0);
}

int Num(std::string_view s) {
    size_t p = 0;
    while (p < s.size() && s[p] == ' ')
        ++p;
    int v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9')
        v = v * 10 + (s[p++] - '0');
    return v;
}
} // namespace

void TKonvertTab::Parse(std::string_view bytes) {
    // A damaged table is an empty one, never an exception.
    try {
        ParseUnguarded(bytes);
    } catch (const std::exception&) {
        Clear();
    }
}

void TKonvertTab::ParseUnguarded(std::string_view bytes) {
    entries_.clear();
    // Records are lines of 19 characters; the line end may be CR LF (as shipped)
    // or LF alone (after a copy that changed it), so lines are split, not counted.
    std::vector<std::string_view> records;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        std::string_view line =
            bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() >= kRecordSize - 2)
            records.push_back(line.substr(0, kRecordSize - 2));
    }
    entries_.reserve(records.size());
    for (std::string_view r : records) {
        KonvEntry e;
        std::string_view name = r.substr(0, 3);
        size_t z = name.find('\0');
        e.satzName.assign(name.substr(0, z));
        e.frei = static_cast<uint8_t>(Num(r.substr(3, 2)));
        e.formular = static_cast<uint8_t>(Num(r.substr(5, 2)));
        e.alteSeite = static_cast<uint8_t>(Num(r.substr(7, 2)) - 1);
        e.alterIndex = static_cast<int16_t>(Num(r.substr(9, 4)) - 1);
        e.neueSeite = static_cast<int16_t>(Num(r.substr(13, 2)) - 1);
        e.neuerIndex = static_cast<int16_t>(Num(r.substr(15, 4)) - 1);
        entries_.push_back(std::move(e));
    }
    Index();
}

void TKonvertTab::Index() {
    byOldPlace_.clear();
    pages_.clear();
    byOldPlace_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const KonvEntry& e = entries_[i];
        byOldPlace_.emplace(PlaceKey(e.satzName, e.formular, e.alteSeite, e.alterIndex), i);
        pages_.insert(PageKey(e.satzName, e.alteSeite));
    }
}

long TKonvertTab::Find(std::string_view satzName, int form, int page, int index) const {
    auto it = byOldPlace_.find(PlaceKey(satzName, form, page, index));
    return it == byOldPlace_.end() ? -1 : static_cast<long>(it->second);
}

bool TKonvertTab::Load(const std::string& formSetFolder, Prompter* prompter) {
    Clear();
    std::string path = FindNoCase(formSetFolder, "konvtab.fld");
    if (path.empty() || !FileExists(path))
        return true;
    // The table has a few hundred entries; the guard keeps a damaged file small.
    auto bytes = ReadFileBytes(path, size_t(8) << 20);
    if (!bytes) {
        if (prompter)
            prompter->Tell("F E H L E R !", kMsgKonvtabNotLoaded, Icon::Error);
        return false;
    }
    Parse(*bytes);
    return true;
}

bool TKonvertTab::Map(std::string_view satzName, int form, int& page, int& index) const {
    long i = Find(satzName, form, page, index);
    if (i < 0)
        return false;
    page = entries_[static_cast<size_t>(i)].neueSeite;
    index = entries_[static_cast<size_t>(i)].neuerIndex;
    return true;
}

void TKonvertTab::Convert(std::string_view satzName, int form, int& page, int& index) const {
    // Follows the chain for at most as many steps as the table has entries. A
    // chain that comes back to an entry it used is a cycle: the remaining
    // steps go round it, so only their number modulo its length is walked.
    std::unordered_map<long, size_t> seen; // entry -> step at which it was used
    size_t steps = entries_.size();
    std::string name = Cp1252Upper(satzName);
    for (size_t step = 0; step < steps; ++step) {
        long i = Find(name, form, page, index);
        if (i < 0)
            return;
        if (step == 0) {
            // Most places move once or not at all.
            if (Find(name, form, entries_[size_t(i)].neueSeite, entries_[size_t(i)].neuerIndex) <
                0) {
                page = entries_[size_t(i)].neueSeite;
                index = entries_[size_t(i)].neuerIndex;
                return;
            }
        }
        auto [it, fresh] = seen.emplace(i, step);
        if (!fresh) {
            size_t cycle = step - it->second;
            size_t left = (steps - step) % cycle;
            for (size_t k = 0; k < left; ++k)
                Map(satzName, form, page, index);
            return;
        }
        page = entries_[static_cast<size_t>(i)].neueSeite;
        index = entries_[static_cast<size_t>(i)].neuerIndex;
    }
}

bool TKonvertTab::HasPage(std::string_view satzName, int page) const {
    return pages_.count(PageKey(satzName, page)) != 0;
}

} // namespace plavoro
