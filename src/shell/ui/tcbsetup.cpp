/*
 * Settings dialog of ten pages whose controls are a view over model_ and its value set model_.v.
 * ShowSettings keeps one dialog alive across calls, rebinds its model to the current application
 * state, store, prompter and project, copies the model into the controls through
 * LoadSettingsDialog and runs it modally. OK and the apply button go through SaveSettingsDialog,
 * which copies the controls back with takeControls and lets the model save; OK closes only when
 * that succeeds. The stamp buttons change the model at once and redraw through showStamps, and
 * rows of toggle buttons stand in for the hidden tab bar.
 */
#include "shell/ui/tcbsetup.h"

#include "appcore/appstate.h"
#include "appcore/states.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/gfx/pageimage.h"
#include "net/dialup.h"
#include "net/mailpassword.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace plavoro {

namespace {

// Captions are written as UTF-8 literals, so umlauts must be read as UTF-8.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString FromPath(const std::string& path) {
    return QtPath(path);
}

std::string ToPath(const QString& text) {
    return PathFromQt(text);
}

// Returns the same pointer, so creating and naming a control fit in one expression.
template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Window colour for an enabled edit, button face for a disabled one, as the
// dialog's edits show whether they can be typed into.
void SetEditEnabled(QWidget* w, bool on) {
    w->setEnabled(on);
    QPalette pal = w->palette();
    // setColor without a colour group sets every group, so a disabled edit shows the button face
    // in all states and an enabled one gets its normal base colour back.
    pal.setColor(QPalette::Base, w->palette().color(on ? QPalette::Active : QPalette::Disabled,
                                                    on ? QPalette::Base : QPalette::Button));
    w->setPalette(pal);
}

// Stamp pictures are drawn into 120 by 90 pixels; the labels are 2 pixels larger in each direction
// to make room for their frame.
constexpr QSize kPictureBox(120, 90);

// Grey crossed box with a caption, used wherever a stamp file is missing, unreadable or has no
// size.
QPixmap NoPicture() {
    QPixmap pm(kPictureBox);
    pm.fill(QColor(236, 236, 236));
    QPainter p(&pm);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    p.drawLine(0, 0, pm.width() - 1, pm.height() - 1);
    p.drawLine(0, pm.height() - 1, pm.width() - 1, 0);
    p.setPen(QColor(90, 90, 90));
    p.drawText(pm.rect(), Qt::AlignCenter, U("kein Stempel"));
    return pm;
}

// A picture scaled into the stamp box, keeping its proportions.
QPixmap Scaled(const Picture& pic) {
    // A metafile is measured by its himetric size, any other picture by its pixel size; only the
    // proportions count, as the size is scaled to fit the box anyway.
    QSizeF size = pic.isMetafile() ? pic.himetric : QSizeF(pic.image.size());
    if (size.isEmpty())
        return NoPicture();
    // A 400 by 100 picture becomes 120 by 30 and is centred at (0, 30), leaving white bands of 30
    // pixels above and below.
    QSizeF fit = size.scaled(QSizeF(kPictureBox), Qt::KeepAspectRatio);
    QImage img(kPictureBox, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF target(
        QPointF((kPictureBox.width() - fit.width()) / 2, (kPictureBox.height() - fit.height()) / 2),
        fit);
    DrawPictureStretched(p, pic, target);
    p.end();
    return QPixmap::fromImage(img);
}

QPixmap PictureOfFile(const std::string& file) {
    // An empty path or a missing file gives the placeholder without trying to load anything.
    if (file.empty() || !FileExists(file))
        return NoPicture();
    auto pic = LoadPictureFile(file);
    return pic ? Scaled(*pic) : NoPicture();
}

QLabel* PictureLabel(QWidget* parent, const char* name) {
    auto* l = Named(new QLabel(parent), name);
    l->setFixedSize(kPictureBox + QSize(2, 2));
    l->setFrameShape(QFrame::Box);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The single dialog kept between calls; the QPointer turns null once the dialog is deleted, after
// which ShowSettings builds a new one.
QPointer<TCbSetup>& Kept() {
    static QPointer<TCbSetup> kept;
    return kept;
}

} // namespace

// The controls stay empty until LoadSettingsDialog fills them.
TCbSetup::TCbSetup(AppState& app, const SettingsStore& store, Prompter& prompter, QWidget* parent)
    : QDialog(parent), model_(app, store, prompter) {
    setObjectName(QStringLiteral("TCbSetup"));
    setWindowTitle(U("Einstellungen"));
    model_.setDialUp(SystemDialUp());
    // Must run before buildSaetze, which makes one box per entry of model_.v.generalSets.
    model_.BuildGeneralSets();

    tabs_ = Named(new QTabWidget(this), "PageControl1");
    // The padding spaces matter only on the hidden tab bar; buildTabRows trims them for its
    // buttons.
    tabs_->addTab(buildAllgemein(), U("   Allgemein  "));
    tabs_->addTab(buildVerzeichnisse(), U("Verzeichnisse"));
    tabs_->addTab(buildVariablen(), U("  Variablen  "));
    tabs_->addTab(buildLaender(), U("Länderauswahl"));
    tabs_->addTab(buildSaetze(), U("Allgemeine Formularsätze"));
    tabs_->addTab(buildUmgebung(), U("Umgebungskonstanten"));
    tabs_->addTab(buildInternet(), U("Internetservice"));
    tabs_->addTab(buildStempel(), U("Stempel"));
    tabs_->addTab(buildFormular(), U("Formular"));
    tabs_->addTab(buildDatenquellen(), U("Datenquellen"));
    // Runs after every page is added, as it makes one button per tab.
    buildTabRows();

    ok_ = Named(new QPushButton(U("OK"), this), "btnOk");
    cancel_ = Named(new QPushButton(U("Abbrechen"), this), "btnAbbrechen");
    apply_ = Named(new QPushButton(U("&übernehmen"), this), "btnUebernehmen");
    ok_->setDefault(true);
    // OK closes only after a successful save; the apply button saves and leaves the dialog open.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (SaveSettingsDialog())
            accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, [this] { SaveSettingsDialog(); });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(0);
    outer->addWidget(tabRows_);
    outer->addWidget(tabs_, 1);
    outer->addSpacing(6);
    outer->addLayout(buttons);
    // The tab rows below are laid out against this fixed width.
    setFixedSize(373, 465);

    tabs_->setCurrentIndex(0);
}

void TCbSetup::buildTabRows() {
    // A tab control with several rows: the names do not fit in one row of a
    // window this narrow, and none of them should hide behind scroll arrows.
    tabs_->tabBar()->hide();
    tabRows_ = Named(new QWidget(this), "TabRows");
    tabButtons_ = new QButtonGroup(tabRows_);
    tabButtons_->setExclusive(true);
    auto* rows = new QVBoxLayout(tabRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The window width less the outer margins of 6 pixels on each side.
    const int avail = 373 - 12;
    QHBoxLayout* row = nullptr;
    // Starting above the limit makes the first button open the first row, so row is never null
    // when a button is added.
    int used = avail + 1;
    for (int i = 0; i < tabs_->count(); ++i) {
        auto* b = new QToolButton(tabRows_);
        b->setObjectName(QStringLiteral("Tab%1").arg(i));
        b->setText(tabs_->tabText(i).trimmed());
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A button opens a new row when it would overrun the width: with 300 pixels used and a
        // button needing 70, 370 exceeds 361 and the button starts the next row.
        int w = b->sizeHint().width() + 8;
        if (used + w > avail) {
            row = new QHBoxLayout();
            row->setSpacing(0);
            rows->addLayout(row);
            used = 0;
        }
        row->addWidget(b);
        used += w;
        // The button id is the tab index, so a click maps straight to setCurrentIndex.
        tabButtons_->addButton(b, i);
    }
    connect(tabButtons_, &QButtonGroup::idClicked, tabs_, &QTabWidget::setCurrentIndex);
    // Keeps the buttons in step when the page is changed from code, as at the end of the
    // constructor.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
        if (QAbstractButton* b = tabButtons_->button(i))
            b->setChecked(true);
    });
    tabButtons_->button(0)->setChecked(true);
}

QWidget* TCbSetup::buildAllgemein() {
    auto* page = new QWidget();
    auto* l = new QGridLayout(page);
    l->setVerticalSpacing(3);
    int r = 0;
    cbautodat_ = Named(new QCheckBox(U("Autom. Tagesdatum"), page), "cbautodat");
    l->addWidget(cbautodat_, r++, 0, 1, 4);
    cbprjdat_ = Named(new QCheckBox(U("Projektdatum:"), page), "cbprjdat");
    prjdat_ = Named(new QLineEdit(page), "prjdat");
    prjdat_->setMaxLength(10);
    l->addWidget(cbprjdat_, r, 0, 1, 2);
    l->addWidget(prjdat_, r++, 2, 1, 2);
    cbfarbe_ = Named(new QCheckBox(U("Feldhintergrund farbig"), page), "cbfarbe");
    l->addWidget(cbfarbe_, r++, 0, 1, 4);
    l->addWidget(new QLabel(U("Zoom Grafikmodus:"), page), r, 0, 1, 2);
    zoom_ = Named(new QLineEdit(page), "zoom");
    zoom_->setMaxLength(4);
    zoom_->setFixedWidth(48);
    auto* zl = new QHBoxLayout();
    zl->addWidget(zoom_);
    zl->addWidget(new QLabel(U("%"), page));
    zl->addStretch();
    l->addLayout(zl, r++, 2, 1, 2);

    // One row per separator: caption, one-character edit and a label naming that character; any
    // edit refreshes all three names.
    auto sep = [&](const char* caption, QLineEdit*& edit, const char* editName, QLabel*& name,
                   const char* labelName) {
        l->addWidget(new QLabel(U(caption), page), r, 0, 1, 2);
        edit = Named(new QLineEdit(page), editName);
        edit->setMaxLength(1);
        edit->setFixedWidth(28);
        name = Named(new QLabel(page), labelName);
        name->setMinimumWidth(90);
        l->addWidget(edit, r, 2);
        l->addWidget(name, r++, 3);
        connect(edit, &QLineEdit::textChanged, this, [this] { updateSeparatorNames(); });
    };
    sep("Dezimaltrennzeichen:", dezdel_, "dezdel", ldtz_, "ldtz");
    sep("Dezimalgruppierung:", taudel_, "taudel", ldgz_, "ldgz");
    sep("Datumstrennzeichen:", datdel_, "datdel", ldatz_, "ldatz");

    auto* formats = Named(new QGroupBox(U("Zahlenformate:"), page), "gbFormate");
    auto* fl = new QGridLayout(formats);
    fl->setVerticalSpacing(3);
    formatnum_ = Named(new QLineEdit(formats), "formatnum");
    formatganz_ = Named(new QLineEdit(formats), "formatganz");
    cbrunden_ = Named(new QCheckBox(U("Runden"), formats), "cbrunden");
    cbnullwerte_ = Named(new QCheckBox(U("Nullwerte"), formats), "cbnullwerte");
    fl->addWidget(new QLabel(U("Numerisch:"), formats), 0, 0);
    fl->addWidget(formatnum_, 0, 1);
    fl->addWidget(cbrunden_, 0, 2);
    fl->addWidget(new QLabel(U("Ganzzahl:"), formats), 1, 0);
    fl->addWidget(formatganz_, 1, 1);
    fl->addWidget(cbnullwerte_, 1, 2);
    l->addWidget(formats, r++, 0, 1, 4);

    cbautosave_ = Named(new QCheckBox(U("automatisch speichern (nach Formular schliessen)"), page),
                        "cbautosave");
    l->addWidget(cbautosave_, r++, 0, 1, 4);
    cbopenscannetz_ =
        Named(new QCheckBox(U("beim Öffnen das Netzwerk durchsuchen"), page), "cbopenscannetz");
    l->addWidget(cbopenscannetz_, r++, 0, 1, 4);
    // Currency switches of earlier versions: kept and stored, never shown.
    cbdmeuro_ = Named(new QCheckBox(U("Umrechnung DM <-> Euro deaktivieren"), page), "cbdmeuro");
    cbdoeuro_ = Named(new QCheckBox(U("Euro-Währung"), page), "cbdoeuro");
    cbdmeuro_->hide();
    cbdoeuro_->hide();
    l->setRowStretch(r, 1);
    l->setColumnStretch(3, 1);

    // The two date boxes exclude each other: checking one clears the other, while clearing one
    // leaves the other as it is.
    connect(cbautodat_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbprjdat_->setChecked(false);
    });
    // The date edit can be typed into only while its box is checked.
    connect(cbprjdat_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbautodat_->setChecked(false);
        SetEditEnabled(prjdat_, on);
    });
    // With the conversion switched off, the Euro box is cleared and cannot be checked.
    connect(cbdmeuro_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbdoeuro_->setChecked(false);
        cbdoeuro_->setEnabled(!on);
    });
    return page;
}

QWidget* TCbSetup::buildVerzeichnisse() {
    auto* page = new QWidget();
    auto* l = new QVBoxLayout(page);
    auto edit = [&](const char* caption, const char* name) {
        l->addWidget(new QLabel(U(caption), page));
        auto* e = Named(new QLineEdit(page), name);
        l->addWidget(e);
        l->addSpacing(4);
        return e;
    };
    prjprefix_ = edit("Standard-Projektprefix:", "prjprefix");
    prjpfad_ = edit("Projektpfad:", "prjpfad");
    vorlagepfad_ = edit("Vorlagenpfad:", "vorlagepfad");
    archivpfad_ = edit("Archivpfad:", "archivpfad");
    cbreimport_ =
        Named(new QCheckBox(U("Reimport archivierter Projekte zulassen"), page), "cbreimport");
    l->addWidget(cbreimport_);
    l->addStretch();
    return page;
}

QWidget* TCbSetup::buildVariablen() {
    auto* page = new QWidget();
    auto* l = new QFormLayout(page);
    l->setVerticalSpacing(4);
    // Ten edits, v1 to v10, labelled with their placeholders; the position in vars_ is the index
    // into model_.v.vars when loading and taking values.
    for (int i = 1; i <= 10; ++i) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QStringLiteral("v%1").arg(i));
        e->setMaxLength(255);
        auto* label = new QLabel(QStringLiteral("%v%1").arg(i), page);
        l->addRow(label, e);
        vars_.push_back(e);
        varLabels_.push_back(label);
    }
    return page;
}

QWidget* TCbSetup::buildLaender() {
    auto* page = new QWidget();
    auto* l = new QGridLayout(page);
    l->setVerticalSpacing(2);
    // The sixteen states, in table order, in two columns.
    int n = 0;
    // Entries that fail IsStateCode get no box; of the boxes made, the first eight fill the first
    // column and the next eight the second.
    for (const StateEntry& s : StateTable()) {
        if (!IsStateCode(s.code))
            continue;
        auto* b = new QCheckBox(FromCp1252(s.name), page);
        b->setObjectName(QString::fromLatin1("cb") + QString::fromLatin1(s.code));
        // The position in states_ is paired by index with model_.v.states when loading and taking
        // values.
        l->addWidget(b, n % 8, n / 8);
        states_.push_back(b);
        ++n;
    }
    l->setRowStretch(8, 1);
    return page;
}

QWidget* TCbSetup::buildSaetze() {
    // One box per general set whose catalogue exists, one under the other.
    saetzePage_ = new QWidget();
    int n = 0;
    for (const GeneralSetBox& g : model_.v.generalSets) {
        auto* b = new QCheckBox(FromCp1252(g.title), saetzePage_);
        b->setObjectName(QString::fromLatin1("cb") + QString::fromStdString(SetCode(g.set)));
        b->move(24, 11 + 22 * n);
        // 200 pixels as a rule; a longer title gets the room it needs.
        b->resize(std::clamp(b->sizeHint().width(), 200, 373 - 24 - 24), b->sizeHint().height());
        sets_.push_back(b);
        ++n;
    }
    return saetzePage_;
}

QWidget* TCbSetup::buildUmgebung() {
    auto* page = new QWidget();
    auto* l = new QFormLayout(page);
    l->setVerticalSpacing(3);
    // Eleven read-only fields, u1 to u11; takeControls never reads them back.
    for (int i = 1; i <= 11; ++i) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QStringLiteral("u%1").arg(i));
        e->setReadOnly(true);
        l->addRow(new QLabel(QStringLiteral("%u%1").arg(i), page), e);
        env_.push_back(e);
    }
    return page;
}

QWidget* TCbSetup::buildInternet() {
    auto* page = new QWidget();
    auto* l = new QGridLayout(page);
    l->setVerticalSpacing(4);
    int r = 0;
    cbproxy_ = Named(new QCheckBox(U("Proxy verwenden ?"), page), "cbproxy");
    l->addWidget(cbproxy_, r++, 0, 1, 4);
    cbuse_ie_ =
        Named(new QCheckBox(U("Einstellung vom Internet Explorer übernehmen"), page), "cbuse_ie");
    l->addWidget(cbuse_ie_, r++, 0, 1, 4);
    auto hostPort = [&](const char* caption, QLineEdit*& host, const char* hostName,
                        QLineEdit*& port, const char* portName) {
        l->addWidget(new QLabel(U(caption), page), r, 0);
        host = Named(new QLineEdit(page), hostName);
        port = Named(new QLineEdit(page), portName);
        port->setFixedWidth(52);
        l->addWidget(host, r, 1);
        l->addWidget(new QLabel(U("Port:"), page), r, 2);
        l->addWidget(port, r++, 3);
    };
    hostPort("Proxy (HTTP):", proxy_, "proxy", proxyport_, "proxyport");
    hostPort("Proxy (FTP):", ftp_, "ftp", ftpport_, "ftpport");
    // Empty rows of 10 pixels separate the proxy, dial-up, update and mail groups.
    l->addItem(new QSpacerItem(0, 10), r++, 0);
    cbdfue_ = Named(new QCheckBox(U("DFÜ-Verbindung verwenden"), page), "cbdfue");
    l->addWidget(cbdfue_, r++, 0, 1, 4);
    ldfue_ = Named(new QLabel(U("Zu verwendende DFÜ-Verbindung:"), page), "ldfue");
    l->addWidget(ldfue_, r++, 0, 1, 4);
    cmbdfue_ = Named(new QComboBox(page), "cmbdfue");
    // Editable, so the stored connection name can be shown even when the system does not list it.
    cmbdfue_->setEditable(true);
    l->addWidget(cmbdfue_, r++, 0, 1, 4);
    l->addItem(new QSpacerItem(0, 10), r++, 0);
    cbautoupdate_ =
        Named(new QCheckBox(U("Automatisch nach Updates suchen ?"), page), "cbautoupdate");
    l->addWidget(cbautoupdate_, r++, 0, 1, 4);
    l->addItem(new QSpacerItem(0, 10), r++, 0);
    auto line = [&](const char* caption, QLineEdit*& e, const char* name) {
        l->addWidget(new QLabel(U(caption), page), r, 0);
        e = Named(new QLineEdit(page), name);
        l->addWidget(e, r++, 1, 1, 3);
    };
    line("E-Mail-Absender:", email_, "email");
    line("Mailserver:", mailserver_, "mailserver");
    mailserver_->setToolTip(U("Name des Servers, bei Bedarf mit Port: smtp.example.de:587"));
    line("Benutzername:", mailuser_, "mailuser");
    line("Kennwort:", mailpass_, "mailkennwort");
    // The field is cleared on every load, so an empty field means the stored password stays
    // unchanged.
    mailpass_->setEchoMode(QLineEdit::Password);
    mailpass_->setPlaceholderText(U("unverändert"));
    l->setRowStretch(r, 1);
    l->setColumnStretch(1, 1);
    connect(cbproxy_, &QCheckBox::toggled, this, [this] { updateProxyControls(); });
    connect(cbuse_ie_, &QCheckBox::toggled, this, [this] { updateProxyControls(); });
    // The connection list is usable only when the box is checked and the system offers dial-up at
    // all.
    connect(cbdfue_, &QCheckBox::toggled, this,
            [this](bool on) { cmbdfue_->setEnabled(on && model_.v.dialUpPresent); });
    return page;
}

// Two groups: the stamp template and the stamp of the open project. Their buttons change the model
// at once, outside takeControls, and redraw both pictures through showStamps.
QWidget* TCbSetup::buildStempel() {
    auto* page = new QWidget();
    auto* l = new QVBoxLayout(page);

    auto* tpl = Named(new QGroupBox(U("Stempelvorlage:"), page), "gbStempelvorlage");
    auto* tl = new QGridLayout(tpl);
    logo_ = PictureLabel(tpl, "Logo");
    auto* load = Named(new QPushButton(U("Stempel laden"), tpl), "btnStempelLaden");
    auto* clear = Named(new QPushButton(U("Stempel löschen"), tpl), "btnStempelLoeschen");
    auto* tb = new QVBoxLayout();
    tb->addWidget(load);
    tb->addWidget(clear);
    tb->addStretch();
    tl->addWidget(logo_, 0, 0);
    tl->addLayout(tb, 0, 1);
    auto* fileRow = new QHBoxLayout();
    fileRow->addWidget(new QLabel(U("Datei:"), tpl));
    logoDatei_ = Named(new QLineEdit(tpl), "LogoDatei");
    logoDatei_->setReadOnly(true);
    fileRow->addWidget(logoDatei_, 1);
    tl->addLayout(fileRow, 1, 0, 1, 2);
    l->addWidget(tpl);

    prjStempel_ = Named(new QGroupBox(U("aktuell im Projekt:"), page), "gbProjektStempel");
    auto* pl = new QGridLayout(prjStempel_);
    plogo_ = PictureLabel(prjStempel_, "PLogo");
    auto* take = Named(new QPushButton(U("Stempelvorlage in\nProjekt übernehmen"), prjStempel_),
                       "btnVorlageInProjekt");
    auto* pload =
        Named(new QPushButton(U("Stempel in\nProjekt laden"), prjStempel_), "btnStempelInProjekt");
    auto* pclear = Named(new QPushButton(U("Stempel aus\nProjekt löschen"), prjStempel_),
                         "btnStempelAusProjekt");
    auto* pb = new QVBoxLayout();
    pb->addWidget(take);
    pb->addWidget(pload);
    pb->addWidget(pclear);
    pb->addStretch();
    pl->addWidget(plogo_, 0, 0, Qt::AlignTop);
    pl->addLayout(pb, 0, 1);
    l->addWidget(prjStempel_);
    l->addStretch();

    connect(load, &QPushButton::clicked, this, [this] {
        // The picker starts at the current file; cancelling returns nothing and leaves the model
        // as it was.
        if (auto f = pickPicture(model_.v.logoDatei)) {
            model_.TakeTemplate(*f);
            showStamps();
        }
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        model_.ClearTemplate();
        showStamps();
    });
    connect(take, &QPushButton::clicked, this, [this] {
        model_.TemplateToProject();
        showStamps();
    });
    connect(pload, &QPushButton::clicked, this, [this] {
        if (auto f = pickPicture(model_.v.projectStamp)) {
            model_.TakeProjectStamp(*f);
            showStamps();
        }
    });
    connect(pclear, &QPushButton::clicked, this, [this] {
        model_.ClearProjectStamp();
        showStamps();
    });
    return page;
}

QWidget* TCbSetup::buildFormular() {
    auto* page = new QWidget();
    auto* l = new QGridLayout(page);
    cbgrauanpa_ = Named(new QCheckBox(U("Graustufenanpassung aktivieren"), page), "cbgrauanpa");
    l->addWidget(cbgrauanpa_, 0, 0, 1, 4);
    grauLabel_ = Named(new QLabel(U("Graustufe:"), page), "lgraustufe");
    l->addWidget(grauLabel_, 1, 0, 1, 4);
    grauTrack_ = Named(new QSlider(Qt::Horizontal, page), "TrackBar1");
    // The slider covers grey levels 128 to 255, while the edit accepts any number from 0 to 999.
    grauTrack_->setRange(128, 255);
    grauTrack_->setTickInterval(16);
    grauTrack_->setTickPosition(QSlider::TicksBelow);
    l->addWidget(grauTrack_, 2, 0, 1, 3);
    grauEdit_ = Named(new QLineEdit(page), "GrauEdit");
    grauEdit_->setValidator(new QIntValidator(0, 999, grauEdit_));
    grauEdit_->setFixedWidth(48);
    l->addWidget(grauEdit_, 2, 3);
    grau128_ = Named(new QLabel(U("128"), page), "l128");
    grau256_ = Named(new QLabel(U("256"), page), "l256");
    l->addWidget(grau128_, 3, 0, Qt::AlignLeft);
    l->addWidget(grau256_, 3, 2, Qt::AlignRight);
    grauShape_ = Named(new QLabel(page), "GrauShape");
    grauShape_->setFixedSize(48, 48);
    grauShape_->setFrameShape(QFrame::Box);
    grauShape_->setAutoFillBackground(true);
    l->addWidget(grauShape_, 3, 3, 2, 1, Qt::AlignTop);
    // Building-permit portals accept PDF/A only; plain PDF for whoever needs it.
    cbpdfa_ = Named(
        new QCheckBox(U("PDF-Dateien im Archivformat PDF/A erstellen (f\u00fcr Bauportale)"), page),
        "cbpdfa");
    l->addWidget(cbpdfa_, 5, 0, 1, 4);
    l->setRowStretch(6, 1);
    l->setColumnStretch(1, 1);

    // Moving the slider writes its value into the edit, whose handler below paints the swatch.
    connect(grauTrack_, &QSlider::valueChanged, this,
            [this](int v) { grauEdit_->setText(QString::number(v)); });
    // A typed number is clamped for the slider and the swatch but stays as typed in the edit: 300
    // sets the slider and the swatch to 255. Text that is no number, such as an empty edit,
    // changes nothing.
    connect(grauEdit_, &QLineEdit::textChanged, this, [this](const QString& t) {
        bool ok = false;
        int v = t.toInt(&ok);
        if (!ok)
            return;
        int level = std::clamp(v, 128, 255);
        if (grauTrack_->value() != level) {
            // Blocking the slider's signals keeps it from writing the clamped value back over the
            // text being typed.
            QSignalBlocker b(grauTrack_);
            grauTrack_->setValue(level);
        }
        QPalette pal = grauShape_->palette();
        pal.setColor(QPalette::Window, QColor(level, level, level));
        grauShape_->setPalette(pal);
    });
    // The box switches all six grey-level controls together.
    connect(cbgrauanpa_, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* w : {static_cast<QWidget*>(grauTrack_), static_cast<QWidget*>(grauEdit_),
                           static_cast<QWidget*>(grauShape_), static_cast<QWidget*>(grauLabel_),
                           static_cast<QWidget*>(grau128_), static_cast<QWidget*>(grau256_)})
            w->setEnabled(on);
    });
    return page;
}

QWidget* TCbSetup::buildDatenquellen() {
    auto* page = new QWidget();
    auto* l = new QVBoxLayout(page);
    l->addWidget(new QLabel(U("Pfad zur Adressdatenbank:"), page));
    datenbank_ = Named(new QLineEdit(page), "datenbank");
    l->addWidget(datenbank_);
    auto* kind = new QHBoxLayout();
    kind->addWidget(new QLabel(U("Verbindungsart:"), page));
    cbdbart_ = Named(new QComboBox(page), "cbdbart");
    // On loading, a stored kind that matches neither entry selects the first.
    cbdbart_->addItems({U("OLEDB"), U("ODBC")});
    kind->addWidget(cbdbart_);
    kind->addStretch();
    l->addLayout(kind);
    l->addSpacing(12);
    auto* group = Named(new QGroupBox(U("Datenquellen des Projekts:"), page), "gbDatenquellen");
    auto* gl = new QVBoxLayout(group);
    // The labels are kept so activate can grey them out when no project is open.
    auto src = [&](const char* caption, const char* name) {
        auto* label = new QLabel(U(caption), group);
        gl->addWidget(label);
        sourceLabels_.push_back(label);
        auto* e = Named(new QLineEdit(group), name);
        gl->addWidget(e);
        return e;
    };
    asciidat_ = src("ASCII-Datei:", "asciidat");
    exceldat_ = src("Excel-Datei:", "exceldat");
    accessdat_ = src("Access-Datei:", "accessdat");
    l->addWidget(group);
    l->addStretch();
    return page;
}

void TCbSetup::updateSeparatorNames() {
    // Each label shows the name that SeparatorName gives for the character typed.
    ldtz_->setText(FromCp1252(SeparatorName(ToCp1252(dezdel_->text()))));
    ldgz_->setText(FromCp1252(SeparatorName(ToCp1252(taudel_->text()))));
    ldatz_->setText(FromCp1252(SeparatorName(ToCp1252(datdel_->text()))));
}

void TCbSetup::updateProxyControls() {
    bool use = cbproxy_->isChecked();
    cbuse_ie_->setEnabled(use);
    // The host and port edits follow ProxyEditsEnabled; the second box counts only while a proxy
    // is in use, being disabled otherwise.
    bool edits = ProxyEditsEnabled(use, cbuse_ie_->isChecked());
    for (QLineEdit* e : {proxy_, proxyport_, ftp_, ftpport_})
        SetEditEnabled(e, edits);
}

// The slider gets the clamped level, and its signal writes that into the edit; the edit is then
// overwritten with the unclamped level, so 100 leaves the slider at 128 and the edit showing 100.
void TCbSetup::setGreyLevel(int level) {
    grauTrack_->setValue(std::clamp(level, 128, 255));
    grauEdit_->setText(QString::number(level));
}

void TCbSetup::showStamps() {
    const SetupValues& v = model_.v;
    logoDatei_->setText(FromPath(v.logoDatei));
    logo_->setPixmap(PictureOfFile(v.logoDatei));
    // The project's own stamp is shown from the bytes it keeps as long as the
    // project side still names it.
    Projekt* p = model_.project();
    if (p && p->stempel && v.projectStamp == PathFromText(p->stempel->name) &&
        !p->stempel->bytes.empty()) {
        auto pic = LoadPictureBytes(p->stempel->bytes);
        plogo_->setPixmap(pic ? Scaled(*pic) : NoPicture());
    } else {
        plogo_->setPixmap(PictureOfFile(v.projectStamp));
    }
}

// When set, choosePicture takes the place of the file dialog; otherwise the dialog opens in the
// folder of the current file, or with no folder when there is none. A cancelled or empty choice
// gives nothing.
std::optional<std::string> TCbSetup::pickPicture(const std::string& current) {
    if (choosePicture)
        return choosePicture(this, current);
    auto chosen = ChoosePicture(this, current.empty() ? std::string() : DirName(current));
    if (!chosen || chosen->path.empty())
        return std::nullopt;
    return chosen->path;
}

void TCbSetup::LoadSettingsDialog() {
    // The model reloads from the store first; every control below is filled from its fresh values.
    model_.Load();
    const SetupValues& v = model_.v;

    asciidat_->setText(FromCp1252(v.asciiDat));
    exceldat_->setText(FromCp1252(v.excelDat));
    accessdat_->setText(FromCp1252(v.accessDat));

    prjpfad_->setText(FromPath(v.prjPfad));
    vorlagepfad_->setText(FromPath(v.vorlagePfad));
    archivpfad_->setText(FromPath(v.archivPfad));
    prjprefix_->setText(FromCp1252(v.prefix));
    cbreimport_->setChecked(v.reimport);
    datenbank_->setText(FromPath(v.datenbank));
    int kind = cbdbart_->findText(FromCp1252(v.dbConnect));
    cbdbart_->setCurrentIndex(kind < 0 ? 0 : kind);

    // v.envConstants and v.vars are indexed without a check, so they must hold at least eleven and
    // ten entries.
    for (int i = 0; i < env_.size(); ++i)
        env_[i]->setText(FromCp1252(v.envConstants[static_cast<size_t>(i)]));
    for (int i = 0; i < vars_.size(); ++i)
        vars_[i]->setText(FromCp1252(v.vars[static_cast<size_t>(i)]));

    // The date switches exclude each other; the edit follows "Projektdatum:".
    cbautodat_->setChecked(false);
    // Checking the automatic date after the project date lets it win when both are stored as set.
    cbprjdat_->setChecked(v.prjDat);
    cbautodat_->setChecked(v.autoDat);
    // Set directly, because toggled fires only when the box actually changes.
    SetEditEnabled(prjdat_, v.prjDat);
    prjdat_->setText(FromCp1252(v.prjDatText));
    cbfarbe_->setChecked(v.farbe);
    cbdmeuro_->setChecked(v.dmEuro);
    // The Euro box is checked only while the conversion is on, as its toggled handler would leave
    // it.
    cbdoeuro_->setChecked(v.doEuro && !v.dmEuro);
    cbdoeuro_->setEnabled(!v.dmEuro);
    cbrunden_->setChecked(v.runden);
    cbnullwerte_->setChecked(v.nullwerte);
    zoom_->setText(FromCp1252(v.zoom));
    formatnum_->setText(FromCp1252(v.formatNum));
    formatganz_->setText(FromCp1252(v.formatGanz));

    dezdel_->setText(FromCp1252(v.dezdel));
    taudel_->setText(FromCp1252(v.taudel));
    datdel_->setText(FromCp1252(v.datdel));
    // Called directly, because setting an unchanged text fires no textChanged.
    updateSeparatorNames();

    proxy_->setText(FromCp1252(v.proxy));
    proxyport_->setText(FromCp1252(v.proxyPort));
    ftp_->setText(FromCp1252(v.ftp));
    ftpport_->setText(FromCp1252(v.ftpPort));
    cbautoupdate_->setChecked(v.autoUpdate);
    email_->setText(FromCp1252(v.email));
    mailserver_->setText(FromCp1252(v.mailServer));
    mailuser_->setText(FromCp1252(v.mailUser));
    // The stored password is never shown; the field starts empty on every load.
    mailpass_->clear();

    cmbdfue_->clear();
    for (const std::string& n : v.dialUpNames)
        cmbdfue_->addItem(FromCp1252(n));
    if (cmbdfue_->count() > 0)
        cmbdfue_->setCurrentIndex(0);
    cbdfue_->setEnabled(v.dialUpPresent);
    ldfue_->setEnabled(v.dialUpPresent);
    cmbdfue_->setEnabled(v.dialUpPresent);
    // Shows the stored connection name after the list is filled, even when the list lacks it.
    cmbdfue_->setEditText(FromCp1252(v.dfue));

    cbuse_ie_->setChecked(v.useIe);
    cbproxy_->setChecked(v.useProxy);
    cbdfue_->setChecked(v.useDfue);
    // Repeated after the boxes are set, because toggled does not fire for a box whose state is
    // unchanged.
    cmbdfue_->setEnabled(v.dialUpPresent && v.useDfue);
    // Called directly for the same reason: the proxy boxes may keep their state and fire nothing.
    updateProxyControls();
    cbautosave_->setChecked(v.autoSave);
    cbopenscannetz_->setChecked(v.scanNetz);
    // Bounded by both sizes, so a mismatch between boxes and model entries skips the extra ones.
    for (int i = 0; i < states_.size() && i < static_cast<int>(v.states.size()); ++i)
        states_[i]->setChecked(v.states[static_cast<size_t>(i)].ticked);
    for (int i = 0; i < sets_.size() && i < static_cast<int>(v.generalSets.size()); ++i)
        sets_[i]->setChecked(v.generalSets[static_cast<size_t>(i)].ticked);

    showStamps();
    // Project stamps can be changed only while a project is open.
    prjStempel_->setEnabled(v.projectOpen);
    activate();
}

// Enables the project-bound variables and data sources only with an open project, and loads the
// grey level and PDF/A switch.
void TCbSetup::activate() {
    const SetupValues& v = model_.v;
    for (QLineEdit* e : vars_)
        SetEditEnabled(e, v.projectOpen);
    for (QLabel* l : varLabels_)
        l->setEnabled(v.projectOpen);
    for (QLineEdit* e : {asciidat_, exceldat_, accessdat_})
        SetEditEnabled(e, v.projectOpen);
    for (QLabel* l : sourceLabels_)
        l->setEnabled(v.projectOpen);
    setGreyLevel(v.grauStufe);
    // Setting the opposite state first makes toggled fire with the real value, so the six
    // grey-level controls are enabled or disabled even when the box already had that state.
    cbgrauanpa_->setChecked(!v.grauAnpassung);
    cbgrauanpa_->setChecked(v.grauAnpassung);
    cbpdfa_->setChecked(v.pdfA);
}

// Centres the dialog on its screen each time it is shown, not only the first time.
void TCbSetup::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (QScreen* s = screen()) {
        QRect g = s->availableGeometry();
        move(g.center() - rect().center());
    }
}

// Copies every editable control back into model_.v; the read-only environment fields, the password
// and the stamps are not read, as the stamps already live in the model.
void TCbSetup::takeControls() {
    SetupValues& v = model_.v;
    v.autoDat = cbautodat_->isChecked();
    v.prjDat = cbprjdat_->isChecked();
    v.prjDatText = ToCp1252(prjdat_->text());
    v.farbe = cbfarbe_->isChecked();
    // Zoom, mail sender, server and user name are stored without surrounding spaces; the other
    // texts as typed.
    v.zoom = ToCp1252(zoom_->text().trimmed());
    v.dezdel = ToCp1252(dezdel_->text());
    v.taudel = ToCp1252(taudel_->text());
    v.datdel = ToCp1252(datdel_->text());
    v.formatNum = ToCp1252(formatnum_->text());
    v.formatGanz = ToCp1252(formatganz_->text());
    v.runden = cbrunden_->isChecked();
    v.nullwerte = cbnullwerte_->isChecked();
    v.autoSave = cbautosave_->isChecked();
    v.scanNetz = cbopenscannetz_->isChecked();
    v.dmEuro = cbdmeuro_->isChecked();
    v.doEuro = cbdoeuro_->isChecked();
    v.prefix = ToCp1252(prjprefix_->text());
    v.prjPfad = ToPath(prjpfad_->text());
    v.vorlagePfad = ToPath(vorlagepfad_->text());
    v.archivPfad = ToPath(archivpfad_->text());
    v.reimport = cbreimport_->isChecked();
    for (int i = 0; i < vars_.size(); ++i)
        v.vars[static_cast<size_t>(i)] = ToCp1252(vars_[i]->text());
    for (int i = 0; i < states_.size() && i < static_cast<int>(v.states.size()); ++i)
        v.states[static_cast<size_t>(i)].ticked = states_[i]->isChecked();
    for (int i = 0; i < sets_.size() && i < static_cast<int>(v.generalSets.size()); ++i)
        v.generalSets[static_cast<size_t>(i)].ticked = sets_[i]->isChecked();
    v.useProxy = cbproxy_->isChecked();
    v.useIe = cbuse_ie_->isChecked();
    v.proxy = ToCp1252(proxy_->text());
    v.proxyPort = ToCp1252(proxyport_->text());
    v.ftp = ToCp1252(ftp_->text());
    v.ftpPort = ToCp1252(ftpport_->text());
    v.useDfue = cbdfue_->isChecked();
    v.dfue = ToCp1252(cmbdfue_->currentText());
    v.autoUpdate = cbautoupdate_->isChecked();
    v.email = ToCp1252(email_->text().trimmed());
    v.mailServer = ToCp1252(mailserver_->text().trimmed());
    v.mailUser = ToCp1252(mailuser_->text().trimmed());
    v.grauAnpassung = cbgrauanpa_->isChecked();
    v.pdfA = cbpdfa_->isChecked();
    // Taken from the slider, so the stored level lies in 128 to 255: a typed 300 is saved as 255.
    v.grauStufe = grauTrack_->value();
    v.datenbank = ToPath(datenbank_->text());
    v.dbConnect = ToCp1252(cbdbart_->currentText());
    v.asciiDat = ToCp1252(asciidat_->text());
    v.excelDat = ToCp1252(exceldat_->text());
    v.accessDat = ToCp1252(accessdat_->text());
}

bool TCbSetup::SaveSettingsDialog() {
    // The model saves what the controls show, not what was last loaded.
    takeControls();
    bool ok = model_.Save();
    if (ok)
        prjdat_->setText(FromCp1252(model_.v.prjDatText));
    // A typed password goes to the desktop's secret store, never to the file.
    if (ok && !mailpass_->text().isEmpty() && !model_.v.mailUser.empty()) {
        std::string error;
        // When the system store refuses the password, it is kept for this run only and the user is
        // warned; either way the field is cleared once handled.
        if (!StoreMailPassword(model_.v.mailUser, model_.v.mailServer,
                               mailpass_->text().toStdString(), &error)) {
            RememberMailPassword(model_.v.mailUser, model_.v.mailServer,
                                 mailpass_->text().toStdString());
            model_.prompter().Tell(
                kCaptionAttention,
                "Das Kennwort kann nicht im Schl\xFCsselbund des Systems gespeichert werden.\n"
                "Es gilt bis zum Ende dieses Programmlaufs.",
                Icon::Warning);
        }
        mailpass_->clear();
    }
    // A failed save leaves the password field as typed, and a password without a user name is
    // neither stored nor cleared.
    return ok;
}

TCbSetup* KeptSettingsDialog() {
    // Null while no dialog is kept.
    return Kept().data();
}

void ReleaseSettingsDialog() {
    // Deleting a null pointer does nothing, and the QPointer turns null itself, so the next
    // ShowSettings builds a fresh dialog.
    delete Kept().data();
}

bool ShowSettings(QWidget* parent, AppState& app, const SettingsStore& store, Prompter& prompter,
                  Projekt* project) {
    QPointer<TCbSetup>& kept = Kept();
    if (!kept)
        kept = new TCbSetup(app, store, prompter, parent);
    // Rebound on every call, as the kept dialog can outlive the application state, store and
    // prompter it was built with.
    kept->model().rebind(app, store, prompter);
    kept->model().setProject(project);
    kept->LoadSettingsDialog();
    // The application title carries the dialog's title while it runs modally and is restored
    // afterwards.
    SaveAndSetAppTitle(kept->windowTitle());
    int r = kept->exec();
    RestoreAppTitle();
    // True only when OK closed the dialog, which happens only after a successful save.
    return r == QDialog::Accepted;
}

} // namespace plavoro
