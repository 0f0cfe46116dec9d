#include "shell/ui/mainform.h"

#include "platform/cp1252.h"
#include "plav_dat/plav_dat.h"
#include "shell/appstate.h"
#include "shell/prompt.h"
#include "shell/settings.h"
#include "shell/ui/msgbox.h"
#include "shell/ui/splash.h"

#include <QAction>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace plavoro {

TCbMainForm::TCbMainForm(AppState& app, const SettingsStore& store, Prompter& prompter,
                         QWidget* parent)
    : QMainWindow(parent), app_(app), store_(store), prompter_(prompter) {
    setObjectName(QStringLiteral("TCbMainForm"));
    setMinimumSize(500, 400);
    setWindowIcon(QIcon(QString::fromStdString(app_.programFolder + "plavoro.ico")));

    // Record the installation's update level for the update program.
    char level[32] = {};
    GetLinkDatum(level, app_.programFolder.c_str());
    store_.Set(Key::PLUPDATE_LASTUPDATE, std::string("PlavUpd") + level + ".exe");

    buildMenus();
    buildPanels();

    auto* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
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
        if (i == 5)
            sb->addPermanentWidget(l);
        else
            sb->addWidget(l);
        panels_.push_back(l);
    }
    if (app_.autoSave)
        panels_[1]->setText(QStringLiteral("Autospeichern"));

    clock_.setInterval(100);
    connect(&clock_, &QTimer::timeout, this, &TCbMainForm::tickClock);
    clock_.start();
    tickClock();

    SetMainCaption();
    UpdateEnabledStates();
}

QString TCbMainForm::statusText(int panel) const {
    return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString();
}

QAction* TCbMainForm::addCommand(QMenu* menu, const QString& name, const QString& caption,
                                 const QString& hint, const QKeySequence& key, bool needsProject) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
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
    for (int i = 1; i <= 5; ++i) {
        QAction* a = addCommand(projekt, QStringLiteral("actDatei%1").arg(i),
                                QStringLiteral("&%1").arg(i), QString(), QKeySequence(), false);
        a->setVisible(false);
    }
    addCommand(nullptr, "LetzeDatei", U("Letzte Datei"), QString(), QKeySequence("Ctrl+L"), false);
    projekt->addSeparator();
    QAction* quit = addCommand(projekt, "actBeenden", U("&Beenden"), U("Plavoro beenden"),
                               QKeySequence(), false);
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
    addCommand(daten, "actArchiv", U("Export in &Archiv"), U("Projekt archivieren"), QKeySequence(),
               true);
    QMenu* mail = daten->addMenu(U("&Mail"));
    mail->setObjectName(QStringLiteral("mnuMail"));
    mail->menuAction()->setVisible(false);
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
    addCommand(optionen, "actAdressdatenbank", U("Adressdatenbank &bearbeiten"),
               U("Adressdatenbank"), QKeySequence(), false);
    addCommand(optionen, "actKategorien", U("&Kategorien bearbeiten"), QString(), QKeySequence(),
               false);

    QMenu* hilfe = mb->addMenu(U("&Hilfe"));
    hilfe->setObjectName(QStringLiteral("mnuHilfe"));
    addCommand(hilfe, "actInhalt", U("&Inhalt"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actHandbuch", U("&Handbuch"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actBauGB", U("Bau&GB"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actBauNVO", U("Bau&NVO"), QString(), QKeySequence(), false);
    addCommand(hilfe, "actAnfrage", U("&Anfrage / Fehlermeldung"), QString(), QKeySequence(),
               false);
    addCommand(nullptr, "Hilfe", U("Hilfe"), QString(), QKeySequence(Qt::Key_F1), false);
    addCommand(hilfe, "actHinweise", U("Hin&weise zum  Formularsatz"), QString(), QKeySequence(),
               true);
    QAction* upd = addCommand(hilfe, "actAktualisieren", U("&Plavoro aktualisieren"), QString(),
                              QKeySequence(), false);
    upd->setVisible(false);
    addCommand(hilfe, "actInfo", U("Info &über"), U("Info über ..."), QKeySequence(), false);

    QToolBar* tb = addToolBar(U("Werkzeuge"));
    tb->setObjectName(QStringLiteral("ToolBar1"));
    tb->setIconSize(QSize(20, 18));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QStyle* st = style();
    const std::pair<const char*, QStyle::StandardPixmap> icons[] = {
        {"actNeu", QStyle::SP_FileIcon},
        {"actOeffnen", QStyle::SP_DialogOpenButton},
        {"actSpeichern", QStyle::SP_DialogSaveButton},
        {"actSchliessen", QStyle::SP_DialogCloseButton},
        {"Formularauswahl", QStyle::SP_FileDialogDetailedView},
        {"actProjektDrucken", QStyle::SP_FileDialogContentsView},
        {"actExportPdf", QStyle::SP_DriveFDIcon},
        {"actArchiv", QStyle::SP_DriveHDIcon},
        {"Setup", QStyle::SP_ComputerIcon},
        {"actHausakte", QStyle::SP_DirIcon},
        {"actBaumansicht", QStyle::SP_DirOpenIcon},
        {"actListansicht", QStyle::SP_FileDialogListView}};
    for (const auto& [n, pix] : icons)
        commands_.value(QString::fromLatin1(n))->setIcon(st->standardIcon(pix));
    for (const char* n : {"actNeu", "actOeffnen", "actSpeichern", "actSchliessen",
                          "Formularauswahl", "actProjektDrucken", "actExportPdf", "actArchiv",
                          "Setup", "actHausakte", "actBaumansicht", "actListansicht"})
        tb->addAction(commands_.value(QString::fromLatin1(n)));
}

void TCbMainForm::buildPanels() {
    auto U = [](const char* s) { return QString::fromUtf8(s); };
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    auto* prj = new QGroupBox(U("Projekt :"), central);
    prj->setObjectName(QStringLiteral("PrjPanel"));
    auto* grid = new QGridLayout(prj);
    auto label = [&](const char* name, const QString& text, int row, int col) {
        auto* l = new QLabel(text, prj);
        if (name)
            l->setObjectName(QString::fromLatin1(name));
        grid->addWidget(l, row, col);
        return l;
    };
    QLabel* name = label("LPrjName", QString(), 0, 0);
    grid->addWidget(name, 0, 0, 1, 2);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    label(nullptr, U("Bundesland: "), 1, 0);
    label("LPrjLand", QString(), 1, 1);
    label(nullptr, U("Projektpfad:"), 2, 0);
    label("LPrjPfad", QString(), 2, 1);
    label(nullptr, U("Projektbemerkung:"), 3, 0);
    label("LPrjBem", QString(), 3, 1)->setWordWrap(true);
    label(nullptr, U("erstellt:"), 0, 2);
    label("LPrjErst", QString(), 0, 3);
    label(nullptr, U("von:"), 0, 4);
    label("LPrjErstDurch", QString(), 0, 5);
    label(nullptr, U("geändert:"), 1, 2);
    label("LPrjGeand", QString(), 1, 3);
    label(nullptr, U("von:"), 1, 4);
    label("LPrjGeandDurch", QString(), 1, 5);
    grid->setColumnStretch(1, 1);
    outer->addWidget(prj);

    views_ = new QStackedWidget(central);
    auto* treePage = new QWidget(views_);
    auto* th = new QHBoxLayout(treePage);
    auto* formsBox = new QGroupBox(U("Ausgewählte Formulare:"), treePage);
    auto* fl = new QVBoxLayout(formsBox);
    prjTree_ = new QTreeWidget(formsBox);
    prjTree_->setObjectName(QStringLiteral("PrjTree"));
    prjTree_->setHeaderHidden(true);
    fl->addWidget(prjTree_);
    auto* hausBox = new QGroupBox(U("Hausakte:"), treePage);
    auto* hl = new QVBoxLayout(hausBox);
    hausTree_ = new QTreeWidget(hausBox);
    hausTree_->setObjectName(QStringLiteral("HausTree"));
    hausTree_->setHeaderHidden(true);
    hl->addWidget(hausTree_);
    th->addWidget(formsBox, 1);
    th->addWidget(hausBox, 1);
    views_->addWidget(treePage);

    auto* listPage = new QGroupBox(U("Ausgewählte Formulare:"), views_);
    auto* ll = new QHBoxLayout(listPage);
    prjList_ = new QListWidget(listPage);
    prjList_->setObjectName(QStringLiteral("PrjList"));
    ll->addWidget(prjList_, 1);
    auto* btns = new QVBoxLayout();
    auto* up = new QPushButton(U("▲"), listPage);
    up->setObjectName(QStringLiteral("btnup"));
    auto* down = new QPushButton(U("▼"), listPage);
    down->setObjectName(QStringLiteral("btndwn"));
    up->setEnabled(false);
    down->setEnabled(false);
    btns->addWidget(up);
    btns->addWidget(down);
    btns->addStretch();
    ll->addLayout(btns);
    views_->addWidget(listPage);
    outer->addWidget(views_, 1);
    setCentralWidget(central);
}

void TCbMainForm::SetMainCaption() {
    QString caption = FromCp1252(MainCaption("", "", projectOpen()));
    setWindowTitle(caption);
    SetAppTitle(caption);
    if (!panels_.isEmpty())
        panels_[0]->clear();
}

void TCbMainForm::UpdateEnabledStates() {
    bool open = projectOpen();
    for (QAction* a : needsProject_)
        a->setEnabled(open);
    commands_.value("actBaumansicht")->setEnabled(open && !app_.tree);
    commands_.value("actListansicht")->setEnabled(open && app_.tree);
}

void TCbMainForm::ApplyViewMode(bool tree) {
    app_.tree = tree;
    views_->setCurrentIndex(tree ? 0 : 1);
    UpdateEnabledStates();
}

void TCbMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!activated_) {
        activated_ = true;
        QTimer::singleShot(0, this, &TCbMainForm::onFirstActivation);
    }
}

void TCbMainForm::onFirstActivation() {
    if (store_.GetFlag(Key::OPTION_SPLASH)) {
        auto* splash = new TCbSplashScreen(QString::fromStdString(app_.programFolder + "orv1.bmp"),
                                           !store_.GetFlag(Key::PLUPDATE_AUTOUPDATE));
        splash->show();
    }
    app_.randOben = store_.GetNumber(Key::RAND_OBEN);
    app_.randUnten = store_.GetNumber(Key::RAND_UNTEN);
    app_.randLinks = store_.GetNumber(Key::RAND_LINKS);
    app_.randRechts = store_.GetNumber(Key::RAND_RECHTS);
    if (MarginsOutOfRange(app_) && prompter_.Ask(Message{kCaptionError, kMsgMargins, Icon::Warning,
                                                         Buttons::YesNo}) == Answer::Yes)
        ResetMargins(app_, store_);
    SetMainCaption();
    ApplyViewMode(store_.GetFlag(Key::OPTION_TREE, Rule::T));
    prjTree_->clear();
    hausTree_->clear();
    UpdateEnabledStates();
    emit firstActivation();
}

void TCbMainForm::tickClock() {
    QDateTime now = QDateTime::currentDateTime();
    panels_[5]->setText(now.toString(QStringLiteral("dd.MM.yyyy")) + " " +
                        now.toString(QStringLiteral("hh:mm:ss")));
    static const char kSpin[] = "-\\|/-\\|/";
    if (busy_)
        panels_[4]->setText(QString(QChar::fromLatin1(kSpin[busyStep_++ % 8])));
    else
        panels_[4]->clear();
}

} // namespace plavoro
