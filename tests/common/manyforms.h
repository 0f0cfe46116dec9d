#pragma once
// A project of the demo installation with as many forms as a project file
// carries: the master-data form and 254 copies of Bayern's one-page start
// notice ("Baubeginnsanzeige"), each numbered in a field of its own, so that
// printouts and PDFs show whether every form came out, in order.
#include "appcore/prompt.h"
#include "catalogue/feldpos.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <cstdio>
#include <string>
#include <vector>

namespace plavoro::test {

inline constexpr int kManyForms = 255;
inline constexpr int kManyFormNumber = 6; // Baubeginnsanzeige: one page
inline constexpr int kManyFormField = 1;  // a text field of its own (no master data)

// The text written into form `position` (1 .. 254): "Nr." and the position
// as a run of "m" (position / 16 + 1 letters) and a run of "w" (position % 16
// + 1). The runs survive print pipelines that re-encode fonts, where a
// number's digits come out as arbitrary glyphs: the run lengths still tell
// the number. (Wide letters: text extraction merges narrow ones that nearly
// overlap.)
inline std::string ManyFormLabel(int position) {
    return "Nr. " + std::string(static_cast<size_t>(position / 16 + 1), 'm') +
           std::string(static_cast<size_t>(position % 16 + 1), 'w');
}

// The position a page's text names by such a label, whatever glyphs stand for
// the letters: the one line whose first word has three characters and whose
// other characters (blanks aside) are a run of one character followed by a
// run of another; -1 when no line or several lines match.
inline int ManyFormPosition(const std::string& pageText) {
    int found = -1, matches = 0;
    size_t at = 0;
    while (at < pageText.size()) {
        size_t end = pageText.find('\n', at);
        if (end == std::string::npos)
            end = pageText.size();
        // The line's characters as UTF-8 sequences; the first word apart.
        std::vector<std::string> first, rest;
        bool inFirst = true;
        for (size_t i = at; i < end;) {
            const auto c = static_cast<unsigned char>(pageText[i]);
            const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            std::string ch = pageText.substr(i, n);
            i += n;
            if (ch == " " || ch == "\f") {
                inFirst = inFirst && first.empty();
                continue;
            }
            (inFirst ? first : rest).push_back(ch);
        }
        at = end + 1;
        if (first.size() != 3 || rest.empty())
            continue;
        size_t run = 1;
        while (run < rest.size() && rest[run] == rest[0])
            ++run;
        if (run == rest.size())
            continue;
        bool two = true;
        for (size_t i = run; i < rest.size(); ++i)
            two = two && rest[i] == rest[run];
        if (!two)
            continue;
        ++matches;
        found = static_cast<int>((run - 1) * 16 + (rest.size() - run - 1));
    }
    return matches == 1 ? found : -1;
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
