#pragma once
// Settings files of the Windows INI kind with the semantics of the Win32
// private-profile routines: section and key names match without regard to
// case, the first of duplicate sections wins, values are trimmed and lose one
// pair of enclosing quotes, a read returns at most 259 characters, nothing is
// cached. Texts are CP1252 bytes.
//
// A write re-reads the file under an advisory lock (a ".lock" file beside it),
// changes the one line and renames a complete new file over the old one, so
// concurrent writers of different keys all keep their values and a reader
// never sees a half-written file. Lines the reader does not understand are kept.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

// The longest value a read returns (a 260-character buffer with its terminator).
inline constexpr size_t kIniValueMax = 259;

// Whether a section or key name can be written and read back: not empty, no
// line break or NUL, no "]" in a section name, no "=" in a key name, and no
// leading ";" (a comment) or "[" (a header) on a key line.
bool IniNameValid(std::string_view name, bool isSection);

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Sets (or, with nullopt, removes) a key; creates the section as needed.
    // Names that IniNameValid refuses change nothing.
    void Set(std::string_view section, std::string_view key, std::optional<std::string_view> value);
    void RemoveSection(std::string_view section);
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    std::string Text() const;

private:
    struct Line {
        std::string raw;
    };
    // Index of the section header line, or -1.
    long FindSection(std::string_view section) const;
    // Index of the key line inside the section starting after header `h`, or -1.
    long FindKey(long h, std::string_view key) const;
    long SectionEnd(long h) const;

    std::vector<std::string> lines_;
    std::string eol_ = "\r\n";
};

// Reads one value; nullopt when the file, the section or the key is missing.
std::optional<std::string> IniRead(std::string_view file, std::string_view section,
                                   std::string_view key);
// Writes one value (nullopt removes the key); false when the file cannot be
// written or a name is not valid.
bool IniWrite(std::string_view file, std::string_view section, std::string_view key,
              std::optional<std::string_view> value);
std::vector<std::string> IniKeys(std::string_view file, std::string_view section);
std::vector<std::string> IniSections(std::string_view file);

} // namespace plavoro
