#pragma once
// The house file of a project: the outline of folders and documents that the
// catalogue of set 8 gives, the forms filed into its folders and the picture
// documents. Everything lives in the house-file data of the form table; the
// tree is rebuilt from it whenever it is shown.
#include "catalogue/formpages.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plavoro {

class Projekt;

using HouseCode = std::array<uint8_t, 5>;

// Node images of the house-file tree (the selected image is the next index).
inline constexpr int kHouseImageTop = 0;
inline constexpr int kHouseImageLevel1 = 2;
inline constexpr int kHouseImageFolder = 4;
inline constexpr int kHouseImageDocument = 6;

// A branch print takes at most this many documents.
inline constexpr int kMaxBranchPrint = 100;

// Index (0 to 4) of the last non-zero byte; 0 when only byte 0 or none is set.
int HouseCodeLevel(const HouseCode& code);

// The code with bytes 1 to 4 held to the digits 0 to 9 the node tables take;
// a changed byte is written to the log with the form's position.
HouseCode ClampedHouseCode(const HouseCode& code, int position);

// The code a form filed into `folder` gets: the byte after the folder's level set to 1.
HouseCode FiledCode(const HouseCode& folder);

struct HouseNode {
    std::string caption; // CP1252
    int image = 0;
    int data = 0; // position * 100 + 1
    int position = 0;
    int level = 0;
    bool folder = false;   // takes filed forms and pictures
    bool filed = false;    // a filed form or a picture document
    bool expanded = false; // shown opened
    std::vector<HouseNode> children;
};

// The house-file tree: first the outline forms (set 8) in position order, then
// the filed entries below their folders. Empty when the project has neither.
std::vector<HouseNode> BuildHouseTree(const Projekt& p);

// The positions of a node and every node below it, depth first (a node before
// its children), at most `limit`; `cut` tells whether more were left out.
std::vector<int> BranchPositions(const HouseNode& node, int limit, bool* cut = nullptr);

// The node of `tree` (at any depth) whose `data` is `data`; nullptr when none.
const HouseNode* FindHouseNode(const std::vector<HouseNode>& tree, int data);

// An outline form that takes filed forms: a form of set 8 on level 2 or 3
// whose catalogue line marks a folder. (Level-4 folders have no level below.)
bool IsHouseFolder(const Projekt& p, int position);
bool IsPictureDocument(const Projekt& p, int position);

enum class FileRefusal {
    None,
    NoHouseFile,
    NotAFolder,
    NoForm,
    MasterData,
    OutlineForm,
    AlreadyFiled,
};
// Why the form at `formPos` cannot be filed into the folder at `folderPos`.
FileRefusal CheckFileForm(const Projekt& p, int folderPos, int formPos);
// Files the form into the folder; false (nothing changed) when refused.
bool FileForm(Projekt& p, int folderPos, int formPos);
// Takes a filed form or picture document out of the house file; the form
// stays in the project. False for the outline's own forms.
bool UnfileForm(Projekt& p, int position);

// Appends the outline forms of set 8 as pending entries (SyncForms creates
// them): form 1, 2, ... while the catalogue byte C is positive. Returns the
// number of entries appended.
int AppendHouseOutline(Projekt& p);

// Whether a picture can be added at `position`: a folder or a picture document.
bool CanAddPicture(const Projekt& p, int position);
// A picture document that cannot take another page: the project file keeps
// a form's page count in one byte.
bool PictureDocumentFull(const Projekt& p, int position);
inline constexpr const char* kMsgPictureDocumentFull =
    "Dieses Grafik-/Bilddokument hat bereits 255 Seiten.\nWeitere Bilder k\xF6nnen nur in "
    "einem neuen Grafik-/Bilddokument abgelegt werden: w\xE4hlen Sie dazu einen Ordner aus.";
// Adds a picture (file name as model text, the file's bytes, which the caller
// has checked to be a picture): a new last page of a picture document, or a
// new picture document filed into a folder, named after the picture's file.
// False when nothing changed.
bool AddPicture(Projekt& p, int position, const std::string& name, std::string bytes,
                const FormSpecSource& source);

} // namespace plavoro
