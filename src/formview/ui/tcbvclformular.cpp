#include "formview/ui/tcbvclformular.h"

#include "addressdb/database.h"
#include "addressdb/ui/adrdialogs.h"
#include "addressdb/ui/sidepanel.h"
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/catalogue.h"
#include "catalogue/lawlinks.h"
#include "catalogue/ui/helpopen.h"
#include "formfill/fieldkinds.h"
#include "formfill/masterdata.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formula/ui/ddedialogs.h"
#include "formview/ui/designdialogs.h"
#include "formview/ui/tcbbem.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/gfx/programicons.h"
#include "print/printjob.h"
#include "print/ui/prevwindow.h"
#include "print/ui/printproject.h"
#include "project/projectview.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace plavoro {

namespace {

const char* const kMsgLinkFailed = "DDE-Verkn\xFCpfung konnte nicht erstellt werden!";
const char* const kMsgNoWebHost = "Die Internetseiten des Herstellers sind nicht eingerichtet.";

QString U(const char* cp1252) {
    return FromCp1252(cp1252);
}

// Keyboard lock state from the keyboard LEDs the kernel exports.
bool LedOn(const QString& suffix) {
    const std::string leds = "/sys/class/leds";
    for (const DirEntry& e : ListDir(leds)) {
        if (!e.isDir || !QtPath(e.name).endsWith(suffix))
            continue;
        auto level = ReadFileBytes(leds + "/" + e.name + "/brightness", 64);
        if (level && QByteArray::fromStdString(*level).trimmed().toInt() > 0)
            return true;
    }
    return false;
}

// Small drawn pictures for the tools that have no standard icon.
QIcon DrawnIcon(const char* name) {
    const std::string n(name);
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    if (n == "HLinie") {
        p.drawLine(3, 10, 17, 10);
    } else if (n == "VLinie") {
        p.drawLine(10, 3, 10, 17);
    } else if (n == "SLinie") {
        p.drawLine(3, 3, 17, 17);
    } else if (n == "Rechteck") {
        p.drawRect(3, 5, 14, 10);
    } else if (n == "Eingabefeld") {
        p.setPen(QPen(Qt::darkBlue, 1));
        p.drawRect(2, 6, 16, 9);
        p.drawLine(5, 8, 5, 13);
    } else if (n == "Tabulatorfolge") {
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("1\u21922"));
    } else if (n == "Grafik") {
        p.setPen(QPen(Qt::darkGreen, 1));
        p.drawRect(2, 4, 16, 12);
        p.drawLine(3, 15, 8, 9);
        p.drawLine(8, 9, 12, 13);
        p.drawLine(12, 13, 17, 7);
    } else if (n == "StatischerText") {
        f.setPixelSize(15);
        p.setFont(f);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("T"));
    } else if (n == "Stempel") {
        p.setPen(QPen(Qt::darkRed, 1.5));
        p.drawEllipse(3, 3, 14, 14);
        p.drawEllipse(7, 7, 6, 6);
    } else if (n == "Lineal") {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(1, 6, 18, 8);
        for (int x = 4; x < 18; x += 3)
            p.drawLine(x, 6, x, x % 2 ? 9 : 11);
    } else if (n == "FormelBtn") {
        QFont it = f;
        it.setItalic(true);
        it.setPixelSize(12);
        p.setFont(it);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("fx"));
    } else if (n == "Gesetz") {
        // The law text: a paragraph sign on a page.
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 14, 18);
        p.setPen(QPen(Qt::darkBlue, 1));
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(QRect(3, 1, 14, 18), Qt::AlignCenter, QStringLiteral("\u00A7"));
    } else if (n == "Entwurf" || n == "EntwurfEnde") {
        p.setPen(QPen(QColor(150, 90, 0), 2.5));
        p.drawLine(4, 16, 15, 5);
        if (n == "EntwurfEnde") {
            p.setPen(QPen(Qt::red, 1.5));
            p.drawLine(3, 3, 17, 17);
        }
    }
    return QIcon(pm);
}

bool MasterForm(const FormListe* f) {
    return f && f->satz == 0 && f->nummer == 99;
}

} // namespace

// Hands the committed edits of the page window to the input history.
class TCbVclFormular::Recorder : public UndoRecorder {
public:
    explicit Recorder(TCbVclFormular* v) : v_(v) {}
    void RecordEdit(int control, const std::string& oldText, const std::string& newText) override {
        if (v_->applying_ || !v_->history_ || !v_->form_)
            return;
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

// ---------------------------------------------------------------- FormulaEdit

FormulaEdit::FormulaEdit(TCbVclFormular* view, QWidget* parent) : QLineEdit(parent), view_(view) {
    setObjectName(QStringLiteral("Formel"));
}

void FormulaEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        view_->AcceptFormula();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        view_->CancelFormula();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

QMenu* FormulaEdit::BuildContextMenu() {
    auto* m = new QMenu(this);
    m->setObjectName(QStringLiteral("FormelMenu"));
    auto add = [m](const char* text, const char* name) {
        QAction* a = m->addAction(U(text));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QAction* undo = add("R\xFC&ckg\xE4ngig", "FmUndo");
    undo->setEnabled(isUndoAvailable());
    connect(undo, &QAction::triggered, this, &QLineEdit::undo);
    m->addSeparator();
    connect(add("&Ausschneiden", "FmCut"), &QAction::triggered, this, &QLineEdit::cut);
    connect(add("&Kopieren", "FmCopy"), &QAction::triggered, this, &QLineEdit::copy);
    connect(add("Ein&f\xFCgen", "FmPaste"), &QAction::triggered, this, &QLineEdit::paste);
    connect(add("&Entfernen", "FmDelete"), &QAction::triggered, this, &QLineEdit::del);
    m->addSeparator();
    connect(add("Alles &l\xF6schen", "FmClear"), &QAction::triggered, this, [this] {
        selectAll();
        del();
    });
    m->addSeparator();
    // The link items of this menu have no function; the bar's buttons make links.
    add("Link zu MS Access einf\xFCgen", "FmAccess");
    add("Link zu MS Excel einf\xFCgen", "FmExcel");
    add("Link zu ASCII-Datei einf\xFCgen", "FmAscii");
    m->addSeparator();
    connect(add("&zur\xFC"
                "ck zum Formular",
                "FmBack"),
            &QAction::triggered, view_, &TCbVclFormular::AcceptFormula);
    return m;
}

void FormulaEdit::contextMenuEvent(QContextMenuEvent* e) {
    std::unique_ptr<QMenu> m(BuildContextMenu());
    m->exec(e->globalPos());
}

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
    databaseAvailable_ = db_ != nullptr;

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    buildToolBar();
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
            panelWidth_ = panel_->width();
            if (const SettingsStore* store = ProcessSettingsOrNull())
                store->Set(Key::FORMDB_DBBREITE, std::to_string(panelWidth_ + 5));
        });
    }
    split_->setStretchFactor(0, 1);
    lay->addWidget(toolBar_);
    lay->addWidget(formulaBar_);
    lay->addWidget(split_, 1);
    lay->addWidget(statusBar_);
    formulaBar_->hide();

    const FormListe* f = p_.FindForm(position_);
    helpContext_ = ViewHelpContext(p_.land, f ? f->nummer : 0);
    client_->setProperty("helpContext", helpContext_);

    connect(qApp, &QApplication::focusChanged, this, &TCbVclFormular::focusChanged);
    qApp->installEventFilter(this);
    poll_.setInterval(400);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (p_.IsModified() && !modified_)
            SetModified(true);
        RefreshKeyboardPanels();
    });
    poll_.start();
    RefreshKeyboardPanels();
    SetModified(modified_);
}

TCbVclFormular::~TCbVclFormular() {
    qApp->removeEventFilter(this);
    if (projectModifiedBefore_)
        p_.MarkModified();
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    destroyPageWindow();
}

QAction* TCbVclFormular::addCommand(const QString& name, const QString& text, QMenu* menu,
                                    QToolBar* bar) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setToolTip(QString(text).remove(QLatin1Char('&')));
    a->setStatusTip(a->toolTip());
    if (menu)
        menu->addAction(a);
    if (bar)
        bar->addAction(a);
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
        connect(a, &QAction::triggered, this, [this, id] {
            if (form_ && designMode_)
                form_->Command(id);
        });
    }
    QAction* ruler = tool("Lineal", "Lineal ein-/ ausschalten", none);
    ruler->setCheckable(true);
    ruler->setChecked(App().lineal);
    connect(ruler, &QAction::triggered, this, &TCbVclFormular::ToggleRuler);
}

void TCbVclFormular::buildMenus() {
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu"));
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
                    RefreshButtons();
                });
    }

    // Writing the project's fields as a field-position file is a tool of the
    // form-authoring mode.
    QAction* exportPos = addCommand(QStringLiteral("PositionsdateiSchreiben"),
                                    U("&Positionsdatei schreiben"), design, nullptr);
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
                if (showAbout)
                    showAbout(this);
            });

    for (QMenu* m : {datei, pageMenu_, editMenu_, design, help})
        connect(m, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, &TCbVclFormular::restoreFocusAfterMenu); });
}

void TCbVclFormular::restoreFocusAfterMenu() {
    // A menu closed with Escape leaves the menu bar holding the keyboard;
    // the user goes on typing where they were.
    QWidget* f = QApplication::focusWidget();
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
    connect(formulaEdit_, &QLineEdit::textEdited, this, [this] { formulaModified_ = true; });
    auto button = [this, l](const char* name, const char* hint, const QString& text) {
        auto* b = new QToolButton(formulaBar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(U(hint));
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
    if (panel >= 0 && panel < panels_.size())
        panels_[panel]->setText(text);
}

QString TCbVclFormular::panelText(int panel) const {
    return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString();
}

int TCbVclFormular::page() const {
    return form_ ? form_->page() : startPage_;
}

int TCbVclFormular::pageCount() const {
    const FormListe* f = p_.FindForm(position_);
    return f ? f->pageCount() : 0;
}

int TCbVclFormular::focusedControl() const {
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
    if (!activated_) {
        activated_ = true;
        ActivateView();
    }
}

void TCbVclFormular::ActivateView() {
    const int startAt = form_ ? form_->page() : startPage_;
    destroyPageWindow();
    setPanel(2, QString());
    setPanel(4, QString());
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
        if (choosePicture)
            return choosePicture();
        auto c = ChoosePicture(this, std::string());
        return c ? std::optional<PictureChoice>(PictureChoice{c->path, c->embed}) : std::nullopt;
    };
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
            panelWidth_ = w <= 40 ? 50 : w;
        }
        if (!designMode_ && store && store->GetFlag(Key::FORMDB_VISIBLE))
            ShowPanel(true, false);
    }
}

void TCbVclFormular::ShowPanel(bool on) {
    ShowPanel(on, true);
}

void TCbVclFormular::ShowPanel(bool on, bool store) {
    if (!panel_ || (on && (designMode_ || formulaEditing()))) {
        RefreshButtons();
        return;
    }
    panelVisible_ = on;
    panel_->setVisible(on);
    if (on) {
        const int total = std::max(split_->width(), panelWidth_ + 100);
        split_->setSizes({total - panelWidth_, panelWidth_});
        panel_->SetPage(form_);
    } else if (form_) {
        form_->SetAddressGroupMode(false);
    }
    if (store)
        if (const SettingsStore* s = ProcessSettingsOrNull())
            s->SetFlag(Key::FORMDB_VISIBLE, on);
    RefreshButtons();
}

// ---------------------------------------------------------------- designer

namespace {

GrafikArt ArtOfMode(InsertMode mode) {
    switch (mode) {
    case InsertMode::HLine:
        return kGrafHLine;
    case InsertMode::VLine:
        return kGrafVLine;
    case InsertMode::SlantedLine:
        return kGrafLineDown;
    case InsertMode::StaticText:
        return kGrafText;
    default:
        return kGrafRect;
    }
}

int ToUnits(int px, const AxisMap& m) {
    return static_cast<int>(std::lround((px - m.offset) / m.scale));
}

} // namespace

bool TCbVclFormular::PlaceElement(InsertMode mode, QRect& r) {
    if (!form_)
        return false;
    if (mode == InsertMode::TextField || mode == InsertMode::Stamp)
        return true; // asked for in AskFieldProperties
    SeiteArray* s = form_->currentPage();
    if (!s)
        return false;
    if (mode == InsertMode::Picture) {
        const UnitFrame u = form_->pictureFrame();
        GrafikListe g;
        g.x = static_cast<int16_t>(ToUnits(r.left(), u.x));
        g.y = static_cast<int16_t>(ToUnits(r.top(), u.y));
        g.breite = static_cast<int16_t>(std::max(1L, std::lround(r.width() / u.x.scale)));
        g.hoehe = static_cast<int16_t>(std::max(1L, std::lround(r.height() / u.y.scale)));
        TCbGrafProp dlg(g, u, this);
        dlg.choosePicture = choosePicture;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        s->grafiken.push_back(dlg.picture());
        form_->PicturesChanged();
        p_.MarkModified();
        SetModified(true);
        return true;
    }
    const UnitFrame u = form_->elementFrame();
    GrafikElement e;
    e.art = static_cast<uint8_t>(ArtOfMode(mode));
    e.attribut = 1;
    e.links = static_cast<int16_t>(ToUnits(r.left(), u.x));
    e.oben = static_cast<int16_t>(ToUnits(r.top(), u.y));
    e.rechts = static_cast<int16_t>(ToUnits(r.right() + 1, u.x));
    e.unten = static_cast<int16_t>(ToUnits(r.bottom() + 1, u.y));
    NormalizeElement(e);
    TCbProperty dlg(e, u, false, &prompter_, this);
    if (dlg.exec() != QDialog::Accepted || dlg.result() != TCbProperty::Ok)
        return false;
    if (!s->AddElement(dlg.element())) {
        tell(kCaptionAttention, "Es k\xF6nnen keine weiteren Grafikelemente eingef\xFCgt werden");
        return false;
    }
    form_->canvas()->update();
    p_.MarkModified();
    SetModified(true);
    return true;
}

bool TCbVclFormular::AskFieldProperties(FeldArray& rec) {
    if (!form_)
        return false;
    const int line = form_->LineHeightUnits();
    TCbFeldProps dlg(FieldPropsOf(rec, line), rec.art == kArtStamp, form_->fieldFrame(), line,
                     form_->MinWidthUnits(), this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    StoreFieldProps(dlg.props(), rec);
    return true;
}

void TCbVclFormular::EditFieldProperties(int control) {
    if (!form_ || !designMode_)
        return;
    TWEdit* w = form_->display(control);
    if (!w || !w->info().binding.isUser())
        return;
    SeiteArray* s = form_->currentPage();
    const int slot = w->info().binding.wertIndex;
    if (!s || slot < 0 || slot >= static_cast<int>(s->extra.size()))
        return;
    form_->SavePage();
    FeldArray& rec = s->extra[static_cast<size_t>(slot)];
    const int line = form_->LineHeightUnits();
    const FieldProps before = FieldPropsOf(rec, line);
    TCbFeldProps dlg(before, rec.art == kArtStamp, form_->fieldFrame(), line,
                     form_->MinWidthUnits(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const FieldProps& after = dlg.props();
    if (after.x == before.x && after.y == before.y && after.width == before.width &&
        after.height == before.height && after.kind == before.kind &&
        after.noPrint == before.noPrint)
        return;
    StoreFieldProps(after, rec);
    if (dlg.kindChanged())
        rec.artGesetzt = 1;
    p_.MarkModified();
    SetModified(true);
    // The controls are made anew for the changed place and kind.
    form_->ShowPage(form_->page());
    form_->FocusControl(std::min(control, form_->controlCount() - 1));
}

void TCbVclFormular::EditElement(ElementRef r) {
    if (!form_ || !designMode_)
        return;
    SeiteArray* s = form_->currentPage();
    if (!s || !r.valid())
        return;
    const size_t i = static_cast<size_t>(r.index);
    if (r.kind == ElementRef::Element && i < s->elemente.size()) {
        TCbProperty dlg(s->elemente[i], form_->elementFrame(), true, &prompter_, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        if (dlg.result() == TCbProperty::Deleted) {
            s->elemente.erase(s->elemente.begin() + r.index);
            form_->SelectElement(ElementRef{});
        } else {
            s->elemente[i] = dlg.element();
        }
    } else if (r.kind == ElementRef::Picture && i < s->grafiken.size()) {
        TCbGrafProp dlg(s->grafiken[i], form_->pictureFrame(), this);
        dlg.choosePicture = choosePicture;
        if (dlg.exec() != QDialog::Accepted)
            return;
        s->grafiken[i] = dlg.picture();
    } else {
        return;
    }
    form_->PicturesChanged();
    p_.MarkModified();
    SetModified(true);
}

void TCbVclFormular::destroyPageWindow() {
    if (!form_)
        return;
    formulaField_ = -1;
    if (formulaBar_)
        formulaBar_->hide();
    delete preview_.data();
    // Whoever closes has checked the field; what still fails stays out.
    form_->SavePage(false);
    form_->SetUndoRecorder(nullptr);
    // Focus reports arrive while its windows go; they find no page window.
    TFormular* dying = form_.data();
    form_ = nullptr;
    delete dying;
    history_.reset();
}

void TCbVclFormular::pageShown() {
    if (!form_)
        return;
    // A page change took the field of an open formula with it.
    if (formulaEditing() && !form_->editor(formulaField_)) {
        formulaField_ = -1;
        formulaBar_->hide();
        form_->SetFormulaEditorOpen(false);
    }
    setWindowTitle(form_->Caption());
    RefreshPageControls();
    RefreshButtons();
    RefreshFieldPanels();
}

void TCbVclFormular::RefreshPageControls() {
    const int count = std::max(1, pageCount());
    const int current = page();
    // The items are built once per page count: a page change is usually
    // started by one of them, which must outlive its own signal.
    if (pageActions_.size() != count) {
        pageMenu_->clear();
        pageActions_.clear();
        for (int n = 1; n <= count; ++n) {
            const QString caption = FromCp1252(PageMenuCaption(n));
            QAction* a = pageMenu_->addAction(caption);
            a->setObjectName(QString::fromLatin1(PageMenuName(n).c_str()));
            a->setToolTip(caption);
            a->setStatusTip(caption);
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, [this, n] { GoToPage(n); });
            pageActions_.push_back(a);
        }
    }
    for (int n = 1; n <= count; ++n)
        pageActions_[n - 1]->setChecked(n == current);
    setPanel(5, FromCp1252(PagePanelText(current, pageCount())));
}

void TCbVclFormular::RefreshButtons() {
    ViewStateInput in;
    in.page = page();
    in.pageCount = pageCount();
    in.designMode = designMode_;
    in.formulaEditing = formulaEditing();
    in.databaseAvailable = databaseAvailable_;
    in.canUndo = history_ && history_->CanUndo();
    in.canRedo = history_ && history_->CanRedo();
    in.modified = modified_ || (form_ && form_->HasPendingEdit());
    in.hasStamp = p_.stempel != nullptr;
    const FormListe* f = p_.FindForm(position_);
    in.satz = f ? f->satz : 0;
    in.nummer = f ? f->nummer : 0;
    if (const SeiteArray* s = f ? f->Page(page()) : nullptr)
        in.hasBackground = !s->hintergrund.empty();
    if (form_) {
        for (int i = 0; i < form_->controlCount(); ++i)
            if (form_->display(i)->moved && !form_->display(i)->info().binding.isUser())
                in.movedElements = true;
        const int i = formulaEditing() ? formulaField_ : focusedControl();
        if (TWEdit* w = form_->display(i)) {
            in.fieldFocused = true;
            in.focusedStammNr = w->info().binding.stammNr;
            in.focusedKind = w->info().kind;
        }
    }
    ViewButtons b = ComputeViewButtons(in);
    auto apply = [this](const char* name, const ButtonState& s) {
        if (QAction* a = commands_.value(QString::fromLatin1(name))) {
            a->setVisible(s.visible);
            a->setEnabled(s.enabled);
        }
    };
    apply("ErsteSeite", b.first);
    apply("VorherigeSeite", b.previous);
    apply("NaechsteSeite", b.next);
    apply("LetzteSeite", b.last);
    apply("Speichern", b.save);
    apply("FeldEinfuegen", b.insertField);
    apply("GrafikEinfuegen", b.insertGraphic);
    apply("Hintergrundgrafik", b.background);
    apply("HintergrundLoeschen", b.clearBackground);
    apply("Reihenfolge", b.tabOrder);
    apply("OrgPos", b.allOrgPositions);
    for (const char* n : {"Eingabefeld", "Tabulatorfolge", "Grafik", "StatischerText", "Rechteck",
                          "HLinie", "VLinie", "SLinie"})
        apply(n, b.drawing);
    apply("Stempel", b.stamp);
    apply("Lineal", b.ruler);
    apply("EntwurfEnde", b.leaveDesign);
    apply("Entwurf", b.enterDesign);
    apply("SeitenansichtBtn", b.preview);
    apply("DruckenBtn", b.print);
    apply("FormelBtn", b.formula);
    apply("undo", b.undo);
    apply("reundo", b.redo);
    apply("Datenbank", b.database);
    apply("Feldformat", b.fieldFormat);
    apply("Formel", b.formula);
    // The menu items of preview and print follow their buttons' enabled state.
    command(QStringLiteral("Seitenansicht"))->setEnabled(b.preview.enabled);
    command(QStringLiteral("Drucken"))->setEnabled(b.print.enabled);
    command(QStringLiteral("Bemerkung"))->setEnabled(f && f->wert32 == -1);
    editMenu_->setEnabled(b.editMenu);
    editMenu_->menuAction()->setEnabled(b.editMenu);
    command(QStringLiteral("Lineal"))->setChecked(App().lineal);
    command(QStringLiteral("Datenbank"))->setChecked(panelVisible_);
}

void TCbVclFormular::RefreshKeyboardPanels() {
    setPanel(9, LedOn(QStringLiteral("::capslock")) ? QStringLiteral("CAPS") : QString());
    setPanel(10, LedOn(QStringLiteral("::numlock")) ? QStringLiteral("NUM") : QString());
    setPanel(11, insertMode_ ? QStringLiteral("INS") : QString());
}

void TCbVclFormular::RefreshFieldPanels() {
    TWEdit* w = form_ ? form_->display(focusedControl()) : nullptr;
    if (!w || designMode_) {
        setPanel(2, QString());
        setPanel(4, QString());
        setPanel(8, QString());
        return;
    }
    setPanel(2, FromCp1252(ReferenceNameFor(w->info().binding)));
    setPanel(4, FromCp1252(SecondNameFor(w->info().binding)));
    setPanel(8, FromCp1252(TextPreview(w->text())));
}

void TCbVclFormular::SetModified(bool on) {
    modified_ = on;
    setPanel(6, on ? U("ge\xE4ndert") : QString());
    // A change still in the focused field counts: saving takes it over first.
    if (QAction* a = command(QStringLiteral("Speichern")))
        a->setEnabled(on || (form_ && form_->HasPendingEdit()));
}

void TCbVclFormular::focusChanged(QWidget*, QWidget* now) {
    if (!form_ || !now || !form_->isAncestorOf(now))
        return;
    if (qobject_cast<TBEdit*>(now)) {
        RefreshFieldPanels();
        RefreshButtons();
        if (panel_ && panelVisible_)
            panel_->FieldFocused();
    }
}

// ---------------------------------------------------------------- commands

void TCbVclFormular::GoToPage(int n) {
    if (!form_ || n < 1 || n > pageCount() || n == form_->page())
        return;
    if (formulaEditing())
        AcceptFormula();
    form_->Command(500 + n);
}

void TCbVclFormular::Undo() {
    if (!form_ || !history_ || designMode_ || formulaEditing())
        return;
    // A change still in the editor is committed first, so it is the one undone.
    if (!form_->SavePage())
        return;
    if (auto a = history_->Undo())
        applyHistory(*a);
    RefreshButtons();
}

void TCbVclFormular::Redo() {
    if (!form_ || !history_ || designMode_ || formulaEditing())
        return;
    if (!form_->SavePage())
        return;
    if (auto a = history_->Redo())
        applyHistory(*a);
    RefreshButtons();
}

void TCbVclFormular::applyHistory(const HistoryApply& a) {
    applying_ = true;
    if (a.page != form_->page())
        form_->GoToPage(a.page);
    const int i = a.field - 1;
    TBEdit* e = form_->editor(i);
    TWEdit* w = form_->display(i);
    if (e && w) {
        const FieldBinding& b = w->info().binding;
        StoreFieldText(p_, b, a.text);
        p_.MarkModified();
        SetModified(true);
        w->SetText(a.text);
        e->SetText(a.text);
        form_->RepaintDependents(b.stammNr > 0 ? b.stammNr : 0);
        w->update();
        form_->FocusControl(i);
    }
    applying_ = false;
    RefreshFieldPanels();
}

void TCbVclFormular::Preview() {
    const SettingsStore* store = ProcessSettingsOrNull();
    if (!form_ || !form_->SavePage() || !store)
        return;
    delete preview_.data();
    preview_ = OpenPreview(p_, position_, form_->page(), *store, prompter_);
    // A child of the modal view, so it takes input while the view is open.
    preview_->setParent(this, preview_->windowFlags() | Qt::Window);
    preview_->show();
    if (TBEdit* e = form_->editor(focusedControl()))
        e->setFocus();
}

void TCbVclFormular::PrintForm() {
    const SettingsStore* store = ProcessSettingsOrNull();
    if (!store)
        return;
    PreparedPrint& pp = PreparedSelection();
    pp.selection.fill(-1);
    pp.selection[0] = position_;
    pp.count = 1;
    PrintProject(this, &p_, *store, prompter_);
}

void TCbVclFormular::EnterDesignMode() {
    if (!form_ || designMode_ || formulaEditing())
        return;
    const FormListe* f = p_.FindForm(position_);
    if (f && !DesignModeOffered(f->satz, f->nummer))
        return;
    // The field is committed while the page still takes values.
    if (!form_->SavePage())
        return;
    designMode_ = true;
    panelBeforeDesign_ = panelVisible_;
    if (panelVisible_)
        ShowPanel(false, false);
    form_->SetDesignMode(true);
    form_->canvas()->setFocus();
    if (TBEdit* e = form_->editor(TFormular::focusIndex()))
        e->hide();
    form_->canvas()->update();
    for (int i = 0; i < form_->controlCount(); ++i)
        form_->display(i)->update();
    RefreshButtons();
    RefreshFieldPanels();
}

void TCbVclFormular::LeaveDesignMode() {
    if (!form_ || !designMode_)
        return;
    if (form_->tabOrderMode())
        form_->Command(kCmdTabOrder);
    designMode_ = false;
    if (panelBeforeDesign_)
        ShowPanel(true, false);
    panelBeforeDesign_ = false;
    form_->SetDesignMode(false);
    form_->SelectControl(-1);
    form_->FocusControl(std::max(0, TFormular::focusIndex()));
    form_->canvas()->update();
    for (int i = 0; i < form_->controlCount(); ++i)
        form_->display(i)->update();
    RefreshButtons();
    RefreshFieldPanels();
}

void TCbVclFormular::ToggleRuler() {
    AppState& app = App();
    app.lineal = !app.lineal;
    if (const SettingsStore* s = ProcessSettingsOrNull())
        s->SetFlag(Key::OPTION_LINEAL, app.lineal);
    if (form_)
        form_->canvas()->update();
    RefreshButtons();
}

void TCbVclFormular::EditRemark() {
    FormListe* f = p_.FindForm(position_);
    // A form with a survey ident number keeps its remark.
    if (!f || f->wert32 != -1)
        return;
    std::optional<std::string> text = RunTCbBem(f->bemerkung, this);
    if (!text || *text == f->bemerkung)
        return;
    // The remark of an ident-number form begins with this word; no other may.
    std::string refusal = CheckFormRemark(*text);
    if (!refusal.empty()) {
        prompter_.Tell(kCaptionError, refusal, Icon::Warning);
        return;
    }
    f->bemerkung = *text;
    p_.MarkModified();
    SetModified(true);
    if (form_)
        setWindowTitle(form_->Caption());
    RefreshButtons();
}

void TCbVclFormular::Save() {
    if (form_ && !form_->SavePage())
        return;
    if (saveProject && saveProject()) {
        projectModifiedBefore_ = false;
        SetModified(p_.IsModified());
    }
    RefreshButtons();
}

void TCbVclFormular::SaveAs() {
    if (form_ && !form_->SavePage())
        return;
    if (saveProjectAs && saveProjectAs()) {
        projectModifiedBefore_ = false;
        SetModified(p_.IsModified());
    }
    RefreshButtons();
}

void TCbVclFormular::CloseView() {
    if (closed_)
        return;
    if (formulaEditing())
        CancelFormula();
    // Text that does not pass its checks keeps the form open.
    if (form_ && !form_->SavePage())
        return;
    closed_ = true;
    if (designMode_)
        LeaveDesignMode();
    destroyPageWindow();
    formulaBar_->hide();
    if (modified_)
        p_.MarkModified();
    done(QDialog::Accepted);
}

void TCbVclFormular::OpenHelpPage(HelpPage page) {
    // The handbook and the state's law text ship with the installation and
    // open in the help window; the other pages are the vendor's web site.
    switch (page) {
    case HelpPage::Contents:
        ShowHelpDocumentAt(prompter_, App().helpFile, kHelpContentsAnchor);
        return;
    case HelpPage::Manual:
        ShowHelpDocument(prompter_, App().helpFile, 0);
        return;
    case HelpPage::StateLaw: {
        const SettingsStore* store = ProcessSettingsOrNull();
        const std::string law =
            LawHelpFile(store ? DatabaseFolder(*store) : App().programFolder, p_.land);
        if (!HelpDocumentFor(law).empty()) {
            ShowHelpDocument(prompter_, law, 0);
            return;
        }
        break;
    }
    default:
        break;
    }
    const FormListe* f = p_.FindForm(position_);
    const std::string url = HelpPageUrl(DeploymentValue(App().programFolder, "WEBHOST"),
                                        HelpPagePath(page, p_.land, f ? f->nummer : 0));
    if (url.empty()) {
        tell(kCaptionAttention, kMsgNoWebHost);
        return;
    }
    const QUrl u(QString::fromStdString(url));
    if (openUrl) {
        openUrl(u);
        return;
    }
    OpenInBrowser(prompter_, u, this);
    // Gives the browser a moment to come up before the view takes input again.
    QThread::msleep(500);
}

// ---------------------------------------------------------------- formula bar

void TCbVclFormular::ToggleFormula(int control) {
    if (formulaEditing()) {
        AcceptFormula();
        return;
    }
    if (!form_ || designMode_)
        return;
    TWEdit* w = form_->display(control);
    if (!w || w->info().binding.isReference())
        return;
    const int stamm = w->info().binding.stammNr;
    if (!(stamm == 0 || stamm == -1 || MasterForm(p_.FindForm(position_))))
        return;
    formulaField_ = control;
    formulaModified_ = false;
    form_->SetFormulaEditorOpen(true);
    formulaBar_->show();
    // Taking the focus commits what the field's editor holds.
    formulaEdit_->setFocus(Qt::OtherFocusReason);
    formulaEdit_->setText(FromCp1252(FormulaBarText(w->text())));
    formulaEdit_->setModified(false);
    RefreshButtons();
}

void TCbVclFormular::AcceptFormula() {
    if (formulaEditing())
        endFormula(true);
}

void TCbVclFormular::CancelFormula() {
    if (formulaEditing())
        endFormula(false);
}

void TCbVclFormular::endFormula(bool accept) {
    const int i = formulaField_;
    formulaField_ = -1;
    formulaBar_->hide();
    if (!form_)
        return;
    form_->SetFormulaEditorOpen(false);
    TWEdit* w = form_->display(i);
    TBEdit* e = form_->editor(i);
    if (accept && formulaModified_ && w && e) {
        const std::string text = FieldTextFromBar(ToCp1252(formulaEdit_->text()));
        const std::string old = w->text();
        if (text != old) {
            const FieldBinding& b = w->info().binding;
            StoreFieldText(p_, b, text);
            p_.MarkModified();
            SetModified(true);
            if (history_)
                history_->RecordChange(form_->page(), i + 1, old, text);
            w->SetText(text);
            e->SetText(text);
            form_->RepaintDependents(b.stammNr > 0 ? b.stammNr : 0);
            w->update();
        }
    }
    formulaModified_ = false;
    form_->FocusControl(i);
    RefreshButtons();
    RefreshFieldPanels();
}

void TCbVclFormular::InsertIntoFormula(const QString& text) {
    if (!formulaEditing())
        return;
    // The name goes through the clipboard, where the user finds it again.
    QApplication::clipboard()->setText(text);
    formulaEdit_->setFocus(Qt::OtherFocusReason);
    formulaEdit_->paste();
    formulaModified_ = true;
}

void TCbVclFormular::ReplaceFormulaText(const QString& text) {
    if (!formulaEditing() || text == formulaEdit_->text())
        return;
    formulaEdit_->setText(text);
    formulaModified_ = true;
}

void TCbVclFormular::FormulaLinkRequested(int kind) {
    if (!form_) {
        tell(kCaptionError, kMsgLinkFailed);
        return;
    }
    QtLinkDialogs dialogs(this);
    LinkFiles files{p_.accessDatei, p_.excelDatei, p_.asciiDatei};
    TDDEList& links = form_->links();
    // The user is asked directly here; evaluations while painting keep
    // their deferred messages.
    Prompter* painting = links.prompter();
    links.SetPrompter(&prompter_);
    auto descriptor = links.CreateLink(kind, files, dialogs);
    links.SetPrompter(painting);
    // A data file chosen on the way becomes the project's file of that kind.
    if (files.access != p_.accessDatei || files.excel != p_.excelDatei ||
        files.ascii != p_.asciiDatei) {
        p_.accessDatei = files.access;
        p_.excelDatei = files.excel;
        p_.asciiDatei = files.ascii;
        p_.MarkModified();
    }
    if (descriptor) {
        formulaEdit_->setText(FromCp1252(*descriptor));
        formulaModified_ = true;
    }
    if (formulaEditing())
        formulaEdit_->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- events

bool TCbVclFormular::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Tab that reaches the view itself switches to design mode.
        if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::NoModifier &&
            (focusWidget() == nullptr || focusWidget() == this)) {
            EnterDesignMode();
            return true;
        }
    }
    return QDialog::event(e);
}

bool TCbVclFormular::eventFilter(QObject* o, QEvent* e) {
    // The page window closes itself on Alt+F4; the form goes with it.
    if (e->type() == QEvent::Close && form_ && o == form_.data() && !closed_) {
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
        return false;
    }
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
        return false;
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
        if (formulaEditing())
            CancelFormula();
        if (form_ && !form_->SavePage()) {
            e->ignore();
            return;
        }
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
    view.exec();
}

} // namespace plavoro
