/*
 * Builds the house-file tree from the project's form table, and changes which forms are filed into
 * it. BuildHouseTree makes two passes. In the first, outline forms of kSetStammHouse go through
 * Builder::Add and are remembered by the digits of their clamped code. In the second, filed forms
 * are hung below whatever node those tables hold, and Builder::Take then turns the index-linked
 * flat nodes into nested HouseNode values. Filing, unfiling and adding pictures only rewrite an
 * entry's hausakte code and hausakteAuswahl flag (and, for pictures, the form's pages), so the
 * tree shows them after the next build.
 */
#include "project/housefile.h"

#include "appcore/logging.h"
#include "catalogue/catalogue.h"
#include "project/projectview.h"
#include "project/projekt.h"

#include <algorithm>

namespace plavoro {

namespace {

// A project file carries a form's page count in one byte.
constexpr int kMaxPicturePages = 255;

// Gives null for any position outside the table, so callers may pass unchecked values; the pointer
// goes into formTabelle and is only good while that table is not resized.
const FormEintrag* Entry(const Projekt& p, int position) {
    if (position < 0 || position >= p.formCount())
        return nullptr;
    return &p.formTabelle[static_cast<size_t>(position)];
}

bool IsOutlineForm(const FormEintrag& e) {
    return e.satz == kSetStammHouse;
}

// A form without a catalogue line is never a folder.
bool CatalogueFolderFlag(const Projekt& p, const FormEintrag& e) {
    const TFormName* t = p.katalog.Find(e.satz, e.nummer);
    return t && t->flagG != 0;
}

// The flat tree while it is built: nodes refer to their children by index,
// so the tables of remembered nodes stay valid while the tree grows.
struct Builder {
    // A node plus the indices of its children in `nodes`.
    struct Flat {
        HouseNode node;
        std::vector<int> kids;
    };
    std::vector<Flat> nodes;
    std::vector<int> top;
    // Remembered nodes of levels 1 to 3, addressed by the code's digits.
    std::vector<int> level1 = std::vector<int>(10, -1);
    std::vector<int> level2 = std::vector<int>(100, -1);
    std::vector<int> level3 = std::vector<int>(1000, -1);

    // The parent is looked up by the node's level. A level-1 node goes below the first top-level
    // node, and a level-n node goes below the remembered node whose code shares its first n-1
    // digits. For example, code {0,2,4,7,0} is level 3 and takes level2[24]. A level-0 node keeps
    // parent -1.
    int Add(HouseNode n, const HouseCode& c, bool remember) {
        const int level = n.level;
        int parent = -1;
        if (level == 1)
            parent = top.empty() ? -1 : top.front();
        else if (level == 2)
            parent = level1[c[1]];
        else if (level == 3)
            parent = level2[c[1] * 10 + c[2]];
        else if (level == 4)
            parent = level3[c[1] * 100 + c[2] * 10 + c[3]];
        const int index = static_cast<int>(nodes.size());
        if (level == 0)
            n.expanded = true;
        // The node is appended before its parent's kids are touched; `parent` is an index, so the
        // reallocation here does not invalidate it.
        nodes.push_back(Flat{std::move(n), {}});
        if (parent < 0) {
            // A node whose parent was never remembered stands on the top level.
            top.push_back(index);
        } else {
            nodes[static_cast<size_t>(parent)].kids.push_back(index);
            // A node that receives a level-2 child is shown opened.
            if (level == 2)
                nodes[static_cast<size_t>(parent)].node.expanded = true;
        }
        // A later outline form with the same digits replaces the earlier one in the table, so the
        // nodes added after it hang below the later form.
        if (remember) {
            if (level == 1)
                level1[c[1]] = index;
            else if (level == 2)
                level2[c[1] * 10 + c[2]] = index;
            else if (level == 3)
                level3[c[1] * 100 + c[2] * 10 + c[3]] = index;
        }
        return index;
    }

    // Each index is in exactly one kids list or in `top`, so every node is moved out once. A
    // second Take of the same index would yield a moved-from node.
    HouseNode Take(int index) {
        Flat& f = nodes[static_cast<size_t>(index)];
        HouseNode n = std::move(f.node);
        for (int k : f.kids)
            n.children.push_back(Take(k));
        return n;
    }
};

// Pre-order walk that stops adding at `limit`. `cut` is set only when some node was refused. With
// limit 2 and a node with three leaf children, out gets the node and child 1, and child 2 sets
// cut.
void CollectBranch(const HouseNode& n, int limit, std::vector<int>& out, bool& cut) {
    if (static_cast<int>(out.size()) >= limit) {
        cut = true;
        return;
    }
    out.push_back(n.position);
    for (const HouseNode& c : n.children)
        CollectBranch(c, limit, out, cut);
}

} // namespace

// Gaps are not checked: {5,2,0,3,0} gives 3. Byte 0 never counts.
int HouseCodeLevel(const HouseCode& code) {
    for (int i = 4; i >= 1; --i)
        if (code[static_cast<size_t>(i)] != 0)
            return i;
    return 0;
}

HouseCode ClampedHouseCode(const HouseCode& code, int position) {
    HouseCode c = code;
    // Byte 0 is left as it is; only bytes 1 to 4 feed the node tables.
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i] > 9) {
            PLAVORO_LOG("Hausakte: Formular " + std::to_string(position) + " Gliederungsbyte " +
                        std::to_string(i) + " = " + std::to_string(c[i]) + " auf 9 begrenzt");
            c[i] = 9;
        }
    return c;
}

// For example, folder {1,2,3,0,0} is level 2 and gives {1,2,3,1,0}. That code is level 3, so Add
// finds its parent at level2[23], the folder itself. A level-4 code comes back unchanged.
HouseCode FiledCode(const HouseCode& folder) {
    HouseCode c = folder;
    const int level = HouseCodeLevel(folder);
    if (level < 4)
        c[static_cast<size_t>(level + 1)] = 1;
    return c;
}

std::vector<HouseNode> BuildHouseTree(const Projekt& p) {
    Builder b;
    auto node = [&](int pos, const HouseCode& code) {
        HouseNode n;
        n.position = pos;
        // Position 7 gives data 701, the key FindHouseNode searches for.
        n.data = pos * 100 + 1;
        n.caption = FormCaption(p, pos);
        n.level = HouseCodeLevel(code);
        return n;
    };
    // First pass: the outline.
    for (int pos = 1; pos < p.formCount(); ++pos) {
        const FormEintrag& e = p.formTabelle[static_cast<size_t>(pos)];
        if (!IsOutlineForm(e) || !p.FindForm(pos))
            continue;
        const HouseCode code = ClampedHouseCode(e.hausakte, pos);
        HouseNode n = node(pos, code);
        // Only nodes from level 2 down can be folders.
        n.folder = n.level >= 2 && CatalogueFolderFlag(p, e);
        n.image = n.level == 0   ? kHouseImageTop
                  : n.level == 1 ? kHouseImageLevel1
                  : n.folder     ? kHouseImageFolder
                                 : kHouseImageDocument;
        b.Add(std::move(n), code, true);
    }
    // Second pass: filed forms and picture documents below their folders.
    // They are not remembered: nothing is filed into a filed entry, and a
    // form filed into a sub-folder must hang below that sub-folder even when
    // a form of the folder above carries the same digits.
    for (int pos = 1; pos < p.formCount(); ++pos) {
        const FormEintrag& e = p.formTabelle[static_cast<size_t>(pos)];
        // Only entries flagged as filed take part; entries without a loaded form are skipped, as
        // in the first pass.
        if (!e.hausakteAuswahl || IsOutlineForm(e) || !p.FindForm(pos))
            continue;
        const HouseCode code = ClampedHouseCode(e.hausakte, pos);
        HouseNode n = node(pos, code);
        n.filed = true;
        n.image = kHouseImageDocument;
        b.Add(std::move(n), code, false);
    }
    std::vector<HouseNode> out;
    for (int t : b.top)
        out.push_back(b.Take(t));
    // The first top-level node is opened, whatever its level.
    if (!out.empty())
        out.front().expanded = true;
    return out;
}

// Depth first; the first match in pre-order wins.
const HouseNode* FindHouseNode(const std::vector<HouseNode>& tree, int data) {
    for (const HouseNode& n : tree) {
        if (n.data == data)
            return &n;
        if (const HouseNode* c = FindHouseNode(n.children, data))
            return c;
    }
    return nullptr;
}

std::vector<int> BranchPositions(const HouseNode& node, int limit, bool* cut) {
    std::vector<int> out;
    bool c = false;
    CollectBranch(node, limit, out, c);
    if (cut)
        *cut = c;
    return out;
}

// An outline form flagged as filed is not a folder. The level is taken from the clamped code, the
// same one the tree uses.
bool IsHouseFolder(const Projekt& p, int position) {
    const FormEintrag* e = Entry(p, position);
    if (!e || !IsOutlineForm(*e) || e->hausakteAuswahl || !p.FindForm(position))
        return false;
    const int level = HouseCodeLevel(ClampedHouseCode(e->hausakte, position));
    return level >= 2 && level <= 3 && CatalogueFolderFlag(p, *e);
}

bool IsPictureDocument(const Projekt& p, int position) {
    const FormEintrag* e = Entry(p, position);
    // Any form of kSetUser with a number of 1 or more counts, whether filed or not.
    return e && e->satz == kSetUser && e->nummer >= 1 && p.FindForm(position);
}

// The order of the checks decides the reason reported: a missing house file or a bad folder is
// reported before anything about the form itself.
FileRefusal CheckFileForm(const Projekt& p, int folderPos, int formPos) {
    if (!p.HasHouseFile())
        return FileRefusal::NoHouseFile;
    if (!IsHouseFolder(p, folderPos))
        return FileRefusal::NotAFolder;
    const FormEintrag* e = Entry(p, formPos);
    if (!e || !p.FindForm(formPos))
        return FileRefusal::NoForm;
    if (formPos == 0)
        return FileRefusal::MasterData;
    if (IsOutlineForm(*e))
        return FileRefusal::OutlineForm;
    if (e->hausakteAuswahl)
        return FileRefusal::AlreadyFiled;
    return FileRefusal::None;
}

bool FileForm(Projekt& p, int folderPos, int formPos) {
    if (CheckFileForm(p, folderPos, formPos) != FileRefusal::None)
        return false;
    // The folder's code is clamped the same way as in the tree, so the filed code points at the
    // node the tree built.
    const HouseCode folder =
        ClampedHouseCode(p.formTabelle[static_cast<size_t>(folderPos)].hausakte, folderPos);
    FormEintrag& e = p.formTabelle[static_cast<size_t>(formPos)];
    e.hausakte = FiledCode(folder);
    e.hausakteAuswahl = 1;
    p.MarkModified();
    return true;
}

// Also accepts a form that was not filed and does not check that the form is loaded; the project
// is then marked modified anyway.
bool UnfileForm(Projekt& p, int position) {
    const FormEintrag* found = Entry(p, position);
    if (!found || IsOutlineForm(*found) || position == 0)
        return false;
    FormEintrag& e = p.formTabelle[static_cast<size_t>(position)];
    p.MarkModified();
    e.hausakte = HouseCode{};
    e.hausakteAuswahl = 0;
    return true;
}

// Takes catalogue numbers 1, 2, ... in order and stops at the first number with no line, a byteC
// of 0 or above 127 (read as signed), or a refused AddPendingForm. The code takes bytes C to F as
// bytes 0 to 3, with byte 4 zero.
int AppendHouseOutline(Projekt& p) {
    int added = 0;
    for (int n = 1; n <= kMaxFormNumber; ++n) {
        const TFormName* t = p.katalog.Find(kSetStammHouse, n);
        if (!t || static_cast<int8_t>(t->byteC) <= 0)
            break;
        if (!p.AddPendingForm(kSetStammHouse, n))
            break;
        // The appended entry is read as the table's last entry.
        FormEintrag& e = p.formTabelle.back();
        e.hausakteAuswahl = 0;
        e.hausakte = ClampedHouseCode({t->byteC, t->byteD, t->byteE, t->byteF, 0},
                                      static_cast<int>(p.formTabelle.size()) - 1);
        ++added;
    }
    return added;
}

// Full at 255 pages or more.
bool PictureDocumentFull(const Projekt& p, int position) {
    const FormListe* f = IsPictureDocument(p, position) ? p.FindForm(position) : nullptr;
    return f && f->pageCount() >= kMaxPicturePages;
}

bool CanAddPicture(const Projekt& p, int position) {
    return IsHouseFolder(p, position) || IsPictureDocument(p, position);
}

bool AddPicture(Projekt& p, int position, const std::string& name, std::string bytes,
                const FormSpecSource& source) {
    // `bytes` is moved, so `put` is called at most once per call of AddPicture.
    auto put = [&](SeiteArray& page) {
        page.hintergrund = name;
        page.hintergrundBytes = std::move(bytes);
        // The picture's bytes are always kept in the project.
        page.hintergrundVerknuepft = false;
    };
    if (IsPictureDocument(p, position)) {
        FormListe* f = p.FindForm(position);
        if (f->pageCount() >= kMaxPicturePages)
            return false;
        p.MarkModified();
        f->seiten.emplace_back();
        put(f->seiten.back());
        // The table's page count is kept equal to the form's.
        p.formTabelle[static_cast<size_t>(position)].seiten = static_cast<int16_t>(f->pageCount());
        return true;
    }
    if (!IsHouseFolder(p, position))
        return false;
    const HouseCode folder =
        ClampedHouseCode(p.formTabelle[static_cast<size_t>(position)].hausakte, position);
    // The new form is expected at the position equal to the table size before the add.
    const int at = p.formCount();
    if (!p.AddPendingForm(kSetUser, 1, 1))
        return false;
    p.MarkModified();
    // A picture document has no field definitions: one page to carry the picture.
    FormSpecSource withPicture = [&source](int satz, int nummer) -> std::optional<FormSpec> {
        if (satz == kSetUser && nummer >= 1) {
            FormSpec s;
            s.pages.resize(1);
            return s;
        }
        return source ? source(satz, nummer) : std::nullopt;
    };
    // SyncForms creates the pending form; it is then checked to be there with at least one page.
    p.SyncForms(withPicture);
    FormListe* f = p.FindForm(at);
    if (!f || f->satz != kSetUser || f->pageCount() < 1)
        return false;
    put(f->seiten.front());
    // The document is named after its picture, so several can be told apart.
    const size_t slash = name.find_last_of('/');
    f->bemerkung =
        name.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, kMaxFormRemark);
    FormEintrag& e = p.formTabelle[static_cast<size_t>(at)];
    e.wert = -1;
    e.flagQ = 0;
    // The new document is filed directly below the folder, as FileForm would do.
    e.hausakte = FiledCode(folder);
    e.hausakteAuswahl = 1;
    return true;
}

} // namespace plavoro
