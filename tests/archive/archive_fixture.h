#pragma once
// Project files of the render fixture's form set in a project folder and an
// archive folder, both with non-ASCII names, for the archive tests.
#include "common/testutil.h"
#include "render/fixture.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "catalogue/catalogue.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"

#include <cstdio>
#include <memory>
#include <string>

namespace plavoro::test {

struct ArchiveFolders {
    TempDir dir;
    std::string formSet, projects, archive;

    ArchiveFolders() {
        formSet = WriteRenderFormSet(dir);
        // The general sets a project file is checked against when it is read.
        for (int s = 1; s <= 11; ++s)
            if (s != kSetStammHouse) {
                char name[40];
                std::snprintf(name, sizeof name, "FORMULAR/9.80/FKORRA%02i.SEQ", s);
                dir.write(name, "Satz\r\n");
            }
        projects = dir.path() + "/Projekte M\xC3\xBCller/";
        archive = dir.path() + "/Archiv Stra\xC3\x9F"
                               "e/";
        MakeDirs(projects);
        MakeDirs(archive);
        AppState& app = App();
        app.programFolder = dir.path() + "/";
        app.formFolder = dir.path() + "/FORMULAR/";
        app.formSetFolder = formSet;
        app.archiveFolder = archive;
        app.offeredCodes = {"HES", "A08"};
    }

    // Saves a project "name.PRJ" in `folder` with forms 1 to 3 (and the house
    // file's cover page and document when asked); returns its path.
    std::string Write(const std::string& folder, const std::string& name, bool houseFile,
                      bool archived = false) const {
        auto p = MakeRenderProject(formSet);
        p->ordner = folder;
        p->name = name;
        p->bemerkung = "Anbau s\xFC"
                       "dlich";
        if (houseFile) {
            p->AddPendingForm(kSetStammHouse, 1);
            p->AddPendingForm(kSetStammHouse, 2);
            p->SyncForms(ScanSource(formSet, "HES", nullptr));
        }
        if (archived)
            p->reserve[kResArchived] = 1;
        FixedPrompter pr;
        p->prompter = &pr;
        if (!SaveProjekt(*p))
            return std::string();
        return p->FullPath();
    }

    // Reads a saved project back (archived ones too).
    std::unique_ptr<Projekt> Read(const std::string& path, Prompter& pr) const {
        auto p = NewProjekt(DirName(path) + "/");
        std::string base = BaseName(path);
        p->name = base.substr(0, base.rfind('.'));
        p->endung = base.substr(base.rfind('.'));
        p->prompter = &pr;
        LoadOptions opt;
        opt.formFolder = dir.path() + "/FORMULAR/";
        opt.reImport = true;
        opt.adoptVariables = false;
        if (!LoadProjekt(*p, path, opt))
            return nullptr;
        return p;
    }
};

// Number of pages of a PDF file, from pdfinfo.
inline int PdfPages(const std::string& file) {
    std::string out;
    if (RunProgram("/usr/bin/pdfinfo", {file}, &out) != 0)
        return -1;
    size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
}

} // namespace plavoro::test
