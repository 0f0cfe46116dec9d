#pragma once
// The project file (".PRJ", templates ".PJT"): a sequence of marked sections
// with binary data, big-endian 16-bit numbers and CP1252 texts. Writing keeps
// the previous file as the ".BAK" backup; reading checks every length against
// what remains and reports damage with the program's messages.
#include "catalogue/formpages.h"

#include <functional>
#include <string>

namespace plavoro {

class Projekt;

class Prompter;
class TKonvertTab;

struct ProjectSummary {
    std::string version;
    std::string magic;
    std::string name;
    std::string land;
    std::string erstellt;
    std::string geaendert; // from the file's modification time
    std::string ersteller;
    std::string bearbeiter;
    std::string bemerkung; // characters below 32 replaced by blanks
    uint8_t status = 0;
    uint8_t archiviert = 0;
    bool isProject = false;
};

ProjectSummary ReadProjectSummary(const std::string& path);
ProjectSummary ParseProjectSummary(const std::string& bytes);

extern const char* const kNoProjectRemark; // " --- Keine Orv-Projektdatei ---"

// ---- writing ----

// The file's bytes for the project as it is (no dates or reserve bytes are
// changed). Returns false with a message text when a record or length would
// not fit the format.
bool SerializeProjekt(const Projekt& p, std::string& out, std::string* error = nullptr);

// Saves to the project's full path: dates, editor and reserve record updated,
// previous file kept as the backup, the file on disk never half-written.
// Messages go to p.prompter.
bool SaveProjekt(Projekt& p);

// Sets the reserve record's bytes from the project's switches, date and data
// sources (done by SaveProjekt before writing).
void FillReserve(Projekt& p);

// ---- reading ----

struct LoadOptions {
    // The form folder holding one folder per form-set version ("FORMULAR/").
    std::string formFolder;
    // A re-import of an archived project is running (the archive does that).
    bool reImport = false;
    // The variables read become the program's at once (a project that is
    // opened); otherwise the project keeps them until AdoptProjectVariables.
    bool adoptVariables = true;
    // Opens the PDF of an archived project; false when no program could be started.
    std::function<bool(const std::string& pdfPath)> openArchived;
    // Supplies pages and value records of a form; defaults to the index scan of the
    // form set in use.
    FormSpecSource specSource;
    // Receives every form remark that begins with "Identifikations-Nr." (the
    // survey ident numbers), with the form's position.
    std::function<void(int position, const std::string& remark)> identRemark;
};

// Reads `path` into `p` (a fresh project). Questions and messages go to
// p.prompter. On failure `p` must be discarded.
bool LoadProjekt(Projekt& p, const std::string& path, const LoadOptions& opt);

// The form-set choice for an older file version:
// returns the kept form-set version (800 .. 970) or 0 for the current set;
// `stop` is set when the history package is missing (after the message).
int ChooseFormSet(const std::string& fileVersion, const std::string& land,
                  const std::string& formFolder, Prompter* prompter, bool& stop);
// Folder name and written version of a kept form-set version.
std::string FormSetFolderName(int formSetVersion);
std::string WrittenVersion(int formSetVersion);

// Messages of the project file (CP1252).
namespace projmsg {
extern const char* const kCannotOpenTemp;
extern const char* const kNameTooLong;
extern const char* const kWriteFailed;
extern const char* const kRenameFailed;
extern const char* const kRecordTooLong;
extern const char* const kAttributes;
extern const char* const kCannotRead;
extern const char* const kOutdated;
extern const char* const kWrongVersion;
extern const char* const kHeader;
extern const char* const kInvalid;
extern const char* const kUsername;
extern const char* const kBemerkung;
extern const char* const kFormulare;
extern const char* const kFkorr;
extern const char* const kVorlagen;
extern const char* const kReserve;
extern const char* const kArchived;
extern const char* const kStamm;
extern const char* const kStammData;
extern const char* const kSetup;
extern const char* const kVariablen;
extern const char* const kLogo;
extern const char* const kHausakte;
extern const char* const kNewForms;
extern const char* const kFormBemerkung;
extern const char* const kFormUsername;
extern const char* const kFormRemarkRead;
extern const char* const kFormseite;
extern const char* const kLeseSatz;
extern const char* const kLpSl;
extern const char* const kFelddaten;
extern const char* const kFormseiteX;
extern const char* const kFormseiteG;
extern const char* const kFormseiteB;
extern const char* const kFormseiteT;
extern const char* const kFonts;
extern const char* const kImages;
extern const char* const kElements;
extern const char* const kTooManyElements;
extern const char* const kElementDamaged;
extern const char* const kPictureDamaged;
extern const char* const kHistoryMissing;
extern const char* const kConvertQuestion;
} // namespace projmsg

} // namespace plavoro
