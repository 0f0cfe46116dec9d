#include "catalogue/konvtab.h"

#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "shell/prompt.h"

#include <vector>

namespace plavoro {

const char* const kMsgKonvtabNotLoaded = "      Datei f\xFCr Feldkonvertierung\n         "
                                         "'KONVTAB.FLD'\n       konnte nicht geladen werden";

namespace {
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
}

bool TKonvertTab::Load(const std::string& formSetFolder, Prompter* prompter) {
    entries_.clear();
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
    for (const KonvEntry& e : entries_) {
        if (e.formular == form && e.alteSeite == page && e.alterIndex == index &&
            Cp1252EqualNoCase(e.satzName, satzName)) {
            page = e.neueSeite;
            index = e.neuerIndex;
            return true;
        }
    }
    return false;
}

void TKonvertTab::Convert(std::string_view satzName, int form, int& page, int& index) const {
    for (size_t step = 0; step < entries_.size(); ++step)
        if (!Map(satzName, form, page, index))
            break;
}

bool TKonvertTab::HasPage(std::string_view satzName, int page) const {
    for (const KonvEntry& e : entries_)
        if (e.alteSeite == page && Cp1252EqualNoCase(e.satzName, satzName))
            return true;
    return false;
}

} // namespace plavoro
