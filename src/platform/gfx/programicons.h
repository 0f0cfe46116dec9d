#pragma once
// The program's own pictures for tool bars and trees: one consistent set drawn
// for this program, each built once on first use and shared by every button
// and item that shows it (a tree of many forms holds references, not copies).
#include <QIcon>

#include <string_view>

namespace plavoro {

enum class ProgramIcon {
    // Tool bars
    NewProject,   // blank page with a star: "Neues Projekt erstellen"
    OpenProject,  // opened folder
    SaveProject,  // disk
    CloseProject, // page with a red cross
    ChooseForms,  // stack of forms with a plus
    Print,        // printer
    ExportPdf,    // page with a red "PDF" band
    Archive,      // archive box
    Settings,     // sliders
    HouseFile,    // house
    TreeView,     // branches
    ListView,     // rows
    Quit,         // door with an arrow
    Fonts,        // letters
    About,        // "i" in a circle
    AddressDb,    // address card
    Preview,      // page with a magnifier
    CloseWindow,  // window with a cross
    FirstPage,
    PreviousPage,
    NextPage,
    LastPage,
    Undo,
    Redo,
    Database, // cylinder
    // Images of the project tree and list: 0 form without flag, 1 form, 2 page,
    // 3 project, 4 group.
    TreeFormPlain,
    TreeForm,
    TreePage,
    TreeProject,
    TreeGroup,
    Count
};

// The icon, built on first use; the same object for every later call. Needs a
// running QGuiApplication.
const QIcon& GetProgramIcon(ProgramIcon which);

// The icon of a tool-bar command by its object name ("DruckenBtn", "undo",
// ...); a null icon for a name the set has no picture for.
const QIcon& ProgramIconFor(std::string_view commandName);

// The tree image of a project-tree index (0 to 4); a null icon otherwise.
const QIcon& TreeImageIcon(int index);

} // namespace plavoro
