#pragma once
// Ident numbers of the statistical survey forms: one register per state in the
// program folder ("stat<state>.ini"), shared by every workstation that runs
// the installation, and the texts the numbers are written as.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

inline constexpr const char* kIdentRemarkPrefix = "Identifikations-Nr.";
inline constexpr const char* kStartValueOrigin = "Manuell gesetzter Anfangswert";

// The state's register "stat<state>.ini" in the program folder. Registers
// copied from Windows may be spelled in any case ("STATRLP.INI"): an existing
// one is found whatever its case; otherwise the path to create.
std::string IdentRegisterPath(const std::string& programFolder, const std::string& state);

// The ident number as the survey forms print it; empty for -1. States other
// than the six with a format of their own print the ten digits unbroken.
std::string IdentText(std::string_view state, long n);
// The ident text of `n` in the state's format; `remark` adds "Identifikations-Nr. ".
// -1 gives the empty text.
std::string IdentText(const std::string& state, int32_t n, bool remark);

// The number written in a remark that begins with "Identifikations-Nr."; -1 when
// the remark holds none.
int32_t ReadIdentRemark(const std::string& state, const std::string& remark);

// The value added to a manually entered start value.
int64_t StatePrefix(const std::string& state);

// The block of a start value: v / 10000 for "SAC", v / 1000 for the others.
int64_t StartValueBlock(const std::string& state, int64_t v);

// "Gültige Werte sind: ..." hint of the start-value dialog and the message shown
// for a value outside the block (CP1252).
std::string StartValueLabel(const std::string& state, int block);
std::string StartValueError(const std::string& state, int block);

enum class StartValue {
    Written,    // the register was created with the start line
    Present,    // a register exists (another workstation made one meanwhile): left alone
    OutOfBlock, // `v` lies outside the block: nothing written
    Failed,     // the register cannot be created (`error` says why)
};
// Checks `v` against the block and, when it lies in it, creates the register
// with the single start line. An existing register is never replaced: the
// file is linked into place, which fails when one has appeared since the
// question was asked.
StartValue WriteStartValue(const std::string& programFolder, const std::string& state, int block,
                           int64_t v, std::string* error = nullptr);

// One register line, as written.
std::string RegisterLine(int64_t number, const std::string& origin);

// Issues the next number of kind 1 (building permit) or 2 (demolition) from the
// state's register and appends its line with `origin`. The register is read and
// appended under an exclusive lock, so concurrent processes never get the same
// number. `askStartValue` is called once when no register exists (it is to
// create one); -1 when there still is none or the register cannot be written.
// A register that exists but cannot be opened, read or written is an error
// (`error` names the file), never a reason to start a new one.
int32_t IssueIdentNumber(const std::string& programFolder, const std::string& state, int kind,
                         const std::string& origin,
                         const std::function<void(const std::string& state)>& askStartValue,
                         std::string* error = nullptr);

// "Die Datei mit Identifikationsnummern ... kann nicht gelesen oder geschrieben
// werden" with the register's path (CP1252).
std::string RegisterErrorText(const std::string& path);

// Where the program keeps its registers and how it asks for a start value; set
// once at start-up.
struct IdentEnvironment {
    std::string programFolder;
    int block = 0; // the installation's block number b (0 .. 999)
    // Shows the start-value dialog for a state (modal).
    std::function<void(const std::string& state)> askStartValue;
    // Shows why a register cannot be used (CP1252); may be empty.
    std::function<void(const std::string& message)> reportError;
};
IdentEnvironment& IdentEnv();

// The block number b from the deployment setting "IDENTBLOCK" (0 when unset or invalid).
int IdentBlockSetting(const std::string& programFolder);

// The kind of a survey form from its catalogue display name.
int IdentKind(const std::string& catalogueName);

// Whether a form remark is an ident text ("Identifikations-Nr. ...").
bool IsIdentRemark(const std::string& remark);

// The state codes of the registers in the program folder, in directory order.
std::vector<std::string> IdentRegisterStates(const std::string& programFolder);

} // namespace plavoro
