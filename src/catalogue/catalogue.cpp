/*
 * Loads the form catalogue of one project state from the per-set catalogue files of a form-set
 * folder and answers lookups of form and set titles. Load clears all state, finds each set's file
 * with CatalogueFile, and cuts its bytes into pieces with SplitLines the way a fixed-buffer line
 * reader would. Each piece goes through ParseCatalogueLine and lands in the set's parallel
 * order/entries vectors; a repeated form number overwrites the earlier entry in place. Find
 * searches those vectors linearly, and FormTitleFor and SetTitle return fixed titles for special
 * sets before falling back to the loaded data.
 */
#include "catalogue/catalogue.h"

#include "appcore/settings.h"
#include "appcore/states.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"

#include <cstdio>

namespace plavoro {

const char* const kTitleUnknownSet = "Unbekannter Formularsatz";
const char* const kTitleStateSet = "Landesspezifische Formulare";
const char* const kTitleUserSet = "benutzerdefiniertes Formular";
const char* const kTitleUserForm = "Benutzerdefiniertes Formular";
const char* const kTitlePictureDoc = "Grafik-/Bilddokument";
const char* const kTitleNotEditable = "dieses Formular kann nicht bearbeitet werden";

namespace {
// Catalogue lines are read with a buffer of 1000 characters.
constexpr size_t kCatalogueBuffer = 1000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A decimal number at `pos` after blanks (with optional sign); advances `pos`.
bool ReadNumber(std::string_view s, size_t& pos, long& value) {
    size_t p = pos;
    while (p < s.size() && IsBlank(s[p]))
        ++p;
    bool neg = false;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) {
        neg = s[p] == '-';
        ++p;
    }
    // Without a digit it returns false and leaves `pos` untouched, so the caller's next read
    // starts at the same place.
    if (p >= s.size() || !IsDigit(s[p]))
        return false;
    long v = 0;
    while (p < s.size() && IsDigit(s[p])) {
        // Once the value reaches 100000000, further digits are consumed but ignored, so long never
        // overflows: "1234567890" reads as 123456789.
        if (v < 100000000L)
            v = v * 10 + (s[p] - '0');
        ++p;
    }
    value = neg ? -v : v;
    pos = p;
    return true;
}
} // namespace

std::vector<TextLine> SplitLines(std::string_view bytes, size_t bufferSize) {
    std::vector<TextLine> out;
    // One buffer slot is kept for the terminator, so a buffer of 1000 gives pieces of 999
    // characters; buffer sizes 0 and 1 are clamped to one character per piece.
    size_t maxPiece = bufferSize > 1 ? bufferSize - 1 : 1;
    size_t i = 0;
    while (i < bytes.size()) {
        TextLine line;
        size_t count = 0; // characters as a text-mode read sees them (CR LF is one)
        while (i < bytes.size() && count < maxPiece) {
            char c = bytes[i];
            // The CR of a CR LF pair is dropped and not counted, so "ab\r\n" gives text "ab" with
            // rawLength 3; a lone CR stays in the text.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
                continue;
            }
            ++i;
            ++count;
            if (c == '\n') {
                line.rawLength = count;
                break;
            }
            line.text.push_back(c);
        }
        // A piece ended by LF always has rawLength of at least 1, so 0 here means the piece ended
        // at the buffer limit or at the end of the data.
        if (line.rawLength == 0) {
            line.rawLength = count;
            // A piece cut by the buffer is complete as far as the reader is concerned;
            // only the last piece of the file can lack its line end.
            line.complete = i < bytes.size();
        }
        out.push_back(std::move(line));
    }
    return out;
}

bool ParseCatalogueLine(std::string_view line, int& number, TFormName& entry) {
    size_t pos = 0;
    long v = 0;
    // A line without a leading number, or with 0, is not a form line; this is how title lines and
    // empty lines are skipped.
    if (!ReadNumber(line, pos, v) || v == 0)
        return false;
    number = static_cast<int>(v);
    // Up to ten further numbers follow the form number; reading stops at the first non-number
    // (such as '|'), and the missing ones stay 0.
    long vals[10] = {};
    for (long& x : vals) {
        if (!ReadNumber(line, pos, x))
            break;
    }
    entry = TFormName{};
    entry.hidden = static_cast<uint8_t>(vals[0] != 0 ? 1 : 0);
    entry.checkboxStyle = static_cast<int32_t>(vals[1]);
    entry.landscape = static_cast<int32_t>(vals[2]);
    entry.numberAlign = static_cast<int32_t>(vals[3]);
    entry.flagB = vals[4] != 0 ? 1 : 0;
    entry.byteC = static_cast<uint8_t>(vals[5] & 0xFF);
    entry.byteD = static_cast<uint8_t>(vals[6] & 0xFF);
    entry.byteE = static_cast<uint8_t>(vals[7] & 0xFF);
    entry.byteF = static_cast<uint8_t>(vals[8] & 0xFF);
    entry.flagG = vals[9] != 0 ? 1 : 0;
    // The title lies between the first and second '|' of the whole line, and the remark is
    // everything after the second: "12 0 0 1 |Title %s |words" gives number 12, landscape 1, title
    // "Title %s" and remark "words".
    size_t bar1 = line.find('|');
    if (bar1 != std::string_view::npos) {
        size_t bar2 = line.find('|', bar1 + 1);
        std::string_view title = line.substr(
            bar1 + 1, bar2 == std::string_view::npos ? std::string_view::npos : bar2 - bar1 - 1);
        while (!title.empty() &&
               (title.back() == ' ' || title.back() == '\r' || title.back() == '\n'))
            title.remove_suffix(1);
        entry.title.assign(title);
        if (bar2 != std::string_view::npos) {
            std::string_view rem = line.substr(bar2 + 1);
            while (!rem.empty() && (rem.back() == '\r' || rem.back() == '\n'))
                rem.remove_suffix(1);
            entry.remark.assign(rem);
        }
    }
    return true;
}

std::string CatalogueFile(const std::string& formSetFolder, std::string_view stateCode, int set) {
    char name[32];
    // Set 0 is named after the first three characters of the state code; every other set gets "A"
    // plus its number in two digits, e.g. set 5 gives "FKORRA05.SEQ".
    if (set == 0)
        std::snprintf(name, sizeof name, "FKORR%.3s.SEQ", std::string(stateCode).c_str());
    else
        std::snprintf(name, sizeof name, "FKORRA%02i.SEQ", set);
    std::string path = FindNoCase(formSetFolder, name);
    return FileExists(path) ? path : std::string();
}

std::string FormSetFolderOf(const std::string& programFolder) {
    std::string rel = std::string("FORMULAR/") + kFormSetVersion;
    std::string d = FindNoCase(programFolder, rel);
    // When no case-insensitive match exists, the plain joined path is used, so the result is never
    // empty.
    if (d.empty())
        d = JoinPath(programFolder, rel);
    return d + "/";
}

void Katalog::Clear() {
    state_.clear();
    for (auto& s : sets_)
        s = KatalogSet{};
    unreadable_.clear();
}

void Katalog::Load(const std::string& formSetFolder, std::string_view stateCode) {
    Clear();
    state_.assign(stateCode);
    for (int s = 0; s < kCatalogueSets; ++s) {
        KatalogSet& ks = sets_[static_cast<size_t>(s)];
        // Set 0 is the state-specific set and has no file without a state code.
        if (s == 0 && stateCode.empty())
            continue;
        std::string path = CatalogueFile(formSetFolder, stateCode, s);
        if (path.empty())
            continue;
        auto bytes = ReadFileBytes(path, kMaxCatalogueFile);
        // A file that exists but cannot be read (ReadFileBytes gives no bytes) is recorded in
        // unreadable_, and its set stays empty.
        if (!bytes) {
            unreadable_.push_back(path);
            continue;
        }
        // A damaged file is an unreadable one, never an exception.
        try {
            ks.present = true;
            std::string setName = s == 0 ? std::string(stateCode) : SetCode(s);
            bool first = true;
            for (const TextLine& l : SplitLines(*bytes, kCatalogueBuffer)) {
                // In the general sets the first line is the set title, unless it starts with a
                // number; in that case the title becomes kTitleUnknownSet and the line is still
                // parsed as a form below.
                if (first && s != 0) {
                    size_t p = 0;
                    long v = 0;
                    ks.title = ReadNumber(l.text, p, v) ? std::string(kTitleUnknownSet) : l.text;
                }
                first = false;
                int number = 0;
                TFormName e;
                if (!ParseCatalogueLine(l.text, number, e))
                    continue;
                if (number < 1 || number > kMaxFormNumber)
                    continue;
                e.setName = setName;
                // A form number that appears twice keeps the position of its first line but takes
                // the contents of the last one.
                if (TFormName* old = Find(s, number)) {
                    *old = e;
                    continue;
                }
                ks.order.push_back(number);
                ks.entries.push_back(std::move(e));
            }
        } catch (const std::exception&) {
            // The whole set is dropped, including `present`, so a partly parsed file never stays
            // half loaded.
            ks = KatalogSet{};
            unreadable_.push_back(path);
        }
    }
}

const TFormName* Katalog::Find(int set, int number) const {
    if (set < 0 || set >= kCatalogueSets)
        return nullptr;
    const KatalogSet& ks = sets_[static_cast<size_t>(set)];
    for (size_t i = 0; i < ks.order.size(); ++i)
        if (ks.order[i] == number)
            return &ks.entries[i];
    return nullptr;
}

TFormName* Katalog::Find(int set, int number) {
    // The mutable overload reuses the const search and removes the const from its result.
    return const_cast<TFormName*>(static_cast<const Katalog*>(this)->Find(set, number));
}

std::string FormTitleFor(const Katalog& k, std::string_view stateCode, int set, int number) {
    std::string up = Cp1252Upper(stateCode);
    // This is a string comparison, so every upper-cased code between "A01" and "A97" in string
    // order (for example "a05" or "A5X") makes form 99 read as not editable.
    if (up >= "A01" && up <= "A97" && number == 99)
        return kTitleNotEditable;
    // Sets 20 to 97 pass this test too, but Find returns nullptr for them, which gives an empty
    // title.
    if (set < kSetWithdrawn) {
        const TFormName* e = k.Find(set, number);
        return e ? e->title : std::string();
    }
    if (set == kSetWithdrawn)
        return std::string();
    // Sets 99 and above: number 0 is the user-defined form and any other number is a picture
    // document.
    return number == 0 ? kTitleUserForm : kTitlePictureDoc;
}

std::string Katalog::FormTitle(int set, int number) const {
    return FormTitleFor(*this, state_, set, number);
}

std::string FillTitle(std::string_view title, std::string_view argument) {
    // Titles come from installation files: they are never handed to printf.
    std::string out;
    bool used = false;
    // Only the first "%s" is replaced; a later "%s" and a '%' at the very end are copied
    // literally. Example: "Plan %s " with an empty argument gives "Plan  ", which is trimmed to
    // "Plan".
    for (size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '%' && i + 1 < title.size()) {
            if (title[i + 1] == 's' && !used) {
                out.append(argument);
                used = true;
                ++i;
                continue;
            }
            if (title[i + 1] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
        }
        out.push_back(title[i]);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string Katalog::SetTitle(int set) const {
    if (set == 0)
        return kTitleStateSet;
    // This test comes before the range check, so sets 99 and above get the user-set title, while
    // sets 20 to 98 and negative sets get an empty string.
    if (set >= kSetUser)
        return kTitleUserSet;
    if (set < 0 || set >= kCatalogueSets)
        return std::string();
    return sets_[static_cast<size_t>(set)].title;
}

} // namespace plavoro
