/*
 * Builds the project open dialog (TCbOpenDlg) and the picture open dialog (TCbGrafikOpen). The
 * project dialog offers delete, rename, copy, archive and list printing; the picture dialog offers
 * a preview and a choice between embedding and linking. Both wire a TOrvTreeView, a TOrvListView,
 * a filter box and one path edit together: the tree fills the list when the folder changes, and
 * both write into the edit. Start must follow construction to set the network flag and the filters
 * and to move the tree to the start folder. OK then classifies the typed path, descending into a
 * folder or accepting a file. ChooseProject and ChoosePicture run the dialogs modally, swapping
 * the application title around exec; the project dialog's position is kept between calls.
 */
#include "project/ui/opendlg.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/gfx/pageimage.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projectops.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace plavoro {

namespace {

// The label's "&" letter moves focus to `buddy`, which is how Alt+letter reaches the tree, list,
// edit and filter box.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

// With autoDefault off, a button does not become the Enter target when it gets focus, so Enter in
// the path edit only ever reaches the button marked default (OK).
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A typed name without a leading "/" means a name in the shown folder.
std::string TypedPath(const QString& text, const std::string& folder) {
    // Examples: "p.prj" in folder "/home/a" is joined by JoinPath onto "/home/a". "/tmp/p.prj" is
    // returned as it is. A blank text, or any text while no folder is shown, is returned unjoined.
    std::string typed = PathFromQt(text.trimmed());
    if (typed.empty() || typed[0] == '/' || folder.empty())
        return typed;
    return JoinPath(folder, typed);
}

QPoint& KeptPosition() {
    // (-1, -1) marks "no position kept yet"; ChooseProject only moves the dialog once x is 0 or
    // more, which happens after the first run.
    static QPoint pos(-1, -1);
    return pos;
}

} // namespace

// ---- TCbOpenDlg ----

TCbOpenDlg::TCbOpenDlg(Prompter& prompter, const SettingsStore* store,
                       const std::string& formFolder, bool archive, QWidget* parent)
    : QDialog(parent), prompter_(prompter), store_(store), formFolder_(formFolder),
      archive_(archive) {
    setObjectName(QStringLiteral("TCbOpenDlg"));
    setWindowTitle(QStringLiteral("Projekt öffnen ..."));
    tree_ = new TOrvTreeView(this);
    tree_->setObjectName(QStringLiteral("DirTree"));
    list_ = new TOrvListView(this);
    list_->setObjectName(QStringLiteral("FileList"));
    filter_ = new TOrvFileFilterBox(this);
    filter_->setObjectName(QStringLiteral("FilterBox"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("Projekt"));
    // The clock panel stays hidden until the tree shows it while network shares are enumerated.
    auto* clock = new QLabel(this);
    clock->setObjectName(QStringLiteral("ClockPanel"));
    clock->hide();
    // The tree loads the list and writes the folder into the edit; the list writes the selected
    // file's path into the edit; a filter change refreshes the list.
    tree_->setFileList(list_);
    tree_->setPathEdit(edit_);
    tree_->setAnimationPanel(clock);
    list_->setPathEdit(edit_);
    list_->setFilterBox(filter_);
    list_->setProjectColumns(true);

    auto* ok = Button(QStringLiteral("&OK"), "BitBtn1", this);
    ok->setDefault(true);
    auto* cancel = Button(QStringLiteral("&Abbruch"), "BitBtn2", this);
    del_ = Button(QStringLiteral("&Löschen"), "BtnLoeschen", this);
    rename_ = Button(QStringLiteral("&Name"), "BtnName", this);
    copy_ = Button(QStringLiteral("&Kopie"), "BtnKopie", this);
    toArchive_ = Button(QStringLiteral("in Archi&v"), "BtnArchiv", this);
    fromArchive_ = Button(QStringLiteral("aus A&rchiv"), "BtnAusArchiv", this);
    // These are only the starting states; updateButtons swaps the two buttons per selection.
    toArchive_->setVisible(!archive_);
    fromArchive_->setVisible(archive_);
    print_ = new QToolButton(this);
    print_->setObjectName(QStringLiteral("CmDruck"));
    print_->setText(QStringLiteral("Projektliste drucken"));
    print_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    print_->setIcon(BrowserIcon(kImageFile));
    print_->setAutoRaise(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(QStringLiteral("&Verzeichnis:"), tree_, this), 0, 0);
    // The clock shares the first cell with the directory label, pushed to its right edge.
    grid->addWidget(clock, 0, 0, Qt::AlignRight);
    grid->addWidget(BuddyLabel(QStringLiteral("Projekt&liste:"), list_, this), 0, 1);
    grid->addWidget(tree_, 1, 0);
    grid->addWidget(list_, 1, 1);
    grid->addWidget(BuddyLabel(QStringLiteral("&Projektdatei:"), edit_, this), 2, 0, 1, 2);
    grid->addWidget(edit_, 3, 0, 1, 2);
    grid->addWidget(BuddyLabel(QStringLiteral("Datei&format:"), filter_, this), 4, 0);
    grid->addWidget(filter_, 5, 0);
    grid->addWidget(print_, 5, 1, Qt::AlignLeft);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, del_, rename_, copy_, toArchive_, fromArchive_})
        buttons->addWidget(b);
    buttons->addStretch();
    // The button column spans grid rows 1 to 5 in column 2.
    grid->addLayout(buttons, 1, 2, 5, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 5);
    resize(880, 460);

    connect(ok, &QPushButton::clicked, this, &TCbOpenDlg::DoOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(del_, &QPushButton::clicked, this, &TCbOpenDlg::DoDelete);
    connect(rename_, &QPushButton::clicked, this, &TCbOpenDlg::DoRename);
    connect(copy_, &QPushButton::clicked, this, &TCbOpenDlg::DoCopy);
    connect(toArchive_, &QPushButton::clicked, this, &TCbOpenDlg::DoArchive);
    connect(fromArchive_, &QPushButton::clicked, this, &TCbOpenDlg::DoArchive);
    connect(print_, &QToolButton::clicked, this, &TCbOpenDlg::DoPrintList);
    // A double-click has already set the edit through the list's current-row handler, so DoOk sees
    // that file's path.
    connect(list_, &TOrvListView::fileChosen, this, [this] { DoOk(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &TCbOpenDlg::updateButtons);
    connect(tree_, &TOrvTreeView::folderChanged, this, &TCbOpenDlg::updateButtons);
    // With nothing selected yet, this leaves delete, rename, copy and archive disabled.
    updateButtons();
}

void TCbOpenDlg::Start(const std::string& startFolder) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A null store turns both the network scan and re-archiving off.
    tree_->setScanNetwork(store_ && store_->GetFlag(Key::OPTION_SCANNETWORK));
    list_->setReArchive(store_ && store_->GetFlag(Key::OPTION_ISREARCHIVE));
    filter_->setFilters(ProjectFilters());
    // If the start folder is not an existing absolute directory, GoTo finds no node; no folder
    // becomes current and the list stays empty.
    tree_->DoRefreshThread(startFolder);
    QApplication::restoreOverrideCursor();
    updateButtons();
}

void TCbOpenDlg::updateButtons() {
    // selectedPath is empty unless exactly one row is selected, so every per-file button needs a
    // single selection.
    bool one = !list_->selectedPath().empty();
    del_->setEnabled(one);
    rename_->setEnabled(one);
    copy_->setEnabled(one);
    // "aus A&rchiv" takes the place of "in Archi&v" on an archived project; outside
    // the archive dialog, taking one back needs the re-import to be allowed.
    const QList<QTreeWidgetItem*> sel = list_->selectedItems();
    const bool archived =
        one && sel.size() == 1 && TOrvListView::rowImage(sel.first()) == kImageArchived;
    toArchive_->setVisible(!archive_ && !archived);
    fromArchive_->setVisible(archive_ || archived);
    // Without an archive hook both archive buttons stay disabled, whatever is selected.
    bool hook = one && ProjectBrowserHooks().archive != nullptr;
    toArchive_->setEnabled(hook && !archived);
    // Example: in the normal dialog with an archived row and re-archiving off, "aus A&rchiv" is
    // shown but disabled.
    fromArchive_->setEnabled(hook && (archive_ || (archived && list_->reArchive())));
    // Printing needs the hook and a loaded folder; selection does not matter.
    print_->setEnabled(ProjectBrowserHooks().printList != nullptr && !list_->folder().empty());
}

void TCbOpenDlg::DoOk() {
    std::string path = TypedPath(edit_->text(), list_->folder());
    // A folder moves the tree there, which reloads the list and rewrites the edit. A file ends the
    // dialog with that path. Anything else leaves the dialog open without a message.
    switch (ClassifyPath(path)) {
    case OkTarget::Folder:
        tree_->GoTo(path);
        break;
    case OkTarget::File:
        chosen_ = path;
        accept();
        break;
    case OkTarget::Nothing:
        break;
    }
}

void TCbOpenDlg::DoDelete() {
    std::string path = list_->selectedPath();
    if (path.empty())
        return;
    // The list is refreshed whatever the answer to the delete question was.
    AskDeleteProjectFile(path, prompter_);
    list_->Refresh();
    updateButtons();
}

std::string TCbOpenDlg::askName(const QString& caption, const QString& prompt,
                                const QString& preset) {
    // Cancel, or a text that is blank after trimming, both yield an empty name, which callers
    // treat as "do nothing".
    bool ok = false;
    QString text =
        QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, preset, &ok).trimmed();
    if (!ok || text.isEmpty())
        return std::string();
    // A name the model cannot hold is refused before any file is touched.
    if (!FitsCp1252(text)) {
        prompter_.Tell("Fehler", opsmsg::kInvalidName, Icon::Error);
        return std::string();
    }
    // The name goes to the file operations as CP1252 bytes, not as UTF-8.
    return ToCp1252(text);
}

void TCbOpenDlg::DoRename() {
    std::string path = list_->selectedPath();
    if (path.empty())
        return;
    // The current file name is offered as the preset so the user can edit it.
    QString file = QtPath(BaseName(path));
    std::string name =
        askName(QStringLiteral("Umbenennen"),
                QStringLiteral("Projektdatei \"%1\" umbenennen in ... ?").arg(file), file);
    // If the name, in the form DiskName gives it, equals the current file name, no rename is
    // attempted and the list is not refreshed.
    if (name.empty() || DiskName(name) == BaseName(path))
        return;
    RenameProjectFile(path, name, prompter_);
    list_->Refresh();
    updateButtons();
}

void TCbOpenDlg::DoCopy() {
    std::string path = list_->selectedPath();
    if (path.empty())
        return;
    // The target is a name inside the shown folder.
    std::string name =
        askName(QStringLiteral("Kopieren"),
                QStringLiteral("Projektdatei \"%1\" kopieren nach ... ?").arg(QtPath(path)),
                QtPath(BaseName(path)));
    if (name.empty())
        return;
    // The form folder given to the constructor is passed on to the copy.
    CopyProjectFile(path, name, formFolder_, prompter_);
    list_->Refresh();
    updateButtons();
}

void TCbOpenDlg::DoArchive() {
    std::string path = list_->selectedPath();
    if (path.empty() || !ProjectBrowserHooks().archive)
        return;
    // The hook receives the dialog's archive flag, not which of the two buttons was clicked.
    ProjectBrowserHooks().archive(path, archive_);
    list_->Refresh();
    updateButtons();
}

void TCbOpenDlg::DoPrintList() {
    if (list_->folder().empty() || !ProjectBrowserHooks().printList)
        return;
    // The list is printed with the filter pattern currently chosen in the filter box.
    ProjectBrowserHooks().printList(list_->folder(), list_->filter());
}

// ---- TCbGrafikOpen ----

TCbGrafikOpen::TCbGrafikOpen(const SettingsStore* store, QWidget* parent)
    : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("TCbGrafikOpen"));
    setWindowTitle(QStringLiteral("Grafik öffnen ..."));
    tree_ = new TOrvTreeView(this);
    tree_->setObjectName(QStringLiteral("DirTree"));
    list_ = new TOrvListView(this);
    list_->setObjectName(QStringLiteral("FileList"));
    // Picture mode shows the single "Datei" column with no project details.
    list_->setProjectColumns(false);
    filter_ = new TOrvFileFilterBox(this);
    filter_->setObjectName(QStringLiteral("FilterBox"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("Grafikdatei"));
    auto* clock = new QLabel(this);
    // This clock panel serves the same network animation as in the project dialog.
    clock->hide();
    tree_->setFileList(list_);
    tree_->setPathEdit(edit_);
    tree_->setAnimationPanel(clock);
    list_->setPathEdit(edit_);
    list_->setFilterBox(filter_);

    preview_ = new QCheckBox(QStringLiteral("&Vorschau"), this);
    preview_->setObjectName(QStringLiteral("Vorschau"));
    size_ = new QLabel(QStringLiteral("   Größe : "), this);
    size_->setObjectName(QStringLiteral("Groesse"));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("PreviewPanel"));
    // The preview image is scaled to this box less 4 pixels, leaving room for the sunken frame.
    picture_->setFixedSize(200, 200);
    picture_->setFrameShape(QFrame::Panel);
    picture_->setFrameShadow(QFrame::Sunken);
    picture_->setAlignment(Qt::AlignCenter);
    auto* choice = new QGroupBox(QStringLiteral("  Grafik in Projekt ...  "), this);
    embed_ = new QRadioButton(QStringLiteral("ein&fügen"), choice);
    embed_->setObjectName(QStringLiteral("Einfuegen"));
    link_ = new QRadioButton(QStringLiteral("verk&nüpfen"), choice);
    link_->setObjectName(QStringLiteral("Verknuepfen"));
    // Embedding is preselected; DoOk stores the state of this button as ChosenPicture::embed.
    embed_->setChecked(true);
    auto* cl = new QVBoxLayout(choice);
    cl->addWidget(embed_);
    cl->addWidget(link_);

    auto* ok = Button(QStringLiteral("&OK"), "BitBtn1", this);
    ok->setDefault(true);
    auto* cancel = Button(QStringLiteral("&Abbruch"), "BitBtn2", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(QStringLiteral("&Verzeichnis:"), tree_, this), 0, 0);
    grid->addWidget(clock, 0, 0, Qt::AlignRight);
    grid->addWidget(BuddyLabel(QStringLiteral("Datei&liste:"), list_, this), 0, 1);
    grid->addWidget(tree_, 1, 0);
    grid->addWidget(list_, 1, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(preview_);
    side->addWidget(picture_);
    side->addWidget(size_);
    side->addWidget(choice);
    side->addStretch();
    side->addWidget(ok);
    side->addWidget(cancel);
    // The side column spans all six grid rows in column 2, with OK and Cancel at its bottom.
    grid->addLayout(side, 0, 2, 6, 1);
    grid->addWidget(BuddyLabel(QStringLiteral("&Grafikdatei:"), edit_, this), 2, 0, 1, 2);
    grid->addWidget(edit_, 3, 0, 1, 2);
    grid->addWidget(BuddyLabel(QStringLiteral("Datei&format:"), filter_, this), 4, 0);
    grid->addWidget(filter_, 5, 0);
    grid->setColumnStretch(1, 3);
    resize(820, 440);

    // The preview setting is read from the store, and each toggle writes it back when a store
    // exists and redraws the preview.
    preview_->setChecked(store_ && store_->GetFlag(Key::OPENGRAFIK_DOVORSCHAU));
    connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
        if (store_)
            store_->SetFlag(Key::OPENGRAFIK_DOVORSCHAU, on);
        showPreview();
    });
    // Every change of the edit redraws the preview, including a folder path written by the tree,
    // which only clears it.
    connect(edit_, &QLineEdit::textChanged, this, [this] { showPreview(); });
    // The path edit's label has its own letter here; Alt+P reaches it as in the project dialog.
    auto* toPath = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_P), this);
    connect(toPath, &QShortcut::activated, edit_,
            [this] { edit_->setFocus(Qt::ShortcutFocusReason); });
    connect(ok, &QPushButton::clicked, this, &TCbGrafikOpen::DoOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &TOrvListView::fileChosen, this, [this] { DoOk(); });
}

void TCbGrafikOpen::Start(const std::string& startFolder) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tree_->setScanNetwork(store_ && store_->GetFlag(Key::OPTION_SCANNETWORK));
    // Unlike the project dialog, re-archiving and project columns play no part here.
    filter_->setFilters(PictureFilters());
    tree_->DoRefreshThread(startFolder);
    QApplication::restoreOverrideCursor();
}

void TCbGrafikOpen::showPreview() {
    // The panel is cleared first. It stays empty, with the size text reset, when the preview is
    // off, the path is not a file, the file does not match the picture filter, or loading fails.
    picture_->clear();
    std::string path = PathFromQt(edit_->text());
    if (!preview_->isChecked() || ClassifyPath(path) != OkTarget::File ||
        !FilterMatches(kFilterPictures, path)) {
        size_->setText(QStringLiteral("   Größe : "));
        return;
    }
    std::optional<Picture> pic = LoadPictureFile(path);
    if (!pic) {
        size_->setText(QStringLiteral("   Größe : "));
        return;
    }
    QSize px;
    QImage shown;
    if (pic->isMetafile()) {
        // Metafile extents are in hundredths of a millimetre, so pixels = extent × kPictureDpi /
        // 2540; for example, a width of 5080 gives 2 × kPictureDpi pixels.
        px = QSize(qRound(pic->himetric.width() * kPictureDpi / 2540.0),
                   qRound(pic->himetric.height() * kPictureDpi / 2540.0));
        // The picture is fitted into a 196 × 196 box keeping its aspect ratio; expandedTo keeps a
        // degenerate extent from producing a zero-sized image.
        QSize box = px.scaled(picture_->size() - QSize(4, 4), Qt::KeepAspectRatio);
        shown = QImage(box.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        shown.fill(Qt::white);
        QPainter p(&shown);
        DrawMetafileInBox(p, *pic->metafile, QRectF(QPointF(0, 0), QSizeF(shown.size())));
    } else {
        // The size label reports the picture's own pixel size, not the scaled preview.
        px = pic->image.size();
        shown = pic->image.scaled(picture_->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
    }
    picture_->setPixmap(QPixmap::fromImage(shown));
    size_->setText(QStringLiteral("   Größe: %1x%2").arg(px.width()).arg(px.height()));
}

void TCbGrafikOpen::DoOk() {
    std::string path = TypedPath(edit_->text(), list_->folder());
    OkTarget t = ClassifyPath(path);
    if (t == OkTarget::Folder) {
        tree_->GoTo(path);
        return;
    }
    // Only an existing file accepts; any other target leaves the dialog open.
    if (t != OkTarget::File)
        return;
    result_ = ChosenPicture{path, embed_->isChecked()};
    accept();
}

// ---- bridges ----

std::string ChooseProject(QWidget* parent, Prompter& prompter, const std::string& startFolder,
                          const QString& purpose, bool archive) {
    // ProcessSettingsOrNull may give null; the dialog then treats every flag as off.
    TCbOpenDlg dlg(prompter, ProcessSettingsOrNull(), App().formFolder, archive, parent);
    if (!purpose.isEmpty())
        dlg.setWindowTitle(purpose);
    if (KeptPosition().x() >= 0)
        dlg.move(KeptPosition());
    // An empty start folder falls back to the application's project folder.
    std::string start = startFolder.empty() ? App().projectFolder : startFolder;
    dlg.Start(start);
    // The application title carries the dialog's caption while it is open and is restored after
    // exec returns.
    SaveAndSetAppTitle(dlg.windowTitle());
    int r = dlg.exec();
    RestoreAppTitle();
    // The position is kept even when the dialog was cancelled.
    KeptPosition() = dlg.pos();
    return r == QDialog::Accepted ? dlg.chosenPath() : std::string();
}

std::optional<ChosenPicture> ChoosePicture(QWidget* parent, const std::string& startFolder) {
    TCbGrafikOpen dlg(ProcessSettingsOrNull(), parent);
    // The picture dialog has no kept position and no caption override.
    dlg.Start(startFolder.empty() ? App().projectFolder : startFolder);
    SaveAndSetAppTitle(dlg.windowTitle());
    int r = dlg.exec();
    RestoreAppTitle();
    return r == QDialog::Accepted ? dlg.chosen() : std::nullopt;
}

} // namespace plavoro
