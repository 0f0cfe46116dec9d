/*
 * Parses settings text into a vector of raw lines, answers lookups by scanning those lines on each
 * call, and edits them in place, so comments, blank lines and anything unrecognised pass through
 * unchanged. A section runs from its header line to the next header line or the end of the text.
 * FindSection and FindKey take the first case-insensitive match, so later duplicates are never
 * read or changed. The Ini* free functions read the whole file into an IniDocument for each call;
 * IniWrite does so under the lock and writes the result back with WriteFileAtomic.
 */
#include "platform/ini.h"

#include "platform/cp1252.h"
#include "platform/fsutil.h"

namespace plavoro {

namespace {

// Strips spaces, tabs and carriage returns from both ends, but leaves them inside the text.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// The section name of a header line, or nullopt when the line is no header.
std::optional<std::string_view> HeaderName(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    size_t close = t.find(']');
    // A header without "]" still counts, and its name is the rest of the line: "[Fonts" gives
    // "Fonts".
    std::string_view name = close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1);
    return Trim(name);
}

// Key of a "key=value" line; nullopt for comments and lines without "=".
std::optional<std::string_view> KeyOf(std::string_view line) {
    std::string_view t = Trim(line);
    // A line starting with "[" is a header, so it never counts as a key line even if it holds "=".
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return Trim(t.substr(0, eq));
}

// Only called on lines KeyOf accepted, so the line holds an "=" and eq + 1 is never npos + 1.
std::string ValueOf(std::string_view line) {
    std::string_view t = Trim(line);
    size_t eq = t.find('=');
    std::string_view v = Trim(t.substr(eq + 1));
    // Quotes are removed only when both ends match: `"abc"` gives abc, but `"abc'` is kept as it
    // stands.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v.substr(0, std::min(v.size(), kIniValueMax)));
}

std::string Sanitize(std::string_view value) {
    // A line break inside a value would split it into a second line.
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n')
            c = ' ';
    return v;
}

} // namespace

bool IniNameValid(std::string_view name, bool isSection) {
    std::string_view t = Trim(name);
    // A key may not start with "[" because KeyOf would take that line for a header.
    if (t.empty() || t.front() == ';' || (!isSection && t.front() == '['))
        return false;
    for (char c : t) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
        if (isSection ? c == ']' : c == '=')
            return false;
    }
    return true;
}

IniDocument::IniDocument(std::string_view text) {
    // Uses "\n" only when the text has bare LF breaks and no CRLF at all; empty text and mixed
    // text keep the default "\r\n".
    if (text.find("\r\n") == std::string_view::npos && text.find('\n') != std::string_view::npos)
        eol_ = "\n";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines_.emplace_back(line);
        // A final newline ends the loop without adding an empty line, so "a\n" becomes one line
        // and Text() writes it back unchanged.
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
}

long IniDocument::FindSection(std::string_view section) const {
    std::string_view want = Trim(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto h = HeaderName(lines_[i]);
        if (h && Cp1252EqualNoCase(*h, want))
            return static_cast<long>(i);
    }
    return -1;
}

// Returns the index of the next header, or lines_.size() for the last section, so the section's
// lines are h + 1 to end - 1.
long IniDocument::SectionEnd(long h) const {
    size_t i = static_cast<size_t>(h) + 1;
    while (i < lines_.size() && !HeaderName(lines_[i]))
        ++i;
    return static_cast<long>(i);
}

long IniDocument::FindKey(long h, std::string_view key) const {
    std::string_view want = Trim(key);
    long end = SectionEnd(h);
    for (long i = h + 1; i < end; ++i) {
        auto k = KeyOf(lines_[static_cast<size_t>(i)]);
        if (k && Cp1252EqualNoCase(*k, want))
            return i;
    }
    return -1;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    long h = FindSection(section);
    if (h < 0)
        return std::nullopt;
    long k = FindKey(h, key);
    if (k < 0)
        return std::nullopt;
    return ValueOf(lines_[static_cast<size_t>(k)]);
}

void IniDocument::Set(std::string_view section, std::string_view key,
                      std::optional<std::string_view> value) {
    if (!IniNameValid(section, true) || !IniNameValid(key, false))
        return;
    long h = FindSection(section);
    if (h < 0) {
        if (!value)
            return;
        // A new section goes at the end of the text with its single key line.
        lines_.push_back("[" + std::string(Trim(section)) + "]");
        lines_.push_back(std::string(Trim(key)) + "=" + Sanitize(*value));
        return;
    }
    long k = FindKey(h, key);
    if (k >= 0) {
        if (value)
            lines_[static_cast<size_t>(k)] = std::string(Trim(key)) + "=" + Sanitize(*value);
        else
            lines_.erase(lines_.begin() + k);
        return;
    }
    if (!value)
        return;
    // New keys go after the last non-blank line of the section.
    long end = SectionEnd(h);
    long at = end;
    // Steps back over trailing blank lines. With "[A]", "a=1", "", "[B]", end is 3, at stops at 2,
    // and the new key lands after "a=1" while the blank line still separates it from "[B]".
    while (at - 1 > h && Trim(lines_[static_cast<size_t>(at - 1)]).empty())
        --at;
    lines_.insert(lines_.begin() + at, std::string(Trim(key)) + "=" + Sanitize(*value));
}

void IniDocument::RemoveSection(std::string_view section) {
    long h = FindSection(section);
    if (h < 0)
        return;
    // Erases the header and every line up to the next header, including comments and blank lines.
    lines_.erase(lines_.begin() + h, lines_.begin() + SectionEnd(h));
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (auto h = HeaderName(l))
            out.emplace_back(*h);
    return out;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> out;
    long h = FindSection(section);
    if (h < 0)
        return out;
    long end = SectionEnd(h);
    for (long i = h + 1; i < end; ++i)
        if (auto k = KeyOf(lines_[static_cast<size_t>(i)]))
            out.emplace_back(*k);
    return out;
}

std::string IniDocument::Text() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        // Every line, the last one included, is followed by eol_.
        out += eol_;
    }
    return out;
}

std::optional<std::string> IniRead(std::string_view file, std::string_view section,
                                   std::string_view key) {
    // Caps the read at 64 MiB (64 << 20 bytes).
    auto bytes = ReadFileBytes(file, size_t(64) << 20);
    if (!bytes)
        return std::nullopt;
    return IniDocument(*bytes).Get(section, key);
}

bool IniWrite(std::string_view file, std::string_view section, std::string_view key,
              std::optional<std::string_view> value) {
    if (!IniNameValid(section, true) || !IniNameValid(key, false))
        return false;
    // The lock is held across reading, editing and writing, so a concurrent writer cannot read the
    // old text between this read and the write.
    FileLock lock(std::string(file) + ".lock");
    if (!lock.locked())
        return false;
    auto bytes = ReadFileBytes(file, size_t(64) << 20);
    if (!bytes && FileExists(file))
        return false; // unreadable: do not replace what we cannot keep
    // A missing file starts as an empty document, so the first write creates the file.
    IniDocument doc(bytes ? *bytes : std::string());
    doc.Set(section, key, value);
    return WriteFileAtomic(file, doc.Text());
}

std::vector<std::string> IniKeys(std::string_view file, std::string_view section) {
    auto bytes = ReadFileBytes(file, size_t(64) << 20);
    return bytes ? IniDocument(*bytes).Keys(section) : std::vector<std::string>{};
}

std::vector<std::string> IniSections(std::string_view file) {
    auto bytes = ReadFileBytes(file, size_t(64) << 20);
    return bytes ? IniDocument(*bytes).Sections() : std::vector<std::string>{};
}

} // namespace plavoro
