/*
 * Property dialogs for a drawn element (TCbProperty), a picture (TCbGrafProp) and a form field
 * (TCbFeldProps), plus conversions between Qt fonts and LogFont and between field records and
 * FieldProps. Each dialog edits a copy of its record and builds its grid with AddPlace, whose four
 * edits convert through the UnitFrame in both directions. Values are written back into the copy
 * only when OK is pressed, and coordinates are clipped to 16 bits. Model text is CP1252 and is
 * converted only where it meets a Qt widget. The chooseFont and choosePicture members, when set,
 * replace the modal Qt font dialog and the picture chooser.
 */
#include "formview/ui/designdialogs.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/ui/msgbox.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/ui/opendlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace plavoro {

namespace {

using Axis = UnitFrame::Axis;

// Labels and model strings are CP1252, so every caption passes through here before reaching Qt.
QString Q(const std::string& cp1252) {
    return FromCp1252(cp1252);
}

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(Q(text), parent);
    // The object name is plain ASCII and does not depend on the visible caption, which may contain
    // an accelerator ampersand.
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Adds the four entry fields to `grid` from `row` on.
PlaceEdits AddPlace(QGridLayout* grid, int row, QWidget* parent, const UnitFrame& u, int x, int y,
                    int w, int h) {
    // Fills grid rows `row` to `row + 3`, which is why the callers continue at row 4. The returned
    // pointers are what Read later takes the values from.
    PlaceEdits p;
    const char* unit = u.pixel ? " (Pixel)" : " (cm)";
    struct Row {
        const char* label;
        const char* name;
        QLineEdit** edit;
        int value;
        Axis axis;
        bool position;
    };
    const Row rows[] = {
        {"horizontale Position", "Links", &p.x, x, Axis::X, true},
        {"vertikale Position", "Oben", &p.y, y, Axis::Y, true},
        {"Breite", "Breite", &p.w, w, Axis::X, false},
        {"H\xF6he", "Hoehe", &p.h, h, Axis::Y, false},
    };
    for (const Row& r : rows) {
        // The position flag tells Show, and later Parse in Read, whether the value is a coordinate
        // or an extent.
        auto* e = new QLineEdit(Q(u.Show(r.value, r.axis, r.position)), parent);
        e->setObjectName(QString::fromLatin1(r.name));
        auto* l = new QLabel(Q(std::string(r.label) + unit + ":"), parent);
        l->setBuddy(e);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        *r.edit = e;
        ++row;
    }
    return p;
}

// The entered value in layout units; an unreadable entry keeps `old`.
int Read(QLineEdit* e, const UnitFrame& u, Axis axis, bool position, int old) {
    int v = old;
    // A disabled edit, such as the height of a horizontal line, is skipped, so its text cannot
    // change the element. A null edit or an entry that does not parse returns `old`.
    if (e && e->isEnabled() && u.Parse(ToCp1252(e->text()), axis, position, v))
        return v;
    return old;
}

// Record coordinates are 16-bit: 40000 becomes 32767 and -40000 becomes -32768 instead of
// wrapping.
int16_t Clip(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

QFont FontOf(const GrafikElement& e) {
    QFont f(e.standardSchrift ? QStringLiteral("Arial") : Q(e.schrift.FaceName()));
    // A standard font is shown as Arial at 13 pixels. lfHeight may be negative, so its magnitude
    // is used (-16 gives 16 px), and zero becomes 1 px.
    f.setPixelSize(std::max(1, std::abs(e.standardSchrift ? 13 : e.schrift.lfHeight)));
    if (!e.standardSchrift) {
        // Only a weight of 700 or more counts as bold, so 600 shows as regular.
        f.setBold(e.schrift.lfWeight >= 700);
        f.setItalic(e.schrift.lfItalic != 0);
        f.setUnderline(e.schrift.lfUnderline != 0);
        f.setStrikeOut(e.schrift.lfStrikeOut != 0);
    }
    return f;
}

} // namespace

// ---------------------------------------------------------------- TCbProperty

TCbProperty::TCbProperty(const GrafikElement& e, const UnitFrame& units, bool offerDelete,
                         Prompter* prompter, QWidget* parent)
    : QDialog(parent), e_(e), u_(units), prompter_(prompter) {
    setObjectName(QStringLiteral("TCbProperty"));
    setWindowTitle(Q("Eigenschaften von " + GrafikArtName(e.art)));
    auto* grid = new QGridLayout(this);
    // Width and height come from the stored edges: links 10 and rechts 50 give a width of 40.
    edits_ =
        AddPlace(grid, 0, this, u_, e_.links, e_.oben, e_.rechts - e_.links, e_.unten - e_.oben);
    // A horizontal line has no height, a vertical one no width.
    edits_.h->setEnabled(e_.art != kGrafHLine);
    edits_.w->setEnabled(e_.art != kGrafVLine);
    int row = 4;
    if (e_.art != kGrafText) {
        strength_ = new QSpinBox(this);
        strength_->setObjectName(QStringLiteral("Strichstaerke"));
        strength_->setRange(1, 10);
        // Clamps the stored thickness into the spin box range: 0 shows as 1 and 12 as 10.
        strength_->setValue(std::clamp<int>(e_.attribut, 1, 10));
        auto* l = new QLabel(Q("Strichst\xE4rke in Pixel:"), this);
        l->setBuddy(strength_);
        grid->addWidget(l, row, 0);
        grid->addWidget(strength_, row++, 1);
    }
    // Only the two diagonal kinds get a direction choice; the radio of the current kind starts
    // checked.
    if (e_.art == kGrafLineDown || e_.art == kGrafLineUp) {
        grid->addWidget(new QLabel(QStringLiteral("Richtung:"), this), row, 0);
        auto* box = new QHBoxLayout;
        down_ = new QRadioButton(QStringLiteral("\\"), this);
        down_->setObjectName(QStringLiteral("RichtungUnten"));
        up_ = new QRadioButton(QStringLiteral("/"), this);
        up_->setObjectName(QStringLiteral("RichtungOben"));
        (e_.art == kGrafLineDown ? down_ : up_)->setChecked(true);
        box->addWidget(down_);
        box->addWidget(up_);
        grid->addLayout(box, row++, 1);
    }
    if (e_.art == kGrafText) {
        text_ = new QLineEdit(Q(e_.text), this);
        text_->setObjectName(QStringLiteral("Text"));
        grid->addWidget(new QLabel(QStringLiteral("Text:"), this), row, 0);
        grid->addWidget(text_, row++, 1);
        sample_ = new QLabel(this);
        sample_->setObjectName(QStringLiteral("Beispiel"));
        sample_->setFrameShape(QFrame::Panel);
        sample_->setMinimumHeight(40);
        grid->addWidget(sample_, row++, 0, 1, 2);
        auto* font = Button("&Schrift", "Schrift", this);
        grid->addWidget(font, row++, 0);
        connect(font, &QPushButton::clicked, this, &TCbProperty::ChooseFont);
        connect(text_, &QLineEdit::textChanged, this, &TCbProperty::ShowSample);
        // Draws the sample once before the user types anything.
        ShowSample();
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = Button("OK", "ok", this);
    ok->setDefault(true);
    auto* cancel = Button("Abbruch", "cancel", this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The delete button exists only when the caller offers it; its choice ends the dialog with
    // Deleted instead of Ok.
    if (offerDelete) {
        auto* del = Button("&L\xF6schen", "Loeschen", this);
        buttons->addWidget(del);
        connect(del, &QPushButton::clicked, this, &TCbProperty::Delete);
    }
    grid->addLayout(buttons, row, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &TCbProperty::Accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCbProperty::ShowSample() {
    if (!sample_)
        return;
    const QString t = text_->text();
    sample_->setText(t.isEmpty() ? QStringLiteral("Beispieltext") : t);
    // Takes the font from e_, so a font picked in ChooseFont shows here right away.
    sample_->setFont(FontOf(e_));
}

void TCbProperty::ChooseFont() {
    std::optional<QFont> f;
    // An empty optional, from either the callback or a cancelled Qt dialog, leaves the font as it
    // was.
    if (chooseFont) {
        f = chooseFont(FontOf(e_));
    } else {
        bool ok = false;
        QFont chosen = QFontDialog::getFont(&ok, FontOf(e_), this);
        if (ok)
            f = chosen;
    }
    if (!f)
        return;
    e_.schrift = LogFontOf(*f);
    // Clearing the flag makes FontOf use the chosen font from now on, instead of Arial at 13 px.
    e_.standardSchrift = 0;
    ShowSample();
}

void TCbProperty::Accept() {
    // Each unreadable or disabled entry falls back to the element's current value.
    const int x = Read(edits_.x, u_, Axis::X, true, e_.links);
    const int y = Read(edits_.y, u_, Axis::Y, true, e_.oben);
    const int w = Read(edits_.w, u_, Axis::X, false, e_.rechts - e_.links);
    const int h = Read(edits_.h, u_, Axis::Y, false, e_.unten - e_.oben);
    e_.links = Clip(x);
    e_.oben = Clip(y);
    // A negative extent counts as 0, so x 10 with width -5 gives rechts 10. The sum is formed in
    // int before clipping: 32000 plus 1000 gives 32767.
    e_.rechts = Clip(x + std::max(0, w));
    e_.unten = Clip(y + std::max(0, h));
    if (strength_)
        e_.attribut = static_cast<uint8_t>(strength_->value());
    // Both radios exist only for diagonal lines, so the choice can switch the kind between down
    // and up.
    if (down_ && up_)
        e_.art = down_->isChecked() ? kGrafLineDown : kGrafLineUp;
    if (text_)
        e_.text = ToCp1252(text_->text());
    // Runs after every field has been written, so it sees the final geometry, kind and text.
    NormalizeElement(e_);
    result_ = Ok;
    accept();
}

void TCbProperty::Delete() {
    // Without a prompter the element is deleted without asking. Answering No keeps the dialog
    // open.
    if (prompter_ &&
        !prompter_->YesNo(kCaptionAttention, "Soll dieses Element wirklich gel\xF6scht werden"))
        return;
    // Both outcomes close through accept(), so result_ is what tells the caller Ok from Deleted.
    result_ = Deleted;
    accept();
}

// ---------------------------------------------------------------- TCbGrafProp

const char* const kMsgNoPictureChosen = "Bitte w\xE4hlen Sie zuerst eine Grafik-Datei aus.";
const char* const kMsgPictureUnreadable =
    "Die Grafik-Datei kann nicht gelesen werden (kein Bild im Format BMP, JPEG, PNG, GIF "
    "oder WMF):";

TCbGrafProp::TCbGrafProp(const GrafikListe& g, const UnitFrame& units, QWidget* parent)
    : QDialog(parent), g_(g), u_(units) {
    setObjectName(QStringLiteral("TCbGrafProp"));
    setWindowTitle(QStringLiteral("Eigenschaften"));
    // A record that is embedded or has no file name yet starts with embedding on.
    embed_ = g_.eingebettet || g_.name.empty();
    auto* grid = new QGridLayout(this);
    edits_ = AddPlace(grid, 0, this, u_, g_.x, g_.y, g_.breite, g_.hoehe);
    // The record keeps the name as model text; the dialog works with the disk path.
    path_ = g_.name.empty() ? std::string() : PathFromText(g_.name);
    file_ = new QLineEdit(QtPath(path_), this);
    file_->setObjectName(QStringLiteral("Dateiname"));
    // Read-only; only Choose changes the shown path.
    file_->setReadOnly(true);
    auto* l = new QLabel(QStringLiteral("Grafik-Datei:"), this);
    l->setBuddy(file_);
    grid->addWidget(l, 4, 0);
    grid->addWidget(file_, 4, 1);
    auto* choose = Button("&Grafik ...", "Grafik", this);
    grid->addWidget(choose, 5, 0);
    auto* ok = Button("OK", "ok", this);
    ok->setDefault(true);
    auto* cancel = Button("Abbruch", "cancel", this);
    grid->addWidget(ok, 6, 0);
    grid->addWidget(cancel, 6, 1);
    connect(choose, &QPushButton::clicked, this, &TCbGrafProp::Choose);
    connect(ok, &QPushButton::clicked, this, [this] {
        // OK closes the dialog only when Apply succeeded; otherwise it stays open after the
        // message.
        if (Apply())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCbGrafProp::Choose() {
    std::optional<PictureChoice> c;
    if (choosePicture) {
        c = choosePicture();
    } else if (auto chosen = ChoosePicture(this, std::string())) {
        c = PictureChoice{chosen->path, chosen->embed};
    }
    // A cancelled or empty choice leaves the path and the embed flag as they were.
    if (!c || c->path.empty())
        return;
    // A path on disk until OK stores it as model text.
    path_ = c->path;
    file_->setText(QtPath(c->path));
    embed_ = c->embed;
}

bool TCbGrafProp::Apply() {
    const std::string name = path_;
    // The dialog stays open; the user learns why.
    if (name.empty()) {
        QtPrompter(this).Tell(kCaptionAttention, kMsgNoPictureChosen, Icon::Warning);
        return false;
    }
    // The file is read again only when the name or the embedding differs from the record.
    // Otherwise only the geometry changes and the stored bytes stay.
    if (TextFromPath(name) != g_.name || embed_ != g_.eingebettet) {
        std::string bytes;
        auto b = ReadFileBytes(name, kMaxPictureFileSize);
        // The read is bounded by kMaxPictureFileSize. On failure the record is left untouched,
        // because nothing of g_ has been assigned yet.
        if (!b || !LoadPictureBytes(*b)) {
            const std::string text =
                std::string(kMsgPictureUnreadable) + "\n\n" + TextFromPath(name);
            QtPrompter(this).Tell(kCaptionAttention, text, Icon::Warning);
            return false;
        }
        // A linked picture keeps no bytes: `bytes` stays empty and clears g_.bytes.
        if (embed_)
            bytes = std::move(*b);
        g_.name = TextFromPath(name);
        g_.eingebettet = embed_;
        g_.bytes = std::move(bytes);
    }
    g_.x = Clip(Read(edits_.x, u_, Axis::X, true, g_.x));
    g_.y = Clip(Read(edits_.y, u_, Axis::Y, true, g_.y));
    // Width and height are at least 1, so an entered 0 becomes 1; positions may go down to -32768.
    g_.breite = Clip(std::max(1, Read(edits_.w, u_, Axis::X, false, g_.breite)));
    g_.hoehe = Clip(std::max(1, Read(edits_.h, u_, Axis::Y, false, g_.hoehe)));
    return true;
}

// ---------------------------------------------------------------- TCbFeldProps

TCbFeldProps::TCbFeldProps(const FieldProps& f, bool stamp, const UnitFrame& units, int lineHeight,
                           int minWidth, QWidget* parent)
    : QDialog(parent), f_(f), stamp_(stamp), u_(units), lineHeight_(lineHeight),
      minWidth_(minWidth) {
    setObjectName(QStringLiteral("TCbFeldProps"));
    setWindowTitle(QStringLiteral("Feldeigenschaften"));
    auto* grid = new QGridLayout(this);
    edits_ = AddPlace(grid, 0, this, u_, f_.x, f_.y, f_.width, f_.height);
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("Typ"));
    for (int k = 0; k < kFieldKindCount; ++k)
        kind_->addItem(Q(FieldKindName(k)));
    kind_->setCurrentIndex(FieldKindEntry(f_.kind));
    auto* l = new QLabel(QStringLiteral("Typ:"), this);
    l->setBuddy(kind_);
    grid->addWidget(l, 4, 0);
    grid->addWidget(kind_, 4, 1);
    single_ = new QCheckBox(QStringLiteral("Ein&zeilig"), this);
    single_->setObjectName(QStringLiteral("Einzeilig"));
    single_->setChecked(f_.singleLine);
    noPrint_ = new QCheckBox(QStringLiteral("nicht &drucken"), this);
    noPrint_->setObjectName(QStringLiteral("NichtDrucken"));
    noPrint_->setChecked(f_.noPrint);
    grid->addWidget(single_, 5, 0);
    grid->addWidget(noPrint_, 5, 1);
    auto* ok = Button("OK", "ok", this);
    ok->setDefault(true);
    auto* cancel = Button("Abbruch", "cancel", this);
    grid->addWidget(ok, 6, 0);
    grid->addWidget(cancel, 6, 1);
    connect(ok, &QPushButton::clicked, this, [this] {
        Apply();
        // Apply cannot fail, so OK always closes the dialog.
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCbFeldProps::Apply() {
    // Works on the copy n, so kindChanged_ can compare against the original kind.
    FieldProps n = f_;
    n.x = Read(edits_.x, u_, Axis::X, true, f_.x);
    n.y = Read(edits_.y, u_, Axis::Y, true, f_.y);
    n.width = Read(edits_.w, u_, Axis::X, false, f_.width);
    n.height = Read(edits_.h, u_, Axis::Y, false, f_.height);
    // A stamp stays a stamp as long as "Text" is chosen.
    const int entry = kind_->currentIndex();
    // An unchanged entry keeps the stored kind exactly, since more than one kind can share an
    // entry. Only a newly chosen entry is turned into a code, with stamp_ choosing between them.
    n.kind = entry == FieldKindEntry(f_.kind) ? f_.kind : FieldKindCode(entry, stamp_);
    n.singleLine = single_->isChecked();
    n.noPrint = noPrint_->isChecked();
    // The rules run before kindChanged_ is computed, so a kind they alter also counts as a change.
    ApplyFieldRules(n, lineHeight_, minWidth_);
    kindChanged_ = n.kind != f_.kind;
    f_ = n;
}

LogFont LogFontOf(const QFont& f) {
    LogFont lf;
    const int px =
        f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(std::lround(f.pointSizeF() * 96 / 72));
    // The height is stored as a negative value of at least 1 px; FontOf takes the magnitude back.
    lf.lfHeight = -std::max(1, px);
    // Bold maps to 700, which FontOf reads back as bold through its test of 700 or more.
    lf.lfWeight = f.bold() ? 700 : 400;
    lf.lfItalic = f.italic() ? 1 : 0;
    lf.lfUnderline = f.underline() ? 1 : 0;
    lf.lfStrikeOut = f.strikeOut() ? 1 : 0;
    lf.SetFaceName(ToCp1252(f.family()));
    return lf;
}

FieldProps FieldPropsOf(const FeldArray& rec, int lineHeight) {
    FieldProps f;
    f.x = rec.x;
    f.y = rec.y;
    // The record's breite and hoehe hold the right and bottom edges, so width and height are
    // differences: x 20 with breite 120 gives a width of 100.
    f.width = rec.breite - rec.x;
    f.height = rec.hoehe - rec.y;
    f.kind = rec.art;
    // With lineHeight 16, a height of 16 counts as single-line and 17 does not.
    f.singleLine = f.height <= lineHeight;
    f.noPrint = rec.unsichtbar != 0;
    return f;
}

void StoreFieldProps(const FieldProps& f, FeldArray& rec) {
    rec.x = Clip(f.x);
    rec.y = Clip(f.y);
    // singleLine is not stored; FieldPropsOf derives it from the height again when the record is
    // read.
    rec.breite = Clip(f.x + f.width);
    rec.hoehe = Clip(f.y + f.height);
    rec.art = static_cast<uint8_t>(f.kind);
    rec.unsichtbar = f.noPrint ? 1 : 0;
}

} // namespace plavoro
