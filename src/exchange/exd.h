#pragma once
// Export files ".EXD": the master data and the field values of chosen forms
// as plain text lines, so another project of the same state (or another
// program) can read them back. The writer builds the whole file in memory and
// replaces the target in one step; the reader works on the file's bytes and
// never touches a project, so a file can be checked before anything changes.
// All texts are CP1252 bytes.
#include "catalogue/formpages.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class Projekt;
struct NumberSettings;

class Prompter;

// Version written into files that carry no "VERSION" line.
inline constexpr const char* kExdOldVersion = "5.02";
// Files from this version on name the set of every form block.
inline constexpr int kExdSetNumbersFrom = 610; // "6.10"
// Larger import files are refused as damaged.
inline constexpr size_t kMaxExdFile = size_t(64) << 20;
// Longest value a line may carry: a project file stores a value's length in
// 16 bits, so longer ones could not be saved. The writer keeps to it too, so
// whatever it writes is read back.
inline constexpr size_t kMaxExdValue = 0xFFFF;
// Form-block names are cut to this length when read.
inline constexpr size_t kMaxExdBlockName = 40;

enum class FormelModus {
    NichtExportiert = 0, // the line ends after the page and index
    Exportiert = 1,      // the formula text
    DurchWerte = 2,      // the formula's result, formatted like the field
};

// One entry of the export dialog's form list.
struct ExportChoice {
    int position = 0;
    std::string caption; // mark, display name and name or copy number
};
// The forms the export dialog lists: every form from position 1 on except
// those of the house file.
std::vector<ExportChoice> ExportChoices(const Projekt& p);

struct ExportRequest {
    bool stamm = false;
    FormelModus formeln = FormelModus::NichtExportiert;
    std::vector<int> positions; // forms to write, in the order given
};

// The bytes of an export file. User-defined forms are left out with a
// message to `prompter` (may be null); master-data forms silently.
std::string BuildExd(const Projekt& p, const ExportRequest& rq, const NumberSettings& ns,
                     Prompter* prompter);
// Writes the file (replacing an existing one only when complete); shows
// "Export fehlgeschlagen" and returns false when it cannot be written.
bool ExportData(const Projekt& p, const std::string& path, const ExportRequest& rq,
                const NumberSettings& ns, Prompter* prompter);

// Line breaks inside a value travel as the bytes 0x8A and 0x8D.
std::string EncodeExdValue(std::string_view value);
std::string DecodeExdValue(std::string_view line);

// "6.10" -> 610; texts that are no version give 0.
int ExdVersionNumber(std::string_view version);

// Lines of a file between two byte offsets of its text.
struct ExdRange {
    size_t begin = 0, end = 0; // the first byte of the first line; the end of the last
    size_t firstLine = 0;      // line number (1-based) of the first line
};

// One form block of a file.
struct ExdBlock {
    int satz = 0;
    int nummer = 0;
    std::string name;
    ExdRange body; // after "Formularanfang" up to "Formularende", the next block or the end
};

// A file may list more blocks than a project can take; further ones are not read.
inline constexpr size_t kMaxExdBlocks = 5000;

// What the reader found in a file. Only the places of the blocks are kept,
// so the memory needed grows with the file, not with its number of lines.
struct ExdFile {
    std::string data;
    std::string state; // first three characters
    std::string version = kExdOldVersion;
    bool hasStamm = false;
    ExdRange stamm;               // lines of the master-data block
    std::vector<ExdBlock> blocks; // in file order
};

// Calls `fn(line, lineNumber)` for every line of `r` (without its line end)
// until it returns false; returns false when `fn` did.
bool ForEachLine(const ExdFile& f, const ExdRange& r,
                 const std::function<bool(std::string_view, size_t)>& fn);

// Reads a file's bytes: state, version, master-data block and form blocks.
// Any byte string is accepted; nothing is checked against a project.
ExdFile ReadExd(std::string_view bytes);

enum class ExdOpen { Ok, Unreadable, OtherState };
// Reads the file at `path` and checks it belongs to `stateCode`; shows the
// matching message to `prompter` (may be null) when it does not.
ExdOpen OpenExd(const std::string& path, std::string_view stateCode, ExdFile& out,
                Prompter* prompter);
// The same on the file's bytes (nullopt: the file could not be read).
ExdOpen OpenExdBytes(const std::optional<std::string>& bytes, std::string_view stateCode,
                     ExdFile& out, Prompter* prompter);

// One entry of the import dialog's list.
struct ImportChoice {
    int block = 0; // index into ExdFile::blocks
    std::string caption;
};
// The blocks the import dialog lists (all but those of the house file).
std::vector<ImportChoice> ImportChoices(const Projekt& p, const ExdFile& f);

struct ImportResult {
    bool complete = true;     // false when a malformed line stopped the import
    size_t badLine = 0;       // its line number (1-based) in the file
    std::vector<int> added;   // positions of the forms added
    std::vector<int> skipped; // blocks (indices) whose form could not be added
};

// Reads the master data (when `stamm`: every entry is cleared first) and the
// chosen blocks, in file order, into `p` as new forms built by `source`.
// A malformed line stops with a message to `prompter` (may be null); what was
// read until then stays. Marks the project modified when anything changed.
ImportResult ImportData(Projekt& p, const ExdFile& f, bool stamm, const std::vector<int>& blocks,
                        const FormSpecSource& source, Prompter* prompter);

namespace exdmsg {
extern const char* const kCaptionImport; // "F E H L E R - Import "
extern const char* const kUnreadable; // "\n\nUngültige Importdatei oder\nImportdatei beschädigt"
extern const char* const kOtherState; // "\n\nUngültige Importdatei oder\nungültiges Bundesland"
extern const char* const kBadFormat;  // "\n\nUngültiges Format in Importdatei"
extern const char* const kNothingChosen; // "Es wurde kein Daten\nzum Exportieren ausgewählt"
extern const char* const kFileExists;    // "Exportdatei besteht bereits\nsoll diese ..."
extern const char* const kUserForm;      // "Benutzerdefinierte Formulare können nicht ..."
extern const char* const kExportFailed;  // "Export fehlgeschlagen"
extern const char* const kBreakBytes;    // values whose "Š" comes back as a line break
extern const char* const kValueCut;      // values cut to the longest line
} // namespace exdmsg

} // namespace plavoro
