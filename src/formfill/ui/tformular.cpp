#include "formfill/ui/tformular.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/lawlinks.h"
#include "catalogue/pageimage_path.h"
#include "catalogue/pdfformset.h"
#include "catalogue/ui/helpopen.h"
#include "formfill/formcontext.h"
#include "formfill/gfx/pageorientation.h"
#include "formfill/pdfgroups.h"
#include "formfill/renderrules.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/validation.h"
#include "formula/evaluator.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/posexport.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"
#include "survey/ident.h"

#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <map>

namespace plavoro {

namespace {

// Passes messages on to `target` from the event loop: a data link evaluated
// while a field paints must not open a message box inside the paint.
class DeferredPrompter : public Prompter {
public:
    DeferredPrompter(QObject* context, Prompter* target) : context_(context), target_(target) {}
    Answer Ask(const Message& m) override {
        Prompter* t = target_;
        QTimer::singleShot(0, context_, [t, m] { t->Ask(m); });
        return Answer::Ok;
    }

private:
    QObject* context_;
    Prompter* target_;
};

} // namespace

namespace {

int gFocusIndex = 0;

const char* const kMsgFormWithdrawn =
    "Dieses Formular ist in \nin der vorliegenden Version\nvon Orv-Plavoro nicht mehr verf\xFCgbar";
const char* const kMsgDeleteElement = "Soll dieses Element wirklich gel\xF6scht werden";
const char* const kMsgPageFull = "Es k\xF6nnen keine weiteren Felder eingef\xFCgt werden";
const char* const kMsgRemarkTitle = "Formularbemerkung";
const char* const kMsgRemarkPrompt = "Bemerkung zum Formular:";
const char* const kMsgPosNotWritten = "Die Fragendatei %s konnte nicht geschrieben werden.";

std::string WithName(const char* text, const std::string& name) {
    std::string s = text;
    if (size_t at = s.find("%s"); at != std::string::npos)
        s.replace(at, 2, name);
    return s;
}

// The rectangle spanned by two corners, whichever way it was dragged.
QRect RectBetween(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The status line of the authoring mode: place, width code and height.
QString AuthoringStatus(int x, int y, int widthCode, int height) {
    return QString::asprintf("x = %4i, y = %4i w = %4i h = %4i", x, y, widthCode, height);
}

// x and y of a new authoring line: (v + 3) / 5 * 5.
int RoundToFive(int v) {
    return (v + 3) / 5 * 5;
}
// x and y of a dragged field: down to a multiple of 5.
int DownToFive(int v) {
    return v >= 0 ? v / 5 * 5 : -((-v + 4) / 5 * 5);
}

} // namespace

int TFormular::focusIndex() {
    return gFocusIndex;
}

TFormular::TFormular(Projekt& p, int formPosition, int startPage, Prompter* prompter,
                     QWidget* parent)
    : QScrollArea(parent), p_(p), form_(formPosition), prompter_(prompter),
      numbering_(std::make_unique<TabOrderNumbering>()) {
    setObjectName(QStringLiteral("TFormular"));
    if (prompter_) {
        linkPrompter_ = std::make_unique<DeferredPrompter>(this, prompter_);
        links_.SetPrompter(linkPrompter_.get());
    }
    const AppState& app = App();
    ls_ = LayoutSettings::FromApp(app);
    m_ = PageMeasures::Compute(ls_);
    ns_ = NumberSettings::FromApp(app);
    farbe_ = app.farbe;

    p_.aktuelleForm = form_;
    const FormListe* f = p_.FindForm(form_);
    pf_.satz = f ? f->satz : 0;
    pf_.nummer = f ? f->nummer : 0;
    const std::string folder = FormSetFolder();
    const bool ownLayout = f && pf_.satz != kSetUser && pf_.satz != kSetWithdrawn;
    // NEUFELD switches the move-and-size mode off; both need the set's file.
    if (ownLayout && app.authoringPosition)
        authoring_ = app.authoringNeuFeld ? AuthoringMode::NewField : AuthoringMode::Position;
    if (ownLayout)
        ReadLayout(pf_, folder, p_.land, pf_.satz, pf_.nummer, f->pageCount(),
                   LayoutOptions{authoring_ == AuthoringMode::NewField}, prompter_);
    if (authoring_ != AuthoringMode::Off)
        StartAuthoring();
    if (pf_.satz == kSetWithdrawn && prompter_)
        prompter_->Tell(kCaptionAttention, kMsgFormWithdrawn, Icon::Warning);
    const TFormName* cat = p_.katalog.Find(pf_.satz, pf_.nummer);
    smallCheckboxes_ = cat && cat->checkboxStyle != 0;
    numberAlign_ = pf_.satz == kSetUser || (cat && cat->numberAlign != 0);

    canvas_ = new FormPageCanvas(this);
    setWidget(canvas_);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0, 150, 0));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);

    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &TFormular::ScrollBarAction);
    ShowPage(std::clamp(startPage, 1, std::max(1, pageCount())));
    FocusControl(FirstFocusable(false));
}

TFormular::~TFormular() {
    for (int i = 0; i < count_; ++i)
        if (editors_[static_cast<size_t>(i)])
            editors_[static_cast<size_t>(i)]->Detach();
    EndAuthoring();
}

std::string TFormular::FormSetFolder() const {
    return p_.formSetFolder.empty() ? App().formSetFolder : p_.formSetFolder;
}

int TFormular::pageCount() const {
    const FormListe* f = p_.FindForm(form_);
    return f ? f->pageCount() : 0;
}

TBEdit* TFormular::editor(int i) const {
    return i >= 0 && i < count_ ? editors_[static_cast<size_t>(i)] : nullptr;
}
TWEdit* TFormular::display(int i) const {
    return i >= 0 && i < count_ ? displays_[static_cast<size_t>(i)] : nullptr;
}

void TFormular::setFarbe(bool on) {
    farbe_ = on;
    for (int i = 0; i < count_; ++i)
        displays_[static_cast<size_t>(i)]->update();
}

QString TFormular::Caption() const {
    const FormListe* f = p_.FindForm(form_);
    std::string title = FormTitleFor(p_.katalog, p_.land, pf_.satz, pf_.nummer);
    if (size_t at = title.find("%s"); at != std::string::npos)
        title.replace(at, 2, f ? f->bemerkung : std::string());
    std::string c = "Orv-Plavoro - " + p_.name + " - " + title + " (" + std::to_string(pf_.satz) +
                    "/" + std::to_string(pf_.nummer) + ") - Seite " + std::to_string(page_);
    return FromCp1252(c);
}

QString TFormular::ShortCaption() const {
    return QStringLiteral("Orv-Plavoro - Seite %1").arg(page_);
}

bool TFormular::SaveEnabled() {
    return p_.IsModified() || HasPendingEdit();
}

bool TFormular::HasPendingEdit() const {
    const TBEdit* e = editor(gFocusIndex);
    const TWEdit* w = display(gFocusIndex);
    return e && w && !designMode_ && e->changed() && !w->hasFormula() &&
           !e->info().binding.isReference();
}

void TFormular::RestoreFieldFocus() {
    if (designMode_ || tabOrderMode_ || formulaEditorOpen_)
        return;
    if (TBEdit* e = editor(gFocusIndex); e && !e->hasFocus())
        FocusControl(gFocusIndex, Qt::OtherFocusReason);
}

bool TFormular::FormulaEnabled() const {
    const TWEdit* w = display(gFocusIndex);
    return w && w->info().binding.stammNr == 0;
}

bool TFormular::InsertUserField(const QRect& r, bool stamp) {
    FormListe* f = p_.FindForm(form_);
    SeiteArray* s = f ? f->Page(page_) : nullptr;
    if (!s)
        return false;
    if (count_ >= kMaxFieldsPerPage) {
        if (prompter_)
            prompter_->Tell(kCaptionAttention, kMsgPageFull, Icon::Warning);
        return false;
    }
    FeldArray rec;
    rec.feldMarke = -1;
    rec.frei = 0;
    rec.art = stamp ? kArtStamp : kArtText;
    rec.aussehen.schrift = DefaultFieldFont(App().fontHeight);
    rec.x = static_cast<int16_t>(PixelToLayoutX(r.left(), m_, ls_, landscape_));
    rec.y = static_cast<int16_t>(PixelToLayoutY(r.top(), m_, ls_, landscape_));
    rec.breite = static_cast<int16_t>(PixelToLayoutX(r.right() + 1, m_, ls_, landscape_));
    rec.hoehe = static_cast<int16_t>(PixelToLayoutY(r.bottom(), m_, ls_, landscape_));
    if (fieldPropertiesHandler && !fieldPropertiesHandler(rec))
        return false;
    // A deleted record's slot is taken again before the array grows.
    size_t slot = s->extra.size();
    for (size_t k = 0; k < s->extra.size(); ++k)
        if (s->extra[k].frei) {
            slot = k;
            break;
        }
    if (slot < s->extra.size())
        s->extra[slot] = rec;
    else if (!s->AddExtraField(rec)) {
        if (prompter_)
            prompter_->Tell(kCaptionAttention, kMsgPageFull, Icon::Warning);
        return false;
    }
    SavePage();
    ShowPage(page_);
    // The new control is the one bound to that slot; it goes last in the order.
    int created = -1;
    for (int i = 0; i < count_; ++i) {
        const FieldBinding& b = displays_[static_cast<size_t>(i)]->info().binding;
        if (b.isUser() && b.wertIndex == static_cast<int>(slot))
            created = i;
    }
    if (created >= 0 && !s->tabFolge.empty()) {
        for (auto& t : s->tabFolge)
            if (t.feld >= created)
                ++t.feld;
        if (count_ - 1 < static_cast<int>(s->tabFolge.size()))
            s->tabFolge[static_cast<size_t>(count_ - 1)].feld = static_cast<int16_t>(created);
    }
    p_.MarkModified();
    FocusControl(created);
    return created >= 0;
}

void TFormular::UpdateCaption() {
    QString c = Caption();
    setWindowTitle(c);
    emit captionChanged(c);
}

// ---------------------------------------------------------------- pages

void TFormular::DestroyControls() {
    // The editor with the focus may be the one whose key press led here, so
    // the windows go when control returns to the event loop.
    for (int i = 0; i < count_; ++i) {
        auto k = static_cast<size_t>(i);
        // Names go at once, so the controls of the new page are the ones found.
        if (editors_[k]) {
            editors_[k]->setObjectName(QString());
            editors_[k]->Detach();
            editors_[k]->hide();
            editors_[k]->deleteLater();
        }
        if (displays_[k]) {
            displays_[k]->setObjectName(QString());
            displays_[k]->hide();
            displays_[k]->deleteLater();
        }
        editors_[k] = nullptr;
        displays_[k] = nullptr;
    }
    count_ = 0;
    selected_ = -1;
}

void TFormular::LoadImage() {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page_) : nullptr;
    PageImageRequest rq;
    SplitFormSetFolder(FormSetFolder(), rq.formFolder, rq.versionName);
    rq.set = pf_.satz;
    rq.setName = f ? f->satzName : std::string();
    if (rq.setName.empty())
        rq.setName = p_.SatzName(pf_.satz);
    rq.form = pf_.nummer;
    rq.page = page_;
    if (s) {
        rq.ownFile = s->hintergrund;
        rq.hasOwnPicture = !s->hintergrundBytes.empty();
    }
    rq.grey = ConfiguredGreyAdjust();
    // A page's own picture (a user-defined form's background, a graphic
    // document's page) is decoded once per page change.
    pagePicture_.reset();
    if (s && !s->hintergrundBytes.empty())
        pagePicture_ = LoadPictureBytes(s->hintergrundBytes);
    else if (s && pf_.satz == kSetUser && !s->hintergrund.empty())
        pagePicture_ = LoadPictureFile(PathFromText(s->hintergrund));
    bool loaded = false;
    if (pf_.satz != kSetUser)
        loaded = image_.Load(rq, prompter_);
    else
        image_.Clear();
    const TFormName* cat = p_.katalog.Find(pf_.satz, pf_.nummer);
    if (loaded && cat)
        landscape_ = cat->landscape != 0;
    // The pages of an imported PDF form keep their own orientation.
    if (loaded && image_.isPdf())
        landscape_ =
            PdfPageLandscape(FormSetFolder(), pf_.satz, pf_.nummer, page_).value_or(landscape_);
    // User-defined forms take the form table's flag; a graphic document's
    // page turns with its picture, as it is printed.
    if (pf_.satz == kSetUser)
        landscape_ = PageLandscape(p_, form_, page_);
}

void TFormular::ShowPage(int page) {
    selectedElement_ = ElementRef{};
    pictureCache_.clear();
    DestroyControls();
    page_ = page;
    LoadImage();
    CreateControls();
    UpdateCanvasSize();
    UpdateCaption();
    canvas_->update();
}

void TFormular::CreateControls() {
    FormListe* f = p_.FindForm(form_);
    SeiteArray* s = f ? f->Page(page_) : nullptr;
    const bool hasStamp = p_.stempel != nullptr;
    // `origin` is where the field-position file puts the field, also when the
    // value record has moved it: "org.Position" returns there.
    auto create = [this, f](FieldInfo info, const PixelRect& r, QPoint origin) {
        info.control = count_;
        info.origin = origin;
        auto* w = new TWEdit(this, info, canvas_);
        w->setGeometry(r.x, r.y, r.w, r.h);
        auto* e = new TBEdit(this, info, canvas_);
        e->setDisplay(w);
        e->hide();
        // Survey ident fields show the form's ident number, as it is printed.
        std::string text = info.kind == kArtIdent ? IdentText(p_.land, f ? f->wert32 : -1)
                                                  : FieldText(p_, info.binding);
        w->SetText(text);
        e->SetText(text);
        if (FeldArray* rec = ValueRecord(p_, info.binding))
            w->moved = rec->verschoben != 0;
        if (info.binding.stammNr != 1)
            w->show();
        else
            w->hide();
        editors_[static_cast<size_t>(count_)] = e;
        displays_[static_cast<size_t>(count_)] = w;
        ++count_;
    };

    for (int di = 0; di < pf_.count() && count_ < kMaxFieldsPerPage; ++di) {
        const FeldDef& d = pf_[di];
        if (d.seite != page_)
            continue;
        FieldInfo info;
        info.binding = FieldBinding::ForDefinition(form_, di, d);
        const FeldArray* rec = ValueRecord(p_, info.binding);
        const int kind = rec && rec->artGesetzt ? rec->art : d.art;
        if ((kind == kArtStamp && !hasStamp) || (d.ohneStempel && hasStamp))
            continue;
        FieldPlacement pl = PlaceDefinedField(d, rec, m_, ls_, landscape_, smallCheckboxes_);
        QPoint origin(pl.rect.x, pl.rect.y);
        if (rec && rec->verschoben) {
            FeldArray unmoved = *rec;
            unmoved.verschoben = 0;
            const FieldPlacement at =
                PlaceDefinedField(d, &unmoved, m_, ls_, landscape_, smallCheckboxes_);
            origin = QPoint(at.rect.x, at.rect.y);
        }
        info.kind = pl.kind;
        info.limit = pl.limit;
        info.required = d.pflicht != 0;
        info.ankreuzRahmen = d.ankreuzRahmen != 0;
        info.gruppe = d.gruppe;
        info.gruppenPos = d.gruppenPos;
        info.adressTeil = d.adressTeil;
        create(info, pl.rect, origin);
        if (d.stammNr > 0)
            RecordStammUsage(p_, d.stammNr, pf_.satz, pf_.nummer, d.seite, d.wertIndex, d.breite,
                             d.hoehe);
    }
    if (s) {
        for (size_t k = 0; k < s->extra.size() && count_ < kMaxFieldsPerPage; ++k) {
            const FeldArray& rec = s->extra[k];
            if (rec.frei || (rec.art == kArtStamp && !hasStamp))
                continue;
            FieldInfo info;
            info.binding = FieldBinding::ForUserField(form_, page_, static_cast<int>(k));
            FieldPlacement pl = PlaceUserField(rec, m_, ls_, landscape_);
            info.kind = pl.kind;
            info.limit = pl.limit;
            create(info, pl.rect, QPoint(pl.rect.x, pl.rect.y));
        }
    }
}

void TFormular::UpdateCanvasSize() {
    ScrollMeasures sm = ScrollMeasures::Compute(m_.W, landscape_);
    QRectF page = PageRect(m_.W, QPointF(m_.originX, m_.pageImageOriginY()), landscape_);
    int w = std::max(static_cast<int>(page.right()) + m_.originX,
                     viewport()->width() + sm.hRange * sm.hUnit);
    int h = std::max(static_cast<int>(page.bottom()) + m_.pageImageOriginY(),
                     viewport()->height() + sm.vRange * sm.vUnit);
    canvas_->resize(w, h);
    vUnit_ = sm.vUnit;
    horizontalScrollBar()->setSingleStep(sm.hUnit);
    // The scroll bar's line and page steps act as one and ten wheel notches.
    verticalScrollBar()->setSingleStep(3 * sm.vUnit);
    verticalScrollBar()->setPageStep(30 * sm.vUnit);
}

bool TFormular::GoToPage(int page, bool focusLast) {
    if (tabOrderMode_ || page == page_ || page < 1 || page > pageCount())
        return false;
    if (!SavePage())
        return false;
    setUpdatesEnabled(false);
    ShowPage(page);
    setUpdatesEnabled(true);
    int i = FirstFocusable(focusLast);
    FocusControl(i);
    if (i < 0)
        verticalScrollBar()->setValue(focusLast ? verticalScrollBar()->maximum() : 0);
    return true;
}

bool TFormular::SavePage(bool tellUser) {
    const int i = gFocusIndex;
    TBEdit* e = editor(i);
    // Every other control holds the value it was built with or was committed
    // when it lost the focus.
    if (!e || !e->changed() || designMode_)
        return true;
    // The check's message selects the text and keeps the focus in the field.
    if (!CheckControl(i, tellUser))
        return false;
    CommitControl(i);
    emit pendingEditChanged();
    return true;
}

bool TFormular::Close() {
    if (tabOrderMode_)
        LeaveTabOrderMode();
    if (!SavePage())
        return false;
    if (parentWidget())
        parentWidget()->setFocus();
    close();
    return true;
}

// ---------------------------------------------------------------- fields

bool TFormular::Focusable(int i) const {
    const TWEdit* w = display(i);
    return w && w->info().kind != kArtStamp && w->info().binding.stammNr != 1;
}

int TFormular::FirstFocusable(bool last) const {
    if (last) {
        for (int i = count_ - 1; i >= 0; --i)
            if (Focusable(i))
                return i;
    } else {
        for (int i = 0; i < count_; ++i)
            if (Focusable(i))
                return i;
    }
    return -1;
}

void TFormular::FocusControl(int i, Qt::FocusReason reason) {
    TBEdit* e = editor(i);
    if (!e || tabOrderMode_)
        return;
    gFocusIndex = i;
    if (TBEdit* old = editor(focused_); old && old != e && old->isVisible() && !old->hasFocus())
        old->hide();
    focused_ = i;
    e->Activate(reason);
    e->setFocus(reason);
}

void TFormular::ControlFocused(int i) {
    gFocusIndex = i;
    if (groupMode_) {
        // The outline follows the focused field's address group.
        int g = focusedGroup();
        if (g != lastGroup_)
            for (int k = 0; k < count_; ++k) {
                int kg = displays_[static_cast<size_t>(k)]->info().gruppe;
                if (kg != 0 && (kg == g || kg == lastGroup_))
                    displays_[static_cast<size_t>(k)]->update();
            }
        lastGroup_ = g;
    }
}

void TFormular::SetAddressGroupMode(bool on) {
    groupMode_ = on;
    lastGroup_ = focusedGroup();
    for (int k = 0; k < count_; ++k)
        displays_[static_cast<size_t>(k)]->update();
}

bool TFormular::ControlLocked(int i) const {
    const TWEdit* w = display(i);
    if (!w)
        return true;
    const FieldInfo& in = w->info();
    return in.binding.isReference() || in.kind == kArtIdent || in.kind == kArtStamp ||
           w->hasFormula() || AutomaticDateReadOnly(in.kind, p_.tagesDatum, p_.projektDatum);
}

int TFormular::focusedGroup() const {
    const TWEdit* w = display(gFocusIndex);
    return w ? w->info().gruppe : 0;
}

void TFormular::ControlLeft(int i) {
    TBEdit* e = editor(i);
    TWEdit* w = display(i);
    if (!e || !w)
        return;
    canvas_->update(w->geometry().adjusted(-3, -3, 3, 3));
    if (designMode_ || w->hasFormula() || !e->changed())
        return;
    if (!CheckControl(i, true)) {
        // The text is kept out of the project until it passes.
        QTimer::singleShot(0, this, [this, i, e] {
            if (editor(i) == e)
                FocusControl(i);
        });
        return;
    }
    CommitControl(i);
}

bool TFormular::CheckControl(int i, bool showMessage) {
    TBEdit* e = editor(i);
    TWEdit* w = display(i);
    if (!e || !w)
        return true;
    const FieldInfo& info = e->info();
    std::string text = e->Text();
    std::string message;
    if (CheckLeaveField(text, info.kind, info.limit, info.required, w->hasFormula(), ns_,
                        TodayDate(), &message)) {
        if (text != e->Text() && !w->hasFormula()) {
            bool changed = e->changed();
            e->SetText(text);
            if (changed)
                e->document()->setModified(true);
        }
        return true;
    }
    if (showMessage) {
        if (prompter_)
            prompter_->Tell(kCaptionError, message, Icon::Warning);
        if (editor(i) == e) {
            e->show();
            e->setFocus(Qt::ActiveWindowFocusReason);
            e->selectAll();
        }
    }
    return false;
}

namespace {

// The PDF field behind a value of an imported official form.
std::optional<PdfFieldLink> PdfLinkOf(const Projekt& p, int formPos, int page, int wertIndex) {
    const FormListe* f = p.FindForm(formPos);
    if (!f || f->satz != kSetPdf)
        return std::nullopt;
    std::optional<PdfFormLinks> links = LoadPdfLinks(p.formSetFolder, f->nummer);
    const PdfFieldLink* l = links ? links->Find(page, wertIndex) : nullptr;
    return l ? std::optional<PdfFieldLink>(*l) : std::nullopt;
}

} // namespace

bool TFormular::OfferChoices(int i) {
    TBEdit* e = editor(i);
    if (!e || designMode_ || e->isReadOnly() || e->info().binding.isUser())
        return false;
    const std::optional<PdfFieldLink> l = PdfLinkOf(p_, form_, page_, e->info().binding.wertIndex);
    if (!l || l->options.empty())
        return false;
    QMenu menu(e);
    menu.setObjectName(QStringLiteral("PdfChoices"));
    for (const std::string& o : l->options)
        menu.addAction(QString::fromUtf8(o.data(), static_cast<qsizetype>(o.size())));
    QAction* chosen = menu.exec(e->mapToGlobal(QPoint(0, e->height())));
    if (!chosen)
        return true;
    e->setPlainText(chosen->text());
    e->document()->setModified(true);
    CommitControl(i);
    return true;
}

void TFormular::CommitControl(int i) {
    TBEdit* e = editor(i);
    TWEdit* w = display(i);
    if (!e || !w || designMode_)
        return;
    // Computed, mirrored and locked fields store nothing of what they show.
    const int kind = e->info().kind;
    if (w->hasFormula() || e->info().binding.isReference() || kind == kArtIdent ||
        kind == kArtStamp) {
        e->ClearChanged();
        return;
    }
    const FieldBinding& b = e->info().binding;
    // A choice field of an official PDF form keeps only what it allows.
    if (e->changed() && !b.isUser())
        if (auto l = PdfLinkOf(p_, form_, page_, b.wertIndex); l && !l->Allows(e->Text())) {
            if (prompter_)
                prompter_->Tell(kCaptionAttention, PdfChoiceMessage(*l), Icon::Warning);
            e->SetText(w->text());
            e->ClearChanged();
            return;
        }
    CommitInput in;
    in.control = i;
    in.changed = e->changed();
    in.changedByCheckbox = e->changedByCheckbox();
    in.oldText = w->text();
    in.newText = e->Text();
    bool linked = CommitMasterData(p_, b, in, undo_);
    if (!linked && StoreFieldText(p_, b, in.newText))
        p_.MarkModified();
    w->SetText(in.newText);
    e->ClearChanged();
    // Ticking an option of an official PDF form's group clears the others.
    if (kind == kArtCheckbox && !linked && !in.newText.empty() && in.newText[0] == 'X' &&
        !b.isUser())
        for (const auto& [page, index] : ClearOtherPdfOptions(p_, form_, page_, b.wertIndex)) {
            if (page != page_)
                continue;
            for (int k = 0; k < count_; ++k) {
                TWEdit* other = displays_[static_cast<size_t>(k)];
                const FieldBinding& ob = other->info().binding;
                if (ob.isUser() || ob.wertIndex != index)
                    continue;
                other->SetText(std::string());
                if (TBEdit* oe = editors_[static_cast<size_t>(k)])
                    oe->SetText(std::string());
            }
        }
    RepaintDependents(linked ? b.stammNr : 0);
    if (linked && in.changed)
        CheckStammFits(b.stammNr, in.newText);
}

void TFormular::CheckStammFits(int stammNr, const std::string& value) {
    // A formula's text says nothing about the room its result needs.
    if (value.empty() || IsFormulaText(value))
        return;
    const AppState& app = App();
    QFont font(QString::fromStdString(app.fontName));
    font.setPixelSize(std::max(1, std::abs(app.fontHeight) * m_.W / 800));
    const QFontMetrics fm(font);
    QString text = FromCp1252(value);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto fits = [&](const StammNutzung& u) {
        const int w = static_cast<int>(ls_.breite * m_.W * 0.00125 * u.w1);
        const int h = u.w2 * m_.W / 640;
        const QRect need =
            fm.boundingRect(QRect(0, 0, std::max(1, w), 1 << 20), Qt::TextWordWrap, text);
        return need.width() <= w && need.height() <= h + 1;
    };
    std::vector<int> forms = FormsNotFitting(p_, stammNr, fits);
    if (!forms.empty() && prompter_)
        prompter_->Tell(kStammNotFittingTitle, StammNotFittingMessage(stammNr, forms),
                        Icon::Information);
}

void TFormular::RepaintDependents(int stammNr) {
    for (int k = 0; k < count_; ++k) {
        TWEdit* w = displays_[static_cast<size_t>(k)];
        const FieldBinding& b = w->info().binding;
        if ((stammNr > 0 && b.stammNr == stammNr) || b.isReference()) {
            w->SetText(FieldText(p_, b));
            if (TBEdit* e = editors_[static_cast<size_t>(k)]; e && !e->hasFocus())
                e->SetText(w->text());
        }
        if (w->hasFormula())
            w->update();
    }
}

void TFormular::RefreshLinks() {
    if (links_.size() == 0)
        return;
    links_.RefreshLinks();
    for (int i = 0; i < count_; ++i)
        if (TWEdit* w = display(i); w && w->hasFormula())
            w->update();
}

std::string TFormular::FormulaResult(int i, bool* ok) const {
    const TWEdit* w = display(i);
    if (ok)
        *ok = false;
    if (!w || !w->hasFormula())
        return std::string();
    const FieldInfo& info = w->info();
    const FeldArray* rec = ValueRecord(p_, info.binding);
    ProjektFormulaContext ctx(p_, form_, &pf_);
    ctx.SetLinks(&links_);
    FormulaField self;
    self.stammNr = info.binding.stammNr > 0 ? info.binding.stammNr : 0;
    self.page = page_;
    self.field = info.binding.isUser() ? info.binding.wertIndex + 1 : info.binding.wertIndex;
    self.kind = info.kind;
    if (rec)
        self.picture = rec->formel;
    std::string out;
    int r = EvaluateFieldFormula(w->text(), ctx, self, ns_, out);
    if (ok)
        *ok = r == 1;
    return out;
}

bool TFormular::LeaveField(int i, bool forward) {
    if (!CheckControl(i, true))
        return false;
    CommitControl(i);
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page_) : nullptr;
    static const std::vector<TabEintrag> kNone;
    const std::vector<TabEintrag>& order = s ? s->tabFolge : kNone;
    int n = i;
    for (int guard = 0; guard <= count_; ++guard) {
        n = NextInTabOrder(n, count_, forward, order);
        if (n < 0 || Focusable(n))
            break;
    }
    if (n >= 0) {
        FocusControl(n, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    if (forward && page_ < pageCount())
        GoToPage(page_ + 1, false);
    else if (!forward && page_ > 1)
        GoToPage(page_ - 1, true);
    return true;
}

void TFormular::ToggleStammLink(int i) {
    TWEdit* w = display(i);
    TBEdit* e = editor(i);
    if (!w || !e || w->info().binding.stammNr <= 0)
        return;
    std::string t = plavoro::ToggleStammLink(p_, w->info().binding);
    w->SetText(t);
    e->SetText(t);
    w->update();
}

void TFormular::PutBackToOrigin(int i) {
    TWEdit* w = display(i);
    if (!w)
        return;
    if (FeldArray* rec = ValueRecord(p_, w->info().binding); rec && !w->info().binding.isUser()) {
        rec->verschoben = 0;
        p_.MarkModified();
    }
    w->move(w->info().origin);
    w->moved = false;
    emit fieldsMoved();
}

void TFormular::MoveField(int i, QPoint topLeft) {
    TWEdit* w = display(i);
    if (!w)
        return;
    FeldArray* rec = ValueRecord(p_, w->info().binding);
    if (!rec)
        return;
    if (w->info().binding.isUser()) {
        int dx = PixelToLayoutX(topLeft.x(), m_, ls_, landscape_) - rec->x;
        int dy = PixelToLayoutY(topLeft.y(), m_, ls_, landscape_) - rec->y;
        rec->x = static_cast<int16_t>(rec->x + dx);
        rec->y = static_cast<int16_t>(rec->y + dy);
        rec->breite = static_cast<int16_t>(rec->breite + dx);
        rec->hoehe = static_cast<int16_t>(rec->hoehe + dy);
    } else {
        rec->verschoben = 1;
        rec->x = static_cast<int16_t>(PixelToLayoutX(topLeft.x(), m_, ls_, landscape_));
        rec->y = static_cast<int16_t>(PixelToLayoutY(topLeft.y(), m_, ls_, landscape_));
        w->moved = true;
    }
    w->move(topLeft);
    p_.MarkModified();
    emit fieldsMoved();
}

void TFormular::PlaceField(int i, const QRect& r) {
    TWEdit* w = display(i);
    if (!w)
        return;
    if (!w->info().binding.isUser()) {
        MoveField(i, r.topLeft());
        return;
    }
    FeldArray* rec = ValueRecord(p_, w->info().binding);
    if (!rec)
        return;
    rec->x = static_cast<int16_t>(PixelToLayoutX(r.left(), m_, ls_, landscape_));
    rec->y = static_cast<int16_t>(PixelToLayoutY(r.top(), m_, ls_, landscape_));
    rec->breite = static_cast<int16_t>(PixelToLayoutX(r.right() + 1, m_, ls_, landscape_));
    rec->hoehe = static_cast<int16_t>(PixelToLayoutY(r.bottom(), m_, ls_, landscape_));
    w->setGeometry(r);
    p_.MarkModified();
}

void TFormular::DeleteUserField(int i) {
    TWEdit* w = display(i);
    if (!w || !w->info().binding.isUser())
        return;
    if (!prompter_ || !prompter_->YesNo(kCaptionAttention, kMsgDeleteElement))
        return;
    FormListe* f = p_.FindForm(form_);
    SeiteArray* s = f ? f->Page(page_) : nullptr;
    FeldArray* rec = ValueRecord(p_, w->info().binding);
    if (!s || !rec)
        return;
    rec->frei = 1;
    rec->SetWert({});
    // The stored order names controls; the ones after the gap move up.
    if (!s->tabFolge.empty()) {
        auto it = std::remove_if(s->tabFolge.begin(),
                                 s->tabFolge.begin() + std::min<size_t>(count_, s->tabFolge.size()),
                                 [i](const TabEintrag& t) { return t.feld == i; });
        std::fill(it, s->tabFolge.end(), TabEintrag{});
        for (auto& t : s->tabFolge)
            if (t.feld > i)
                --t.feld;
    }
    p_.MarkModified();
    ShowPage(page_);
    int prev = i - 1;
    while (prev >= 0 && !Focusable(prev))
        --prev;
    FocusControl(prev >= 0 ? prev : FirstFocusable(false));
}

void TFormular::EditFieldFont(int i) {
    TWEdit* w = display(i);
    FeldArray* rec = w ? ValueRecord(p_, w->info().binding) : nullptr;
    if (!rec || w->info().kind == kArtCheckbox)
        return;
    const AppState& app = App();
    LogFont lf = rec->aussehen.schrift;
    if (rec->standardSchrift) {
        lf = DefaultFieldFont(app.fontHeight);
        lf.SetFaceName(app.fontName);
    }
    // Logical font heights are pixels at 96 per inch; the dialog speaks points.
    QFont current(FromCp1252(lf.FaceName()));
    current.setPointSizeF(std::max(1, std::abs(lf.lfHeight)) * 72.0 / 96.0);
    current.setBold(lf.lfWeight >= 700);
    current.setItalic(lf.lfItalic != 0);
    current.setUnderline(lf.lfUnderline != 0);
    current.setStrikeOut(lf.lfStrikeOut != 0);
    QFontDialog dlg(current, window());
    dlg.setObjectName(QStringLiteral("FontDialog"));
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    dlg.setWindowTitle(QStringLiteral("Schriftart"));
    SaveAndSetAppTitle(dlg.windowTitle());
    const int r = dlg.exec();
    RestoreAppTitle();
    if (r != QDialog::Accepted) {
        RestoreFieldFocus();
        return;
    }
    const QFont chosen = dlg.selectedFont();
    lf.SetFaceName(ToCp1252(chosen.family()));
    lf.lfHeight = -std::max(1, static_cast<int>(std::lround(chosen.pointSizeF() * 96.0 / 72.0)));
    lf.lfWeight = chosen.bold() ? 700 : 400;
    lf.lfItalic = chosen.italic() ? 1 : 0;
    lf.lfUnderline = chosen.underline() ? 1 : 0;
    lf.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
    if (!rec->standardSchrift && lf == rec->aussehen.schrift) {
        RestoreFieldFocus();
        return;
    }
    rec->aussehen.schrift = lf;
    rec->standardSchrift = 0;
    p_.MarkModified();
    w->update();
    if (TBEdit* e = editor(i))
        e->setFont(FieldFont(rec));
    RestoreFieldFocus();
}

QFont TFormular::FieldFont(const FeldArray* rec) const {
    if (!rec || rec->standardSchrift) {
        // Every paint of every field asks for it: made once per window.
        if (!defaultFont_) {
            const AppState& app = App();
            QFont f(QString::fromStdString(app.fontName));
            f.setPixelSize(std::max(1, std::abs(app.fontHeight) * m_.W / 800));
            defaultFont_ = f;
        }
        return *defaultFont_;
    }
    const LogFont& lf = rec->aussehen.schrift;
    QFont f(FromCp1252(lf.FaceName()));
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight) * m_.W / 800));
    f.setWeight(lf.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

const Picture* TFormular::StampPicture() {
    if (!stampLoaded_) {
        stampLoaded_ = true;
        if (p_.stempel) {
            if (!p_.stempel->bytes.empty())
                stamp_ = LoadPictureBytes(p_.stempel->bytes);
            else if (!p_.stempel->name.empty())
                stamp_ = LoadPictureFile(PathFromText(p_.stempel->name));
        }
    }
    return stamp_ ? &*stamp_ : nullptr;
}

void TFormular::SelectControl(int i) {
    int old = selected_;
    selected_ = i;
    if (TWEdit* w = display(old))
        w->update();
    if (TWEdit* w = display(i))
        w->update();
}

// ---------------------------------------------------------------- scrolling

void TFormular::WheelNotches(int notches) {
    WheelDelta(notches * 120);
}

void TFormular::WheelDelta(int delta) {
    if (inWheel_ || delta == 0)
        return;
    inWheel_ = true;
    // A turn the other way starts afresh.
    if ((delta > 0) != (wheelRest_ > 0))
        wheelRest_ = 0;
    wheelRest_ += delta;
    QScrollBar* v = verticalScrollBar();
    const bool atEnd = wheelRest_ < 0 ? v->value() <= v->minimum() : v->value() >= v->maximum();
    if (atEnd) {
        // Pushed past the end by a whole notch: the neighbouring page.
        if (std::abs(wheelRest_) >= 120) {
            const bool down = wheelRest_ > 0;
            wheelRest_ = 0;
            if (down && page_ < pageCount())
                GoToPage(page_ + 1, false);
            else if (!down && page_ > 1)
                GoToPage(page_ - 1, true);
        }
    } else {
        // Three scroller units a notch: one for every 40 wheel units.
        const int units = wheelRest_ / 40;
        if (units != 0) {
            wheelRest_ -= units * 40;
            v->setValue(v->value() + units * vUnit_);
        }
    }
    inWheel_ = false;
}

void TFormular::ScrollBarAction(int action) {
    QScrollBar* v = verticalScrollBar();
    int dir = 0;
    if (action == QAbstractSlider::SliderSingleStepAdd ||
        action == QAbstractSlider::SliderPageStepAdd)
        dir = v->value() >= v->maximum() ? 1 : 0;
    else if (action == QAbstractSlider::SliderSingleStepSub ||
             action == QAbstractSlider::SliderPageStepSub)
        dir = v->value() <= v->minimum() ? -1 : 0;
    if (dir == 0)
        return;
    // The slider finishes its own step first; the page turns after it.
    QTimer::singleShot(0, this, [this, dir] {
        if (dir > 0 && page_ < pageCount())
            GoToPage(page_ + 1, false);
        else if (dir < 0 && page_ > 1)
            GoToPage(page_ - 1, true);
    });
}

void TFormular::ScrollLines(int lines, bool pageAtEnds) {
    QScrollBar* v = verticalScrollBar();
    if (pageAtEnds && lines < 0 && v->value() <= v->minimum() && page_ > 1) {
        GoToPage(page_ - 1, true);
        return;
    }
    if (pageAtEnds && lines > 0 && v->value() >= v->maximum() && page_ < pageCount()) {
        GoToPage(page_ + 1, false);
        return;
    }
    v->setValue(v->value() + lines * vUnit_);
}

void TFormular::EnsureVisible(QWidget* w) {
    if (!w)
        return;
    QRect r = w->geometry();
    if (TBEdit* e = qobject_cast<TBEdit*>(w)) {
        QRect c = e->cursorRect();
        r = QRect(e->mapToParent(c.topLeft()), c.size());
    }
    const int vw = viewport()->width(), vh = viewport()->height();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    int y = r.center().y() - v->value();
    if (y < vh / 10 || y > vh * 9 / 10)
        v->setValue(r.center().y() - vh * 6 / 10);
    int x = r.center().x() - h->value();
    if (x < vw / 10 || x > vw * 9 / 10)
        h->setValue(r.center().x() - vw * 6 / 10);
}

void TFormular::wheelEvent(QWheelEvent* e) {
    WheelDelta(-e->angleDelta().y());
    e->accept();
}

void TFormular::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    UpdateCanvasSize();
}

void TFormular::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)) {
        Close();
        return;
    }
    QScrollArea::keyPressEvent(e);
}

void TFormular::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    if (pagePicture_)
        viewport()->update();
}

// ---------------------------------------------------------------- modes

void TFormular::Command(int id) {
    if (id >= kCmdPage1 && id <= kCmdPageLast) {
        GoToPage(id - 500);
        return;
    }
    switch (id) {
    case kCmdRefreshLinks:
        RefreshLinks();
        return;
    case kCmdInsertField:
    case kCmdStamp:
    case kCmdRectangle:
    case kCmdHLine:
    case kCmdVLine:
    case kCmdSlantedLine:
    case kCmdStaticText:
    case kCmdInsertGraphic:
        if (designMode_ && !tabOrderMode_)
            SetInsertMode(id == kCmdInsertField ? InsertMode::TextField
                          : id == kCmdStamp     ? InsertMode::Stamp
                          : id == kCmdInsertGraphic
                              ? InsertMode::Picture
                              : static_cast<InsertMode>(id - kCmdRectangle + 1));
        break;
    case kCmdAuthoringExport:
        ExportAuthoring();
        break;
    case kCmdPageOrientation:
        if (!designMode_ && pf_.satz == kSetUser && pf_.nummer >= 1) {
            landscape_ = PageLandscape(p_, form_, page_);
            UpdateCanvasSize();
            canvas_->update();
        }
        break;
    case kCmdTabOrder:
        if (tabOrderMode_) {
            LeaveTabOrderMode();
        } else {
            if (!SavePage())
                break;
            if (TBEdit* e = editor(gFocusIndex))
                e->Detach(), e->clearFocus(), e->hide();
            canvas_->setFocus();
            const FormListe* f = p_.FindForm(form_);
            const SeiteArray* s = f ? f->Page(page_) : nullptr;
            std::vector<int> numbers(static_cast<size_t>(count_));
            for (int i = 0; i < count_; ++i)
                numbers[static_cast<size_t>(i)] = i;
            if (s && !s->tabFolge.empty())
                for (int k = 0; k < std::min<int>(count_, static_cast<int>(s->tabFolge.size()));
                     ++k) {
                    int c = s->tabFolge[static_cast<size_t>(k)].feld;
                    if (c >= 0 && c < count_)
                        numbers[static_cast<size_t>(c)] = k;
                }
            numbering_->Start(numbers);
            tabOrderMode_ = true;
            for (int i = 0; i < count_; ++i) {
                displays_[static_cast<size_t>(i)]->orderNumber = numbers[static_cast<size_t>(i)];
                displays_[static_cast<size_t>(i)]->placed = false;
                displays_[static_cast<size_t>(i)]->update();
            }
        }
        break;
    case kCmdFormRemark: {
        FormListe* f = p_.FindForm(form_);
        if (!f)
            break;
        QInputDialog dlg(this);
        dlg.setObjectName(QStringLiteral("Formularbemerkung"));
        dlg.setWindowTitle(FromCp1252(kMsgRemarkTitle));
        dlg.setLabelText(FromCp1252(kMsgRemarkPrompt));
        dlg.setTextValue(FromCp1252(f->bemerkung));
        if (auto* edit = dlg.findChild<QLineEdit*>())
            edit->setMaxLength(40);
        SaveAndSetAppTitle(dlg.windowTitle());
        int r = dlg.exec();
        RestoreAppTitle();
        std::string text = ToCp1252(dlg.textValue()).substr(0, 40);
        if (r == QDialog::Accepted && text != f->bemerkung) {
            f->bemerkung = text;
            p_.MarkModified();
            UpdateCaption();
        }
        break;
    }
    case kCmdPrint:
        if (SavePage())
            emit printRequested();
        break;
    case kCmdLawHelp:
        OpenHelp(LawHelp(), 0);
        break;
    case kCmdAllOrgPositions:
        for (int i = 0; i < count_; ++i)
            if (displays_[static_cast<size_t>(i)]->moved &&
                !displays_[static_cast<size_t>(i)]->info().binding.isUser())
                PutBackToOrigin(i);
        canvas_->update();
        break;
    case kCmdBackground:
        if (designMode_)
            ChooseBackground();
        break;
    case kCmdClearBackground:
        if (designMode_)
            ClearBackground();
        break;
    default:
        break;
    }
}

void TFormular::TabOrderClick(int i, bool right) {
    if (!tabOrderMode_)
        return;
    if (right)
        numbering_->RightClick(i);
    else
        numbering_->Click(i);
    for (int k = 0; k < count_; ++k) {
        TWEdit* w = displays_[static_cast<size_t>(k)];
        w->orderNumber = numbering_->numbers()[static_cast<size_t>(k)];
        w->placed = numbering_->placed(k);
        w->update();
    }
}

void TFormular::LeaveTabOrderMode() {
    tabOrderMode_ = false;
    FormListe* f = p_.FindForm(form_);
    SeiteArray* s = f ? f->Page(page_) : nullptr;
    if (s) {
        std::vector<int> order = numbering_->Order();
        s->tabFolge.assign(kTabEntries, TabEintrag{});
        for (size_t k = 0; k < order.size() && k < s->tabFolge.size(); ++k)
            s->tabFolge[k].feld = static_cast<int16_t>(order[k]);
        p_.MarkModified();
    }
    // The editor hidden on entering reports again.
    DestroyControls();
    CreateControls();
    FocusControl(std::clamp(gFocusIndex, 0, std::max(0, count_ - 1)));
    canvas_->update();
}

void TFormular::PageRightClicked(QPoint pos, QPoint global) {
    if (tabOrderMode_)
        return;
    if (authoring_ == AuthoringMode::NewField) {
        InsertFieldLine(pos, false);
        return;
    }
    if (!designMode_)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PageMenu"));
    for (auto [id, text] : {std::pair{kCmdInsertField, "Feld Einf\xFCgen"},
                            std::pair{kCmdInsertGraphic, "Grafik Einf\xFCgen"}}) {
        QAction* a = menu.addAction(FromCp1252(text));
        a->setData(id);
        a->setObjectName(QString::number(id));
    }
    if (QAction* a = menu.exec(global))
        Command(a->data().toInt());
}

void TFormular::PageClicked(QPoint pos) {
    if (tabOrderMode_)
        return;
    if (authoring_ == AuthoringMode::NewField) {
        InsertFieldLine(pos, true);
        return;
    }
    FocusControl(gFocusIndex, Qt::MouseFocusReason);
    std::optional<int> ctx = LawLinks().LinkAt(pf_.nummer, page_, pos.x(), pos.y(), m_.W);
    if (!ctx)
        return;
    OpenHelp(LawHelp(), *ctx);
}

std::string TFormular::LawHelp() const {
    // The law texts lie in the folder of PFAD / DATENBANK, beside the link table.
    const SettingsStore* store = ProcessSettingsOrNull();
    return LawHelpFile(store ? DatabaseFolder(*store) : App().programFolder, p_.land);
}

void TFormular::OpenHelp(const std::string& hlpFile, int topic) {
    // A help file ships as HTML beside the name it had; a topic is its anchor.
    if (prompter_) {
        ShowHelpDocument(*prompter_, hlpFile, topic);
        return;
    }
    QtPrompter boxes(this);
    ShowHelpDocument(boxes, hlpFile, topic);
}

// ---------------------------------------------------------------- placing

void TFormular::SetDesignMode(bool on) {
    designMode_ = on;
    if (!on) {
        SetInsertMode(InsertMode::None);
        SelectControl(-1);
        selectedElement_ = ElementRef{};
    }
    canvas_->update();
}

void TFormular::SetInsertMode(InsertMode mode) {
    insertMode_ = mode;
    if (mode == InsertMode::None)
        canvas_->unsetCursor();
    else
        canvas_->setCursor(Qt::CrossCursor);
}

bool TFormular::PlaceDragged(InsertMode mode, QRect r) {
    r = r.normalized();
    r.setWidth(std::max(r.width(), m_.stdBox));
    r.setHeight(std::max(r.height(), m_.stdHeight));
    if (mode == InsertMode::TextField || mode == InsertMode::Stamp) {
        // Numbered and added fields share the page's 400 places; a deleted
        // added field leaves its place free.
        const SeiteArray* s = currentPage();
        const bool slotFree = s && (static_cast<int>(s->extra.size()) < s->extraCapacity() ||
                                    std::any_of(s->extra.begin(), s->extra.end(),
                                                [](const FeldArray& x) { return x.frei != 0; }));
        if (count_ >= kMaxFieldsPerPage || !slotFree) {
            if (prompter_)
                prompter_->Tell(kCaptionAttention, kMsgPageFull, Icon::Warning);
            return false;
        }
        if (placementHandler && !placementHandler(mode, r))
            return false;
        return InsertUserField(r, mode == InsertMode::Stamp);
    }
    if (mode == InsertMode::None || !placementHandler)
        return false;
    return placementHandler(mode, r);
}

// ---------------------------------------------------------------- authoring

void TFormular::StartAuthoring() {
    const std::string folder = FormSetFolder();
    posPath_ = FindPosFile(folder, pf_.satz, p_.land);
    if (authoring_ == AuthoringMode::Position) {
        feldPos_ = std::make_unique<TFeldPosition>();
        // A file that cannot be used leaves the form open for filling.
        if (!feldPos_->Open(posPath_, prompter_, p_.land)) {
            feldPos_.reset();
            authoring_ = AuthoringMode::Off;
        }
    } else if (posPath_.empty()) {
        if (prompter_)
            prompter_->Tell("ACHTUNG", kMsgPosOpenFailed, Icon::Warning);
        authoring_ = AuthoringMode::Off;
    }
}

void TFormular::EndAuthoring() {
    bool written = true;
    if (feldPos_) {
        written = feldPos_->Close();
        feldPos_.reset();
    }
    if (authoring_ == AuthoringMode::NewField && !posPath_.empty()) {
        if (auto bytes = ReadFileBytes(posPath_, kMaxPosFile)) {
            std::string renumbered = Renumber(*bytes);
            if (renumbered != *bytes)
                written = ReplacePosFile(posPath_, renumbered);
        }
    }
    authoring_ = AuthoringMode::Off;
    if (!written && prompter_)
        prompter_->Tell(kCaptionError, WithName(kMsgPosNotWritten, posPath_), Icon::Warning);
}

int TFormular::AuthoringRecord(int i) const {
    const TWEdit* w = display(i);
    if (!feldPos_ || !w || w->info().binding.isUser())
        return -1;
    const FeldDef& d = pf_[w->info().binding.defIndex];
    return feldPos_->Find(pf_.nummer, d.seite, d.wertIndex);
}

void TFormular::ShowAuthoringStatus(int rec) {
    if (!feldPos_ || rec < 0)
        return;
    emit statusText(AuthoringStatus(feldPos_->X(rec), feldPos_->Y(rec), feldPos_->WidthCode(rec),
                                    feldPos_->Height(rec)));
}

void TFormular::ReloadLayout() {
    const FormListe* f = p_.FindForm(form_);
    const std::string folder = FormSetFolder();
    if (f)
        ReadLayout(pf_, folder, p_.land, pf_.satz, pf_.nummer, f->pageCount(),
                   LayoutOptions{authoring_ == AuthoringMode::NewField}, prompter_);
}

bool TFormular::Movable(int i) const {
    if (designMode_)
        return true;
    return authoring_ == AuthoringMode::Position && AuthoringRecord(i) >= 0;
}

void TFormular::PlaceFromDefinition(int i) {
    TWEdit* w = display(i);
    if (!w || w->info().binding.isUser())
        return;
    FieldPlacement pl =
        PlaceDefinedField(pf_[w->info().binding.defIndex], ValueRecord(p_, w->info().binding), m_,
                          ls_, landscape_, smallCheckboxes_);
    w->setGeometry(pl.rect.x, pl.rect.y, pl.rect.w, pl.rect.h);
}

void TFormular::NudgeField(int i, int dx, int dy) {
    TWEdit* w = display(i);
    if (!w || !Movable(i))
        return;
    if (int rec = AuthoringRecord(i); rec >= 0) {
        feldPos_->SetX(rec, feldPos_->X(rec) + dx);
        feldPos_->SetY(rec, feldPos_->Y(rec) + dy);
        FeldDef& d = pf_[w->info().binding.defIndex];
        d.x = static_cast<int16_t>(feldPos_->X(rec));
        d.y = static_cast<int16_t>(feldPos_->Y(rec));
        PlaceFromDefinition(i);
        ShowAuthoringStatus(rec);
        return;
    }
    FeldArray* rec = ValueRecord(p_, w->info().binding);
    if (!rec)
        return;
    if (w->info().binding.isUser()) {
        rec->x = static_cast<int16_t>(rec->x + dx);
        rec->y = static_cast<int16_t>(rec->y + dy);
        rec->breite = static_cast<int16_t>(rec->breite + dx);
        rec->hoehe = static_cast<int16_t>(rec->hoehe + dy);
    } else {
        const FeldDef& d = pf_[w->info().binding.defIndex];
        int x = rec->verschoben ? rec->x : d.x;
        int y = rec->verschoben ? rec->y : d.y;
        rec->verschoben = 1;
        rec->x = static_cast<int16_t>(x + dx);
        rec->y = static_cast<int16_t>(y + dy);
        w->moved = true;
    }
    w->move(LayoutToPixelX(rec->x, m_, ls_, landscape_),
            LayoutToPixelY(rec->y, m_, ls_, landscape_));
    p_.MarkModified();
}

void TFormular::ResizeFieldLine(int i, int dHeight, int dWidthCode) {
    TWEdit* w = display(i);
    int rec = AuthoringRecord(i);
    if (!w || rec < 0)
        return;
    feldPos_->SetHeight(rec, feldPos_->Height(rec) + dHeight);
    feldPos_->SetWidthCode(rec, feldPos_->WidthCode(rec) + dWidthCode);
    FeldDef& d = pf_[w->info().binding.defIndex];
    d.hoehe = static_cast<int16_t>(feldPos_->Height(rec));
    d.breite = static_cast<int16_t>(feldPos_->WidthCode(rec) + 10);
    PlaceFromDefinition(i);
    ShowAuthoringStatus(rec);
}

QPoint TFormular::AuthoringDrag(int i, const QRect& r, bool finished) {
    TWEdit* w = display(i);
    int rec = AuthoringRecord(i);
    if (!w || rec < 0)
        return r.topLeft();
    const int x = DownToFive(PixelToLayoutX(r.x(), m_, ls_, landscape_));
    const int y = DownToFive(PixelToLayoutY(r.y(), m_, ls_, landscape_));
    const QPoint snapped(LayoutToPixelX(x, m_, ls_, landscape_),
                         LayoutToPixelY(y, m_, ls_, landscape_));
    FeldDef& d = pf_[w->info().binding.defIndex];
    int height = feldPos_->Height(rec), code = feldPos_->WidthCode(rec);
    // A size the handles changed becomes the line's height and width code.
    if (r.size() != w->geometry().size() || finished) {
        FieldPlacement now = PlaceDefinedField(d, ValueRecord(p_, w->info().binding), m_, ls_,
                                               landscape_, smallCheckboxes_);
        if (r.height() != now.rect.h)
            height = PixelToHeight(r.height(), m_);
        if (r.width() != now.rect.w)
            code = PixelToWidthCode(r.width(), w->info().kind, m_, ls_);
    }
    emit statusText(AuthoringStatus(x, y, code, height));
    if (!finished)
        return snapped;
    feldPos_->SetX(rec, x);
    feldPos_->SetY(rec, y);
    feldPos_->SetHeight(rec, height);
    feldPos_->SetWidthCode(rec, code);
    d.x = static_cast<int16_t>(feldPos_->X(rec));
    d.y = static_cast<int16_t>(feldPos_->Y(rec));
    d.hoehe = static_cast<int16_t>(feldPos_->Height(rec));
    d.breite = static_cast<int16_t>(feldPos_->WidthCode(rec) + 10);
    PlaceFromDefinition(i);
    return w->pos();
}

bool TFormular::InsertFieldLine(QPoint pos, bool checkbox) {
    if (authoring_ != AuthoringMode::NewField || posPath_.empty())
        return false;
    FormListe* f = p_.FindForm(form_);
    SeiteArray* s = f ? f->Page(page_) : nullptr;
    std::optional<std::string> bytes = ReadFileBytes(posPath_, kMaxPosFile);
    if (!s || !bytes) {
        if (prompter_)
            prompter_->Tell("ACHTUNG", kMsgPosOpenFailed, Icon::Warning);
        return false;
    }
    const int index = NextFreeValueIndex(*bytes, pf_.nummer, page_);
    if (index > kMaxFieldsPerPage ||
        static_cast<size_t>(index) + s->extra.size() > static_cast<size_t>(kMaxFieldsPerPage)) {
        if (prompter_)
            prompter_->Tell(kCaptionAttention, kMsgPageFull, Icon::Warning);
        return false;
    }
    const int x = RoundToFive(PixelToLayoutX(pos.x(), m_, ls_, landscape_));
    const int y = RoundToFive(PixelToLayoutY(pos.y(), m_, ls_, landscape_));
    std::string line = checkbox ? NewCheckboxLine(pf_.nummer, page_, index, x, y, index)
                                : NewTextLine(pf_.nummer, page_, index, x, y, index);
    // The new line takes the file's own line ends.
    if (bytes->find("\r\n") != std::string::npos)
        line.insert(line.size() - 1, "\r");
    int after = -1;
    if (const TWEdit* w = display(gFocusIndex); w && !w->info().binding.isUser())
        after = w->info().binding.wertIndex;
    if (!ReplacePosFile(posPath_, InsertLine(*bytes, pf_.nummer, page_, after, line))) {
        if (prompter_)
            prompter_->Tell(kCaptionError, WithName(kMsgPosNotWritten, posPath_), Icon::Warning);
        return false;
    }
    // The page's value records reach the new index.
    if (s->felder.size() < static_cast<size_t>(index)) {
        FeldArray proto;
        proto.aussehen.schrift = DefaultFieldFont(App().fontHeight);
        s->felder.resize(static_cast<size_t>(index), proto);
        p_.MarkModified();
    }
    SavePage();
    ReloadLayout();
    ShowPage(page_);
    for (int i = 0; i < count_; ++i) {
        const FieldBinding& b = displays_[static_cast<size_t>(i)]->info().binding;
        if (!b.isUser() && b.wertIndex == index) {
            FocusControl(i);
            return true;
        }
    }
    return true;
}

bool TFormular::ExportAuthoring() {
    // Layouts of the project's other forms, read once for this export.
    std::map<int, std::unique_ptr<PositionFormular>> layouts;
    const std::string folder = FormSetFolder();
    auto layoutOf = [&](int position) -> const PositionFormular* {
        if (position == form_)
            return &pf_;
        auto it = layouts.find(position);
        if (it == layouts.end()) {
            auto pf = std::make_unique<PositionFormular>();
            const FormListe* f = p_.FindForm(position);
            if (f && f->satz != kSetUser && f->satz != kSetWithdrawn)
                ReadLayout(*pf, folder, p_.land, f->satz, f->nummer, f->pageCount(),
                           LayoutOptions{}, nullptr);
            it = layouts.emplace(position, std::move(pf)).first;
        }
        return it->second.get();
    };
    auto geometry = [&](int position, int page, int index) {
        ExportGeometry g;
        const FormListe* f = p_.FindForm(position);
        const SeiteArray* s = f ? f->Page(page) : nullptr;
        if (!s || index < 0 || index >= s->fieldCount())
            return g;
        const FeldArray& rec = s->felder[static_cast<size_t>(index)];
        const PositionFormular* pf = layoutOf(position);
        const FeldDef* d = pf ? pf->Find(page, index + 1) : nullptr;
        g.x = rec.verschoben || !d ? rec.x : d->x;
        g.y = rec.verschoben || !d ? rec.y : d->y;
        if (d) {
            FieldPlacement pl = PlaceDefinedField(*d, &rec, m_, ls_, landscape_, smallCheckboxes_);
            g.height = PixelToHeight(pl.rect.h, m_);
            g.width = d->breite;
        }
        return g;
    };
    bool ok = ExportPositionFile(p_, App().projectFolder, geometry, prompter_);
    if (ok)
        emit statusText(FromCp1252(p_.name + ".pos"));
    return ok;
}

// ---------------------------------------------------------------- canvas

FormPageCanvas::FormPageCanvas(TFormular* owner) : QWidget(owner), owner_(owner) {
    setObjectName(QStringLiteral("FormPage"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void FormPageCanvas::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(0, 150, 0));
    const QRectF page = owner_->pageRect();
    const AppState& app = App();
    if (owner_->designMode() && app.lineal)
        DrawRulers(p, page);
    if (!page.intersects(QRectF(e->rect())))
        return;
    p.fillRect(page, Qt::white);
    p.save();
    p.setClipRect(page);
    if (owner_->pageImage().isPdf())
        owner_->pageImage().Draw(p, owner_->pdfFrameRect(), false);
    else
        owner_->pageImage().Draw(p, page, owner_->positions().satz == kSetUser);
    // Without a page image the page's own picture is shown, its proportions
    // kept and centred at the display's resolution.
    if (!owner_->pageImage().loaded())
        if (const Picture* pic = owner_->pagePicture())
            DrawPictureStretched(p, *pic, PlacePagePicture(pic->himetric, logicalDpiX(), page));
    owner_->DrawPageContent(p);
    p.restore();
}

void FormPageCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!owner_->designMode() || owner_->insertMode() != InsertMode::None ||
        e->button() != Qt::LeftButton)
        return;
    const ElementRef r = owner_->ElementAt(e->position().toPoint());
    if (r.valid() && owner_->elementPropertiesHandler)
        owner_->elementPropertiesHandler(r);
}

void FormPageCanvas::keyPressEvent(QKeyEvent* e) {
    const ElementRef r = owner_->selectedElement();
    if (!owner_->designMode() || !r.valid()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Arrows move the selected element by a pixel, with Shift they resize it.
    const bool size = e->modifiers() & Qt::ShiftModifier;
    int dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Delete:
        owner_->DeleteElement(r);
        return;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    if (size)
        owner_->ChangeElement(r, 0, 0, dx, dy);
    else
        owner_->ChangeElement(r, dx, dy, 0, 0);
}

void FormPageCanvas::DrawRulers(QPainter& p, const QRectF& page) {
    const AppState& app = App();
    const int H = owner_->measures().H;
    // The property dialogs' conversion: what the ruler reads is what they show.
    const UnitFrame frame = owner_->elementFrame();
    auto off = [H](int w) { return w * H / 600.0; };
    QFont f = font();
    f.setPixelSize(std::max(7, 9 * H / 600));
    p.setFont(f);
    p.setPen(QPen(Qt::black, 0));
    const int lengths[3] = {20, 25, 30};
    for (const RulerTick& t : RulerTicks(frame, UnitFrame::Axis::X)) {
        p.drawLine(QPointF(t.pixel, page.top() - off(lengths[t.length])),
                   QPointF(t.pixel, page.top() - off(10)));
        if (!t.label.empty())
            p.drawText(QPointF(t.pixel + 2, page.top() - off(20)), QString::fromStdString(t.label));
    }
    for (const RulerTick& t : RulerTicks(frame, UnitFrame::Axis::Y)) {
        p.drawLine(QPointF(page.left() - off(lengths[t.length]), t.pixel),
                   QPointF(page.left() - off(10), t.pixel));
        if (!t.label.empty() && t.pixel > page.top() + off(12))
            p.drawText(QPointF(page.left() - off(30), t.pixel - 2),
                       QString::fromStdString(t.label));
    }
    p.drawText(QRectF(page.left() - off(36), page.top() - off(36), off(34), off(14)),
               Qt::AlignLeft | Qt::AlignTop,
               app.pixelUnits ? QStringLiteral("Pixel") : QStringLiteral(" cm "));
}

void FormPageCanvas::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        owner_->PageRightClicked(pos, e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (owner_->designMode() && owner_->insertMode() != InsertMode::None &&
        !owner_->tabOrderMode()) {
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, this);
        bandStart_ = pos;
        band_->setGeometry(QRect(pos, QSize()));
        band_->show();
        return;
    }
    if (owner_->designMode() && !owner_->tabOrderMode()) {
        // A click on a drawn element or picture selects it for moving
        // (its bottom right corner: resizing) and deleting.
        const ElementRef r = owner_->ElementAt(pos);
        owner_->SelectElement(r);
        if (r.valid()) {
            drag_ = r;
            dragLast_ = pos;
            dragApplied_ = QPoint();
            const QRect box = r.kind == ElementRef::Element
                                  ? owner_->ElementRect(owner_->currentPage()->elemente[r.index])
                                  : owner_->PictureRect(owner_->currentPage()->grafiken[r.index]);
            dragResize_ = (pos - box.bottomRight()).manhattanLength() <= 6;
            setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    owner_->PageClicked(pos);
}

void FormPageCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (drag_.valid() && (e->buttons() & Qt::LeftButton)) {
        // The whole way from where the drag began, in layout units, so no
        // rounding of single steps gets lost.
        const QPoint total = e->position().toPoint() - dragLast_;
        const UnitFrame f =
            drag_.kind == ElementRef::Element ? owner_->elementFrame() : owner_->pictureFrame();
        const QPoint units(static_cast<int>(std::lround(total.x() / f.x.scale)),
                           static_cast<int>(std::lround(total.y() / f.y.scale)));
        const QPoint d = units - dragApplied_;
        dragApplied_ = units;
        if (dragResize_)
            owner_->ChangeElement(drag_, 0, 0, d.x(), d.y());
        else
            owner_->ChangeElement(drag_, d.x(), d.y(), 0, 0);
        return;
    }
    if (band_ && band_->isVisible())
        band_->setGeometry(RectBetween(bandStart_, e->position().toPoint()));
}

void FormPageCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        drag_ = ElementRef{};
    if (e->button() != Qt::LeftButton || !band_ || !band_->isVisible())
        return;
    band_->hide();
    const InsertMode mode = owner_->insertMode();
    owner_->SetInsertMode(InsertMode::None);
    owner_->PlaceDragged(mode, RectBetween(bandStart_, e->position().toPoint()));
}

// ---------------------------------------------------------------- elements

SeiteArray* TFormular::currentPage() {
    FormListe* f = p_.FindForm(form_);
    return f ? f->Page(page_) : nullptr;
}

namespace {

void UseDialogUnits(UnitFrame& f, bool landscape) {
    const AppState& app = App();
    f.pixel = app.pixelUnits;
    f.SetMargins(app.randLinks, app.randRechts, app.randOben, app.randUnten, landscape);
}

QFont ElementFont(const GrafikElement& e, QFont standard, int W) {
    if (e.standardSchrift)
        return standard;
    const LogFont& lf = e.schrift;
    QFont f(FromCp1252(lf.FaceName()));
    f.setPixelSize(std::max(1, std::abs(lf.lfHeight) * W / 800));
    f.setWeight(lf.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

} // namespace

UnitFrame TFormular::elementFrame() const {
    const QRectF r = pageRect();
    const AppState& app = App();
    UnitFrame f = ElementFrame(r.left(), r.top(), r.width(), r.height(), app.screenWidth,
                               app.screenHeight, landscape_, false);
    UseDialogUnits(f, landscape_);
    return f;
}

UnitFrame TFormular::pictureFrame() const {
    const QRectF r = pageRect();
    const AppState& app = App();
    UnitFrame f = ElementFrame(r.left(), r.top(), r.width(), r.height(), app.screenWidth,
                               app.screenHeight, landscape_, true);
    UseDialogUnits(f, landscape_);
    return f;
}

UnitFrame TFormular::fieldFrame() const {
    const QRectF r = pageRect();
    UnitFrame f;
    f.pageLeft = r.left();
    f.pageTop = r.top();
    f.pageWidth = r.width();
    f.pageHeight = r.height();
    // Fields are placed by a linear rule; two distant points give it.
    const int x0 = LayoutToPixelX(0, m_, ls_, landscape_);
    const int y0 = LayoutToPixelY(0, m_, ls_, landscape_);
    f.x.scale = (LayoutToPixelX(20000, m_, ls_, landscape_) - x0) / 20000.0;
    f.y.scale = (LayoutToPixelY(20000, m_, ls_, landscape_) - y0) / 20000.0;
    f.x.offset = x0;
    f.y.offset = y0;
    UseDialogUnits(f, landscape_);
    return f;
}

int TFormular::LineHeightUnits() const {
    const UnitFrame f = fieldFrame();
    return std::max(1, static_cast<int>(std::lround(m_.stdHeight / f.y.scale)));
}

int TFormular::MinWidthUnits() const {
    // As wide as one line is high, so a "Schalter" is a square.
    const UnitFrame f = fieldFrame();
    return std::max(1, static_cast<int>(std::lround(m_.stdHeight / f.x.scale)));
}

QRect TFormular::ElementRect(const GrafikElement& e) const {
    const UnitFrame f = elementFrame();
    const QPoint a(static_cast<int>(std::lround(f.x.ToPixel(e.links))),
                   static_cast<int>(std::lround(f.y.ToPixel(e.oben))));
    const QPoint b(static_cast<int>(std::lround(f.x.ToPixel(e.rechts))),
                   static_cast<int>(std::lround(f.y.ToPixel(e.unten))));
    return QRect(a, b);
}

QRect TFormular::PictureRect(const GrafikListe& g) const {
    const UnitFrame f = pictureFrame();
    return QRect(static_cast<int>(std::lround(f.x.ToPixel(g.x))),
                 static_cast<int>(std::lround(f.y.ToPixel(g.y))),
                 static_cast<int>(std::lround(f.x.scale * g.breite)),
                 static_cast<int>(std::lround(f.y.scale * g.hoehe)));
}

ElementRef TFormular::ElementAt(QPoint pos) const {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page_) : nullptr;
    if (!s)
        return {};
    // Lines have no width of their own: a few pixels around them count.
    for (int k = static_cast<int>(s->elemente.size()) - 1; k >= 0; --k) {
        const GrafikElement& e = s->elemente[static_cast<size_t>(k)];
        if (e.art != 0 && ElementRect(e).adjusted(-4, -4, 4, 4).contains(pos))
            return ElementRef{ElementRef::Element, k};
    }
    for (int k = static_cast<int>(s->grafiken.size()) - 1; k >= 0; --k)
        if (PictureRect(s->grafiken[static_cast<size_t>(k)]).adjusted(-2, -2, 2, 2).contains(pos))
            return ElementRef{ElementRef::Picture, k};
    return {};
}

void TFormular::SelectElement(ElementRef r) {
    if (selectedElement_ == r)
        return;
    selectedElement_ = r;
    canvas_->update();
}

void TFormular::ChangeElement(ElementRef r, int dx, int dy, int dw, int dh) {
    SeiteArray* s = currentPage();
    if (!s || !r.valid() || (dx == 0 && dy == 0 && dw == 0 && dh == 0))
        return;
    auto add = [](int16_t& v, int d) {
        v = static_cast<int16_t>(std::clamp(v + d, -32768, 32767));
    };
    if (r.kind == ElementRef::Element && r.index < static_cast<int>(s->elemente.size())) {
        GrafikElement& e = s->elemente[static_cast<size_t>(r.index)];
        add(e.links, dx);
        add(e.rechts, dx + dw);
        add(e.oben, dy);
        add(e.unten, dy + dh);
        if (e.rechts < e.links)
            e.rechts = e.links;
        if (e.unten < e.oben)
            e.unten = e.oben;
        NormalizeElement(e);
    } else if (r.kind == ElementRef::Picture && r.index < static_cast<int>(s->grafiken.size())) {
        GrafikListe& g = s->grafiken[static_cast<size_t>(r.index)];
        add(g.x, dx);
        add(g.y, dy);
        g.breite = static_cast<int16_t>(std::clamp(g.breite + dw, 1, 32767));
        g.hoehe = static_cast<int16_t>(std::clamp(g.hoehe + dh, 1, 32767));
    } else {
        return;
    }
    p_.MarkModified();
    canvas_->update();
}

bool TFormular::DeleteElement(ElementRef r) {
    SeiteArray* s = currentPage();
    if (!s || !r.valid())
        return false;
    const bool element = r.kind == ElementRef::Element;
    const size_t n = element ? s->elemente.size() : s->grafiken.size();
    if (static_cast<size_t>(r.index) >= n)
        return false;
    if (!prompter_ || !prompter_->YesNo(kCaptionAttention, kMsgDeleteElement))
        return false;
    if (element)
        s->elemente.erase(s->elemente.begin() + r.index);
    else
        s->grafiken.erase(s->grafiken.begin() + r.index);
    selectedElement_ = ElementRef{};
    PicturesChanged();
    p_.MarkModified();
    return true;
}

void TFormular::PicturesChanged() {
    pictureCache_.clear();
    canvas_->update();
}

std::shared_ptr<const Picture> TFormular::PlacedPicture(const GrafikListe& g) const {
    const std::string key = g.name + '\n' + std::to_string(g.bytes.size());
    auto it = pictureCache_.find(key);
    if (it == pictureCache_.end()) {
        std::optional<Picture> pic = g.eingebettet && !g.bytes.empty()
                                         ? LoadPictureBytes(g.bytes)
                                         : LoadPictureFile(PathFromText(g.name));
        it = pictureCache_
                 .emplace(key, pic ? std::make_shared<const Picture>(std::move(*pic)) : nullptr)
                 .first;
    }
    return it->second;
}

void TFormular::DrawPageContent(QPainter& p) const {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page_) : nullptr;
    if (!s)
        return;
    const UnitFrame ef = elementFrame();
    for (size_t k = 0; k < s->elemente.size(); ++k) {
        const GrafikElement& e = s->elemente[k];
        if (e.art == 0)
            break;
        const QRect r = ElementRect(e);
        p.save();
        QPen pen(Qt::black, std::max(1.0, e.attribut * ef.x.scale));
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (e.art) {
        case kGrafHLine:
        case kGrafVLine:
        case kGrafLineDown:
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case kGrafLineUp:
            p.drawLine(r.bottomLeft(), r.topRight());
            break;
        case kGrafRect:
            p.drawRect(r);
            break;
        default:
            break;
        }
        if (!e.text.empty()) {
            p.setFont(ElementFont(e, FieldFont(nullptr), m_.W));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, FromCp1252(e.text));
        }
        p.restore();
    }
    for (const GrafikListe& g : s->grafiken) {
        const QRect r = PictureRect(g);
        auto pic = PlacedPicture(g);
        if (!pic || r.isEmpty())
            continue;
        p.save();
        if (pic->isMetafile())
            DrawMetafileInBox(p, *pic->metafile, QRectF(r));
        else
            DrawPictureStretched(p, *pic, QRectF(r));
        p.restore();
    }
    if (designMode_ && selectedElement_.valid()) {
        QRect r;
        const size_t i = static_cast<size_t>(selectedElement_.index);
        if (selectedElement_.kind == ElementRef::Element && i < s->elemente.size())
            r = ElementRect(s->elemente[i]);
        else if (selectedElement_.kind == ElementRef::Picture && i < s->grafiken.size())
            r = PictureRect(s->grafiken[i]);
        if (!r.isNull()) {
            p.save();
            p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(-3, -3, 3, 3));
            p.fillRect(QRect(r.bottomRight() - QPoint(2, 2), QSize(6, 6)), Qt::blue);
            p.restore();
        }
    }
}

bool TFormular::ChooseBackground() {
    SeiteArray* s = currentPage();
    if (!s)
        return false;
    std::optional<PictureChoice> c;
    if (pictureChooser) {
        c = pictureChooser();
    } else if (auto chosen = ChoosePicture(this, std::string())) {
        c = PictureChoice{chosen->path, chosen->embed};
    }
    if (!c || c->path.empty())
        return false;
    std::string bytes;
    if (c->embed) {
        auto b = ReadFileBytes(c->path, kMaxPictureFileSize);
        if (!b || !LoadPictureBytes(*b)) {
            if (prompter_)
                prompter_->Tell(kCaptionAttention,
                                "Grafik " + TextFromPath(c->path) + " kann nicht gelesen werden",
                                Icon::Warning);
            return false;
        }
        bytes = std::move(*b);
    }
    // Stored names are model text; PathFromText finds the file again.
    s->hintergrund = TextFromPath(c->path);
    s->hintergrundBytes = std::move(bytes);
    s->hintergrundVerknuepft = !c->embed;
    p_.MarkModified();
    LoadImage();
    UpdateCanvasSize();
    canvas_->update();
    return true;
}

bool TFormular::ClearBackground() {
    SeiteArray* s = currentPage();
    if (!s || s->hintergrund.empty())
        return false;
    s->hintergrund.clear();
    s->hintergrundBytes.clear();
    s->hintergrundVerknuepft = false;
    p_.MarkModified();
    LoadImage();
    UpdateCanvasSize();
    canvas_->update();
    return true;
}

QRectF TFormular::pageRect() const {
    return PageRect(m_.W, QPointF(m_.originX, m_.pageImageOriginY()), landscape_);
}

QRectF TFormular::pdfFrameRect() const {
    const LayoutFrame fr = PageLayoutFrame(landscape_);
    const int l = LayoutToPixelX(fr.x, m_, ls_, landscape_);
    const int t = LayoutToPixelY(fr.y, m_, ls_, landscape_);
    const int r = LayoutToPixelX(fr.x + fr.w, m_, ls_, landscape_);
    const int b = LayoutToPixelY(fr.y + fr.h, m_, ls_, landscape_);
    return QRectF(l, t, r - l, b - t);
}

} // namespace plavoro
