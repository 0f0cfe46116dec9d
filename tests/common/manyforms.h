#pragma once
// A project of the demo installation with as many forms as a project file
// carries: the master-data form and 254 copies of Bayern's one-page start
// notice ("Baubeginnsanzeige"), each numbered in a field of its own, so that
// printouts and PDFs show whether every form came out, in order.
#include "catalogue/feldpos.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projekt.h"
#include "shell/prompt.h"

#include <cstdio>
#include <string>

namespace plavoro::test {

inline constexpr int kManyForms = 255;
inline constexpr int kManyFormNumber = 6; // Baubeginnsanzeige: one page
inline constexpr int kManyFormField = 1;  // a text field of its own (no master data)

// The text written into form `position` (1 .. 254).
inline std::string ManyFormLabel(int position) {
    char b[32];
    std::snprintf(b, sizeof b, "Formular Nr. %03d", position);
    return b;
}

// Writes "<folder>/<name>.PRJ"; empty on success, else what went wrong.
inline std::string WriteManyFormProject(const std::string& folder, const std::string& name) {
    const std::string formSet = FindNoCase(DemoDir(), "FORMULAR/9.80");
    if (formSet.empty())
        return "the demo installation has no form set 9.80";
    auto p = NewProjekt(folder.back() == '/' ? folder : folder + "/");
    FixedPrompter prompter(Answer::No);
    p->prompter = &prompter;
    p->name = name;
    p->land = "BAY";
    p->endung = ".PRJ";
    p->erstellt = "01.02.2025 10:11";
    p->formSetFolder = formSet + "/";
    p->katalog.Load(p->formSetFolder, "BAY");
    p->setsAktiv.fill(1);
    if (!p->AddPendingForm(0, 99, 2))
        return "no master-data form";
    for (int i = 1; i < kManyForms; ++i)
        if (!p->AddPendingForm(0, kManyFormNumber))
            return "the form table is full at " + std::to_string(i);
    if (!p->SyncForms(ScanSource(p->formSetFolder, p->land, p->prompter)))
        return "the forms could not be created";
    if (p->formCount() != kManyForms)
        return "the project holds " + std::to_string(p->formCount()) + " forms";
    for (int pos = 1; pos < kManyForms; ++pos)
        if (!p->SetFieldValue(pos, 1, kManyFormField, ManyFormLabel(pos)))
            return "no field on form " + std::to_string(pos);
    if (!SaveProjekt(*p))
        return prompter.asked.empty() ? "cannot save" : prompter.asked.back().text;
    return std::string();
}

} // namespace plavoro::test
