#pragma once
// Ident numbers of the statistical survey forms: one register per state in the
// program folder ("stat<state>.ini"), shared by every workstation that runs
// the installation, and the texts the numbers are written as.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plavoro {

class Projekt;

inline constexpr const char* kIdentRemarkPrefix = "Identifikations-Nr.";
inline constexpr const char* kStartValueOrigin = "Manuell gesetzter Anfangswert";

// "<folder>stat<state>.ini"; `programFolder` ends with "/".
std::string IdentRegisterPath(const std::string& programFolder, const std::string& state);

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

// Checks `v` against the block and, when it lies in it, writes the register
// anew with the single start line. False (nothing written) otherwise.
bool WriteStartValue(const std::string& programFolder, const std::string& state, int block,
                     int64_t v);

// One register line, as written.
std::string RegisterLine(int64_t number, const std::string& origin);

// Issues the next number of kind 1 (building permit) or 2 (demolition) from the
// state's register and appends its line with `origin`. The register is read and
// appended under an exclusive lock, so concurrent processes never get the same
// number. `askStartValue` is called once when no register exists (it is to
// create one); -1 when there still is none or the register cannot be written.
int32_t IssueIdentNumber(const std::string& programFolder, const std::string& state, int kind,
                         const std::string& origin,
                         const std::function<void(const std::string& state)>& askStartValue);

// Where the program keeps its registers and how it asks for a start value; set
// once at start-up.
struct IdentEnvironment {
    std::string programFolder;
    int block = 0; // the installation's block number b (0 .. 999)
    // Shows the start-value dialog for a state (modal).
    std::function<void(const std::string& state)> askStartValue;
};
IdentEnvironment& IdentEnv();

// The block number b from the deployment setting "IDENTBLOCK" (0 when unset or invalid).
int IdentBlockSetting(const std::string& programFolder);

// For a project: issues from its state's register with its folder and name as
// origin, and sets its modified flag when a number was issued.
int32_t IssueIdentNumber(Projekt& p, int kind);

// The kind of a survey form from its catalogue display name.
int IdentKind(const std::string& catalogueName);

// Writes the remark text of forms with a number above 0.
void WriteIdentRemark(Projekt& p, int position);

// Gives every form of `p` with a number above 0 a new number (forms of a project
// made from a template, pasted forms). Forms whose number cannot be issued keep
// theirs.
void ReissueIdentNumbers(Projekt& p, const std::vector<int>& positions);

// The forms at `positions` carry an ident remark as read from a project file:
// with `fresh` (a project made from a template) each gets a new number and its
// remark anew (a form whose number cannot be issued keeps what was read);
// otherwise each gets back the number its remark holds.
void AssignIdentNumbers(Projekt& p, const std::vector<int>& positions, bool fresh);

// The state codes of the registers in the program folder, in directory order.
std::vector<std::string> IdentRegisterStates(const std::string& programFolder);

} // namespace plavoro
