/*
 * Reads a state's law-link file into a list of clickable spots and hit-tests a pixel point against
 * them. LoadForState clears the list, finds the file without regard to case and hands its bytes to
 * Parse, which cuts fixed columns out of each line. LinkAt then scales each stored point from the
 * link's reference width to the window's width. LawLinks hands out one table for the whole
 * process.
 */
#include "catalogue/lawlinks.h"

#include "catalogue/catalogue.h"
#include "platform/fsutil.h"

namespace plavoro {

namespace {
// Decimal digits from column `from` up to the first other character.
int NumAt(std::string_view l, size_t from) {
    // Digits past the ninth are skipped rather than added, so the value stays within int; a column
    // beyond the line end, or a non-digit there, gives 0.
    int v = 0;
    for (size_t p = from; p < l.size() && l[p] >= '0' && l[p] <= '9'; ++p)
        if (v < 100000000)
            v = v * 10 + (l[p] - '0');
    return v;
}
} // namespace

void LawLinkTable::Parse(std::string_view bytes) {
    // A damaged file leaves no links, never an exception.
    try {
        ParseUnguarded(bytes);
    } catch (const std::exception&) {
        links_.clear();
    }
}

void LawLinkTable::ParseUnguarded(std::string_view bytes) {
    links_.clear();
    // Lines are read with a buffer of 80 characters.
    for (const TextLine& line : SplitLines(bytes, 81)) {
        std::string_view l = line.text;
        if (l.size() < 9)
            continue;
        LawLink k;
        k.text.assign(l.substr(8, 19));
        k.context = NumAt(l, 36);
        k.form = NumAt(l, 46);
        k.page = NumAt(l, 50);
        k.x = NumAt(l, 53);
        k.y = NumAt(l, 58);
        k.refWidth = NumAt(l, 63);
        links_.push_back(std::move(k));
    }
}

void LawLinkTable::LoadForState(const std::string& databaseFolder, std::string_view stateCode) {
    links_.clear();
    std::string path = FindNoCase(databaseFolder, "HILFE/" + std::string(stateCode) + ".LID");
    if (path.empty() || !FileExists(path))
        return;
    if (auto bytes = ReadFileBytes(path, size_t(16) << 20))
        Parse(*bytes);
}

std::optional<int> LawLinkTable::LinkAt(int form, int page, int px, int py, int pixelWidth) const {
    for (const LawLink& k : links_) {
        if (k.form != form || k.page != page || k.refWidth <= 0)
            continue;
        // Both coordinates scale by pixelWidth / refWidth with integer division: x 400, refWidth
        // 800 and pixelWidth 1200 give cx 600, so px from 590 to 609 hits.
        long cx = static_cast<long>(k.x) * pixelWidth / k.refWidth;
        long cy = static_cast<long>(k.y) * pixelWidth / k.refWidth;
        if (px >= cx - 10 && px < cx + 10 && py >= cy - 6 && py < cy + 6)
            return k.context;
    }
    return std::nullopt;
}

LawLinkTable& LawLinks() {
    static LawLinkTable t;
    return t;
}

std::string LawHelpFile(const std::string& databaseFolder, std::string_view stateCode) {
    std::string path = FindNoCase(databaseFolder, "HILFE/" + std::string(stateCode) + ".HLP");
    return FileExists(path) ? path : std::string();
}

} // namespace plavoro
