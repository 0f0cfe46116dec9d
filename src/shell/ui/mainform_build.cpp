// Building the main window: its menus, panels and the wiring of every
// command to what it does.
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

// Creates a command owned by the window and registers it in commands_ under its object name, which
// is the key that buildMenus and wireCommands later look it up by. With no menu the action is
// added to the window itself, so its shortcut still works while the window is active, with no menu
// entry. Commands flagged needsProject are also collected in needsProject_.
QAction* TCbMainForm::addCommand(QMenu* menu, const QString& name, const QString& caption,
                                 const QString& hint, const QKeySequence& key, bool needsProject) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    // Hints go to the tool tip only: a status-bar tip would cover the six panels.
    if (!hint.isEmpty())
        a->setToolTip(hint);
    if (!key.isEmpty())
        a->setShortcut(key);
    if (menu)
        menu->addAction(a);
    else
        addAction(a);
    commands_.insert(name, a);
    if (needsProject)
        needsProject_.push_back(a);
    return a;
}

// Builds six top-level menus and then the toolbar. Every command's object name is fixed here, and
// wireCommands connects by exactly these names.
void TCbMainForm::buildMenus() {
    QMenuBar* mb = menuBar();
    auto U = [](const char* s) { return QString::fromUtf8(s); };

    QMenu* projekt = mb->addMenu(U("&Projekt"));
    projekt->setObjectName(QStringLiteral("mnuProjekt"));
    addCommand(projekt, "actNeu", U("&Neu"), U("Neues Projekt erstellen"), QKeySequence("Alt+N"),
               false);
    addCommand(projekt, "actOeffnen", U("Ö&ffnen"), U("Projekt öffnen"), QKeySequence(Qt::Key_F3),
               false);
    addCommand(projekt, "actProjektbemerkung", U("Pro&jektbemerkung"), QString(),
               QKeySequence("Alt+J"), true);
    addCommand(projekt, "actSpeichern", U("&Speichern"), U("Projekt speichern"),
               QKeySequence(Qt::Key_F2), true);
    addCommand(projekt, "actSpeichernUnter", U("Speichern &unter"), QString(), QKeySequence(),
               true);
    addCommand(projekt, "actSchliessen", U("S&chließen"), U("Projekt schliessen"),
               QKeySequence("Alt+F3"), true);
    projekt->addSeparator();
    // Five recent-file slots, actDatei1 to actDatei5, with captions "&1" to "&5". They start
    // hidden; wireCommands maps slot N to openRecent(N-1), so actDatei3 opens list index 2.
    for (int i = 1; i <= 5; ++i) {
        QAction* a = addCommand(projekt, QStringLiteral("actDatei%1").arg(i),
                                QStringLiteral("&%1").arg(i), QString(), QKeySequence(), false);
        a->setVisible(false);
    }
    // Ctrl+L has no menu entry and is bound to the window. wireCommands sends it to openRecent(0),
    // the same file as actDatei1.
    addCommand(nullptr, "LetzeDatei", U("Letzte Datei"), QString(), QKeySequence("Ctrl+L"), false);
    projekt->addSeparator();
    QAction* quit = addCommand(projekt, "actBeenden", U("&Beenden"), U("Plavoro beenden"),
                               QKeySequence(), false);
    // Quitting goes through QWidget::close, so the window's close handling runs exactly as it does
    // when the frame's close button is used.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* formulare = mb->addMenu(U("F&ormulare"));
    formulare->setObjectName(QStringLiteral("mnuFormulare"));
    addCommand(formulare, "Formularauswahl", U("Formul&are hinzufügen / entfernen"),
               U("Formulare auswählen"), QKeySequence(Qt::Key_F7), true);
    addCommand(formulare, "actHausakte", U("Hausakte hinzufügen"), U("Hausakte hinzufügen"),
               QKeySequence(), true);
    addCommand(formulare, "actBaumansicht", U("Baumansicht"), U("Baumansicht"), QKeySequence(),
               true);
    addCommand(formulare, "actListansicht", U("Listansicht"), U("Listansicht"), QKeySequence(),
               true);
    formulare->addSeparator();
    addCommand(formulare, "actPdfFormular", U("PDF-Formular übernehmen ..."),
               U("Amtliches ausfüllbares PDF-Formular übernehmen"), QKeySequence(), false);

    QMenu* drucken = mb->addMenu(U("&Drucken"));
    drucken->setObjectName(QStringLiteral("mnuDrucken"));
    addCommand(drucken, "actDruckereinstellung", U("Drucker&einstellung"), QString(),
               QKeySequence(), false);
    addCommand(drucken, "actProjektDrucken", U("Projekt &drucken"), U("Projekt drucken"),
               QKeySequence(), true);
    addCommand(drucken, "actSeitenraender", U("Seiten&ränder"), QString(), QKeySequence(), false);

    QMenu* daten = mb->addMenu(U("Daten&austausch"));
    daten->setObjectName(QStringLiteral("mnuDatenaustausch"));
    addCommand(daten, "actImport", U("&Import"), QString(), QKeySequence(), false);
    addCommand(daten, "actExportPdf", U("Ex&port im PDF-Format"),
               U("Projekt / Formulare als PDF-Datei speichern"), QKeySequence(), true);
    addCommand(daten, "actExportPlavoro", U("E&xport im Plavoroformat"), QString(), QKeySequence(),
               true);
    addCommand(daten, "actAmtlichesPdf", U("Als amtliches PDF-Formular speichern"),
               U("Formular in das amtliche PDF-Formular eintragen"), QKeySequence(), true);
    addCommand(daten, "actXbauExport", U("XBau-Antrag erstellen ..."),
               U("Projekt als XBau-Antrag für das Bauportal speichern"), QKeySequence(), true);
    addCommand(daten, "actXbauImport", U("XBau-Antrag übernehmen ..."), QString(), QKeySequence(),
               true);
    addCommand(daten, "actArchiv", U("Export in &Archiv"), U("Projekt archivieren"), QKeySequence(),
               true);
    QMenu* mail = daten->addMenu(U("&Mail"));
    mail->setObjectName(QStringLiteral("mnuMail"));
    addCommand(mail, "actMailSenden", U("&E-Mail senden"), QString(), QKeySequence(), false);
    addCommand(mail, "actMailProjekt", U("Projekt senden an ... als &E-Mail"),
               U("Projekt als E-Mail senden"), QKeySequence(), true);
    addCommand(mail, "actMailPdf", U("Projekt senden an ... als P&DF-Datei"),
               U("Projekt als PDF versenden"), QKeySequence(), true);
    addCommand(mail, "actMailFormular", U("Formular senden an ... als &PDF-Datei"), QString(),
               QKeySequence(), true);

    QMenu* optionen = mb->addMenu(U("&Optionen"));
    optionen->setObjectName(QStringLiteral("mnuOptionen"));
    addCommand(optionen, "actSchriften", U("&Schriften"), U("Schrifteinstellung"), QKeySequence(),
               false);
    addCommand(optionen, "Setup", U("&Einstellungen"), U("Einstellungen"), QKeySequence(Qt::Key_F6),
               false);
    addCommand(optionen, "actIdentListe", U("&Drucke Ident.Nr. Liste "), QString(), QKeySequence(),
               false);
    // Only an installation that has issued ident numbers has lists to print.
    connect(optionen, &QMenu::aboutToShow, this, [this] {
        commands_.value("actIdentListe")->setEnabled(IdentRegistersExist(app_.programFolder));
    });
    addCommand(optionen, "actAdressdatenbank", U("Adressdatenbank &bearbeiten"),
               U("Adressdatenbank"), QKeySequence(), false);
    addCommand(optionen, "actKategorien", U("&Kategorien bearbeiten"), QString(), QKeySequence(),
               false);

    QMenu* hilfe = mb->addMenu(U("&Hilfe"));
    hilfe->setObjectName(QStringLiteral("mnuHilfe"));
    addCommand(hilfe, "actInhalt", U("&Inhalt"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actHandbuch", U("&Handbuch"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actErsteSchritte", U("&Erste Schritte"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actBauGB", U("Bau&GB"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actBauNVO", U("Bau&NVO"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actAnfrage", U("&Anfrage / Fehlermeldung"), QString(), QKeySequence(),
               false);
    // F1 works like Ctrl+L: it is bound to the window with no entry in the Hilfe menu.
    addCommand(nullptr, "Hilfe", U("Hilfe"), QString(), QKeySequence(Qt::Key_F1), false);
    addCommand(hilfe, "actHinweise", U("Hin&weise zum  Formularsatz"), QString(), QKeySequence(),
               true);
    QAction* upd = addCommand(hilfe, "actAktualisieren", U("&Plavoro aktualisieren"), QString(),
                              QKeySequence(), false);
    // Only an installation with the update program can be brought up to date.
    if (UpdateProgramPath(app_.programFolder).empty())
        upd->setText(U("PLAVOROUPDATE.EXE nicht vorhanden installieren Sie Plavoro neu !"));
    addCommand(hilfe, "actInfo", U("Info &über"), U("Info über ..."), QKeySequence(), false);

    QToolBar* tb = addToolBar(U("Werkzeuge"));
    tb->setObjectName(QStringLiteral("ToolBar1"));
    tb->setIconSize(QSize(20, 18));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each name here must already have been registered by addCommand above. For an unknown key
    // commands_.value() yields a null pointer, and setIcon would then be called on null.
    const std::pair<const char*, ProgramIcon> icons[] = {
        {"actNeu", ProgramIcon::NewProject},
        {"actOeffnen", ProgramIcon::OpenProject},
        {"actSpeichern", ProgramIcon::SaveProject},
        {"actSchliessen", ProgramIcon::CloseProject},
        {"Formularauswahl", ProgramIcon::ChooseForms},
        {"actProjektDrucken", ProgramIcon::Print},
        {"actExportPdf", ProgramIcon::ExportPdf},
        {"actArchiv", ProgramIcon::Archive},
        {"Setup", ProgramIcon::Settings},
        {"actSchriften", ProgramIcon::Fonts},
        {"actHausakte", ProgramIcon::HouseFile},
        {"actBaumansicht", ProgramIcon::TreeView},
        {"actListansicht", ProgramIcon::ListView},
        {"actInfo", ProgramIcon::About},
        {"actBeenden", ProgramIcon::Quit},
        {"actAdressdatenbank", ProgramIcon::AddressDb}};
    for (const auto& [n, icon] : icons)
        commands_.value(QString::fromLatin1(n))->setIcon(GetProgramIcon(icon));
    // A nullptr entry stands for a separator. Because of this the toolbar gets four groups:
    // project, forms and output, settings and views, and finally info and quit.
    const char* const bar[] = {
        "actNeu",          "actOeffnen",        "actSpeichern", "actSchliessen",  nullptr,
        "Formularauswahl", "actProjektDrucken", "actExportPdf", "actArchiv",      nullptr,
        "Setup",           "actSchriften",      "actHausakte",  "actBaumansicht", "actListansicht",
        nullptr,           "actInfo",           "actBeenden"};
    for (const char* n : bar) {
        if (n)
            tb->addAction(commands_.value(QString::fromLatin1(n)));
        else
            tb->addSeparator();
    }
}

// Lays out the project header panel above a stacked widget. Page 0 of the stack is the project
// tree beside the house-file tree; page 1 is the list view with its move buttons.
void TCbMainForm::buildPanels() {
    auto U = [](const char* s) { return QString::fromUtf8(s); };
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    auto* prj = new QGroupBox(U("Projekt :"), central);
    prj->setObjectName(QStringLiteral("PrjPanel"));
    auto* grid = new QGridLayout(prj);
    // Adds a label to the grid. A label with a name is also stored in labels_ under that name, so
    // it can be filled in later. Caption labels get a null name and are not stored.
    auto label = [&](const char* name, const QString& text, int row, int col) {
        auto* l = new QLabel(text, prj);
        if (name) {
            l->setObjectName(QString::fromLatin1(name));
            labels_.insert(QString::fromLatin1(name), l);
        }
        grid->addWidget(l, row, col);
        return l;
    };
    QLabel* name = label("LPrjName", QString(), 0, 0);
    // The project name is added a second time with a span of two columns, so a long name can run
    // over the value column.
    grid->addWidget(name, 0, 0, 1, 2);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setCursor(Qt::PointingHandCursor);
    // Mouse events on the name label go through the window's event filter. The pointing-hand
    // cursor shows the user that the label can be clicked.
    name->installEventFilter(this);
    label(nullptr, U("Bundesland: "), 1, 0);
    label("LPrjLand", QString(), 1, 1);
    label(nullptr, U("Projektpfad:"), 2, 0);
    label("LPrjPfad", QString(), 2, 1);
    label(nullptr, U("Projektbemerkung:"), 3, 0);
    QLabel* bem = label("LPrjBem", QString(), 3, 1);
    bem->setWordWrap(true);
    bem->installEventFilter(this);
    label(nullptr, U("erstellt:"), 0, 2);
    label("LPrjErst", QString(), 0, 3);
    label(nullptr, U("von:"), 0, 4);
    label("LPrjErstDurch", QString(), 0, 5);
    label(nullptr, U("geändert:"), 1, 2);
    label("LPrjGeand", QString(), 1, 3);
    label(nullptr, U("von:"), 1, 4);
    label("LPrjGeandDurch", QString(), 1, 5);
    // Only column 1 stretches, so the values for Land, path and remark take up the spare width.
    // The date and user columns stay compact.
    grid->setColumnStretch(1, 1);

    // The remark editor lies hidden over the remark label.
    auto* bemBox = new QWidget(prj);
    auto* bemLayout = new QHBoxLayout(bemBox);
    bemLayout->setContentsMargins(0, 0, 0, 0);
    prjBem_ = new QPlainTextEdit(bemBox);
    prjBem_->setObjectName(QStringLiteral("PrjBem"));
    prjBem_->setMaximumHeight(60);
    prjBemOk_ = new QPushButton(QStringLiteral("OK"), bemBox);
    prjBemOk_->setObjectName(QStringLiteral("PrjBemOk"));
    prjBemCancel_ = new QPushButton(QStringLiteral("Abbrechen"), bemBox);
    prjBemCancel_->setObjectName(QStringLiteral("PrjBemCancel"));
    bemLayout->addWidget(prjBem_, 1);
    bemLayout->addWidget(prjBemOk_);
    bemLayout->addWidget(prjBemCancel_);
    // The editor box spans row 3 from column 1 to column 5. This is the same cell as LPrjBem, so
    // showing it covers the remark label. OK calls finishRemarkEdit(true) and Abbrechen calls
    // finishRemarkEdit(false).
    grid->addWidget(bemBox, 3, 1, 1, 5);
    bemBox->hide();
    prjBem_->installEventFilter(this);
    connect(prjBem_, &QPlainTextEdit::textChanged, this, [this] {
        // The remark holds what the file can carry.
        QString t = prjBem_->toPlainText();
        // Suppose a paste leaves the text at kMaxProjectRemark+10 characters. It is cut back to
        // the limit and the cursor goes to the end. The textChanged signal raised by setPlainText
        // then sees exactly the limit and stops, so this does not recurse.
        if (t.size() > kMaxProjectRemark) {
            prjBem_->setPlainText(t.left(kMaxProjectRemark));
            prjBem_->moveCursor(QTextCursor::End);
        }
    });
    connect(prjBemOk_, &QPushButton::clicked, this, [this] { finishRemarkEdit(true); });
    connect(prjBemCancel_, &QPushButton::clicked, this, [this] { finishRemarkEdit(false); });
    outer->addWidget(prj);

    views_ = new QStackedWidget(central);
    auto* treePage = new QWidget(views_);
    auto* th = new QHBoxLayout(treePage);
    auto* formsBox = new QGroupBox(U("Ausgewählte Formulare:"), treePage);
    auto* fl = new QVBoxLayout(formsBox);
    // The project tree is a drag source. Its token combines this window's address and the process
    // id, and the house-file tree accepts only drags that carry that same token.
    prjTree_ = NewFormNodeTree(formsBox, HouseDragToken(this));
    prjTree_->setObjectName(QStringLiteral("PrjTree"));
    prjTree_->setHeaderHidden(true);
    prjTree_->setContextMenuPolicy(Qt::CustomContextMenu);
    fl->addWidget(prjTree_);
    auto* hausBox = new QGroupBox(U("Hausakte:"), treePage);
    auto* hl = new QVBoxLayout(hausBox);
    hausTree_ = new QTreeWidget(hausBox);
    hausTree_->setObjectName(QStringLiteral("HausTree"));
    hausTree_->setHeaderHidden(true);
    hausTree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Forms are filed by dropping them from the project tree (checked per node).
    hausTree_->setAcceptDrops(true);
    // Qt delivers drag events to the viewport, not to the tree widget itself. For that reason the
    // drop flag and the window's event filter are set on the viewport.
    hausTree_->viewport()->setAcceptDrops(true);
    hausTree_->viewport()->installEventFilter(this);
    hl->addWidget(hausTree_);
    th->addWidget(formsBox, 1);
    th->addWidget(hausBox, 1);
    views_->addWidget(treePage);

    auto* listPage = new QGroupBox(U("Ausgewählte Formulare:"), views_);
    auto* ll = new QHBoxLayout(listPage);
    prjList_ = new QTreeWidget(listPage);
    prjList_->setObjectName(QStringLiteral("PrjList"));
    prjList_->setRootIsDecorated(false);
    prjList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    prjList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    prjList_->setContextMenuPolicy(Qt::CustomContextMenu);
    prjList_->setHeaderLabels(
        {U("Formular"), U("!"), U("Bemerkung"), U("erstellt"), U("von"), U("geändert"), U("von")});
    // There are seven columns to match the seven header labels, so kListColumnWidths must hold at
    // least seven entries.
    for (int c = 0; c < 7; ++c)
        prjList_->setColumnWidth(c, kListColumnWidths[c]);
    ll->addWidget(prjList_, 1);
    auto* btns = new QVBoxLayout();
    btnUp_ = new QPushButton(U("▲"), listPage);
    btnUp_->setObjectName(QStringLiteral("btnup"));
    btnDown_ = new QPushButton(U("▼"), listPage);
    btnDown_->setObjectName(QStringLiteral("btndwn"));
    // Both move buttons start disabled. Nothing in this builder enables them.
    btnUp_->setEnabled(false);
    btnDown_->setEnabled(false);
    btns->addWidget(btnUp_);
    btns->addWidget(btnDown_);
    btns->addStretch();
    ll->addLayout(btns);
    views_->addWidget(listPage);
    outer->addWidget(views_, 1);
    setCentralWidget(central);

    // Both popup menus are created once and owned by the window. showHousePopup clears hausMenu_
    // and refills it every time it opens.
    treeMenu_ = new QMenu(this);
    treeMenu_->setObjectName(QStringLiteral("TreeMenu"));
    hausMenu_ = new QMenu(this);
    hausMenu_->setObjectName(QStringLiteral("HausMenu"));
}

// Connects each command registered in buildMenus to its handler, then wires the trees, the list
// and the buttons. Most project commands return quietly when no project is open.
void TCbMainForm::wireCommands() {
    // Looks the action up by name. A name that addCommand never registered would give connect a
    // null sender.
    auto on = [this](const char* name, auto fn) {
        connect(commands_.value(QString::fromLatin1(name)), &QAction::triggered, this, fn);
    };
    on("actNeu", [this] { newProject(); });
    on("actAdressdatenbank",
       [this] { RunAddressManagement(DbLocationFrom(store_), prompter_, this); });
    on("actKategorien", [this] { RunCategories(DbLocationFrom(store_), prompter_, this); });
    on("actOeffnen", [this] { openProject(); });
    on("actProjektbemerkung", [this] { startRemarkEdit(); });
    on("actSpeichern", [this] { SaveCurrent(); });
    on("actSpeichernUnter", [this] { saveAs(); });
    on("actExportPdf", [this] {
        if (!projectOpen())
            return;
        // The selected forms, or the whole project when none is selected.
        PdfExportStart st;
        st.mode = PdfMode::Save;
        st.prompter = &prompter_;
        // Suppose the whole-project selection has 10 slots and the user has picked positions 4 and
        // 7. The vector becomes {4, 7, -1, ..., -1}. Any selected positions beyond the vector's
        // size are dropped.
        st.selection = WholeProjectSelection(*project(), false);
        if (QList<int> sel = SelectedPositions(); !sel.isEmpty()) {
            st.selection.fill(-1);
            for (int i = 0; i < sel.size() && i < static_cast<int>(st.selection.size()); ++i)
                st.selection[static_cast<size_t>(i)] = sel[i];
        }
        StartPdfExport(*project(), std::move(st), this);
    });
    on("actPdfFormular", [this] {
        // The form set folder comes from the open project. When no project is open, the
        // application's folder is used, so this command works without a project.
        const std::string folder = projectOpen() ? project()->formSetFolder : app_.formSetFolder;
        if (ChooseAndTakeOfficialPdfForm(this, folder, store_, prompter_,
                                         projectOpen() ? project() : nullptr))
            Refresh();
    });
    on("actAmtlichesPdf", [this] {
        if (!projectOpen())
            return;
        const QList<int> sel = SelectedPositions();
        // The first selected form is saved, or -1 when nothing is selected.
        SaveOfficialPdfForm(this, *project(), sel.isEmpty() ? -1 : sel.first(), prompter_);
    });
    on("actXbauExport", [this] {
        if (projectOpen())
            CreateXbauApplication(this, *project(), SelectedPositions(), prompter_);
    });
    on("actXbauImport", [this] {
        if (projectOpen() && TakeXbauApplication(this, *project(), prompter_))
            Refresh();
    });
    on("actExportPlavoro", [this] {
        if (projectOpen())
            ExportProjectData(this, *project(), prompter_);
    });
    on("actImport", [this] {
        if (projectOpen() &&
            ImportProjectData(this, *project(), prompter_, session_->SpecSource(*project())))
            Refresh();
    });
    on("actArchiv", [this] {
        // Archiving moves the file away: not while somebody else has it open.
        if (projectOpen() && session_->readOnly()) {
            prompter_.Tell(kCaptionAttention, kMsgReadOnlyArchive, Icon::Warning);
            return;
        }
        // The project is closed only after the archive step reports success.
        if (projectOpen() && ArchiveOpenProject(this, *project(), prompter_))
            CloseCurrent();
    });
    on("actProjektDrucken", [this] {
        if (projectOpen())
            PrintWholeProject(this, project(), store_, prompter_);
    });
    on("actIdentListe", [this] { ShowIdentListDialog(prompter_, this); });
    on("actDruckereinstellung", [this] {
        bool house = false;
        // The house flag is passed by reference, and whatever the dialog writes to it is not used
        // here.
        PrinterSetupDialog(this, std::string(), house, false);
    });
    on("actSeitenraender", [this] {
        Margins m = CurrentMargins(app_);
        MarginsDialog(this, CurrentPrinter().printerName, m, store_);
    });
    on("actSchliessen", [this] {
        // The project closes only when ConfirmClose agrees. Declining it leaves the project open.
        if (ConfirmClose())
            CloseCurrent();
    });
    for (int i = 1; i <= 5; ++i)
        connect(commands_.value(QStringLiteral("actDatei%1").arg(i)), &QAction::triggered, this,
                [this, i] { openRecent(i - 1); });
    on("LetzeDatei", [this] { openRecent(0); });
    on("Formularauswahl", [this] {
        // chooseForms is a callable member that may be unset. The command then does nothing, just
        // as it does when no project is open.
        if (!chooseForms || !projectOpen())
            return;
        // Only projects with form set version 0 can take new forms. Any other version gets a
        // warning and is left as it is.
        if (project()->formSetVersion != 0) {
            prompter_.Tell(
                kCaptionAttention,
                "Zu \xE4lteren Projekten k\xF6nnen keine neuen Formulare hinzu gew\xE4hlt werden",
                Icon::Warning);
            return;
        }
        // The trees are refreshed and any changes saved only when the form chooser reports
        // success.
        if (chooseForms(*this)) {
            Refresh();
            autoSaveIfModified();
        }
    });
    on("actHausakte", [this] {
        if (session_->AddHouseFile(true))
            Refresh();
    });
    on("actBaumansicht", [this] {
        // The choice is stored first, so the view mode survives a restart. The stack is switched
        // afterwards.
        store_.SetFlag(Key::OPTION_TREE, true);
        ApplyViewMode(true);
        prjTree_->setFocus();
    });
    on("actListansicht", [this] {
        store_.SetFlag(Key::OPTION_TREE, false);
        ApplyViewMode(false);
        prjList_->setFocus();
    });
    on("Setup", [this] {
        ShowSettings(this, app_, store_, prompter_, project());
        // The caption is rebuilt once the settings dialog returns, so it reflects whatever the
        // dialog changed.
        SetMainCaption();
    });
    on("actInfo", [this] { about(); });
    on("actMailSenden", [this] { mail(kMailPlain); });
    on("actMailProjekt", [this] { mail(kMailProject); });
    on("actMailPdf", [this] { mail(kMailPdf); });
    // This uses the same PDF mail mode as actMailPdf, with an extra true argument that limits it
    // to the form.
    on("actMailFormular", [this] { mail(kMailPdf, true); });
    on("actAktualisieren", [this] { checkForUpdates(); });
    on("actSchriften", [this] { chooseFieldFont(); });
    // The handbook ships with the installation and opens in the help window.
    on("actInhalt", [this] { ShowHelpDocumentAt(prompter_, app_.helpFile, kHelpContentsAnchor); });
    on("actHandbuch", [this] { ShowHelpDocument(prompter_, app_.helpFile, 0); });
    on("actErsteSchritte", [this] { ShowHelpDocument(prompter_, app_.helpFileFirstSteps, 0); });
    on("actBauGB", [this] { openWebPage(HelpPagePath(HelpPage::BauGB, "", 0)); });
    on("actBauNVO", [this] { openWebPage(HelpPagePath(HelpPage::BauNVO, "", 0)); });
    on("actAnfrage", [this] { openWebPage("/kontakt"); });
    on("actHinweise", [this] {
        if (projectOpen())
            openWebPage(HelpPagePath(HelpPage::SetNotes, project()->land, 0));
    });
    on("Hilfe", [this] { openHelpFile(); });

    connect(prjTree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it) { openSelected(it); });
    connect(prjList_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it) { openSelected(it); });
    connect(prjTree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { showPopup(prjTree_, p); });
    connect(prjList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { showPopup(prjList_, p); });
    // Changing the list selection re-evaluates which commands are enabled.
    connect(prjList_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateEnabledStates(); });
    // Sending a form as PDF needs a form chosen in the tree.
    connect(prjTree_, &QTreeWidget::currentItemChanged, this, [this] {
        commands_.value("actMailFormular")
            ->setEnabled(projectOpen() && !SelectedPositions().isEmpty());
    });
    connect(btnUp_, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(hausTree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        // Double-clicking in the house tree opens only form nodes. The first top-level node and
        // nodes whose data is 0 or below are ignored.
        if (it && it != hausTree_->topLevelItem(0) && it->data(0, Qt::UserRole).toInt() > 0)
            openSelected(it);
    });
    connect(hausTree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { showHousePopup(p); });
    // A click in the house-file tree names the next print run after the house
    // file; a click in the project tree or list takes that back.
    connect(hausTree_, &QTreeWidget::itemPressed, this,
            [] { PreparedSelection().houseFile = true; });
    connect(prjTree_, &QTreeWidget::itemPressed, this,
            [] { PreparedSelection().houseFile = false; });
    connect(prjList_, &QTreeWidget::itemPressed, this,
            [] { PreparedSelection().houseFile = false; });
    connect(btnDown_, &QPushButton::clicked, this, [this] { MoveSelected(+1); });
}

} // namespace plavoro
