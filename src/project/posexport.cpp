/*
 * Writes one authoring export line for every field record of every page of every form to
 * "<name>.pos" in the data folder. It first checks that the project name gives a form number.
 */
#include "project/posexport.h"

#include "appcore/prompt.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projekt.h"

namespace plavoro {

bool ExportPositionFile(const Projekt& p, const std::string& dataFolder,
                        const ExportGeometrySource& geometry, Prompter* prompter) {
    std::optional<int> form = AuthoringFormNumber(p.name);
    if (!form) {
        if (prompter)
            prompter->Tell("A C H T U N G !", kMsgInvalidProjectName, Icon::Warning);
        return false;
    }
    std::string out;
    for (const auto& f : p.formen())
        for (int pg = 1; pg <= f->pageCount(); ++pg) {
            const SeiteArray& s = *f->Page(pg);
            for (int i = 0; i < s.fieldCount(); ++i) {
                const FeldArray& fa = s.felder[static_cast<size_t>(i)];
                // With no geometry source, each line gets a default ExportGeometry.
                ExportGeometry g = geometry ? geometry(f->position, pg, i) : ExportGeometry{};
                // The field number is 1-based and is passed twice.
                out += AuthoringExportLine(*form, pg, i + 1, g, fa.art, fa.wert, i + 1);
            }
        }
    // The file is written as a whole through WriteFileAtomic.
    return WriteFileAtomic(DiskPathFor(dataFolder, p.name + ".pos"), out);
}

} // namespace plavoro
