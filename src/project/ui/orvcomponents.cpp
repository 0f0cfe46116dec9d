/*
 * Implements the browser widgets the open dialogs are built from. TOrvTreeView is a folder tree
 * that lists subfolders on first expansion and, when enabled, network shares. TOrvListView is a
 * file list showing one folder's rows through the current filter. TOrvFileFilterBox is the filter
 * combo box. The file also provides a rounded panel frame, a "..." button that runs a chooser, and
 * hand-drawn icons. Control runs from tree to list to path edit: a new current tree node loads its
 * folder into the list and writes it, with a trailing "/", into the edit, and a current list row
 * writes its own path. Tree and list items keep their path, fill state, kind, image and record
 * pointer in item user roles; the tree owns the TNR and NrInfo records and drops them on each
 * refresh.
 */
#include "project/ui/orvcomponents.h"

#include "platform/cp1252.h"
#include "platform/fsutil.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdlib>
#include <map>

namespace plavoro {

namespace {

// Item data slots: the path is set on every folder node and file row. Filled marks a tree node
// whose children were already listed. Kind picks the folder icon, image holds the row's browser
// image, and the record slot holds an NrInfo pointer.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
constexpr int kNrRole = Qt::UserRole + 4;
// Eight hand positions make one full turn of the clock.
constexpr int kClockImages = 8;

// "/a/b/" -> "/a/b"; the root stays "/".
std::string Trimmed(std::string p) {
    // A path made only of slashes, such as "//", also shrinks to "/".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string PathOf(const QTreeWidgetItem* item) {
    // A null item, or a node without a path such as "Arbeitsplatz" or the network root, gives an
    // empty string.
    return item ? item->data(0, kPathRole).toString().toStdString() : std::string();
}

// `path` lies in or below `folder` (both without trailing "/").
bool Below(const std::string& path, const std::string& folder) {
    // Example: folder "/home/a" holds "/home/a/x", but not "/home/ab", because the character after
    // the prefix is 'b' and not '/'.
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// The hand angle is step × 2π / 8; step 2 gives π/2, so the hand ends at (20, 12), pointing right,
// beside a fixed hand pointing up.
QPixmap ClockImage(int step) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 255, 225));
    p.drawEllipse(QRectF(2, 2, 20, 20));
    double a = step * 2 * M_PI / kClockImages;
    p.setPen(QPen(Qt::darkBlue, 2));
    p.drawLine(QPointF(12, 12), QPointF(12 + 8 * std::sin(a), 12 - 8 * std::cos(a)));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(12, 12), QPointF(12, 7));
    return pm;
}

// Kind 3, which network shares use, is a blue drive; kind 2 is a grey drive; every other kind,
// including the 0 of subfolders, is a yellow folder.
QIcon FolderIcon(int kind) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QColor fill = kind == 3   ? QColor(120, 170, 230)
                  : kind == 2 ? QColor(180, 180, 180)
                              : QColor(240, 200, 80);
    p.setPen(Qt::darkGray);
    p.setBrush(fill);
    if (kind == 2 || kind == 3) {
        p.drawRect(1, 5, 13, 7); // a drive
        p.setPen(Qt::darkGreen);
        p.drawPoint(12, 10);
    } else {
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 2);
    }
    return QIcon(pm);
}

} // namespace

static QIcon DrawBrowserIcon(int image);

QIcon BrowserIcon(int image) {
    // Built once per image and shared by every row.
    static auto* cache = new std::map<int, QIcon>();
    if (auto it = cache->find(image); it != cache->end())
        return it->second;
    return (*cache)[image] = DrawBrowserIcon(image);
}

static QIcon DrawBrowserIcon(int image) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    // kImageNoProject gives a grey page with a red cross; every other image gives a lined white
    // page, with a brown box added for kImageArchived.
    p.setBrush(image == kImageNoProject ? QColor(225, 225, 225) : Qt::white);
    p.drawRect(3, 1, 10, 14);
    if (image == kImageNoProject) {
        p.setPen(QPen(Qt::red, 1.5));
        p.drawLine(5, 5, 11, 11);
        p.drawLine(11, 5, 5, 11);
    } else {
        p.setPen(Qt::blue);
        for (int y = 4; y < 13; y += 3)
            p.drawLine(5, y, 11, y);
        if (image == kImageArchived) {
            p.setPen(Qt::darkRed);
            p.setBrush(QColor(200, 150, 90));
            p.drawRect(7, 9, 8, 6);
        }
    }
    return QIcon(pm);
}

// ---- TOrvTreeView ----

TOrvTreeView::TOrvTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    // mounts_ supplies the text passed to LocalRoots and NetworkShares; if it is empty, an empty
    // string is passed instead.
    mounts_ = [] { return ReadMounts(); };
    const char* h = std::getenv("HOME");
    // Without HOME set, an empty home path goes to LocalRoots.
    home_ = h ? h : "";
    clock_.setInterval(15);
    connect(&clock_, &QTimer::timeout, this, [this] { tickClock(); });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        // Expanding the network root enumerates the shares; every other node lists its subfolders
        // on its first expansion.
        if (it == netRoot_)
            enumerateNetwork();
        else
            DoExpandThread(it);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur) {
        std::string path = PathOf(cur);
        // Pathless roots are ignored, so selecting "Arbeitsplatz" leaves the list, the edit and
        // folderChanged untouched.
        if (path.empty())
            return;
        current_ = path;
        if (list_)
            list_->LoadFolder(path);
        if (edit_)
            edit_->setText(QString::fromStdString(path == "/" ? path : path + "/"));
        emit folderChanged(QString::fromStdString(path));
    });
}

TOrvTreeView::~TOrvTreeView() = default;

// The number is the record's index in nrs_. The parent keeps only a raw pointer; nrs_ owns the
// record.
TNR* TOrvTreeView::newNr(const std::string& name, TNR* parent) {
    auto nr = std::make_unique<TNR>();
    nr->name = name;
    nr->parent = parent;
    nr->number = static_cast<int>(nrs_.size());
    if (parent)
        parent->children.push_back(nr.get());
    nrs_.push_back(std::move(nr));
    return nrs_.back().get();
}

QTreeWidgetItem* TOrvTreeView::addFolderNode(QTreeWidgetItem* parent, const QString& text,
                                             const std::string& path, int kind) {
    // ShowIndicator shows the expand arrow before any child exists; it is removed once listing
    // finds none.
    auto* it = new QTreeWidgetItem(parent, QStringList(text));
    it->setData(0, kPathRole, QString::fromStdString(path));
    it->setData(0, kKindRole, kind);
    it->setIcon(0, FolderIcon(kind));
    it->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return it;
}

void TOrvTreeView::DoRefreshThread(const std::string& path) {
    busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The items go first, then the records their record slot points to, so no item is left
    // pointing at a freed record.
    clear();
    nrs_.clear();
    infos_.clear();
    netRoot_ = nullptr;
    // The local root is always nrs_[0], so when the network is scanned its record is nrs_[1],
    // which enumerateNetwork relies on.
    localRoot_ = new QTreeWidgetItem(this, QStringList(QStringLiteral("Arbeitsplatz")));
    TNR* local = newNr("Arbeitsplatz", nullptr);
    local->node = localRoot_;
    auto info = std::make_unique<NrInfo>(NrInfo{local, local->number, -1, false});
    localRoot_->setData(0, kNrRole, QVariant::fromValue(static_cast<void*>(info.get())));
    infos_.push_back(std::move(info));
    for (const TreeRoot& r : LocalRoots(mounts_ ? mounts_() : std::string(), home_))
        addFolderNode(localRoot_, QString::fromStdString(r.text), r.path, r.kind);
    // Expanding the local root adds nothing, because DoExpandThread skips pathless nodes; its
    // roots were added just above.
    localRoot_->setExpanded(true);
    if (scanNetwork_) {
        netRoot_ = new QTreeWidgetItem(this, QStringList(QStringLiteral("Gesamtes Netzwerk")));
        netRoot_->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        TNR* net = newNr("Gesamtes Netzwerk", nullptr);
        net->node = netRoot_;
        auto ni = std::make_unique<NrInfo>(NrInfo{net, net->number, -1, false});
        netRoot_->setData(0, kNrRole, QVariant::fromValue(static_cast<void*>(ni.get())));
        infos_.push_back(std::move(ni));
    }
    QApplication::restoreOverrideCursor();
    busy_ = false;
    // GoTo runs after busy_ is cleared and makes the target node current, which loads the list.
    GoTo(path);
}

void TOrvTreeView::enumerateNetwork() {
    // The filled flag limits enumeration to once per refresh; a later expansion only shows the
    // rows already there.
    if (!netRoot_ || netRoot_->data(0, kFilledRole).toBool())
        return;
    netRoot_->setData(0, kFilledRole, true);
    busy_ = true;
    startClock();
    TNR* root = nrs_.size() > 1 ? nrs_[1].get() : nullptr;
    for (const TreeRoot& r : NetworkShares(mounts_ ? mounts_() : std::string())) {
        TNR* nr = newNr(r.text, root);
        nr->resource = r;
        nr->node = addFolderNode(netRoot_, QString::fromStdString(r.text), r.path, 3);
        auto ni = std::make_unique<NrInfo>(NrInfo{nr, nr->number, 3, false});
        nr->node->setData(0, kNrRole, QVariant::fromValue(static_cast<void*>(ni.get())));
        infos_.push_back(std::move(ni));
        // Let the user see the progress.
        viewport()->repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // With no shares found, the expand arrow disappears.
    if (netRoot_->childCount() == 0)
        netRoot_->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    stopClock();
    busy_ = false;
}

void TOrvTreeView::DoExpandThread(QTreeWidgetItem* node) {
    // Null, already filled and pathless nodes are skipped. The flag is set before listing so that
    // a repeated expansion adds no duplicate rows.
    if (!node || node->data(0, kFilledRole).toBool() || PathOf(node).empty())
        return;
    busy_ = true;
    node->setData(0, kFilledRole, true);
    std::string path = PathOf(node);
    for (const std::string& name : SubFolders(path))
        addFolderNode(node, QString::fromStdString(name), JoinPath(path, name), 0);
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    busy_ = false;
}

bool TOrvTreeView::GoTo(const std::string& rawPath) {
    // Backslashes become slashes and trailing slashes go; only an existing absolute directory is
    // accepted.
    std::string path = Trimmed(ToSlashes(rawPath));
    if (path.empty() || path[0] != '/' || !DirExists(path))
        return false;
    // The root node that holds the path most closely.
    QTreeWidgetItem* best = nullptr;
    size_t bestLen = 0;
    // Among the top-level children, the one whose path holds the target most closely wins: with
    // roots "/" and "/home/a", the target "/home/a/x" picks "/home/a" (length 7 over 1).
    auto consider = [&](QTreeWidgetItem* top) {
        for (int i = 0; top && i < top->childCount(); ++i) {
            QTreeWidgetItem* c = top->child(i);
            std::string p = Trimmed(PathOf(c));
            if (Below(path, p) && (best == nullptr || p.size() > bestLen)) {
                best = c;
                bestLen = p.size();
            }
        }
    };
    consider(localRoot_);
    // Shares count only once the network has been enumerated; GoTo never starts a scan.
    if (netRoot_ && netRoot_->data(0, kFilledRole).toBool())
        consider(netRoot_);
    if (!best)
        return false;
    QTreeWidgetItem* node = best;
    std::string at = Trimmed(PathOf(node));
    while (at != path) {
        DoExpandThread(node);
        node->setExpanded(true);
        // The next component starts after the current path and its slash. Example: at "/home/a" in
        // "/home/a/x/y", from = 8 and end = 9, giving "x"; at the root, from = 1.
        size_t from = at == "/" ? 1 : at.size() + 1;
        size_t end = path.find('/', from);
        std::string part =
            path.substr(from, end == std::string::npos ? std::string::npos : end - from);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount(); ++i)
            if (BaseName(PathOf(node->child(i))) == part) {
                next = node->child(i);
                break;
            }
        // If a component is not among the listed subfolders, the walk stops at the deepest node
        // reached.
        if (!next)
            break;
        node = next;
        at = Trimmed(PathOf(node));
    }
    // Making the node current fires the current-item handler, which loads the list and sets the
    // edit; the result is true only for an exact match.
    setCurrentItem(node);
    scrollToItem(node);
    return at == path;
}

std::string TOrvTreeView::currentFolder() const {
    return current_;
}

void TOrvTreeView::startClock() {
    // Each run starts at image 0 with the panel shown, if a panel was set.
    clockStep_ = 0;
    if (panel_) {
        panel_->setPixmap(ClockImage(0));
        panel_->show();
    }
    clock_.start();
}

void TOrvTreeView::stopClock() {
    clock_.stop();
    if (panel_)
        panel_->hide();
}

void TOrvTreeView::tickClock() {
    // The step cycles 0, 1, …, 7, 0, advancing every 15 ms.
    clockStep_ = (clockStep_ + 1) % kClockImages;
    if (panel_)
        panel_->setPixmap(ClockImage(clockStep_));
}

// ---- TOrvFileFilterBox ----

TOrvFileFilterBox::TOrvFileFilterBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    // Every index change reports the new pattern; a list connected through setFilterBox refreshes
    // on it.
    connect(this, &QComboBox::currentIndexChanged, this,
            [this](int) { emit filterChanged(QString::fromStdString(pattern())); });
}

void TOrvFileFilterBox::setFilters(const std::vector<FileFilter>& filters) {
    filters_ = filters;
    // Signals are blocked while rebuilding, so neither the clear nor the new selection emits
    // filterChanged; the list is not refreshed here.
    QSignalBlocker block(this);
    clear();
    for (const FileFilter& f : filters_)
        addItem(FromCp1252(f.text), QString::fromStdString(f.pattern));
    // The first filter is preselected; an empty list leaves no selection, and pattern() then
    // returns kFilterAll.
    setCurrentIndex(filters_.empty() ? -1 : 0);
}

std::string TOrvFileFilterBox::pattern() const {
    int i = currentIndex();
    // An index of -1, or one past the list, falls back to kFilterAll.
    if (i < 0 || i >= static_cast<int>(filters_.size()))
        return kFilterAll;
    return filters_[static_cast<size_t>(i)].pattern;
}

// The first filter with an equal pattern becomes current, which emits filterChanged; without a
// match nothing changes and the result is false.
bool TOrvFileFilterBox::selectPattern(const std::string& pattern) {
    for (size_t i = 0; i < filters_.size(); ++i)
        if (filters_[i].pattern == pattern) {
            setCurrentIndex(static_cast<int>(i));
            return true;
        }
    return false;
}

// ---- TOrvListView ----

TOrvListView::TOrvListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setSortingEnabled(true);
    // Single selection keeps selectedPath to at most one path.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setProjectColumns(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur) {
        // A current row copies its stored path, not its shown name, into the edit.
        if (cur && edit_)
            edit_->setText(cur->data(0, kPathRole).toString());
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        if (it)
            emit fileChosen(it->data(0, kPathRole).toString());
    });
}

namespace {
// The columns' widths of the original layout, the least each column gets.
constexpr int kProjectColumnWidths[] = {110, 14, 155, 40, 97, 97, 36};
constexpr int kFileColumnWidth = 200;
} // namespace

void TOrvListView::setProjectColumns(bool on) {
    projects_ = on;
    // Switching the columns drops all rows; the folder has to be loaded again.
    clear();
    if (on) {
        setHeaderLabels({QStringLiteral("Projekt"), QStringLiteral("*"),
                         QStringLiteral("Bemerkung"), QStringLiteral("Land"),
                         QStringLiteral("erstellt"), QStringLiteral("geändert"),
                         QStringLiteral("Vers.")});
        for (int i = 0; i < 7; ++i)
            setColumnWidth(i, kProjectColumnWidths[i]);
    } else {
        setHeaderLabels({QStringLiteral("Datei")});
        setColumnWidth(0, kFileColumnWidth);
    }
    // Rows sort by name, ascending, until the user clicks another header.
    sortByColumn(0, Qt::AscendingOrder);
}

void TOrvListView::fitColumns() {
    // Names, dates and the version are shown whole: each column is as wide as
    // its header and its widest entry, and never narrower than its first width.
    for (int c = 0; c < columnCount(); ++c) {
        // Example: the "Land" column is at least 40 pixels wide even when every entry is narrower;
        // the file list's only column is at least 200.
        const int least = projects_ && c < 7 ? kProjectColumnWidths[c] : kFileColumnWidth;
        resizeColumnToContents(c);
        if (columnWidth(c) < least)
            setColumnWidth(c, least);
    }
}

void TOrvListView::setFilterBox(TOrvFileFilterBox* box) {
    box_ = box;
    // Each filter change calls Refresh.
    if (box_)
        connect(box_, &TOrvFileFilterBox::filterChanged, this, [this] { Refresh(); });
}

std::string TOrvListView::filter() const {
    // Without a filter box, every file passes.
    return box_ ? box_->pattern() : std::string(kFilterAll);
}

void TOrvListView::LoadFolder(const std::string& folder) {
    // The folder is recorded even when empty; filter() and the dialogs read it back through
    // folder().
    folder_ = folder;
    clear();
    if (folder.empty())
        return;
    // Sorting is off while rows are inserted and is turned back on afterwards, which sorts the
    // whole list once by the current column.
    setSortingEnabled(false);
    for (const BrowserRow& r : ListFolder(folder, filter(), projects_)) {
        auto* it = new QTreeWidgetItem(this);
        it->setText(0, QString::fromStdString(r.name));
        it->setIcon(0, BrowserIcon(r.image));
        // Paths are kept as the file system's bytes.
        it->setData(0, kPathRole, QString::fromStdString(r.path));
        it->setData(0, kImageRole, r.image);
        if (projects_) {
            // Column 1 ("*") is left blank here; the detail texts arrive as CP1252 and are
            // converted for display.
            it->setText(2, FromCp1252(r.remark));
            it->setText(3, FromCp1252(r.land));
            it->setText(4, FromCp1252(r.erstellt));
            it->setText(5, FromCp1252(r.geaendert));
            it->setText(6, FromCp1252(r.version));
        }
    }
    setSortingEnabled(true);
    fitColumns();
}

std::string TOrvListView::selectedPath() const {
    QList<QTreeWidgetItem*> sel = selectedItems();
    // None or several selected rows both give an empty path.
    if (sel.size() != 1)
        return std::string();
    return sel[0]->data(0, kPathRole).toString().toStdString();
}

// Returns the first top-level row whose name column matches exactly, or nullptr.
QTreeWidgetItem* TOrvListView::row(const QString& name) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->text(0) == name)
            return topLevelItem(i);
    return nullptr;
}

int TOrvListView::rowImage(const QTreeWidgetItem* item) {
    // A null item gives -1; a row without an image value gives 0.
    return item ? item->data(0, kImageRole).toInt() : -1;
}

// ---- TOrvShape ----

TOrvShape::TOrvShape(QWidget* parent) : QFrame(parent) {
    // Both colours derive from the inactive highlight colour, lightened to 160 %.
    OrvInnerColor = palette().color(QPalette::Inactive, QPalette::Highlight).lighter(160);
    OrvOuterColor = OrvInnerColor;
    // The margins keep child widgets inside the inner rectangle and clear of the shadow on the
    // right and bottom.
    setContentsMargins(OrvHBorder + 4, OrvHOben + 2, OrvHBorder + OrvHShadow + 4,
                       OrvHBorder + OrvHShadow + 4);
}

void TOrvShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel pen sharp; the shadow width is kept free on the right
    // and bottom.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -OrvHShadow - 0.5, -OrvHShadow - 0.5);
    double rad = OrvHRadius / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(OrvShadowColor);
    // The shadow is drawn first, offset by its width, so the outer and inner rounded rectangles
    // cover all but its edge.
    p.drawRoundedRect(r.translated(OrvHShadow, OrvHShadow), rad, rad);
    p.setBrush(OrvOuterColor);
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawRoundedRect(r, rad, rad);
    QRectF inner = r.adjusted(OrvHBorder, OrvHOben, -OrvHBorder, -OrvHBorder);
    p.setBrush(OrvInnerColor.lighter(115));
    p.drawRoundedRect(inner, rad / 2, rad / 2);
}

// ---- TOrvSpeedBtn ----

TOrvSpeedBtn::TOrvSpeedBtn(QWidget* parent) : QToolButton(parent) {
    setText(QStringLiteral("..."));
    connect(this, &QToolButton::clicked, this, [this] { run(); });
}

void TOrvSpeedBtn::run() {
    // Without a dialog callback, clicking does nothing.
    if (!dialog)
        return;
    // The edit's current text, as UTF-8, is handed to the chooser as its start.
    std::string start = edit_ ? edit_->text().toStdString() : std::string();
    std::string chosen = dialog(window(), start);
    // An empty result, such as a cancelled chooser, leaves the edit as it was.
    if (!chosen.empty() && edit_)
        edit_->setText(QString::fromStdString(chosen));
}

} // namespace plavoro
