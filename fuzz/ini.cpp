// INI text as the settings files and the state files hold it: every value
// is read, then one key is written; the written text must read back with the
// new value and every other value as it was.
#include "fuzzutil.h"

#include "platform/cp1252.h"
#include "platform/ini.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Names match without regard to case and surrounding blanks.
bool SameName(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
            t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
            t.remove_suffix(1);
        return t;
    };
    return plavoro::Cp1252EqualNoCase(trim(a), trim(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const IniDocument doc(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> seen;
    for (const std::string& s : doc.Sections())
        for (const std::string& k : doc.Keys(s)) {
            auto v = doc.Get(s, k);
            if (v)
                fuzz::Check(v->size() <= kIniValueMax, "a read returns at most 259 characters");
            if (seen.size() < 64)
                seen.emplace_back(s, k, v);
        }

    static const char kSection[] = "Fuzz\xFC";
    static const char kKey[] = "Schl\xFC\xDF\x65l";
    static const char kValue[] = "Wert \xFC\xDF";
    IniDocument changed = doc;
    changed.Set(kSection, kKey, std::string_view(kValue));
    const IniDocument reread(changed.Text());
    fuzz::Check(reread.Get(kSection, kKey) == std::optional<std::string>(kValue),
                "a written value reads back");
    for (const auto& [s, k, v] : seen) {
        if (SameName(s, kSection) && SameName(k, kKey))
            continue;
        fuzz::Check(reread.Get(s, k) == v, "writing one key keeps every other value");
    }
    return 0;
}
