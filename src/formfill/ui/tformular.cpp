/*
 * Shows one page of a project's form in a scroll area and owns a display window and an editor for
 * each field on that page. ShowPage is the central rebuild: it drops the old controls, loads the
 * page image and orientation, creates the new controls from the layout definitions and the page's
 * user fields, then sizes the canvas and updates the caption. Every page change, mode switch and
 * close first calls SavePage, which checks and commits the focused editor. The file-wide
 * gFocusIndex names that focused control, and editor() and display() read editors_ and displays_
 * through it. Scrolling turns to the neighbouring page once the scroll bar is already at an end.
 */
#include "formfill/ui/tformular.h"
#include "formfill/ui/tformular_p.h"

namespace plavoro {

// Returns the file-wide gFocusIndex, the control index that SavePage, HasPendingEdit and the
// commands treat as the focused field.
int TFormular::focusIndex() {
    return gFocusIndex;
}

// Settings are copied from the application state once, here. Authoring only starts for a form that
// has its own layout. Construction ends by showing startPage and focusing the first focusable
// control.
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

    // Makes this form the project's current form.
    p_.aktuelleForm = form_;
    const FormListe* f = p_.FindForm(form_);
    pf_.satz = f ? f->satz : 0;
    pf_.nummer = f ? f->nummer : 0;
    const std::string folder = FormSetFolder();
    // A set has its own layout file only when the form exists and is neither user-defined nor
    // withdrawn; only then is ReadLayout called to fill pf_.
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
    // A non-zero checkboxStyle in the catalogue entry gives small checkboxes. User-defined forms
    // always align numbers.
    smallCheckboxes_ = cat && cat->checkboxStyle != 0;
    numberAlign_ = pf_.satz == kSetUser || (cat && cat->numberAlign != 0);

    // The canvas is not resized by the scroll area; UpdateCanvasSize sets its size.
    canvas_ = new FormPageCanvas(this);
    setWidget(canvas_);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    // The same green the canvas paints, so the area beyond the canvas looks like the canvas
    // margin.
    pal.setColor(QPalette::Window, QColor(0, 150, 0));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);

    // actionTriggered arrives before the slider moves, which lets ScrollBarAction see a step taken
    // at an end.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &TFormular::ScrollBarAction);
    // The upper bound is at least 1, so a form with no pages still shows page 1: pageCount 0 gives
    // clamp(startPage, 1, 1).
    ShowPage(std::clamp(startPage, 1, std::max(1, pageCount())));
    FocusControl(FirstFocusable(false));
}

// Editors are detached first so none of them reports to this page while it is torn down; authoring
// ends afterwards.
TFormular::~TFormular() {
    for (int i = 0; i < count_; ++i)
        if (editors_[static_cast<size_t>(i)])
            editors_[static_cast<size_t>(i)]->Detach();
    EndAuthoring();
}

// The project's own form-set folder wins; if it is empty, the application's folder is used.
std::string TFormular::FormSetFolder() const {
    return p_.formSetFolder.empty() ? App().formSetFolder : p_.formSetFolder;
}

int TFormular::pageCount() const {
    const FormListe* f = p_.FindForm(form_);
    return f ? f->pageCount() : 0;
}

// Returns nullptr for any index outside 0..count_-1, so callers may pass gFocusIndex even when it
// is -1.
TBEdit* TFormular::editor(int i) const {
    return i >= 0 && i < count_ ? editors_[static_cast<size_t>(i)] : nullptr;
}
TWEdit* TFormular::display(int i) const {
    return i >= 0 && i < count_ ? displays_[static_cast<size_t>(i)] : nullptr;
}

// Each display is repainted so the new colour setting shows at once.
void TFormular::setFarbe(bool on) {
    farbe_ = on;
    for (int i = 0; i < count_; ++i)
        displays_[static_cast<size_t>(i)]->update();
}

QString TFormular::Caption() const {
    const FormListe* f = p_.FindForm(form_);
    std::string title = FormTitleFor(p_.katalog, p_.land, pf_.satz, pf_.nummer);
    // Only the first "%s" in the catalogue title is replaced, by the form's remark, or by nothing
    // when the form is not found.
    if (size_t at = title.find("%s"); at != std::string::npos)
        title.replace(at, 2, f ? f->bemerkung : std::string());
    // For example: "Orv-Plavoro - <project> - <title> (3/12) - Seite 2", built in CP1252 and
    // converted at the end.
    std::string c = "Orv-Plavoro - " + p_.name + " - " + title + " (" + std::to_string(pf_.satz) +
                    "/" + std::to_string(pf_.nummer) + ") - Seite " + std::to_string(page_);
    return FromCp1252(c);
}

QString TFormular::ShortCaption() const {
    return QStringLiteral("Orv-Plavoro - Seite %1").arg(page_);
}

// Saving is possible when the project is already modified or when the focused field holds an edit
// that has not been committed yet.
bool TFormular::SaveEnabled() {
    return p_.IsModified() || HasPendingEdit();
}

// The edit counts as pending only outside design mode, when the field has no formula and is not
// bound by reference.
bool TFormular::HasPendingEdit() const {
    const TBEdit* e = editor(gFocusIndex);
    const TWEdit* w = display(gFocusIndex);
    return e && w && !designMode_ && e->changed() && !w->hasFormula() &&
           !e->info().binding.isReference();
}

// In design, tab-order and formula-editor modes the field editors must not take the focus back.
void TFormular::RestoreFieldFocus() {
    if (designMode_ || tabOrderMode_ || formulaEditorOpen_)
        return;
    if (TBEdit* e = editor(gFocusIndex); e && !e->hasFocus())
        FocusControl(gFocusIndex, Qt::OtherFocusReason);
}

// Formulas are offered only for a focused field whose binding has stammNr 0.
bool TFormular::FormulaEnabled() const {
    const TWEdit* w = display(gFocusIndex);
    return w && w->info().binding.stammNr == 0;
}

// Creates a user field from a pixel rectangle in the page's extra records, then rebuilds the page
// so the field gets its controls. Returns false when the page is full, the properties dialog is
// cancelled or the record cannot be added.
bool TFormular::InsertUserField(const QRect& r, bool stamp) {
    FormListe* f = p_.FindForm(form_);
    SeiteArray* s = f ? f->Page(page_) : nullptr;
    if (!s)
        return false;
    // The limit is checked before the properties handler runs, so a full page never shows the
    // dialog.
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
    // breite and hoehe receive the converted right and bottom edges, not sizes; right() + 1 is
    // used because QRect::right is the last pixel column inside the rectangle.
    rec.x = static_cast<int16_t>(PixelToLayoutX(r.left(), m_, ls_, landscape_));
    rec.y = static_cast<int16_t>(PixelToLayoutY(r.top(), m_, ls_, landscape_));
    rec.breite = static_cast<int16_t>(PixelToLayoutX(r.right() + 1, m_, ls_, landscape_));
    rec.hoehe = static_cast<int16_t>(PixelToLayoutY(r.bottom(), m_, ls_, landscape_));
    // Without a properties handler the record is inserted as built; a handler that returns false
    // cancels.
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
    // The page is saved and rebuilt so that CreateControls makes the controls for the new record.
    SavePage();
    ShowPage(page_);
    // The new control is the one bound to that slot; it goes last in the order.
    int created = -1;
    // Looks for the control bound to the chosen slot; if several match, the last one wins.
    for (int i = 0; i < count_; ++i) {
        const FieldBinding& b = displays_[static_cast<size_t>(i)]->info().binding;
        if (b.isUser() && b.wertIndex == static_cast<int>(slot))
            created = i;
    }
    // Controls from the new one onward moved up by one index, so the saved order follows them. For
    // example, with count_ 5 and created 3, entries naming 3 and 4 become 4 and 5, and entry 4
    // then names 3.
    if (created >= 0 && !s->tabFolge.empty()) {
        for (auto& t : s->tabFolge)
            if (t.feld >= created)
                ++t.feld;
        // The order entry is written only if the order table reaches index count_ - 1.
        if (count_ - 1 < static_cast<int>(s->tabFolge.size()))
            s->tabFolge[static_cast<size_t>(count_ - 1)].feld = static_cast<int16_t>(created);
    }
    p_.MarkModified();
    FocusControl(created);
    return created >= 0;
}

// The title is set on this window and also emitted, for whoever shows it elsewhere.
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
            // Detached so the editor no longer reports to this page while it waits for deletion.
            editors_[k]->Detach();
            editors_[k]->hide();
            editors_[k]->deleteLater();
        }
        if (displays_[k]) {
            displays_[k]->setObjectName(QString());
            displays_[k]->hide();
            displays_[k]->deleteLater();
        }
        // The slots are cleared so that editor() and display() never return a window that is about
        // to be deleted.
        editors_[k] = nullptr;
        displays_[k] = nullptr;
    }
    // With count_ at 0 every index is out of range until CreateControls runs.
    count_ = 0;
    selected_ = -1;
}

// Builds the page image request and decodes the page's own picture. It then settles landscape_ in
// three steps: catalogue entry, PDF page, user form.
void TFormular::LoadImage() {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page_) : nullptr;
    PageImageRequest rq;
    SplitFormSetFolder(FormSetFolder(), rq.formFolder, rq.versionName);
    rq.set = pf_.satz;
    rq.setName = f ? f->satzName : std::string();
    // Without a set name on the form, the project's name for the set is used.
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
    // User-defined sets never load a page image; clearing it leaves loaded() false, so the canvas
    // draws pagePicture_ instead.
    if (pf_.satz != kSetUser)
        loaded = image_.Load(rq, prompter_);
    else
        image_.Clear();
    const TFormName* cat = p_.katalog.Find(pf_.satz, pf_.nummer);
    // When nothing loads, landscape_ keeps the value from the previous page.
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

// The order is needed: LoadImage sets landscape_, which CreateControls and UpdateCanvasSize use
// for placement and size.
void TFormular::ShowPage(int page) {
    selectedElement_ = ElementRef{};
    // Cached pictures belong to the old page, so they are dropped.
    pictureCache_.clear();
    DestroyControls();
    page_ = page;
    LoadImage();
    CreateControls();
    UpdateCanvasSize();
    UpdateCaption();
    canvas_->update();
}

// Creates the definition fields of this page first, in layout order, and then the page's user
// fields in slot order. Each control's index is the count_ at its creation, and creation stops at
// kMaxFieldsPerPage.
void TFormular::CreateControls() {
    FormListe* f = p_.FindForm(form_);
    SeiteArray* s = f ? f->Page(page_) : nullptr;
    const bool hasStamp = p_.stempel != nullptr;
    // `origin` is where the field-position file puts the field, also when the
    // value record has moved it: "org.Position" returns there.
    auto create = [this, f](FieldInfo info, const PixelRect& r, QPoint origin) {
        // The index written here is the control's position in editors_ and displays_ and in its
        // object names.
        info.control = count_;
        info.origin = origin;
        auto* w = new TWEdit(this, info, canvas_);
        w->setGeometry(r.x, r.y, r.w, r.h);
        // The editor stays hidden until Activate lays it over its display window.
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
        // Fields with stammNr 1 get controls but no visible display window.
        if (info.binding.stammNr != 1)
            w->show();
        else
            w->hide();
        // Both loops stop at kMaxFieldsPerPage, so count_ is always a valid slot here.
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
        // The value record's kind overrides the definition's kind only when artGesetzt is set.
        const int kind = rec && rec->artGesetzt ? rec->art : d.art;
        // Stamp fields need a project stamp; fields marked ohneStempel are left out when there is
        // one.
        if ((kind == kArtStamp && !hasStamp) || (d.ohneStempel && hasStamp))
            continue;
        FieldPlacement pl = PlaceDefinedField(d, rec, m_, ls_, landscape_, smallCheckboxes_);
        QPoint origin(pl.rect.x, pl.rect.y);
        // The origin is recomputed with verschoben cleared, so "org.Position" returns to where the
        // definition alone puts the field.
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
            // Free slots are skipped, but k still counts them, so the binding's index is the
            // record's real slot.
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

// The canvas is at least the page plus a margin equal to the page's origin, and at least the
// viewport plus the scroll range. vUnit_ is kept for wheel and line scrolling.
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

// Refused in tab-order mode, for the current page and for pages out of range; also refused when
// the pending edit fails its check. Updates are off during the rebuild, so the new page is painted
// once.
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
    // With no focusable field, the view goes to the bottom when arriving from below (focusLast)
    // and to the top otherwise.
    if (i < 0)
        verticalScrollBar()->setValue(focusLast ? verticalScrollBar()->maximum() : 0);
    return true;
}

// Only the focused editor can hold an uncommitted change, so only it is checked and committed.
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

// Tab-order mode is left first so the order gets stored. A failed check keeps the window open.
bool TFormular::Close() {
    if (tabOrderMode_)
        LeaveTabOrderMode();
    if (!SavePage())
        return false;
    // The focus is handed to the parent before closing, so it does not stay on a window that is
    // going away.
    if (parentWidget())
        parentWidget()->setFocus();
    close();
    return true;
}

// ---------------------------------------------------------------- scrolling

void TFormular::WheelNotches(int notches) {
    // 120 is Qt's angle delta for one wheel notch.
    WheelDelta(notches * 120);
}

// Positive deltas scroll down. inWheel_ makes a call that arrives while one is running do nothing.
void TFormular::WheelDelta(int delta) {
    if (inWheel_ || delta == 0)
        return;
    inWheel_ = true;
    // A turn the other way starts afresh.
    if ((delta > 0) != (wheelRest_ > 0))
        wheelRest_ = 0;
    wheelRest_ += delta;
    QScrollBar* v = verticalScrollBar();
    // The end that matters is the one in the direction of the turn: the top for a negative rest,
    // the bottom for a positive one.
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

// The action arrives before the slider applies it, so a value already at the maximum on a step
// down means the step would go past the end, and the same holds for the minimum going up.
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

// With pageAtEnds, a scroll up at the top or a scroll down at the bottom turns the page instead of
// scrolling.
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

// For an editor, the text cursor's rectangle, mapped into canvas coordinates, is used instead of
// the whole window. The view moves only when the centre lies outside the middle 80 %, and it then
// puts the centre 60 % down. For example, with vh 500 and y outside 50..450, the value becomes
// centre - 300.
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
    // The sign is flipped, so turning the wheel towards the user, a negative angleDelta, scrolls
    // down.
    WheelDelta(-e->angleDelta().y());
    e->accept();
}

void TFormular::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    // The canvas's lower bound depends on the viewport size, so it is recomputed on every resize.
    UpdateCanvasSize();
}

void TFormular::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)) {
        // Alt+F4 goes through Close, so a pending edit is checked before the window closes.
        Close();
        return;
    }
    QScrollArea::keyPressEvent(e);
}

void TFormular::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    // With a page picture the whole viewport is repainted, not only the strip scrolled into view.
    if (pagePicture_)
        viewport()->update();
}

// ---------------------------------------------------------------- modes

void TFormular::Command(int id) {
    // The page number is id - 500.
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
        // The drawing commands map by their distance from kCmdRectangle: kCmdRectangle gives
        // InsertMode value 1, the next id 2, and so on. Insert modes are only set in design mode
        // outside tab-order mode.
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
        // The orientation is re-read only for user-defined forms outside design mode.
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
            // Entering tab-order mode needs the pending edit committed first; the editor is
            // detached and hidden so it stays quiet while the displays take the clicks.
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
            // Each control's number starts as its own index, and an order entry k naming control c
            // gives it number k. For example, tabFolge[0].feld = 2 sets numbers[2] to 0. Entries
            // naming no control are ignored.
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
        // The remark is limited to 40 characters in the line edit, and its CP1252 bytes are cut to
        // 40 again afterwards.
        QInputDialog dlg(this);
        dlg.setObjectName(QStringLiteral("Formularbemerkung"));
        dlg.setWindowTitle(FromCp1252(kMsgRemarkTitle));
        dlg.setLabelText(FromCp1252(kMsgRemarkPrompt));
        dlg.setTextValue(FromCp1252(f->bemerkung));
        if (auto* edit = dlg.findChild<QLineEdit*>())
            edit->setMaxLength(40);
        // The application title is changed for the dialog and restored when it closes, whether it
        // was accepted or not.
        SaveAndSetAppTitle(dlg.windowTitle());
        int r = dlg.exec();
        RestoreAppTitle();
        std::string text = ToCp1252(dlg.textValue()).substr(0, 40);
        // The project is marked modified only when the dialog is accepted and the text really
        // changed.
        if (r == QDialog::Accepted && text != f->bemerkung) {
            f->bemerkung = text;
            p_.MarkModified();
            UpdateCaption();
        }
        break;
    }
    case kCmdPrint:
        // Printing starts only once the pending edit has passed its check.
        if (SavePage())
            emit printRequested();
        break;
    case kCmdLawHelp:
        OpenHelp(LawHelp(), 0);
        break;
    case kCmdAllOrgPositions:
        // Only fields from definitions return to their origin; user fields are skipped.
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

// The numbering object applies the click, and every display then copies its number and placed mark
// from it.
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

// The order table is reset to kTabEntries default entries and filled from the numbering's order.
// The controls are then rebuilt, and the focus index is clamped into range, with 0 when there are
// no controls.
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

// In NewField authoring a right click inserts a field line in any mode; the insert menu itself
// only appears in design mode.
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
        // The command id travels as the action's data, and the chosen action runs it through
        // Command.
        a->setData(id);
        a->setObjectName(QString::number(id));
    }
    if (QAction* a = menu.exec(global))
        Command(a->data().toInt());
}

// Outside tab-order mode and NewField authoring, a click first gives the focus back to the current
// field. A law link at the click point then opens help at its topic.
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
    // Without process settings, the program folder takes the place of the database folder.
    return LawHelpFile(store ? DatabaseFolder(*store) : App().programFolder, p_.land);
}

// Without a prompter, a QtPrompter parented to this window shows the document.
void TFormular::OpenHelp(const std::string& hlpFile, int topic) {
    // A help file ships as HTML beside the name it had; a topic is its anchor.
    if (prompter_) {
        ShowHelpDocument(*prompter_, hlpFile, topic);
        return;
    }
    QtPrompter boxes(this);
    ShowHelpDocument(boxes, hlpFile, topic);
}

} // namespace plavoro
