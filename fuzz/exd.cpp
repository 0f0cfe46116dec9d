// Import files (".EXD"): the reader, the state check and the import into a
// project of the small form set beside this harness.
#include "fuzzutil.h"

#include "appcore/prompt.h"
#include "catalogue/feldpos.h"
#include "exchange/exd.h"
#include "project/projekt.h"

#include <map>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The raw reader runs on every input, and its block limit is checked even for files that the
    // state check below rejects.
    ExdFile f = ReadExd(bytes);
    fuzz::Check(f.blocks.size() <= kMaxExdBlocks, "the block limit holds");
    FixedPrompter prompter(Answer::Yes);
    ExdFile checked;
    // The prompter answers yes to every question, and any result other than Ok ends the input
    // before a project is built.
    if (OpenExdBytes(bytes, "BAY", checked, &prompter) != ExdOpen::Ok)
        return 0;
    // Layouts are read once per process; imports add many forms.
    static const std::string folder = PLAVORO_FUZZ_DATA "/formset/9.80/";
    static FormSpecSource scan = ScanSource(folder, "BAY", nullptr);
    // Results are cached per (satz, nummer) across inputs, empty optionals included, so each
    // layout is scanned at most once per process; the lambda needs no capture because layouts and
    // scan are statics.
    static std::map<std::pair<int, int>, std::optional<FormSpec>> layouts;
    FormSpecSource source = [](int satz, int nummer) {
        auto it = layouts.find({satz, nummer});
        if (it == layouts.end())
            it = layouts.emplace(std::make_pair(satz, nummer), scan(satz, nummer)).first;
        return it->second;
    };
    auto p = NewProjekt(fuzz::ScratchDir());
    p->name = "Fuzz";
    p->land = "BAY";
    p->formSetFolder = folder;
    p->katalog.Load(folder, "BAY");
    p->prompter = &prompter;
    // A form is added and synced first, so the import meets a project that already holds a form.
    p->AddPendingForm(0, 5);
    p->SyncForms(source);
    // Every block index of the checked file is offered for import.
    std::vector<int> all;
    for (size_t i = 0; i < checked.blocks.size(); ++i)
        all.push_back(int(i));
    ImportResult r = ImportData(*p, checked, checked.hasStamm, all, source, &prompter);
    fuzz::Check(r.added.size() + r.skipped.size() <= all.size(),
                "each block adds one form at most");
    fuzz::Check(p->formCount() <= kMaxFileForms, "the form limit holds");
    return 0;
}
