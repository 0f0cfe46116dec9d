// Field-position files in the authoring mode: the position editor (open,
// move and size every field, write back, open again) and the rewrites of the
// file's bytes (new lines, renumbering), plus the export line of a field text.
#include "fuzzutil.h"

#include "appcore/prompt.h"
#include "catalogue/feldpos.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::WriteScratch("FORMULAR/FRAGEBAY.pos", bytes);
    FixedPrompter prompter;

    std::vector<TFeldPosition::Record> written;
    {
        TFeldPosition ed;
        if (ed.Open(path, &prompter)) {
            const int n = static_cast<int>(ed.records().size());
            for (int r = 0; r < n; ++r) {
                ed.SetX(r, ed.X(r) + 3);
                ed.SetY(r, ed.Y(r) - 3);
                ed.SetHeight(r, ed.Height(r) + 1);
                ed.SetWidthCode(r, ed.WidthCode(r) - 1);
            }
            ed.Find(1, 1, 1);
            written = ed.records();
            fuzz::Check(ed.Close(), "the editor writes the file back");
        }
    }
    if (!written.empty()) {
        // What the editor wrote, it reads back as it was.
        TFeldPosition again;
        fuzz::Check(again.Open(path, &prompter), "the written file opens again");
        fuzz::Check(again.records().size() == written.size(), "no record is lost or added");
        for (size_t i = 0; i < written.size(); ++i)
            fuzz::Check(again.records()[i].text == written[i].text &&
                            again.records()[i].comment == written[i].comment,
                        "every record reads back unchanged");
        again.Close();
    }

    const int next = NextFreeValueIndex(bytes, 1, 1);
    std::string grown = InsertLine(bytes, 1, 1, next - 1, NewTextLine(1, 1, 99, 120, 240, next));
    grown = InsertLine(grown, 1, 2, 1, NewCheckboxLine(1, 2, 98, 30, 60, 1));
    Renumber(grown);

    fuzz::Bytes in(data, size);
    std::string_view text = in.Line();
    AuthoringExportLine(1, 1, 1, ExportGeometry{300, 600, 28, 200}, static_cast<uint8_t>(size % 12),
                        text, 1);
    return 0;
}
