// Project files (".PRJ", templates ".PJT") as the program opens them: the
// whole reader against the small form set beside this harness, then the
// writer on what was read.
#include "fuzzutil.h"

#include "appcore/prompt.h"
#include "project/housefile.h"
#include "project/projectfile.h"
#include "project/projekt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::WriteScratch("DATEN/Fuzz.PRJ", bytes);
    Projekt p;
    FixedPrompter prompter(Answer::No);
    p.prompter = &prompter;
    LoadOptions opt;
    opt.formFolder = PLAVORO_FUZZ_DATA "/formset/";
    if (!LoadProjekt(p, path, opt))
        return 0;
    // The browser lists every file the program opens as a project.
    fuzz::Check(ParseProjectSummary(std::string(bytes)).isProject,
                "a project that opens is listed as a project");
    // The house-file tree from whatever codes the file carries: every node
    // once, and a branch print never longer than the tree.
    size_t nodes = 0;
    for (const HouseNode& top : BuildHouseTree(p))
        nodes += BranchPositions(top, kMaxForms).size();
    fuzz::Check(nodes <= p.formTabelle.size(), "the house-file tree holds each form once");
    std::string out;
    if (SerializeProjekt(p, out))
        fuzz::Check(ParseProjectSummary(out).isProject, "a written project is listed as a project");
    return 0;
}
