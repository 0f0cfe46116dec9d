/*
 * The main window: menus, status bar and the project tree, project list and house-file views, plus
 * the commands that act on the open project. Project state lives in a ProjectSession that the
 * window owns. Every command that changes it calls Refresh, which rebuilds all three views from
 * the project and then re-evaluates which commands are enabled. Tree and list nodes carry an int
 * in Qt::UserRole: position*100+page for forms, negative values for other nodes. The std::function
 * members (chooseProject, chooseSavePath, openFormView and others) are defaults that the caller or
 * tests may replace. Two timers run: a 100 ms clock and a 250 ms poll that waits to ask about an
 * offered update.
 */
#include "shell/ui/mainform.h"

#include "addressdb/database.h"
#include "addressdb/ui/adrdialogs.h"
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/lawlinks.h"
#include "catalogue/ui/helpopen.h"
#include "exchange/gfx/archive.h"
#include "exchange/ui/archivedialog.h"
#include "exchange/ui/exchangedialogs.h"
#include "exchange/ui/xbaudialog.h"
#include "formview/viewlogic.h"
#include "net/ui/maildialog.h"
#include "net/ui/updatedialog.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/gfx/fsimage.h"
#include "platform/gfx/programicons.h"
#include "platform/sysinfo.h"
#include "plav_dat/plav_dat.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "print/ui/identprint.h"
#include "print/ui/pdfexportui.h"
#include "print/ui/pdfformui.h"
#include "print/ui/printdialogs.h"
#include "print/ui/printproject.h"
#include "print/ui/projectlistui.h"
#include "project/browser.h"
#include "project/projectops.h"
#include "project/projectview.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"
#include "shell/ui/housetree.h"
#include "shell/ui/newproject.h"
#include "shell/ui/splash.h"
#include "shell/ui/tcbsetup.h"
#include "survey/ui/identdialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plavoro {

TCbMainForm::TCbMainForm(AppState& app, const SettingsStore& store, Prompter& prompter,
                         QWidget* parent)
    : QMainWindow(parent), app_(app), store_(store), prompter_(prompter),
      session_(std::make_unique<ProjectSession>(app, store, prompter)) {
    setObjectName(QStringLiteral("TCbMainForm"));
    setMinimumSize(500, 400);
    if (std::string icon = FindNoCase(app_.programFolder, "plavoro.ico"); !icon.empty())
        setWindowIcon(QIcon(QPixmap::fromImage(ReadImageFile(icon))));

    // Record the installation's update level for the update program.
    RecordUpdateLevel(app_.programFolder, store_);

    // Menus and panels are built before the status bar and wireCommands, because SetMainCaption,
    // UpdateEnabledStates and fillRecentMenu at the end of the constructor read commands_, labels_
    // and the trees they create.
    buildMenus();
    buildPanels();

    auto* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    // Six sunken panels: 0 shows the project name, 1 the auto-save mark, 4 the busy spinner and 5
    // the clock. Panel 1 is at least 80 pixels and at least the text width plus 12; for example, a
    // 90-pixel text gives 102.
    const int widths[6] = {240, 80, 50, 50, 100, 390};
    for (int i = 0; i < 6; ++i) {
        auto* l = new QLabel(sb);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The panel widths are those of the original layout, widened where the
        // system font needs more room.
        l->setMinimumWidth(
            i == 1
                ? std::max(widths[i],
                           l->fontMetrics().horizontalAdvance(QStringLiteral("Autospeichern")) + 12)
                : widths[i]);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        if (i == 1)
            l->setAlignment(Qt::AlignCenter);
        if (i == 5)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only the clock is a permanent widget, so it stays at the right edge.
        if (i == 5)
            sb->addPermanentWidget(l);
        else
            sb->addWidget(l);
        panels_.push_back(l);
    }
    if (app_.autoSave)
        panels_[1]->setText(QStringLiteral("Autospeichern"));

    // This timer polls only while an offered update question is waiting; askUpdateWhenAlone stops
    // it.
    updateQuestion_.setInterval(250);
    connect(&updateQuestion_, &QTimer::timeout, this, &TCbMainForm::askUpdateWhenAlone);

    // At 100 ms the seconds stay current, and while busy_ is set the spinner advances ten steps a
    // second.
    clock_.setInterval(100);
    connect(&clock_, &QTimer::timeout, this, &TCbMainForm::tickClock);
    clock_.start();
    // Fills the clock panel at once instead of after the first interval.
    tickClock();

    wireCommands();
    // An archived project opens as its PDF in the desktop's viewer.
    // Without the PDF or a registered viewer the caller says so.
    session_->openArchivedPdf = [this](const std::string& pdf) {
        return ArchivedPdfViewable(pdf) && ShowArchivedProject(pdf, app_.archiveFolder);
    };
    // Calls chooseSavePath at the moment the session asks, so a replacement assigned later is the
    // one used.
    session_->askSavePath = [this](const std::string& start) {
        return chooseSavePath ? chooseSavePath(*this, start) : std::string();
    };
    chooseSavePath = [](TCbMainForm& w, const std::string& start) {
        return ChooseProjectSavePath(&w, start);
    };
    chooseProject = [](TCbMainForm& w, const std::string& folder) {
        QString f = QFileDialog::getOpenFileName(
            &w, QStringLiteral("Projekt öffnen"), QtPath(folder),
            QStringLiteral("Projekte (*.prj *.PRJ *.pjt *.PJT);;Alle Dateien (*)"));
        return f.isEmpty() ? std::string() : PathFromQt(f);
    };
    choosePicture = [](TCbMainForm& w, const std::string& folder) {
        auto c = ChoosePicture(&w, folder);
        return c ? c->path : std::string();
    };
    // The project browser's archive buttons and list printout work on this window.
    ProjectBrowserHooks().archive = [this](const std::string& path, bool) {
        ToggleArchivePath(path);
    };
    ProjectBrowserHooks().printList = [this](const std::string& folder,
                                             const std::string& pattern) {
        // The list dialog is parented to the modal window (the project browser, when it is open)
        // so it stays above it.
        QWidget* owner = QApplication::activeModalWidget();
        PrintProjectListDialog(owner ? owner : this, folder, pattern, prompter_);
    };
    SetMainCaption();
    UpdateEnabledStates();
    fillRecentMenu();
}

// The hooks are cleared and the update thread is joined, because both hold callbacks that capture
// this.
TCbMainForm::~TCbMainForm() {
    ProjectBrowserHooks() = BrowserHooks();
    if (updateThread_)
        updateThread_->wait();
}

// Plain mail opens with no file. Project mail sends the saved project file. Any other kind first
// exports a PDF and opens the mail dialog only when the export succeeds with a file.
void TCbMainForm::mail(int kind, bool selectedOnly) {
    const std::string folder = app_.programFolder;
    if (kind == kMailPlain) {
        OpenMailDialog(kind, std::string(), std::string(), folder, store_, prompter_, this);
        return;
    }
    if (!projectOpen())
        return;
    if (kind == kMailProject) {
        // The mail carries the file as it is on disk: unsaved changes go there first.
        if (project()->IsModified() && !SaveCurrent())
            return;
        Projekt* p = project();
        const std::string file = p->ordner + DiskName(p->name + p->endung);
        OpenMailDialog(kind, p->name, file, folder, store_, prompter_, this);
        return;
    }
    PdfExportStart st;
    st.mode = PdfMode::Mail;
    st.prompter = &prompter_;
    st.selection = WholeProjectSelection(*project(), true);
    if (selectedOnly) {
        QList<int> sel = SelectedPositions();
        if (sel.isEmpty())
            return;
        // The selection starts all -1 and the chosen positions fill its leading slots. For
        // example, a selection of {3, 5} gives [3, 5, -1, ...]; positions beyond the array's size
        // are dropped.
        st.selection.fill(-1);
        for (int i = 0; i < sel.size() && i < static_cast<int>(st.selection.size()); ++i)
            st.selection[static_cast<size_t>(i)] = sel[i];
    }
    const std::string name = project()->name;
    // The name and folder are captured by value, so the callback does not read the project when
    // the export ends.
    st.done = [this, name, folder](bool ok, const std::string& pdf) {
        if (ok && !pdf.empty())
            OpenMailDialog(kMailPdf, name, pdf, folder, store_, prompter_, this);
    };
    StartPdfExport(*project(), std::move(st), this);
}

void TCbMainForm::checkForUpdates() {
    // busy_ makes the clock spin and keeps mainWindowAlone false, so an offered update waits until
    // the dialog is closed.
    busy_ = true;
    TCbCheckUpdate dlg(UpdateCheckInput::FromSettings(store_), this);
    const int r = dlg.exec();
    busy_ = false;
    if (r == QDialog::Accepted)
        startUpdateProgram();
}

// Asks at once if the window is alone; otherwise the 250 ms poll keeps trying until it is.
void TCbMainForm::offerUpdate() {
    updateOffered_ = true;
    askUpdateWhenAlone();
    if (updateOffered_ && !updateQuestion_.isActive())
        updateQuestion_.start();
}

bool TCbMainForm::mainWindowAlone() const {
    // A dialog or form view runs its own event loop above the main one; "Ja"
    // closes the project those windows may still be using.
    return QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr &&
           QThread::currentThread()->loopLevel() <= 1 && !busy_;
}

void TCbMainForm::askUpdateWhenAlone() {
    if (!updateOffered_ || !mainWindowAlone())
        return;
    // The flag and the timer are cleared before asking, since the question box runs its own loop
    // in which the timer would fire again.
    updateOffered_ = false;
    updateQuestion_.stop();
    if (prompter_.Ask(Message{kCaptionAttention, kMsgUpdatesFound, Icon::Information,
                              Buttons::YesNo}) == Answer::Yes)
        startUpdateProgram();
}

bool TCbMainForm::startUpdateProgram() {
    UpdateProgramHooks hooks;
    hooks.closeProject = [this] {
        // Never under a window that still holds the project.
        if (QApplication::activeModalWidget() != nullptr)
            return false;
        // The user may cancel or a save may fail; in both cases the update program is not started.
        if (!ConfirmClose())
            return false;
        session_->CloseProject();
        Refresh();
        return true;
    };
    hooks.quit = [] { QCoreApplication::exit(0); };
    if (startUpdate)
        hooks.start = startUpdate;
    return StartUpdateProgram(app_.programFolder, prompter_, hooks);
}

// Returns the chosen path, or an empty string on cancel.
std::string ChooseProjectSavePath(QWidget* parent, const std::string& startPath) {
    QFileDialog dlg(parent, QStringLiteral("Speichern unter"), QtPath(startPath));
    dlg.setObjectName(QStringLiteral("SaveDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // "Projektdatei(*.prj)|*.PRJ|Alle-Dateien (*.*)|*.*": the descriptions are
    // shown as they stand; the file system model matches without regard to case.
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setNameFilters(
        {QStringLiteral("Projektdatei(*.prj) (*.PRJ)"), QStringLiteral("Alle-Dateien (*.*) (*)")});
    dlg.setDefaultSuffix(QStringLiteral("PRJ"));
    if (!startPath.empty())
        dlg.selectFile(QtPath(startPath));
    SaveAndSetAppTitle(dlg.windowTitle());
    const int r = dlg.exec();
    RestoreAppTitle();
    if (r != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::string();
    return PathFromQt(dlg.selectedFiles().first());
}

bool TCbMainForm::projectOpen() const {
    return session_->isOpen();
}

Projekt* TCbMainForm::project() const {
    return session_->project();
}

// Returns an empty string for a panel index out of range.
QString TCbMainForm::statusText(int panel) const {
    return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString();
}

void TCbMainForm::SetMainCaption() {
    const Projekt* p = project();
    QString caption = FromCp1252(
        MainCaption(p ? p->name : "", p ? p->version : "", p != nullptr, session_->readOnly()));
    setWindowTitle(caption);
    SetAppTitle(caption);
    if (!panels_.isEmpty()) {
        panels_[0]->setText(p ? FromCp1252(p->name) : QString());
        panels_[1]->setText(app_.autoSave ? QStringLiteral("Autospeichern") : QString());
    }
}

void TCbMainForm::UpdateEnabledStates() {
    bool open = projectOpen();
    for (QAction* a : needsProject_)
        a->setEnabled(open);
    // Each view switch is enabled only while the other view is shown.
    commands_.value("actBaumansicht")->setEnabled(open && !app_.tree);
    commands_.value("actListansicht")->setEnabled(open && app_.tree);
    // Commands that need more than an open project.
    commands_.value("Formularauswahl")->setEnabled(open && chooseForms != nullptr);
    commands_.value("actImport")->setEnabled(open);
    commands_.value("actMailFormular")->setEnabled(open && !SelectedPositions().isEmpty());
    commands_.value("actAktualisieren")->setEnabled(!UpdateProgramPath(app_.programFolder).empty());
    commands_.value("actIdentListe")->setEnabled(IdentRegistersExist(app_.programFolder));
    // The house-file command shows only while the house tree has no nodes.
    commands_.value("actHausakte")->setVisible(open && hausTree_->topLevelItemCount() == 0);
    QList<QTreeWidgetItem*> sel = prjList_->selectedItems();
    // The list's row 0 never moves. Row 1 can only go down, and the last row can only go up; with
    // four rows, row 2 has both and row 3 only up.
    int row = sel.size() == 1 ? prjList_->indexOfTopLevelItem(sel.first()) : -1;
    btnUp_->setEnabled(open && row >= 2);
    btnDown_->setEnabled(open && row >= 1 && row < prjList_->topLevelItemCount() - 1);
}

void TCbMainForm::ApplyViewMode(bool tree) {
    app_.tree = tree;
    // Stack index 0 is the tree and index 1 the list.
    views_->setCurrentIndex(tree ? 0 : 1);
    UpdateEnabledStates();
}

// Images of the project tree by index: 0 form without flag, 1 form, 2 page,
// 3 project, 4 group. Built once and shared by every item.
static const QIcon& TreeImage(int index) {
    return TreeImageIcon(index);
}

// Builds the item and its children recursively, keeping the node data in UserRole and the image
// index in UserRole+1.
static QTreeWidgetItem* MakeItem(const TreeNode& n) {
    auto* it = new QTreeWidgetItem(QStringList{FromCp1252(n.caption)});
    it->setIcon(0, TreeImage(n.image));
    it->setData(0, Qt::UserRole, n.data);
    it->setData(0, Qt::UserRole + 1, n.image);
    for (const auto& c : n.children)
        it->addChild(MakeItem(c));
    return it;
}

void TCbMainForm::Refresh() {
    // Keep what the user had selected and expanded where the tree still has it.
    QSet<int> expanded;
    // -3 means nothing selected, the same value showPopup uses when there is no current item.
    int selectedData = -3;
    std::function<void(QTreeWidgetItem*)> remember = [&](QTreeWidgetItem* it) {
        if (it->isExpanded())
            expanded.insert(it->data(0, Qt::UserRole).toInt());
        for (int i = 0; i < it->childCount(); ++i)
            remember(it->child(i));
    };
    for (int i = 0; i < prjTree_->topLevelItemCount(); ++i)
        remember(prjTree_->topLevelItem(i));
    if (prjTree_->currentItem())
        selectedData = prjTree_->currentItem()->data(0, Qt::UserRole).toInt();
    int selectedRow =
        prjList_->currentItem() ? prjList_->indexOfTopLevelItem(prjList_->currentItem()) : -1;
    rememberHouseTree();

    prjTree_->clear();
    prjList_->clear();
    hausTree_->clear();
    Projekt* p = project();
    if (p) {
        // The opened project goes to the recent list, and all five store keys are rewritten on
        // every refresh with a project.
        PushRecentFile(app_.recentFiles, p->FullPath());
        static constexpr Key kRecent[] = {Key::DATEIEN_DATEI1, Key::DATEIEN_DATEI2,
                                          Key::DATEIEN_DATEI3, Key::DATEIEN_DATEI4,
                                          Key::DATEIEN_DATEI5};
        for (size_t i = 0; i < 5; ++i)
            store_.Set(kRecent[i], TextFromPath(app_.recentFiles[i]));
        QTreeWidgetItem* root = MakeItem(BuildProjectTree(*p));
        prjTree_->addTopLevelItem(root);
        root->setExpanded(true);
        std::function<void(QTreeWidgetItem*)> restore = [&](QTreeWidgetItem* it) {
            int d = it->data(0, Qt::UserRole).toInt();
            // Expansion is matched by node data. Group nodes are always expanded, whatever their
            // state was.
            if (expanded.contains(d) || d == kNodeGroup)
                it->setExpanded(true);
            if (d == selectedData)
                prjTree_->setCurrentItem(it);
            for (int i = 0; i < it->childCount(); ++i)
                restore(it->child(i));
        };
        restore(root);
        for (const ListRow& r : BuildProjectList(*p)) {
            QStringList cols;
            for (const auto& c : r.columns)
                cols << FromCp1252(c);
            auto* it = new QTreeWidgetItem(cols);
            it->setData(0, Qt::UserRole, r.data);
            it->setIcon(0, TreeImage(r.image));
            prjList_->addTopLevelItem(it);
        }
        // The list selection is restored by row number, not by node data, and only while that row
        // still exists.
        if (selectedRow >= 0 && selectedRow < prjList_->topLevelItemCount())
            prjList_->setCurrentItem(prjList_->topLevelItem(selectedRow));
        fillHouseTree();
        // Names, dates and users are shown whole; the first widths are the least.
        for (int c = 0; c < 7; ++c) {
            prjList_->resizeColumnToContents(c);
            if (prjList_->columnWidth(c) < kListColumnWidths[c])
                prjList_->setColumnWidth(c, kListColumnWidths[c]);
        }
        labels_["LPrjName"]->setText(FromCp1252(p->name));
        labels_["LPrjLand"]->setText(FromCp1252(StateName(p->land)));
        labels_["LPrjPfad"]->setText(QtPath(p->ordner));
        labels_["LPrjErst"]->setText(FromCp1252(p->erstellt));
        labels_["LPrjErstDurch"]->setText(FromCp1252(p->ersteller));
        labels_["LPrjGeand"]->setText(FromCp1252(p->geaendert));
        labels_["LPrjGeandDurch"]->setText(FromCp1252(p->bearbeiter));
        labels_["LPrjBem"]->setText(FromCp1252(p->bemerkung));
    } else {
        for (QLabel* l : labels_)
            l->clear();
    }
    fillRecentMenu();
    SetMainCaption();
    UpdateEnabledStates();
    emit refreshed();
}

void TCbMainForm::fillRecentMenu() {
    for (int i = 0; i < 5; ++i) {
        QAction* a = commands_.value(QStringLiteral("actDatei%1").arg(i + 1));
        const std::string& f = app_.recentFiles[static_cast<size_t>(i)];
        a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QtPath(f)));
        a->setVisible(!f.empty());
    }
}

// Copied, because OpenProjectPath refreshes and reorders recentFiles, which would change a
// referenced string.
void TCbMainForm::openRecent(int index) {
    const std::string f = app_.recentFiles[static_cast<size_t>(index)];
    if (!f.empty())
        OpenProjectPath(f);
}

bool TCbMainForm::OpenProjectPath(const std::string& path) {
    bool ok = session_->OpenProject(path);
    // Refreshes even when opening fails, so the views match whatever state the session is in.
    Refresh();
    return ok;
}

bool TCbMainForm::SaveCurrent() {
    if (!projectOpen())
        return false;
    bool ok = session_->SaveProject();
    Refresh();
    return ok;
}

void TCbMainForm::autoSaveIfModified() {
    // A read-only project is saved only when the user asks (and is told why not).
    if (app_.autoSave && projectOpen() && project()->IsModified() && !session_->readOnly())
        SaveCurrent();
}

// Returns true when there is nothing to lose or the user answers No; a failed save is reported and
// keeps the project open.
bool TCbMainForm::ConfirmClose() {
    if (!projectOpen() || !project()->IsModified())
        return true;
    Answer a = prompter_.Ask(
        Message{kCaptionAttention, kMsgSaveChanged, Icon::Question, Buttons::YesNoCancel});
    if (a == Answer::Cancel)
        return false;
    if (a == Answer::Yes && !session_->SaveProject()) {
        prompter_.Tell(kCaptionError, kMsgSaveFailed, Icon::Error);
        return false;
    }
    return true;
}

void TCbMainForm::CloseCurrent() {
    session_->CloseProject();
    Refresh();
}

void TCbMainForm::ToggleArchivePath(const std::string& path) {
    if (projectOpen()) {
        if (project()->IsModified()) {
            Answer a = prompter_.Ask(Message{kCaptionAttention, archivemsg::kSaveChanged,
                                             Icon::Question, Buttons::YesNoCancel});
            // Unlike ConfirmClose, a failed save here ends silently.
            if (a == Answer::Cancel)
                return;
            if (a == Answer::Yes && !session_->SaveProject())
                return;
        }
        // The project is closed before its file is toggled into or out of the archive, and
        // reopened only when it was taken back.
        CloseCurrent();
    }
    ToggleJob job;
    job.archive = CurrentArchiveJob();
    job.formFolder = app_.formFolder;
    if (ToggleArchive(path, job, prompter_) == ToggleOutcome::TakenBack)
        OpenProjectPath(path);
    Refresh();
}

void TCbMainForm::newProject() {
    TCbNeu dlg(*session_, app_, this);
    SaveAndSetAppTitle(dlg.windowTitle());
    int r = dlg.exec();
    RestoreAppTitle();
    if (r == QDialog::Accepted) {
        Refresh();
        // A new project is saved at once when auto-save is on.
        autoSaveIfModified();
    }
}

void TCbMainForm::openProject() {
    std::string start = projectOpen() ? project()->ordner : app_.projectFolder;
    std::string path = chooseProject ? chooseProject(*this, start) : std::string();
    if (!path.empty())
        OpenProjectPath(path);
}

void TCbMainForm::saveAs() {
    if (!projectOpen())
        return;
    std::string path =
        chooseSavePath ? chooseSavePath(*this, project()->FullPath()) : std::string();
    if (path.empty())
        return;
    session_->SaveProjectAs(path);
    Refresh();
}

void TCbMainForm::startRemarkEdit() {
    if (!projectOpen())
        return;
    prjBem_->setPlainText(FromCp1252(project()->bemerkung));
    prjBem_->parentWidget()->show();
    labels_["LPrjBem"]->hide();
    prjBem_->setFocus();
}

void TCbMainForm::finishRemarkEdit(bool keep) {
    prjBem_->parentWidget()->hide();
    labels_["LPrjBem"]->show();
    if (!keep || !projectOpen())
        return;
    // The remark is cut to kMaxProjectRemark CP1252 bytes, and the project is marked modified only
    // when the text changed.
    std::string text = ToCp1252(prjBem_->toPlainText()).substr(0, kMaxProjectRemark);
    if (text != project()->bemerkung) {
        project()->bemerkung = text;
        project()->MarkModified();
        Refresh();
    }
}

QList<int> TCbMainForm::SelectedPositions() const {
    QList<int> out;
    auto add = [&](QTreeWidgetItem* it) {
        int d = it->data(0, Qt::UserRole).toInt();
        // Node data divided by 100 is the form position, so several pages of one form count once;
        // for example, 305 and 301 both give 3. Negative (non-form) nodes are skipped.
        if (d >= 0 && !out.contains(d / 100))
            out.push_back(d / 100);
    };
    // The tree view uses only its current item; the list view uses every selected row.
    if (app_.tree) {
        if (QTreeWidgetItem* it = prjTree_->currentItem())
            add(it);
    } else {
        for (QTreeWidgetItem* it : prjList_->selectedItems())
            add(it);
    }
    return out;
}

void TCbMainForm::SelectPosition(int position) {
    for (int i = 0; i < prjList_->topLevelItemCount(); ++i)
        if (prjList_->topLevelItem(i)->data(0, Qt::UserRole).toInt() / 100 == position) {
            prjList_->clearSelection();
            prjList_->setCurrentItem(prjList_->topLevelItem(i));
            prjList_->topLevelItem(i)->setSelected(true);
        }
    std::function<bool(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* it) {
        int d = it->data(0, Qt::UserRole).toInt();
        // In the tree, the match is the node with data position*100+1 that has children.
        if (d >= 0 && d == position * 100 + 1 && it->childCount() > 0) {
            prjTree_->setCurrentItem(it);
            return true;
        }
        for (int i = 0; i < it->childCount(); ++i)
            if (find(it->child(i)))
                return true;
        return false;
    };
    for (int i = 0; i < prjTree_->topLevelItemCount(); ++i)
        find(prjTree_->topLevelItem(i));
    UpdateEnabledStates();
}

void TCbMainForm::MoveSelected(int delta) {
    QList<int> sel = SelectedPositions();
    if (!projectOpen() || sel.size() != 1)
        return;
    int pos = sel.first();
    // swapAt is the lower of the two positions pos and pos+delta. Moving 3 up swaps at 2, moving 3
    // down swaps at 3, and a swap at 0 is refused, so position 0 never moves.
    int swapAt = delta < 0 ? pos - 1 : pos;
    if (swapAt < 1 || !session_->SwapForms(swapAt))
        return;
    project()->MarkModified();
    Refresh();
    SelectPosition(pos + delta);
}

void TCbMainForm::openSelected(QTreeWidgetItem* item) {
    if (!item || !projectOpen())
        return;
    int d = item->data(0, Qt::UserRole).toInt();
    if (d < 0 || !openFormView)
        return;
    // The page is at least 1: data 300 opens position 3 at page 1, and 302 opens page 2.
    openFormView(*this, d / 100, std::max(1, d % 100));
    Refresh();
    autoSaveIfModified();
}

void TCbMainForm::EditFormRemark(int position) {
    Projekt* p = project();
    FormListe* f = p ? p->FindForm(position) : nullptr;
    // Only forms whose wert32 is -1 take a remark; any other form returns without a message.
    if (!f || f->wert32 != -1)
        return;
    p->aktuelleForm = position;
    std::string what = f->satz == kSetUser ? (f->nummer == 0 ? "Benutzerdefiniertes-Formular"
                                                             : "Grafik/Bild-Dokument")
                                           : p->FormName(f->satz, f->nummer);
    QInputDialog dlg(this);
    dlg.setObjectName(QStringLiteral("FormRemarkInput"));
    dlg.setWindowTitle(QStringLiteral("Formularbemerkung ..."));
    dlg.setLabelText(QStringLiteral("zu :") + FromCp1252(FormatTitle(what, f->bemerkung)));
    dlg.setTextValue(FromCp1252(f->bemerkung));
    // The input box takes up to 40 characters.
    if (auto* edit = dlg.findChild<QLineEdit*>())
        edit->setMaxLength(kFormRemarkInputMax);
    SaveAndSetAppTitle(dlg.windowTitle());
    int r = dlg.exec();
    RestoreAppTitle();
    if (r != QDialog::Accepted)
        return;
    // An unchanged text stores nothing. A refusal from CheckFormRemark is shown and leaves the
    // form as it was.
    std::string text = ToCp1252(dlg.textValue()).substr(0, kFormRemarkInputMax);
    if (text == f->bemerkung)
        return;
    std::string refusal = CheckFormRemark(text);
    if (!refusal.empty()) {
        prompter_.Tell(kCaptionError, refusal, Icon::Warning);
        return;
    }
    p->MarkModified();
    f->bemerkung = text;
    f->daten.geaendert = NowText();
    // The editor is the upper-cased user name, cut to 19 bytes.
    f->daten.bearbeiter = Cp1252Upper(app_.user).substr(0, 19);
    Refresh();
}

void TCbMainForm::removeSelected() {
    QList<int> sel = SelectedPositions();
    // Position 0 is never removed, and only a single selected form is.
    if (sel.size() != 1 || sel.first() == 0)
        return;
    if (!prompter_.YesNo(kCaptionAttention, "Soll das Formular wirklich gel\xF6scht werden"))
        return;
    session_->RemoveForm(sel.first());
    Refresh();
}

void TCbMainForm::showPopup(QTreeWidget* w, const QPoint& pos) {
    if (QTreeWidgetItem* it = w->itemAt(pos)) {
        // A click on a selected row keeps the whole selection for copy and print.
        if (it->isSelected())
            w->selectionModel()->setCurrentIndex(w->indexFromItem(it),
                                                 QItemSelectionModel::NoUpdate);
        else
            w->setCurrentItem(it);
    }
    QTreeWidgetItem* cur = w->currentItem();
    // The menu is rebuilt on every popup. Its actions capture the current item and the selection
    // as they were when it opened.
    int d = cur ? cur->data(0, Qt::UserRole).toInt() : -3;
    bool onForm = d >= 0;
    QList<int> sel = SelectedPositions();
    // The forms to print: the selection, or every form below a group node.
    QList<int> printSel = sel;
    // A group node (-2) adds the positions of all its form children to the forms to print.
    if (d == -2 && cur)
        for (int i = 0; i < cur->childCount(); ++i)
            if (int c = cur->child(i)->data(0, Qt::UserRole).toInt(); c >= 0)
                printSel.push_back(c / 100);
    treeMenu_->clear();
    QAction* drucken = treeMenu_->addAction(QStringLiteral("&drucken"), this, [this, printSel] {
        PrintForms(this, project(), std::vector<int>(printSel.begin(), printSel.end()), store_,
                   prompter_);
    });
    drucken->setEnabled(projectOpen() && !printSel.isEmpty());
    QAction* oeffnen =
        treeMenu_->addAction(QStringLiteral("ö&ffnen"), this, [this, cur] { openSelected(cur); });
    oeffnen->setEnabled(onForm && openFormView != nullptr);
    QAction* add = treeMenu_->addAction(QStringLiteral("hin&zufügen"), this,
                                        [this] { commands_.value("Formularauswahl")->trigger(); });
    add->setEnabled(projectOpen() && chooseForms != nullptr);
    QAction* del =
        treeMenu_->addAction(QStringLiteral("&löschen"), this, [this] { removeSelected(); });
    // The delete entry is off for position 0, i.e. data 0 to 99.
    del->setEnabled(onForm && d / 100 != 0);
    QAction* copy = treeMenu_->addAction(QStringLiteral("&kopieren"), this, [this] {
        QList<int> s = SelectedPositions();
        session_->CopyForms(std::vector<int>(s.begin(), s.end()));
    });
    copy->setEnabled(onForm);
    QAction* paste = treeMenu_->addAction(QStringLiteral("&einfügen"), this, [this] {
        if (session_->PasteForms())
            Refresh();
    });
    paste->setEnabled(onForm && session_->clipboardSize() > 0);
    QAction* remark = treeMenu_->addAction(QStringLiteral("&Bemerkung"), this, [this, sel] {
        if (sel.size() == 1)
            EditFormRemark(sel.first());
    });
    remark->setEnabled(onForm && sel.size() == 1);
    treeMenu_->popup(w->viewport()->mapToGlobal(pos));
}

void TCbMainForm::about() {
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("TcbAbout"));
    box.setWindowTitle(QStringLiteral("Info über ..."));
    box.setIconPixmap(QPixmap::fromImage(ReadImageFile(StartPicturePath(app_)))
                          .scaled(270, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.setText(QStringLiteral("<b>Orv-Plavoro</b><br>Version %1.%2<br>%3")
                    .arg(QString::fromLatin1(kProgramVersion),
                         QString::fromLatin1(GetLinkDatumKurz()),
                         QString::fromStdString(GetOsVersion().text).toHtmlEscaped()));
    SaveAndSetAppTitle(box.windowTitle());
    box.exec();
    RestoreAppTitle();
}

void TCbMainForm::openWebPage(const std::string& path) {
    const std::string url = HelpPageUrl(DeploymentValue(app_.programFolder, "WEBHOST"), path);
    // An empty URL means no web host is configured, which the user is told.
    if (url.empty()) {
        prompter_.Tell(kCaptionAttention,
                       "Die Internetseiten des Herstellers sind nicht eingerichtet.",
                       Icon::Warning);
        return;
    }
    const QUrl u(QString::fromStdString(url));
    // An openUrl hook takes the place of the desktop browser.
    if (openUrl)
        openUrl(u);
    else
        OpenInBrowser(prompter_, u, this);
}

void TCbMainForm::chooseFieldFont() {
    // The field font: SCHRIFT / NAME and HOEHE, a negative height being the
    // character height in pixels at zoom 1.
    QFont current(FromCp1252(app_.fontName));
    current.setPixelSize(std::max(1, std::abs(app_.fontHeight)));
    // The dialog lists installed families; "Arial" is met by a metric twin.
    // Showing that one and keeping the stored name when it stays chosen
    // leaves the field font as it was unless the user picks another family.
    const QString shownFamily = QFontInfo(current).family();
    // The dialog shows the family actually in use; the stored name is replaced only when the user
    // picks a different family.
    current.setFamily(shownFamily);
    const std::optional<QFont> asked = AskFont(current, this);
    if (!asked)
        return;
    const QFont& f = *asked;
    // The dialog speaks points; the store keeps the height in pixels.
    int px = f.pixelSize() > 0
                 ? f.pixelSize()
                 : static_cast<int>(std::lround(f.pointSizeF() * logicalDpiY() / 72.0));
    px = std::clamp(px, 4, 200);
    if (f.family() != shownFamily)
        app_.fontName = ToCp1252(f.family());
    app_.fontHeight = -px;
    app_.fontHeight2 = app_.fontHeight * 47 / 13;
    store_.Set(Key::SCHRIFT_NAME, app_.fontName);
    store_.Set(Key::SCHRIFT_HOEHE, std::to_string(app_.fontHeight));
}

void TCbMainForm::openHelpFile() {
    ShowHelpDocumentAt(prompter_, app_.helpFile, kHelpContentsAnchor);
}

bool TCbMainForm::eventFilter(QObject* o, QEvent* e) {
    // Leaving the remark memo for another control keeps the text, as OK does;
    // only its cancel button throws it away.
    if (o == prjBem_ && e->type() == QEvent::FocusOut && prjBem_->parentWidget()->isVisible()) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Focus lost to a window switch or a popup keeps the editor open. Leaving for any control
        // other than its cancel button keeps the text.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            QApplication::focusWidget() != prjBemCancel_)
            finishRemarkEdit(true);
    }
    if (o == hausTree_->viewport() && houseDragEvent(e))
        return true;
    // A click on the project-name label opens a project; a click on the remark label starts
    // editing it.
    if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick) {
        if (o == labels_.value("LPrjName")) {
            openProject();
            return true;
        }
        if (o == labels_.value("LPrjBem") && projectOpen()) {
            startRemarkEdit();
            return true;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

void TCbMainForm::closeEvent(QCloseEvent* e) {
    // A cancelled close, or a failed save, keeps the window open.
    if (!ConfirmClose()) {
        e->ignore();
        return;
    }
    session_->CloseProject();
    e->accept();
}

void TCbMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!activated_) {
        activated_ = true;
        // Deferred to the event loop, so the first activation work runs after the window is fully
        // shown, and only once.
        QTimer::singleShot(0, this, &TCbMainForm::onFirstActivation);
    }
}

void TCbMainForm::onFirstActivation() {
    // The server is asked on a worker thread, so a slow network does not
    // hold the window; its question comes when the window is alone again.
    if (store_.GetFlag(Key::PLUPDATE_AUTOUPDATE))
        updateThread_ = StartAutomaticUpdateCheck(UpdateCheckInput::FromSettings(store_), this,
                                                  [this](int) { offerUpdate(); });
    if (store_.GetFlag(Key::OPTION_SPLASH)) {
        // The start picture by the name the start-up check found, in whatever case.
        auto* splash = new TCbSplashScreen(QtPath(StartPicturePath(app_)),
                                           !store_.GetFlag(Key::PLUPDATE_AUTOUPDATE));
        splash->show();
    }
    InitCurrentPrinter(app_.defaultPrinter);
    app_.randOben = store_.GetNumber(Key::RAND_OBEN);
    app_.randUnten = store_.GetNumber(Key::RAND_UNTEN);
    app_.randLinks = store_.GetNumber(Key::RAND_LINKS);
    app_.randRechts = store_.GetNumber(Key::RAND_RECHTS);
    // The reset question is asked only when the stored margins are out of range.
    if (MarginsOutOfRange(app_) && prompter_.Ask(Message{kCaptionError, kMsgMargins, Icon::Warning,
                                                         Buttons::YesNo}) == Answer::Yes)
        ResetMargins(app_, store_);
    SetMainCaption();
    ApplyViewMode(store_.GetFlag(Key::OPTION_TREE, Rule::T));
    prjTree_->clear();
    hausTree_->clear();
    UpdateEnabledStates();
    // A project named on the command line is opened last, after the printer, margins and view mode
    // are set.
    if (!app_.commandLineProject.empty()) {
        OpenProjectPath(app_.commandLineProject);
    }
    emit firstActivation();
}

void TCbMainForm::tickClock() {
    QDateTime now = QDateTime::currentDateTime();
    panels_[5]->setText(now.toString(QStringLiteral("dd.MM.yyyy")) + " " +
                        now.toString(QStringLiteral("hh:mm:ss")));
    static const char kSpin[] = "-\\|/-\\|/";
    // While busy_ is set, the panel cycles through the eight spinner characters, one each tick.
    if (busy_)
        panels_[4]->setText(QString(QChar::fromLatin1(kSpin[busyStep_++ % 8])));
    else
        panels_[4]->clear();
}

} // namespace plavoro
