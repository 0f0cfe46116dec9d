#pragma once
// A folder of project files for the project list: projects with long names
// and remarks, an archived one, files that are no projects.
#include "common/testutil.h"

#include "appcore/prompt.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <string>

namespace plavoro::test {

// Saves a project "name + ext" in `folder` (disk path with "/"); name and
// remark are CP1252.
inline std::string WriteListProject(const std::string& folder, const std::string& name,
                                    const std::string& remark, bool archived = false,
                                    const std::string& ext = ".PRJ") {
    MakeDirs(folder);
    auto p = NewProjekt(folder);
    p->name = name;
    p->endung = ext;
    p->land = "HES";
    p->bemerkung = remark;
    p->ersteller = "ANNA";
    p->erstellt = "01.02.2026 10:30";
    if (archived)
        p->reserve[kResArchived] = 1;
    FixedPrompter pr;
    p->prompter = &pr;
    SaveProjekt(*p);
    return p->FullPath();
}

} // namespace plavoro::test
