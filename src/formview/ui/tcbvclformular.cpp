/*
 * Shows one form of the project in a maximizable window: a tool bar, menus, a formula bar that
 * starts hidden, a splitter holding the page window (TFormular) and, when a database opened, a
 * side panel, and a status bar of twelve cells. ActivateView runs on the first show; it creates
 * the page window and a fresh input history and wires their signals and handlers. The nested
 * Recorder writes each committed field edit into that history and marks the view modified. The
 * view keeps its own modified flag, polls the project every 400 ms, and hands both states back to
 * the project on close and destruction.
 */
#include "formview/ui/tcbvclformular.h"

#include "formview/ui/tcbvclformular_p.h"

namespace plavoro {

using namespace formview;

// Hands the committed edits of the page window to the input history.
class TCbVclFormular::Recorder : public UndoRecorder {
public:
    explicit Recorder(TCbVclFormular* v) : v_(v) {}
    void RecordEdit(int control, const std::string& oldText, const std::string& newText) override {
        // Nothing is recorded while applying_ is set, or before both a history and a page window
        // exist.
        if (v_->applying_ || !v_->history_ || !v_->form_)
            return;
        // The control index is passed one higher than the page window's own, so control 0 is
        // recorded as 1.
        v_->history_->RecordChange(v_->form_->page(), control + 1, oldText, newText);
        v_->SetModified(true);
        // The page window is in the middle of its commit.
        QTimer::singleShot(0, v_, [v = v_] {
            v->RefreshButtons();
            v->RefreshFieldPanels();
        });
    }

private:
    TCbVclFormular* v_;
};

// ---------------------------------------------------------------- the view

TCbVclFormular::TCbVclFormular(Projekt& p, int position, int page, Prompter& prompter,
                               QWidget* parent)
    : QDialog(parent), p_(p), position_(position), startPage_(page), prompter_(prompter),
      recorder_(std::make_unique<Recorder>(this)) {
    setObjectName(QStringLiteral("TCbVclFormular"));
    setWindowTitle(QStringLiteral("Orv-Plavoro"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // "geändert" tells what changed in this view. A change made before it
    // opened (a new project not yet saved) is kept aside and handed back when
    // the view closes, so the page window's own changes still show at once.
    projectModifiedBefore_ = p_.IsModified();
    // With the project flag cleared, any change that turns it on again belongs to this view; the
    // poll below picks it up.
    p_.ClearModified();
    modified_ = false;
    // Without the address and text database the side panel stays off.
    if (const SettingsStore* store = ProcessSettingsOrNull()) {
        const DbLocation where = DbLocationFrom(*store);
        QString why;
        db_ = AddressDb::Open(where, &prompter_, &why, DbCreate::Ask);
        // A database that is there but cannot be opened (damaged, locked,
        // server down) is told; without one the panel just stays off.
        if (!db_ && (where.odbc || DatabaseExists(where)))
            TellDbError(prompter_,
                        "Die Adress-Datenbank konnte nicht ge\xF6\x66\x66net werden; Texte und "
                        "Adressen stehen in diesem Formular nicht zur Verf\xFCgung.",
                        why);
    }
    // With no settings store, db_ is never opened, so the panel and the database button stay
    // without a database.
    databaseAvailable_ = db_ != nullptr;

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    buildToolBar();
    // buildMenus sets the menu bar on layout(), so the layout created above must exist before it
    // runs.
    buildMenus();
    buildFormulaBar();
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("Panel"));
    auto* cl = new QVBoxLayout(client_);
    cl->setContentsMargins(0, 0, 4, 4);
    buildStatusBar();
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName(QStringLiteral("Splitter1"));
    split_->setChildrenCollapsible(false);
    split_->addWidget(client_);
    if (db_) {
        // The side panel exists only when the database opened; every later use of panel_ checks it
        // for null.
        panel_ = new DbSidePanel(p_, position_, *db_, prompter_, split_);
        split_->addWidget(panel_);
        panel_->hide();
        panel_->openAddressDialog = [this] {
            if (const SettingsStore* store = ProcessSettingsOrNull())
                RunAddressManagement(DbLocationFrom(*store), prompter_, this);
        };
        connect(panel_, &DbSidePanel::fieldsChanged, this, [this] {
            SetModified(true);
            RefreshFieldPanels();
        });
        connect(split_, &QSplitter::splitterMoved, this, [this] {
            if (!panelVisible_ || !panel_)
                return;
            // Only drags made while the panel is visible are remembered. The stored value is the
            // width plus 5: a 200-pixel panel is stored as 205. ActivateView reads that value
            // back.
            panelWidth_ = panel_->width();
            if (const SettingsStore* store = ProcessSettingsOrNull())
                store->Set(Key::FORMDB_DBBREITE, std::to_string(panelWidth_ + 5));
        });
    }
    // Stretch goes only to the page side, so when the window is resized the form takes the change
    // and the panel keeps its width.
    split_->setStretchFactor(0, 1);
    lay->addWidget(toolBar_);
    lay->addWidget(formulaBar_);
    lay->addWidget(split_, 1);
    lay->addWidget(statusBar_);
    formulaBar_->hide();

    const FormListe* f = p_.FindForm(position_);
    // A position with no form uses form number 0 for the help context.
    helpContext_ = ViewHelpContext(p_.land, f ? f->nummer : 0);
    client_->setProperty("helpContext", helpContext_);

    connect(qApp, &QApplication::focusChanged, this, &TCbVclFormular::focusChanged);
    // The filter is application-wide, so it sees the keys and clicks of the page window's own
    // widgets. The Insert toggle and clicks in the formula bar rely on this. The destructor
    // removes the filter.
    qApp->installEventFilter(this);
    poll_.setInterval(400);
    connect(&poll_, &QTimer::timeout, this, [this] {
        // A change the page window makes to the project directly, with no edit recorded, becomes
        // this view's modified state within one poll interval.
        if (p_.IsModified() && !modified_)
            SetModified(true);
        RefreshKeyboardPanels();
    });
    poll_.start();
    RefreshKeyboardPanels();
    // Calls SetModified with the initial false so the display is in step with the flag from the
    // start.
    SetModified(modified_);
}

TCbVclFormular::~TCbVclFormular() {
    // The filter and the focus connection are dropped before the page window is destroyed, so
    // neither calls into the view while it is being torn down.
    qApp->removeEventFilter(this);
    // A change from before the view opened is handed back here. closeEvent has already marked the
    // view's own changes.
    if (projectModifiedBefore_)
        p_.MarkModified();
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    destroyPageWindow();
}

QAction* TCbVclFormular::addCommand(const QString& name, const QString& text, QMenu* menu,
                                    QToolBar* bar) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    // The tip is the text without its & markers: "Projekt &Speichern" gives "Projekt Speichern".
    a->setToolTip(QString(text).remove(QLatin1Char('&')));
    a->setStatusTip(a->toolTip());
    if (menu)
        menu->addAction(a);
    if (bar)
        bar->addAction(a);
    // command() looks actions up by this name; an unknown name gives a null action.
    commands_.insert(name, a);
    return a;
}

QAction* TCbVclFormular::command(const QString& name) const {
    return commands_.value(name);
}

void TCbVclFormular::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QStyle* st = style();
    auto tool = [this, st](const char* name, const char* hint, QStyle::StandardPixmap icon) {
        QAction* a = addCommand(QString::fromLatin1(name), U(hint), nullptr, toolBar_);
        const QIcon& own = ProgramIconFor(name);
        // The program's own icon for the name is used first, then the given standard icon.
        // SP_CustomBase (none) means the icon is drawn from the name.
        a->setIcon(!own.isNull()                   ? own
                   : icon != QStyle::SP_CustomBase ? st->standardIcon(icon)
                                                   : DrawnIcon(name));
        return a;
    };
    const auto none = QStyle::SP_CustomBase;
    connect(tool("Schliessen", "Schliessen", QStyle::SP_DialogCloseButton), &QAction::triggered,
            this, &TCbVclFormular::CloseView);
    toolBar_->addSeparator();
    connect(tool("ErsteSeite", "erste Seite", QStyle::SP_MediaSkipBackward), &QAction::triggered,
            this, [this] { GoToPage(1); });
    connect(tool("VorherigeSeite", "vorherige Seite", QStyle::SP_MediaSeekBackward),
            &QAction::triggered, this, [this] { GoToPage(page() - 1); });
    connect(tool("NaechsteSeite", "n\xE4\x63hste Seite", QStyle::SP_MediaSeekForward),
            &QAction::triggered, this, [this] { GoToPage(page() + 1); });
    connect(tool("LetzteSeite", "letzte Seite", QStyle::SP_MediaSkipForward), &QAction::triggered,
            this, [this] { GoToPage(pageCount()); });
    toolBar_->addSeparator();
    connect(tool("SeitenansichtBtn", "Seitenansicht", QStyle::SP_FileDialogContentsView),
            &QAction::triggered, this, &TCbVclFormular::Preview);
    connect(tool("DruckenBtn", "Drucken", QStyle::SP_FileDialogDetailedView), &QAction::triggered,
            this, [this] {
                if (form_)
                    form_->Command(kCmdPrint);
            });
    connect(tool("FormelBtn", "Formel erstellen/bearbeiten", none), &QAction::triggered, this,
            [this] { ToggleFormula(focusedControl()); });
    connect(tool("undo", "R\xFC\x63kg\xE4ngig", QStyle::SP_ArrowBack), &QAction::triggered, this,
            &TCbVclFormular::Undo);
    connect(tool("reundo", "Wiederherstellen", QStyle::SP_ArrowForward), &QAction::triggered, this,
            &TCbVclFormular::Redo);
    QAction* db = tool("Datenbank", "Datenbank anzeigen / ausblenden", QStyle::SP_DriveHDIcon);
    db->setCheckable(true);
    // A click on the button stores the choice in the settings; ShowPanel(on) passes store = true.
    connect(db, &QAction::triggered, this, [this](bool on) { ShowPanel(on); });
    connect(tool("Gesetz", "Gesetzestexte", none), &QAction::triggered, this, [this] {
        if (form_)
            form_->Command(kCmdLawHelp);
    });
    toolBar_->addSeparator();
    connect(tool("Entwurf", "zum Entwurfsmodus wechseln", none), &QAction::triggered, this,
            &TCbVclFormular::EnterDesignMode);
    connect(tool("EntwurfEnde", "Entwurfsmodus verlassen", none), &QAction::triggered, this,
            &TCbVclFormular::LeaveDesignMode);
    struct Tool {
        const char* name;
        const char* hint;
        int id;
    };
    const Tool tools[] = {
        {"Eingabefeld", "Eingabefeld", kCmdInsertField},
        {"Tabulatorfolge", "Tabulatorfolge", kCmdTabOrder},
        {"Grafik", "Grafik", kCmdInsertGraphic},
        {"StatischerText", "Statischer Text", kCmdStaticText},
        {"Rechteck", "Rechteck", kCmdRectangle},
        {"Stempel", "", kCmdStamp},
        {"HLinie", "Horizontale Linie", kCmdHLine},
        {"VLinie", "Vertikale Linie", kCmdVLine},
        {"SLinie", "Schr\xE4ge Linie", kCmdSlantedLine},
    };
    for (const Tool& t : tools) {
        QAction* a = tool(t.name, t.hint, none);
        const int id = t.id;
        // Drawing and placing tools send their command only in design mode with a page window;
        // otherwise the click does nothing.
        connect(a, &QAction::triggered, this, [this, id] {
            if (form_ && designMode_)
                form_->Command(id);
        });
    }
    QAction* ruler = tool("Lineal", "Lineal ein-/ ausschalten", none);
    ruler->setCheckable(true);
    // The ruler button starts in the state that App().lineal holds.
    ruler->setChecked(App().lineal);
    connect(ruler, &QAction::triggered, this, &TCbVclFormular::ToggleRuler);
}

void TCbVclFormular::buildMenus() {
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu"));
    // Set on the layout rather than added as a widget, so the bar sits above the tool bar.
    layout()->setMenuBar(bar);

    QMenu* datei = bar->addMenu(QStringLiteral("&Datei"));
    datei->setObjectName(QStringLiteral("DateiMenu"));
    connect(addCommand(QStringLiteral("Speichern"), U("Projekt &Speichern"), datei, nullptr),
            &QAction::triggered, this, &TCbVclFormular::Save);
    connect(
        addCommand(QStringLiteral("SpeichernUnter"), U("Projekt s&peichern unter"), datei, nullptr),
        &QAction::triggered, this, &TCbVclFormular::SaveAs);
    datei->addSeparator();
    connect(addCommand(QStringLiteral("Bemerkung"), U("Formular&bemerkung"), datei, nullptr),
            &QAction::triggered, this, &TCbVclFormular::EditRemark);
    connect(addCommand(QStringLiteral("Seitenansicht"), U("Seiten&ansicht"), datei, nullptr),
            &QAction::triggered, this, &TCbVclFormular::Preview);
    connect(addCommand(QStringLiteral("Drucken"), U("&Drucken"), datei, nullptr),
            &QAction::triggered, this, [this] {
                if (form_)
                    form_->Command(kCmdPrint);
            });
    datei->addSeparator();
    connect(addCommand(QStringLiteral("FormSchliessen"), U("Formular s&chliessen"), datei, nullptr),
            &QAction::triggered, this, &TCbVclFormular::CloseView);

    pageMenu_ = bar->addMenu(QStringLiteral("&Seite"));
    pageMenu_->setObjectName(QStringLiteral("SeiteMenu"));

    editMenu_ = bar->addMenu(QStringLiteral("&Bearbeiten"));
    editMenu_->setObjectName(QStringLiteral("BearbeitenMenu"));
    connect(addCommand(QStringLiteral("Feldformat"), U("Feldforma&t"), editMenu_, nullptr),
            &QAction::triggered, this, [this] {
                if (form_)
                    if (TBEdit* e = form_->editor(focusedControl()))
                        e->RunCommand(kCmdFieldFormat);
            });
    connect(addCommand(QStringLiteral("Formel"), U("&Formel ..."), editMenu_, nullptr),
            &QAction::triggered, this, [this] { ToggleFormula(focusedControl()); });
    editMenu_->addSeparator();
    connect(addCommand(QStringLiteral("Verknuepfungen"), U("&Verkn\xFCpfungen aktualisieren"),
                       editMenu_, nullptr),
            &QAction::triggered, this, [this] {
                if (form_)
                    form_->Command(kCmdRefreshLinks);
            });

    QMenu* design = bar->addMenu(QStringLiteral("E&ntwurf"));
    design->setObjectName(QStringLiteral("EntwurfMenu"));
    struct Item {
        const char* name;
        const char* text;
        int id;
    };
    const Item items[] = {
        {"FeldEinfuegen", "&Feld einf\xFCgen", kCmdInsertField},
        {"GrafikEinfuegen", "&Grafik einf\xFCgen", kCmdInsertGraphic},
        {"Hintergrundgrafik", "&Hintergrundgrafik", kCmdBackground},
        {"HintergrundLoeschen", "Hintergrund &l\xF6schen", kCmdClearBackground},
        {"Reihenfolge", "Reihen&folge", kCmdTabOrder},
        {"OrgPos", "alle auf &org. Pos.", kCmdAllOrgPositions},
    };
    for (const Item& it : items) {
        const int id = it.id;
        connect(addCommand(QString::fromLatin1(it.name), U(it.text), design, nullptr),
                &QAction::triggered, this, [this, id] {
                    if (form_ && designMode_)
                        form_->Command(id);
                    // The buttons are refreshed after every click, including one that sent
                    // nothing.
                    RefreshButtons();
                });
    }

    // Writing the project's fields as a field-position file is a tool of the
    // form-authoring mode.
    QAction* exportPos = addCommand(QStringLiteral("PositionsdateiSchreiben"),
                                    U("&Positionsdatei schreiben"), design, nullptr);
    // Outside the authoring mode the command stays hidden but still exists in commands_.
    exportPos->setVisible(App().authoringPosition);
    connect(exportPos, &QAction::triggered, this, [this] {
        if (form_)
            form_->Command(kCmdAuthoringExport);
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Hilfe"));
    help->setObjectName(QStringLiteral("HilfeMenu"));
    struct HelpItem {
        const char* name;
        const char* text;
        HelpPage page;
    };
    const HelpItem helpItems[] = {
        {"HilfeInhalt", "&Inhalt", HelpPage::Contents},
        {"HilfeHandbuch", "&Handbuch", HelpPage::Manual},
        {"HilfeBauGB", "Bau&GB", HelpPage::BauGB},
        {"HilfeBauNVO", "Bau&NVO", HelpPage::BauNVO},
        {"HilfeLBO", "&Landesbauordnung", HelpPage::StateLaw},
        {"HilfeHinweise", "Hin&weise zum Formularsatz", HelpPage::SetNotes},
        {"HilfeFormular", "Hinweise zum &aktuellen Formular", HelpPage::FormNotes},
    };
    for (const HelpItem& h : helpItems) {
        const HelpPage page = h.page;
        connect(addCommand(QString::fromLatin1(h.name), U(h.text), help, nullptr),
                &QAction::triggered, this, [this, page] { OpenHelpPage(page); });
    }
    help->addSeparator();
    connect(addCommand(QStringLiteral("Info"), U("I&nfo"), help, nullptr), &QAction::triggered,
            this, [this] {
                // With showAbout unset, Info does nothing.
                if (showAbout)
                    showAbout(this);
            });

    // Focus is restored on the next event-loop turn, after the menu has finished closing.
    for (QMenu* m : {datei, pageMenu_, editMenu_, design, help})
        connect(m, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, &TCbVclFormular::restoreFocusAfterMenu); });
}

void TCbVclFormular::restoreFocusAfterMenu() {
    // A menu closed with Escape leaves the menu bar holding the keyboard;
    // the user goes on typing where they were.
    QWidget* f = QApplication::focusWidget();
    // Focus that has gone to some other widget is left where it is. Only focus on the view itself,
    // on the menu bar, or on nothing is moved back to the formula edit or the page's field.
    if (f && f != this && !qobject_cast<QMenuBar*>(f))
        return;
    if (formulaEditing())
        formulaEdit_->setFocus(Qt::OtherFocusReason);
    else if (form_)
        form_->RestoreFieldFocus();
}

void TCbVclFormular::buildFormulaBar() {
    formulaBar_ = new QWidget(this);
    formulaBar_->setObjectName(QStringLiteral("FormelLeiste"));
    auto* l = new QHBoxLayout(formulaBar_);
    l->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("Formel:"), formulaBar_);
    formulaEdit_ = new FormulaEdit(this, formulaBar_);
    label->setBuddy(formulaEdit_);
    // textEdited fires only on user input, so text set by the program does not mark the formula as
    // modified.
    connect(formulaEdit_, &QLineEdit::textEdited, this, [this] { formulaModified_ = true; });
    auto button = [this, l](const char* name, const char* hint, const QString& text) {
        auto* b = new QToolButton(formulaBar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(U(hint));
        // Without focus, a click on these buttons leaves the keyboard in the formula edit.
        b->setFocusPolicy(Qt::NoFocus);
        l->addWidget(b);
        return b;
    };
    l->addWidget(label);
    l->addWidget(formulaEdit_, 1);
    connect(button("FormelUebernehmen",
                   "Formel \xFC"
                   "bernehmen",
                   QStringLiteral("\u2714")),
            &QToolButton::clicked, this, &TCbVclFormular::AcceptFormula);
    connect(button("FormelAbbrechen", "Formelbearbeitung abbrechen", QStringLiteral("\u2718")),
            &QToolButton::clicked, this, &TCbVclFormular::CancelFormula);
    connect(button("LinkAccess", "Link zu MS Access einf\xFCgen", QStringLiteral("MDB")),
            &QToolButton::clicked, this, [this] { FormulaLinkRequested(1); });
    connect(button("LinkExcel", "Link zu MS Excel einf\xFCgen", QStringLiteral("XLS")),
            &QToolButton::clicked, this, [this] { FormulaLinkRequested(2); });
    connect(button("LinkAscii", "Link zu ASCII-Datei einf\xFCgen", QStringLiteral("ASC")),
            &QToolButton::clicked, this, [this] { FormulaLinkRequested(3); });
}

void TCbVclFormular::buildStatusBar() {
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar_->setSizeGripEnabled(false);
    // Cell 8 has width 0, so it gets no fixed width; with stretch 1 it takes all spare room. The
    // page window's status text goes there. Cells 2 and 4 are cleared each time a page window is
    // built.
    const int widths[12] = {4, 20, 110, 20, 110, 110, 70, 4, 0, 35, 35, 60};
    for (int i = 0; i < 12; ++i) {
        auto* l = new QLabel(statusBar_);
        l->setObjectName(QStringLiteral("Panel%1").arg(i));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0)
            l->setFixedWidth(widths[i]);
        statusBar_->addWidget(l, i == 8 ? 1 : 0);
        panels_.push_back(l);
    }
    const int icon = 16;
    panels_[1]->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(icon, icon));
    panels_[3]->setPixmap(style()->standardIcon(QStyle::SP_FileLinkIcon).pixmap(icon, icon));
}

void TCbVclFormular::setPanel(int panel, const QString& text) {
    // Indices outside the twelve cells are ignored; panelText gives an empty string for them.
    if (panel >= 0 && panel < panels_.size())
        panels_[panel]->setText(text);
}

QString TCbVclFormular::panelText(int panel) const {
    return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString();
}

int TCbVclFormular::page() const {
    // Before the page window exists, the page the view was opened at.
    return form_ ? form_->page() : startPage_;
}

int TCbVclFormular::pageCount() const {
    const FormListe* f = p_.FindForm(position_);
    // 0 when the position has no form.
    return f ? f->pageCount() : 0;
}

int TCbVclFormular::focusedControl() const {
    // -1 when there is no page window, it has no controls, or the focused index has no editor.
    if (!form_ || form_->controlCount() == 0)
        return -1;
    int i = TFormular::focusIndex();
    return form_->editor(i) ? i : -1;
}

void TCbVclFormular::tell(const char* caption, const std::string& text) {
    prompter_.Tell(caption, text, Icon::Warning);
}

// ---------------------------------------------------------------- page window

void TCbVclFormular::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // activated_ makes the page window get built on the first show only, not on later shows such
    // as restoring from minimized.
    if (!activated_) {
        activated_ = true;
        ActivateView();
    }
}

void TCbVclFormular::ActivateView() {
    // The page window is rebuilt on the page it showed, or on the start page when there is none
    // yet.
    const int startAt = form_ ? form_->page() : startPage_;
    destroyPageWindow();
    setPanel(2, QString());
    setPanel(4, QString());
    // Each page window gets a fresh history, so undo does not reach back past a rebuild.
    history_ = std::make_unique<TFRHistory>();
    form_ = new TFormular(p_, position_, startAt, &prompter_, client_);
    client_->layout()->addWidget(form_);
    form_->SetUndoRecorder(recorder_.get());
    form_->SetDesignMode(designMode_);
    connect(form_, &TFormular::captionChanged, this, [this](const QString&) { pageShown(); });
    connect(form_, &TFormular::formulaEditorRequested, this, &TCbVclFormular::ToggleFormula);
    connect(form_, &TFormular::printRequested, this, &TCbVclFormular::PrintForm);
    connect(form_, &TFormular::statusText, this, [this](const QString& t) { setPanel(8, t); });
    connect(form_, &TFormular::propertiesRequested, this, &TCbVclFormular::EditFieldProperties);
    form_->placementHandler = [this](InsertMode mode, QRect& r) { return PlaceElement(mode, r); };
    form_->fieldPropertiesHandler = [this](FeldArray& rec) { return AskFieldProperties(rec); };
    form_->elementPropertiesHandler = [this](ElementRef r) { EditElement(r); };
    form_->pictureChooser = [this]() -> std::optional<PictureChoice> {
        // choosePicture, when set, replaces the program's picture dialog. A cancelled program
        // dialog gives no choice.
        if (choosePicture)
            return choosePicture();
        auto c = ChoosePicture(this, std::string());
        return c ? std::optional<PictureChoice>(PictureChoice{c->path, c->embed}) : std::nullopt;
    };
    // SetModified is called again with the unchanged flag so the display takes in the pending
    // edit.
    connect(form_, &TFormular::pendingEditChanged, this, [this] { SetModified(modified_); });
    connect(form_, &TFormular::fieldsMoved, this, &TCbVclFormular::RefreshButtons);
    form_->show();
    pageShown();
    RefreshKeyboardPanels();
    if (panel_) {
        panel_->SetPage(form_);
        const SettingsStore* store = ProcessSettingsOrNull();
        if (store) {
            const int w = store->GetInt(Key::FORMDB_DBBREITE, 0, 100000);
            // GetInt reads the width in the range 0 to 100000. A stored 205 gives 205, and any
            // value of 40 or less gives 50.
            panelWidth_ = w <= 40 ? 50 : w;
        }
        // The panel comes back as it was last left, except in design mode. Passing store = false
        // avoids writing the flag back.
        if (!designMode_ && store && store->GetFlag(Key::FORMDB_VISIBLE))
            ShowPanel(true, false);
    }
}

void TCbVclFormular::ShowPanel(bool on) {
    ShowPanel(on, true);
}

void TCbVclFormular::ShowPanel(bool on, bool store) {
    // Showing is refused in design mode and while a formula is edited; hiding passes whenever the
    // panel exists. When refused, or with no panel, only the buttons are refreshed.
    if (!panel_ || (on && (designMode_ || formulaEditing()))) {
        RefreshButtons();
        return;
    }
    panelVisible_ = on;
    panel_->setVisible(on);
    if (on) {
        // The form side always gets at least 100 pixels. For an 800-pixel splitter and a 250-pixel
        // panel the sizes are 550 and 250. For a 300-pixel splitter the total becomes 350, giving
        // 100 and 250.
        const int total = std::max(split_->width(), panelWidth_ + 100);
        split_->setSizes({total - panelWidth_, panelWidth_});
        panel_->SetPage(form_);
    } else if (form_) {
        // Hiding the panel also switches off the page window's address group mode.
        form_->SetAddressGroupMode(false);
    }
    if (store)
        if (const SettingsStore* s = ProcessSettingsOrNull())
            s->SetFlag(Key::FORMDB_VISIBLE, on);
    RefreshButtons();
}

// ---------------------------------------------------------------- events

bool TCbVclFormular::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Tab that reaches the view itself switches to design mode.
        if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::NoModifier &&
            (focusWidget() == nullptr || focusWidget() == this)) {
            // The event is consumed, so this Tab does not also move focus.
            EnterDesignMode();
            return true;
        }
    }
    return QDialog::event(e);
}

bool TCbVclFormular::eventFilter(QObject* o, QEvent* e) {
    // The page window closes itself on Alt+F4; the form goes with it.
    if (e->type() == QEvent::Close && form_ && o == form_.data() && !closed_) {
        // CloseView is deferred until the close event has finished; returning false lets the page
        // window's own close go ahead.
        QTimer::singleShot(0, this, &TCbVclFormular::CloseView);
        return false;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        auto* w = qobject_cast<QWidget*>(o);
        // An ignored key travels up the parents; it counts once, at the
        // widget with the focus.
        if (k->key() == Qt::Key_Insert && w && w == QApplication::focusWidget() &&
            (w == this || isAncestorOf(w)) && !k->isAutoRepeat()) {
            insertMode_ = !insertMode_;
            RefreshKeyboardPanels();
        }
        // Keys are only watched here, never consumed.
        return false;
    }
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
        return false;
    // From here on, only mouse presses on the canvas, or inside it, while the formula bar is open
    // are handled.
    if (!formulaEditing() || !form_)
        return false;
    auto* w = qobject_cast<QWidget*>(o);
    QWidget* canvas = form_->canvas();
    if (!w || !canvas || (w != canvas && !canvas->isAncestorOf(w)))
        return false;
    auto* m = static_cast<QMouseEvent*>(e);
    auto* field = qobject_cast<TWEdit*>(w);
    // A right click on a field still offers its menu (with "back to the form").
    if (m->button() == Qt::RightButton && field)
        return false;
    // While the bar is open a click on a field names it in the formula; the
    // focus stays in the bar.
    if (field && m->button() == Qt::LeftButton && e->type() == QEvent::MouseButtonPress &&
        field->info().control != formulaField_)
        InsertIntoFormula(FromCp1252(ReferenceNameFor(field->info().binding)));
    // Every such left or middle press is consumed, whether or not it inserted a name, so no field
    // takes the focus.
    formulaEdit_->setFocus(Qt::OtherFocusReason);
    return true;
}

void TCbVclFormular::keyPressEvent(QKeyEvent* e) {
    // Escape and Enter belong to the fields and the formula bar, never to the
    // window as a dialog.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TCbVclFormular::closeEvent(QCloseEvent* e) {
    if (!closed_) {
        // The formula is cancelled before the page is saved.
        if (formulaEditing())
            CancelFormula();
        // A page that cannot be saved keeps the view open; closed_ stays false, so the next close
        // tries again.
        if (form_ && !form_->SavePage()) {
            e->ignore();
            return;
        }
        // closed_ is set before design mode is left and the page window destroyed, so later close
        // events skip this block.
        closed_ = true;
        if (designMode_)
            LeaveDesignMode();
        destroyPageWindow();
        if (modified_)
            p_.MarkModified();
    }
    QDialog::closeEvent(e);
}

// ---------------------------------------------------------------- opening

void RunFormView(Projekt& p, int position, int page, Prompter& prompter, QWidget* parent,
                 std::function<bool()> save, std::function<bool()> saveAs,
                 std::function<void(QWidget*)> about) {
    TCbVclFormular view(p, position, page, prompter, parent);
    view.saveProject = std::move(save);
    view.saveProjectAs = std::move(saveAs);
    view.showAbout = std::move(about);
    if (parent)
        if (QScreen* sc = parent->screen())
            view.setGeometry(sc->availableGeometry());
    view.setWindowState(Qt::WindowMaximized);
    // exec blocks until the view closes. The view is then destroyed at the end of this function,
    // which hands back the project's earlier modified state.
    view.exec();
}

} // namespace plavoro
