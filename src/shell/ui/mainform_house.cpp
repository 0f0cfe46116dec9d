// The house-file tree of the main window: building it from the project,
// filing forms dropped from the project tree, its popup menu and print
// commands. The rules live in project/housefile.h; this file only shows and
// drives them.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "catalogue/gfx/pageimage.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/gfx/programicons.h"
#include "print/printjob.h"
#include "print/ui/printdialogs.h"
#include "print/ui/printproject.h"
#include "project/housefile.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/ui/housetree.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace plavoro {

namespace {

// These are the caption of the printer dialog and the warning text for a branch print. Both %i in
// the warning are filled with kMaxBranchPrint.
const char* const kCaptionBranchPrint = "Hausakte/Zweig drucken ...";
const char* const kMsgBranchTooLong = "Der Zweig enth\xE4lt mehr als %i Dokumente.\n"
                                      "Es werden nur die ersten %i gedruckt.";

// The node's image index is stored next to its UserRole data. houseDragEvent reads it to tell
// folders, which take forms, apart from other nodes.
constexpr int kImageRole = Qt::UserRole + 1;

// A tree that can only be dragged from. It serialises a dragged node together with the token it
// was built with.
class FormNodeTree : public QTreeWidget {
public:
    FormNodeTree(QWidget* parent, QString token) : QTreeWidget(parent), token_(std::move(token)) {
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setDefaultDropAction(Qt::CopyAction);
    }

protected:
    // Only the form-node MIME type is offered, so other widgets see no usable format in a drag
    // that comes from here.
    QStringList mimeTypes() const override { return {QString::fromLatin1(kFormNodeMime)}; }
    // Only the first dragged item is described. It records the source tree's object name, the
    // item's UserRole data, whether it is top-level item 0, and its child count. houseDragEvent
    // checks each of these before it accepts a drop.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty())
            return nullptr;
        QTreeWidgetItem* it = items.first();
        DraggedNode n;
        n.tree = objectName();
        n.data = it->data(0, Qt::UserRole).toInt();
        n.first = it == topLevelItem(0);
        n.children = it->childCount();
        return MakeDraggedNode(token_, n);
    }
    // Copy only: a move would take the node out of the project tree.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

private:
    QString token_;
};

// Images of the house-file tree: 0 top, 2 level 1, 4 folder (takes forms),
// 6 document.
const QIcon& HouseImage(int index) {
    switch (index) {
    case kHouseImageTop:
        return GetProgramIcon(ProgramIcon::HouseFile);
    case kHouseImageLevel1:
        return GetProgramIcon(ProgramIcon::TreeGroup);
    case kHouseImageFolder:
        return GetProgramIcon(ProgramIcon::ChooseForms);
    default:
        return GetProgramIcon(ProgramIcon::TreeForm);
    }
}

} // namespace

// A window at address 0x1a2b in process 400 gives "1a2b:400". A drag from another window or
// another process therefore carries a different token and is refused.
QString HouseDragToken(const void* window) {
    return QString::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(window)), 16) +
           QLatin1Char(':') + QString::number(QCoreApplication::applicationPid());
}

QTreeWidget* NewFormNodeTree(QWidget* parent, const QString& token) {
    return new FormNodeTree(parent, token);
}

// The payload is five tab-separated fields: token, tree, data, first as "1" or "0", and children.
// ReadDraggedNode expects them in this same order.
QMimeData* MakeDraggedNode(const QString& token, const DraggedNode& n) {
    auto* m = new QMimeData;
    const QString text = QStringList{token, n.tree, QString::number(n.data),
                                     n.first ? QStringLiteral("1") : QStringLiteral("0"),
                                     QString::number(n.children)}
                             .join(QLatin1Char('\t'));
    m->setData(QString::fromLatin1(kFormNodeMime), text.toUtf8());
    return m;
}

bool ReadDraggedNode(const QMimeData* mime, const QString& token, DraggedNode& out) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(kFormNodeMime)))
        return false;
    const QStringList parts =
        QString::fromUtf8(mime->data(QString::fromLatin1(kFormNodeMime))).split(QLatin1Char('\t'));
    // A payload with a foreign token or the wrong field count is rejected before any field is
    // read.
    if (parts.size() != 5 || parts[0] != token)
        return false;
    bool okData = false, okKids = false;
    out.tree = parts[1];
    out.data = parts[2].toInt(&okData);
    // Any text other than "0" counts as first.
    out.first = parts[3] != QStringLiteral("0");
    out.children = parts[4].toInt(&okKids);
    // Both numbers have to parse. If they do not, false is returned, although out may already have
    // been partly filled.
    return okData && okKids;
}

// Records the UserRole data of every expanded node and of the current node, so that fillHouseTree
// can restore them. It must run before hausTree_ is cleared.
void TCbMainForm::rememberHouseTree() {
    houseExpanded_.clear();
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
        if (it->isExpanded())
            houseExpanded_.insert(it->data(0, Qt::UserRole).toInt());
        for (int i = 0; i < it->childCount(); ++i)
            walk(it->child(i));
    };
    for (int i = 0; i < hausTree_->topLevelItemCount(); ++i)
        walk(hausTree_->topLevelItem(i));
    QTreeWidgetItem* cur = hausTree_->currentItem();
    // With no current node, -3 is stored. This file uses -3 to mean that no node is to be
    // reselected.
    houseSelected_ = cur ? cur->data(0, Qt::UserRole).toInt() : -3;
}

void TCbMainForm::fillHouseTree() {
    hausTree_->clear();
    const Projekt* p = project();
    if (!p)
        return;
    std::function<void(const HouseNode&, QTreeWidgetItem*)> add = [&](const HouseNode& n,
                                                                      QTreeWidgetItem* parent) {
        auto* it = new QTreeWidgetItem(QStringList{FromCp1252(n.caption)});
        it->setIcon(0, HouseImage(n.image));
        it->setData(0, Qt::UserRole, n.data);
        it->setData(0, kImageRole, n.image);
        if (parent)
            parent->addChild(it);
        else
            hausTree_->addTopLevelItem(it);
        for (const HouseNode& c : n.children)
            add(c, it);
        // A node is expanded when the model asks for it or when it was expanded before the
        // rebuild.
        if (n.expanded || houseExpanded_.contains(n.data))
            it->setExpanded(true);
        if (n.data == houseSelected_)
            hausTree_->setCurrentItem(it);
    };
    for (const HouseNode& n : BuildHouseTree(*p))
        add(n, nullptr);
}

// Returns the current node only when it is selected, is not the first top-level node, and its data
// is above 0. Otherwise it returns null.
QTreeWidgetItem* TCbMainForm::innerHouseNode() const {
    QTreeWidgetItem* cur = hausTree_->currentItem();
    if (!cur || !cur->isSelected() || cur == hausTree_->topLevelItem(0) ||
        cur->data(0, Qt::UserRole).toInt() <= 0)
        return nullptr;
    return cur;
}

void TCbMainForm::showHousePopup(const QPoint& pos) {
    if (QTreeWidgetItem* it = hausTree_->itemAt(pos)) {
        hausTree_->setCurrentItem(it);
        PreparedSelection().houseFile = true;
    }
    const Projekt* p = project();
    const bool has = p && hausTree_->topLevelItemCount() > 0;
    QTreeWidgetItem* cur = hausTree_->currentItem();
    const bool selected = has && cur && cur->isSelected();
    const bool first = selected && cur == hausTree_->topLevelItem(0);
    QTreeWidgetItem* inner = has ? innerHouseNode() : nullptr;
    // Integer division by 100 turns node data into a form position, so data 1203 gives position
    // 12.
    const int innerPos = inner ? inner->data(0, Qt::UserRole).toInt() / 100 : -1;
    const FormListe* innerForm = inner ? p->FindForm(innerPos) : nullptr;

    hausMenu_->clear();
    auto item = [&](const char* name, const QString& caption, bool enabled, auto fn) {
        QAction* a = hausMenu_->addAction(caption, this, fn);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
    };
    item("HausBild", QStringLiteral("Grafik/Bild hin&zufügen"),
         inner && CanAddPicture(*p, innerPos), [this] { AddHousePicture(); });
    // Every selected node except the first top-level one can be printed on its own.
    item("HausDrucken", QStringLiteral("&drucken"), selected && !first,
         [this] { PrintHouseNode(); });
    // The entry is enabled whenever a node is selected and openFormView is set. However, the
    // handler opens only inner nodes.
    item("HausOeffnen", QStringLiteral("ö&ffnen"), selected && openFormView != nullptr, [this] {
        QTreeWidgetItem* c = innerHouseNode();
        if (c)
            openSelected(c);
    });
    item("HausBemerkung", QStringLiteral("&Bemerkung"), selected, [this] {
        QTreeWidgetItem* c = hausTree_->currentItem();
        if (c && c->data(0, Qt::UserRole).toInt() > 0)
            EditFormRemark(c->data(0, Qt::UserRole).toInt() / 100);
    });
    item("HausEntfernen", QStringLiteral("&entfernen"),
         innerForm && innerForm->satz != kSetStammHouse, [this] { RemoveFromHouse(); });
    // On the first top-level node the branch print covers the whole house file, so the caption
    // changes to say so. A node without children cannot print a branch.
    item("HausZweig",
         first ? QStringLiteral("&Hausakte drucken") : QStringLiteral("&Zweig drucken"),
         selected && cur->childCount() > 0, [this] { PrintHouseBranch(); });
    hausMenu_->popup(hausTree_->viewport()->mapToGlobal(pos));
}

// Returns true when the event is a drag event handled here. Drag leave is swallowed, and every
// other event type passes through.
bool TCbMainForm::houseDragEvent(QEvent* e) {
    const QEvent::Type t = e->type();
    if (t == QEvent::DragLeave)
        return true;
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop)
        return false;
    auto* de = static_cast<QDropEvent*>(e);
    DraggedNode n;
    const bool ours = projectOpen() && ReadDraggedNode(de->mimeData(), HouseDragToken(this), n) &&
                      (n.tree == QStringLiteral("PrjTree") || n.tree == QStringLiteral("HausTree"));
    if (t == QEvent::DragEnter) {
        // Entering is allowed for our nodes; each place under the pointer is judged on moving.
        if (ours) {
            de->setDropAction(Qt::CopyAction);
            de->accept();
        } else {
            de->ignore();
        }
        return true;
    }
    // A form node (data above 0, not the tree's first node, with page nodes)
    // onto a folder that takes it.
    bool ok = ours && n.data > 0 && !n.first && n.children > 0;
    int folder = -1, form = -1;
    QTreeWidgetItem* target = hausTree_->itemAt(de->position().toPoint());
    if (ok && target && target->data(0, kImageRole).toInt() == kHouseImageFolder) {
        folder = target->data(0, Qt::UserRole).toInt() / 100;
        form = n.data / 100;
        // The dragged node is accepted only over a node with the folder image whose position
        // CheckFileForm does not refuse. Anything else is ignored, so the cursor shows no drop
        // there.
        ok = CheckFileForm(*project(), folder, form) == FileRefusal::None;
    } else {
        ok = false;
    }
    if (!ok) {
        de->ignore();
        return true;
    }
    de->setDropAction(Qt::CopyAction);
    de->accept();
    // Filing happens on the drop itself and never on a move. The -3 clears the selection to be
    // restored when the trees are rebuilt.
    if (t == QEvent::Drop && FileForm(*project(), folder, form)) {
        // The trees are rebuilt once the drag has ended in the source tree.
        houseSelected_ = -3;
        QTimer::singleShot(0, this, [this] { Refresh(); });
    }
    return true;
}

// Does the same filing as a drop, but refreshes straight away because no drag is in progress.
bool TCbMainForm::FileIntoHouse(int folderPosition, int formPosition) {
    if (!projectOpen() || !FileForm(*project(), folderPosition, formPosition))
        return false;
    Refresh();
    return true;
}

void TCbMainForm::PrintHouseNode() {
    QTreeWidgetItem* cur = hausTree_->currentItem();
    if (!projectOpen() || !cur || cur == hausTree_->topLevelItem(0))
        return;
    const int pos = cur->data(0, Qt::UserRole).toInt() / 100;
    PreparedSelection().houseFile = true;
    PrintForms(this, project(), {pos}, store_, prompter_);
}

void TCbMainForm::PrintHouseBranch() {
    QTreeWidgetItem* cur = hausTree_->currentItem();
    if (!projectOpen() || !cur || cur->childCount() == 0)
        return;
    // The branch as the house file's model holds it, which the tree shows.
    const std::vector<HouseNode> tree = BuildHouseTree(*project());
    const HouseNode* node = FindHouseNode(tree, cur->data(0, Qt::UserRole).toInt());
    if (!node)
        return;
    bool cut = false;
    // BranchPositions stops at kMaxBranchPrint positions and sets cut when there were more. The
    // user is warned and only the first ones are printed.
    const std::vector<int> positions = BranchPositions(*node, kMaxBranchPrint, &cut);
    if (cut) {
        char msg[160];
        std::snprintf(msg, sizeof msg, kMsgBranchTooLong, kMaxBranchPrint, kMaxBranchPrint);
        prompter_.Tell(kCaptionAttention, msg, Icon::Warning);
    }
    bool houseBox = false; // this dialog does not offer "Hausakte mit ausdrucken ..."
    // Cancelling the printer dialog ends the branch print before anything is queued.
    if (!PrinterSetupDialog(this, kCaptionBranchPrint, houseBox, project()->HasHouseFile()))
        return;
    PreparedSelection().houseFile = true;
    PrintForms(this, project(), positions, store_, prompter_);
}

bool TCbMainForm::RemoveFromHouse() {
    QTreeWidgetItem* inner = innerHouseNode();
    if (!projectOpen() || !inner)
        return false;
    // If UnfileForm refuses, the tree and the selection stay as they are.
    if (!UnfileForm(*project(), inner->data(0, Qt::UserRole).toInt() / 100))
        return false;
    houseSelected_ = -3;
    Refresh();
    return true;
}

bool TCbMainForm::AddHousePicture() {
    QTreeWidgetItem* inner = innerHouseNode();
    if (!projectOpen() || !inner)
        return false;
    const int pos = inner->data(0, Qt::UserRole).toInt() / 100;
    if (!CanAddPicture(*project(), pos))
        return false;
    // When the picture document is full, the user gets a warning before any file is chosen.
    if (PictureDocumentFull(*project(), pos)) {
        prompter_.Tell(kCaptionAttention, kMsgPictureDocumentFull, Icon::Warning);
        return false;
    }
    // choosePicture may be unset. An empty path then ends the command, just as a cancelled choice
    // does.
    const std::string path = choosePicture ? choosePicture(*this, app_.projectFolder) : "";
    if (path.empty())
        return false;
    // The file is read with a size cap and must load as a picture. Otherwise the user is told it
    // cannot be read, and the project is left unchanged.
    std::optional<std::string> bytes = ReadFileBytes(path, kMaxPictureFileSize);
    if (!bytes || !LoadPictureBytes(*bytes)) {
        prompter_.Tell(kCaptionAttention,
                       "Grafik " + TextFromPath(path) + " kann nicht gelesen werden",
                       Icon::Warning);
        return false;
    }
    const bool ok = AddPicture(*project(), pos, TextFromPath(path), std::move(*bytes),
                               session_->SpecSource(*project()));
    // The tree is refreshed even when AddPicture fails. The method returns AddPicture's result.
    Refresh();
    return ok;
}

} // namespace plavoro
