/*
 * Provides the dialogs of the print path: page printing, printer selection, printer settings,
 * margins, and progress with an abort button. They share the current printer from
 * CurrentPrinter(). Choosing a list entry loads that printer's settings at once, and the settings
 * dialog writes paper, duplex and colour into its device mode. Each dialog is run through a free
 * function that sets the application title while it is open. On OK that function copies the values
 * back into the caller's request, margins or flag. Printer names are kept in Cp1252 and converted
 * only at the Qt boundary.
 */
#include "print/ui/printdialogs.h"

#include "appcore/appstate.h"
#include "appcore/logging.h"
#include "appcore/prompt.h"
#include "appcore/ui/msgbox.h"
#include "platform/cp1252.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "print/ui/printerdevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace plavoro {

namespace {

// Turn the program's Cp1252 strings into QString for labels and lists.
QString U(const char* cp1252) {
    return FromCp1252(cp1252);
}
QString U(const std::string& cp1252) {
    return FromCp1252(cp1252);
}

// Centres on the primary screen using the larger of the size hint and the current size; without a
// screen the window stays where it is.
void Center(QWidget* w) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect d = s->geometry();
    const QSize sz = w->sizeHint().expandedTo(w->size());
    Position p = CenterOnDesktop(d.width(), d.height(), sz.width(), sz.height());
    w->move(d.x() + p.left, d.y() + p.top);
}

// Changes the shared current printer to the list's entry and reloads its stored settings, so later
// dialogs see that printer's settings.
void ChoosePrinter(const QString& shown) {
    PrinterSettings& s = CurrentPrinter();
    s.printerName = Cp1252FromUtf8(shown.toStdString());
    LoadPrinterSettings(s);
}

// Fills a printer list and selects the current printer. Without a current
// printer among them (no system default) the first queue is chosen, so that
// OK prints somewhere the user can see.
void FillPrinters(QComboBox* box) {
    box->clear();
    int current = -1;
    const std::string& cur = CurrentPrinter().printerName;
    for (const std::string& n : PrinterListEntries()) {
        // current takes the index the matching entry is about to get, which is the count before
        // adding it.
        if (n == cur)
            current = box->count();
        box->addItem(U(n));
    }
    if (current < 0 && box->count() > 0) {
        current = 0;
        ChoosePrinter(box->itemText(0));
    }
    // With no entries current stays -1 and the box has no selection; HavePrinter reports that on
    // OK.
    box->setCurrentIndex(current);
}

// OK without any printer queue says so instead of doing nothing.
bool HavePrinter(const QComboBox* box) {
    if (box->currentIndex() >= 0)
        return true;
    QtPrompter(nullptr).Tell(kCaptionAttention, kMsgNoPrinter, Icon::Warning);
    return false;
}

// "&Einstellung" needs a printer to set up; without one it says so.
bool HaveCurrentPrinter() {
    if (!CurrentPrinter().printerName.empty())
        return true;
    QtPrompter(nullptr).Tell(kCaptionAttention, kMsgNoPrinter, Icon::Warning);
    return false;
}

// The printer's settings: paper, two-sided printing and colour, as far as
// the printer offers them. OK puts the choices into the current printer's
// settings, which the next print run hands to the printer.
class TCbDruckerEinstellung : public QDialog {
public:
    explicit TCbDruckerEinstellung(QWidget* parent) : QDialog(parent) {
        setObjectName("TCbDruckerEinstellung");
        PrinterSettings& s = CurrentPrinter();
        setWindowTitle(U("Einstellung - ") + U(s.printerName));
        // Qt looks printers up by a UTF-8 name, while the program keeps the name in Cp1252.
        const QPrinterInfo info =
            QPrinterInfo::printerInfo(QString::fromStdString(Utf8FromCp1252(s.printerName)));
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(U("Papierformat:")), 0, 0);
        papier_ = new QComboBox;
        papier_->setObjectName("papier");
        sizes_ = info.supportedPageSizes();
        // A printer that reports no paper sizes, or is not found, still gets a fixed list of
        // common sizes.
        if (sizes_.isEmpty())
            for (QPageSize::PageSizeId id :
                 {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::Letter, QPageSize::Legal})
                sizes_.push_back(QPageSize(id));
        for (const QPageSize& ps : sizes_) {
            papier_->addItem(ps.name());
            // Adding the first item already selects index 0, so the test stays true until a match
            // after the first entry is selected; later matches are then ignored.
            if (ps.windowsId() == s.devMode.paperSize && papier_->currentIndex() <= 0)
                papier_->setCurrentIndex(papier_->count() - 1);
        }
        grid->addWidget(papier_, 0, 1);

        grid->addWidget(new QLabel(U("Beidseitig:")), 1, 0);
        duplex_ = new QComboBox;
        duplex_->setObjectName("duplex");
        // Each entry carries the value stored in the device mode: 0 keeps the printer's own
        // setting, 1 one-sided, 2 long edge, 3 short edge.
        duplex_->addItem(U("wie am Drucker eingestellt"), 0);
        const QList<QPrinter::DuplexMode> modes = info.supportedDuplexModes();
        // One-sided is also offered when the printer reports no duplex modes at all.
        if (modes.contains(QPrinter::DuplexNone) || modes.isEmpty())
            duplex_->addItem(U("einseitig"), 1);
        if (modes.contains(QPrinter::DuplexLongSide))
            duplex_->addItem(U("beidseitig, lange Kante"), 2);
        if (modes.contains(QPrinter::DuplexShortSide))
            duplex_->addItem(U("beidseitig, kurze Kante"), 3);
        // findData gives -1 for a stored value not offered here, and max turns that into the first
        // entry.
        duplex_->setCurrentIndex(std::max(0, duplex_->findData(s.devMode.duplex)));
        grid->addWidget(duplex_, 1, 1);

        grid->addWidget(new QLabel(U("Farbe:")), 2, 0);
        farbe_ = new QComboBox;
        farbe_->setObjectName("farbe");
        farbe_->addItem(U("wie am Drucker eingestellt"), 0);
        const QList<QPrinter::ColorMode> colors = info.supportedColorModes();
        // As for duplex: grey scale is offered when the printer reports no colour modes, and 0, 1
        // and 2 are the stored values.
        if (colors.contains(QPrinter::GrayScale) || colors.isEmpty())
            farbe_->addItem(U("Graustufen"), 1);
        if (colors.contains(QPrinter::Color))
            farbe_->addItem(U("farbig"), 2);
        farbe_->setCurrentIndex(std::max(0, farbe_->findData(s.devMode.color)));
        grid->addWidget(farbe_, 2, 1);

        auto* buttons = new QHBoxLayout;
        auto* okBtn = new QPushButton(U("OK"));
        okBtn->setObjectName("OK");
        okBtn->setDefault(true);
        auto* cancel = new QPushButton(U("Abbrechen"));
        cancel->setObjectName("cancel");
        buttons->addStretch();
        buttons->addWidget(okBtn);
        buttons->addWidget(cancel);
        grid->addLayout(buttons, 3, 0, 1, 2);
        connect(okBtn, &QPushButton::clicked, this, [this] { take(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

private:
    void take() {
        DeviceMode& dm = CurrentPrinter().devMode;
        const int i = papier_->currentIndex();
        if (i >= 0 && i < sizes_.size()) {
            const QPageSize& ps = sizes_[i];
            const QSizeF mm = ps.size(QPageSize::Millimeter);
            dm.paperSize = ps.windowsId();
            // Paper width and length are stored in tenths of a millimetre, rounded: A4's 210 × 297
            // mm become 2100 and 2970.
            dm.paperWidth = static_cast<int>(mm.width() * 10 + 0.5);
            dm.paperLength = static_cast<int>(mm.height() * 10 + 0.5);
        }
        dm.duplex = duplex_->currentData().toInt();
        dm.color = farbe_->currentData().toInt();
        accept();
    }

    QComboBox *papier_, *duplex_, *farbe_;
    QList<QPageSize> sizes_;
};

// The printer's settings dialog; the copies stay as they are (the program
// makes its copies itself).
int PrinterPropertiesDialog(QWidget* owner, int copies) {
    TCbDruckerEinstellung d(owner);
    SaveAndSetAppTitle(d.windowTitle());
    d.exec();
    RestoreAppTitle();
    // The dialog's result is not used: OK has already written into the device mode and Cancel
    // leaves it. The device mode's copy count is reset to 1 either way.
    CurrentPrinter().devMode.copies = 1;
    return copies;
}

// Small pictures of collated (1 2 3 1 2 3) and uncollated (1 1 2 2 3 3) order.
QPixmap SortPicture(bool collated) {
    QPixmap pm(120, 40);
    pm.fill(Qt::transparent);
    QPainter pt(&pm);
    // Row 0 is the uncollated order and row 1 the collated one. Each page is a 16×26 box, 19
    // pixels from the next, shifted down 0, 2 or 4 pixels in turn.
    const int order[2][6] = {{1, 1, 2, 2, 3, 3}, {1, 2, 3, 1, 2, 3}};
    for (int i = 0; i < 6; ++i) {
        QRect r(4 + i * 19, 6 + (i % 3) * 2, 16, 26);
        pt.fillRect(r, Qt::white);
        pt.drawRect(r);
        pt.drawText(r, Qt::AlignCenter, QString::number(order[collated ? 1 : 0][i]));
    }
    return pm;
}

// The dialog's caption becomes the application title while it is open.
int ExecWithTitle(QDialog& d) {
    SaveAndSetAppTitle(d.windowTitle());
    const int r = d.exec();
    RestoreAppTitle();
    return r;
}

} // namespace

// A function-local static that callers can assign to; by default it yields the system's printer
// names.
std::function<std::vector<std::string>()>& PrinterNameSource() {
    static std::function<std::vector<std::string>()> source = &SystemPrinterNames;
    return source;
}

// Each raw name becomes the text the lists show and compare with the current printer's name.
std::vector<std::string> PrinterListEntries() {
    std::vector<std::string> out;
    for (const std::string& n : PrinterNameSource()())
        out.push_back(PrinterDisplayName(n));
    return out;
}

// ---- page-print dialog ----

PageEdit::PageEdit(QWidget* parent) : QSpinBox(parent) {
    // Typed values may lie anywhere from 0 to 999; only the arrow steps keep to 1 and the limit,
    // and OK checks the range.
    setRange(0, 999);
}

void PageEdit::setLimit(int limit) {
    // The limit is at least 1, so a form with no pages still allows page 1.
    limit_ = std::max(1, limit);
}

void PageEdit::stepBy(int steps) {
    setValue(std::clamp(value() + steps, 1, limit_));
}

// Greys out the up arrow at the limit and the down arrow at 1.
QAbstractSpinBox::StepEnabled PageEdit::stepEnabled() const {
    StepEnabled e = StepNone;
    if (value() < limit_)
        e |= StepUpEnabled;
    if (value() > 1)
        e |= StepDownEnabled;
    return e;
}

TCbDruckSeite::TCbDruckSeite(PrintPageRequest& rq, QWidget* parent) : QDialog(parent), rq_(rq) {
    setObjectName("TCbDruckSeite");
    setWindowTitle(U("Drucken"));
    auto* grid = new QGridLayout(this);
    auto* formname = new QLabel(U(rq.displayName));
    formname->setObjectName("formname");
    grid->addWidget(formname, 0, 0, 1, 3);
    grid->addWidget(new QLabel(U("Drucker:")), 1, 0);
    drucker_ = new QComboBox;
    drucker_->setObjectName("Drucker");
    grid->addWidget(drucker_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(U("Seiten von:")), 2, 0);
    seite_ = new PageEdit;
    seite_->setObjectName("seite");
    grid->addWidget(seite_, 2, 1);
    grid->addWidget(new QLabel(U("bis:")), 3, 0);
    seiteanz_ = new PageEdit;
    seiteanz_->setObjectName("seiteanz");
    grid->addWidget(seiteanz_, 3, 1);
    erlaeuterung_ = new QCheckBox(U("Erl\xE4uterungsseiten mit ausdrucken?"));
    erlaeuterung_->setObjectName("erlaeuterung");
    grid->addWidget(erlaeuterung_, 4, 0, 1, 3);
    grid->addWidget(new QLabel(U("Exemplare:")), 5, 0);
    exemplare_ = new QSpinBox;
    exemplare_->setObjectName("exemplare");
    exemplare_->setRange(0, 999);
    grid->addWidget(exemplare_, 5, 1);
    sort_ = new QCheckBox(U("sortiert?"));
    sort_->setObjectName("sort");
    sort_->setChecked(true);
    grid->addWidget(sort_, 6, 0);
    sortPicture_ = new QLabel;
    sortPicture_->setObjectName("sortpic");
    grid->addWidget(sortPicture_, 6, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* okBtn = new QPushButton(U("OK"));
    okBtn->setObjectName("OK");
    okBtn->setDefault(true);
    auto* cancel = new QPushButton(U("Abbrechen"));
    cancel->setObjectName("cancel");
    propertie_ = new QPushButton(U("&Einstellung"));
    propertie_->setObjectName("propertie");
    buttons->addWidget(okBtn);
    buttons->addWidget(cancel);
    buttons->addWidget(propertie_);
    grid->addLayout(buttons, 7, 0, 1, 3);

    // The printers are filled before the change signal is connected, so FillPrinters' own
    // selection does not call printerChanged.
    FillPrinters(drucker_);
    Center(this);
    connect(erlaeuterung_, &QCheckBox::clicked, this, [this] { explanationClicked(); });
    connect(drucker_, &QComboBox::currentIndexChanged, this, [this](int i) { printerChanged(i); });
    connect(propertie_, &QPushButton::clicked, this, [this] { properties(); });
    connect(okBtn, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sort_, &QCheckBox::toggled, this, [this] { showSortPicture(); });
    activate();
}

void TCbDruckSeite::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
}

void TCbDruckSeite::showSortPicture() {
    sortPicture_->setPixmap(SortPicture(sort_->isChecked()));
}

void TCbDruckSeite::activate() {
    // activated_ keeps the page limits and values from being reset a second time.
    if (activated_)
        return;
    activated_ = true;
    showSortPicture();
    const int pages = std::max(1, rq_.pageCount);
    // A form whose page images are missing still offers all its field pages.
    total_ = std::max(pages, TotalPageImages(rq_.formFolder, rq_.versionName, rq_.set, rq_.setName,
                                             rq_.number, pages));
    seite_->setLimit(total_);
    seite_->setValue(1);
    seiteanz_->setLimit(pages);
    seiteanz_->setValue(pages);
    exemplare_->setValue(1);
    erlaeuterung_->setVisible(total_ != pages);
}

void TCbDruckSeite::explanationClicked() {
    // Ticking widens the to-page limit to all pages and moves to the last; unticking returns to
    // the field pages (5 or 3 in a form of 3 field pages and 5 images).
    const int limit = erlaeuterung_->isChecked() ? total_ : std::max(1, rq_.pageCount);
    seiteanz_->setLimit(limit);
    seiteanz_->setValue(limit);
}

void TCbDruckSeite::printerChanged(int index) {
    if (index < 0)
        return;
    ChoosePrinter(drucker_->itemText(index));
}

void TCbDruckSeite::properties() {
    if (!HaveCurrentPrinter())
        return;
    // The settings dialog returns the copies unchanged, so this spin box keeps its value.
    exemplare_->setValue(PrinterPropertiesDialog(this, exemplare_->value()));
}

void TCbDruckSeite::ok() {
    const int from = seite_->value();
    const int to = seiteanz_->value();
    // The checks come before anything is written, so a refused printer or range leaves rq_ as it
    // was.
    if (!HavePrinter(drucker_))
        return;
    // CheckPageRange returns null for a valid range, or else the message to show.
    if (const char* msg = CheckPageRange(from, seite_->limit(), to, seiteanz_->limit())) {
        QtPrompter(nullptr).Tell(kCaptionRange, msg, Icon::Warning);
        return;
    }
    rq_.fromPage = from;
    rq_.toPage = to;
    rq_.copies = exemplare_->value();
    rq_.explanation = erlaeuterung_->isChecked();
    rq_.collated = sort_->isChecked();
    if (drucker_->currentIndex() >= 0)
        rq_.printerName = Cp1252FromUtf8(drucker_->currentText().toStdString());
    accept();
}

bool PrintPageDialog(QWidget* parent, PrintPageRequest& rq) {
    // Logs the request's printer, set, number, page count, set name, folder and display name
    // before the dialog opens.
    PLAVORO_LOG("Druckdialog: " + rq.printerName + " Satz " + std::to_string(rq.set) + " Nr " +
                std::to_string(rq.number) + " Seiten " + std::to_string(rq.pageCount) + " " +
                rq.setName + " " + rq.formFolder + " " + rq.displayName);
    TCbDruckSeite d(rq, parent);
    if (ExecWithTitle(d) != QDialog::Accepted)
        return false;
    // After OK the chosen name is stored as the current printer's name. On Cancel the current
    // printer stays as ChoosePrinter last set it when the list changed.
    CurrentPrinter().printerName = rq.printerName;
    return true;
}

// ---- printer selection ----

TCbDruckerSetup::TCbDruckerSetup(const QString& caption, bool offerHouseFile,
                                 bool projectHasHouseFile, QWidget* parent)
    : QDialog(parent) {
    setObjectName("TCbDruckerSetup");
    setWindowTitle(caption.isEmpty() ? U(kCaptionPrinterSetup) : caption);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(U("Drucker:")), 0, 0);
    drucker_ = new QComboBox;
    drucker_->setObjectName("Drucker");
    grid->addWidget(drucker_, 0, 1);
    // Three info labels named after their captions; showInfo fills them from the current printer.
    const char* names[] = {"Typ", "Standort", "Kommentar"};
    QLabel** labels[] = {&typ_, &standort_, &kommentar_};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(U(names[i]) + ":"), i + 1, 0);
        *labels[i] = new QLabel;
        (*labels[i])->setObjectName(names[i]);
        grid->addWidget(*labels[i], i + 1, 1);
    }
    druckhaus_ = new QCheckBox(U("Hausakte mit ausdrucken ..."));
    druckhaus_->setObjectName("druckhaus");
    // The house-file box shows only when the caller offers it and the project has a house file.
    druckhaus_->setVisible(offerHouseFile && projectHasHouseFile);
    grid->addWidget(druckhaus_, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* okBtn = new QPushButton(U("OK"));
    okBtn->setObjectName("OK");
    auto* cancel = new QPushButton(U("Abbrechen"));
    cancel->setObjectName("cancel");
    propertie_ = new QPushButton(U("&Einstellung"));
    propertie_->setObjectName("propertie");
    buttons->addWidget(okBtn);
    buttons->addWidget(cancel);
    buttons->addWidget(propertie_);
    grid->addLayout(buttons, 5, 0, 1, 2);
    // The fixed height is 20 pixels taller when the house-file row is offered.
    setFixedHeight(offerHouseFile ? 215 : 195);
    FillPrinters(drucker_);
    showInfo();
    Center(this);
    connect(drucker_, &QComboBox::currentIndexChanged, this, [this](int i) { choose(i); });
    // OK closes only when a printer is selected.
    connect(okBtn, &QPushButton::clicked, this, [this] {
        if (HavePrinter(drucker_))
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(propertie_, &QPushButton::clicked, this, [this] {
        // Called with one copy here; the returned count is not used.
        if (HaveCurrentPrinter())
            PrinterPropertiesDialog(this, 1);
    });
}

bool TCbDruckerSetup::houseFileChecked() const {
    return druckhaus_->isChecked();
}

void TCbDruckerSetup::choose(int index) {
    if (index < 0)
        return;
    ChoosePrinter(drucker_->itemText(index));
    showInfo();
}

void TCbDruckerSetup::showInfo() {
    const PrinterInfo& i = CurrentPrinter().info;
    typ_->setText(U(i.driver));
    standort_->setText(U(i.location));
    kommentar_->setText(U(i.comment));
}

bool PrinterSetupDialog(QWidget* parent, const std::string& caption, bool& houseFile,
                        bool projectHasHouseFile) {
    // houseFile is read as whether to offer the box and is written back with its state even on
    // Cancel. The box starts unchecked, so a hidden box gives false.
    TCbDruckerSetup d(U(caption), houseFile, projectHasHouseFile, parent);
    const bool ok = ExecWithTitle(d) == QDialog::Accepted;
    houseFile = d.houseFileChecked();
    return ok;
}

// ---- margins dialog ----

TCbRand::TCbRand(const std::string& printer, const Margins& m, QWidget* parent) : QDialog(parent) {
    setObjectName("TCbRand");
    setWindowTitle(U(kCaptionMarginsDialog));
    auto* outer = new QHBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    auto* name = new QLineEdit(U(printer));
    name->setObjectName("drucker");
    name->setReadOnly(true);
    grid->addWidget(new QLabel(U("Drucker:")), 0, 0);
    grid->addWidget(name, 0, 1, 1, 3);
    struct Row {
        const char* caption;
        const char* name;
        double value;
        QLineEdit** edit;
    } rows[] = {{"Links:", "links", m.left, &links_},
                {"Rechts:", "rechts", m.right, &rechts_},
                {"Oben:", "oben", m.top, &oben_},
                {"Unten:", "unten", m.bottom, &unten_}};
    // Each margin row holds a label, an edit with the value in cm, and up and down buttons that
    // step that edit; every text change redraws the sketch.
    int r = 1;
    for (const Row& row : rows) {
        grid->addWidget(new QLabel(U(row.caption)), r, 0);
        QLineEdit* e = addEdit(row.name, row.value);
        *row.edit = e;
        grid->addWidget(e, r, 1);
        auto* up = new QToolButton;
        up->setObjectName(QString::fromLatin1(row.name) + "Up");
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton;
        down->setObjectName(QString::fromLatin1(row.name) + "Down");
        down->setArrowType(Qt::DownArrow);
        grid->addWidget(up, r, 2);
        grid->addWidget(down, r, 3);
        connect(up, &QToolButton::clicked, this, [this, e] { step(e, true); });
        connect(down, &QToolButton::clicked, this, [this, e] { step(e, false); });
        connect(e, &QLineEdit::textChanged, this, [this] { redraw(); });
        ++r;
    }
    grid->addWidget(new QLabel(U("cm")), r, 1);
    auto* okBtn = new QPushButton(U("&Ok"));
    okBtn->setObjectName("BitBtnOk");
    auto* cancel = new QPushButton(U("A&bbruch"));
    cancel->setObjectName("BitBtnAbbruch");
    grid->addWidget(okBtn, r + 1, 0, 1, 2);
    grid->addWidget(cancel, r + 1, 2, 1, 2);
    // blatt_ is a 105×145 sketch of the sheet, and bereich_, the grey area inside it, shows the
    // printable part between the margins.
    blatt_ = new QFrame;
    blatt_->setObjectName("blatt");
    blatt_->setFixedSize(105, 145);
    blatt_->setFrameShape(QFrame::Box);
    blatt_->setAutoFillBackground(true);
    QPalette pal = blatt_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    blatt_->setPalette(pal);
    bereich_ = new QFrame(blatt_);
    bereich_->setObjectName("bereich");
    bereich_->setFrameShape(QFrame::Box);
    bereich_->setAutoFillBackground(true);
    pal.setColor(QPalette::Window, QColor(200, 200, 200));
    bereich_->setPalette(pal);
    outer->addWidget(blatt_);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Drawn once here, after all four edits exist, because margins() reads every one of them.
    redraw();
}

QLineEdit* TCbRand::addEdit(const char* name, double value) {
    auto* e = new QLineEdit(U(FormatMargin(value)));
    e->setObjectName(QString::fromLatin1(name));
    // The dialog filters the edit's keys so the arrow keys step the value.
    e->installEventFilter(this);
    return e;
}

bool TCbRand::eventFilter(QObject* o, QEvent* e) {
    // The arrow keys in an edit work as its up-down buttons.
    if (e->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(o);
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (edit && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            step(edit, key == Qt::Key_Up);
            // Returning true consumes the key, so the edit does not also handle it.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TCbRand::step(QLineEdit* edit, bool up) {
    const double v = ParseMargin(edit->text().toStdString());
    // setText fires textChanged, which redraws the sketch with the stepped value.
    edit->setText(U(FormatMargin(StepMargin(v, up))));
}

Margins TCbRand::margins() const {
    // The order is left, right, top, bottom, matching the rows.
    return Margins{
        ParseMargin(links_->text().toStdString()), ParseMargin(rechts_->text().toStdString()),
        ParseMargin(oben_->text().toStdString()), ParseMargin(unten_->text().toStdString())};
}

void TCbRand::redraw() {
    const PixRect a = SchematicArea(blatt_->width(), blatt_->height(), margins());
    // Negative sizes, from margins wider than the sheet, are clamped to 0.
    bereich_->setGeometry(a.x, a.y, std::max(0, a.w), std::max(0, a.h));
}

bool MarginsDialog(QWidget* parent, const std::string& printer, Margins& m,
                   const SettingsStore& store) {
    TCbRand d(printer, m, parent);
    if (ExecWithTitle(d) != QDialog::Accepted)
        return false;
    // On OK the margins are copied back, stored in the settings and made current for the
    // application; Cancel leaves m untouched.
    m = d.margins();
    WriteMargins(store, m);
    SetCurrentMargins(App(), m);
    return true;
}

// ---- progress dialog ----

TCbAbort::TCbAbort(const std::string& projectName, const std::string& printer,
                   std::atomic<int>& abortState, QWidget* parent)
    : QDialog(parent), abortState_(abortState) {
    setObjectName("TCbAbort");
    setWindowTitle(U(kCaptionPrintProgress));
    auto* grid = new QGridLayout(this);
    auto label = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    label2_ = label("Label2", U("Gedruckt wird Projekt: ...") + " " + U(projectName));
    label3_ = label("Label3", U(printer));
    formName_ = label("FormName", QString());
    seite_ = label("Seite", QString());
    seiteAnz_ = label("SeiteAnz", QString());
    formNr_ = label("FormNr", QString());
    formAnz_ = label("FormAnz", QString());
    grid->addWidget(label2_, 0, 0, 1, 4);
    grid->addWidget(label3_, 1, 0, 1, 4);
    grid->addWidget(formName_, 2, 0, 1, 4);
    grid->addWidget(new QLabel(U("Seite:")), 3, 0);
    grid->addWidget(seite_, 3, 1);
    grid->addWidget(new QLabel(U("von")), 3, 2);
    grid->addWidget(seiteAnz_, 3, 3);
    grid->addWidget(new QLabel(U("Form:")), 4, 0);
    grid->addWidget(formNr_, 4, 1);
    grid->addWidget(new QLabel(U("von")), 4, 2);
    grid->addWidget(formAnz_, 4, 3);
    abbruch_ = new QPushButton(U("Abbruch"));
    abbruch_->setObjectName("abbruch");
    grid->addWidget(abbruch_, 5, 0, 1, 4);
    connect(abbruch_, &QPushButton::clicked, this, [this] { abortClicked(); });
}

void TCbAbort::showProgress(int page, int lastPage, int formNr, int formCount,
                            const QString& name) {
    // Once an abort is requested, the labels keep their waiting texts instead of new progress.
    if (abortState_.load() == kAbortRequested)
        return;
    seite_->setText(QString::number(page));
    seiteAnz_->setText(QString::number(lastPage));
    formNr_->setText(QString::number(formNr));
    formAnz_->setText(QString::number(formCount));
    formName_->setText(name);
}

void TCbAbort::reject() {
    // Escape and the close button end the run like the abort button: a print
    // never goes on unseen.
    if (abortState_.load() != kAbortRequested) {
        // The first reject goes through abortClicked, which sets the request and itself calls
        // QDialog::reject; later calls close directly.
        abortClicked();
        return;
    }
    QDialog::reject();
}

void TCbAbort::abortClicked() {
    label2_->setText(U("Drucken wird beendet ..."));
    formName_->setText(U("bitte warten ..."));
    for (QLabel* l : {seite_, seiteAnz_, formNr_, formAnz_})
        l->clear();
    // abortState_ is a reference to the caller's atomic, and setting it is what asks the run to
    // end.
    abortState_ = kAbortRequested;
    abbruch_->setEnabled(false);
    QDialog::reject();
}

} // namespace plavoro
