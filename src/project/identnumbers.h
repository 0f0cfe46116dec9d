#pragma once
// Survey ident numbers of a project's forms: issued from the state's register
// (survey/ident.h) with the project as origin, and kept in the forms' remarks.
#include <cstdint>
#include <string>
#include <vector>

namespace plavoro {

class Projekt;

// The origin written into a register line for a project: its folder (a disk
// path) and its name, both as CP1252 text as the register's readers expect.
std::string IdentOrigin(const Projekt& p);

// For a project: issues from its state's register with its folder and name as
// origin, and sets its modified flag when a number was issued.
int32_t IssueIdentNumber(Projekt& p, int kind);

// Writes the remark text of forms with a number above 0.
void WriteIdentRemark(Projekt& p, int position);

// Gives every form of `p` with a number above 0 a new number (forms of a project
// made from a template, pasted forms). A form whose number cannot be issued has
// none afterwards (no number and no ident remark): it never keeps another's.
void ReissueIdentNumbers(Projekt& p, const std::vector<int>& positions);

// The forms at `positions` carry an ident remark as read from a project file:
// with `fresh` (a project made from a template) each gets a new number and its
// remark anew (a form whose number cannot be issued has none);
// otherwise each gets back the number its remark holds.
void AssignIdentNumbers(Projekt& p, const std::vector<int>& positions, bool fresh);

} // namespace plavoro
