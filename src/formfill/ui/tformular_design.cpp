// The page window's design mode: placing fields and drawn elements, the
// field-position authoring mode, the page background.
#include "formfill/ui/tformular.h"
#include "formfill/ui/tformular_p.h"

namespace plavoro {

// ---------------------------------------------------------------- placing

void TFormular::SetDesignMode(bool on) {
    // Turning design mode off also drops the insert mode, the field selection and the element
    // selection, so no design-mode selection outlives the mode; the repaint then removes the
    // outlines that DrawPageContent draws only while designMode_ is set.
    designMode_ = on;
    if (!on) {
        SetInsertMode(InsertMode::None);
        SelectControl(-1);
        selectedElement_ = ElementRef{};
    }
    canvas_->update();
}

// The crosshair cursor shows that the next drag on the canvas places something; InsertMode::None
// goes back to the cursor the canvas inherits.
void TFormular::SetInsertMode(InsertMode mode) {
    insertMode_ = mode;
    if (mode == InsertMode::None)
        canvas_->unsetCursor();
    else
        canvas_->setCursor(Qt::CrossCursor);
}

// A drag toward the upper left gives a negative size, which normalized() turns positive; the two
// max calls then grow a tiny drag to at least one standard box wide and one standard line high, so
// a 3-pixel drag becomes m_.stdBox wide.
bool TFormular::PlaceDragged(InsertMode mode, QRect r) {
    r = r.normalized();
    r.setWidth(std::max(r.width(), m_.stdBox));
    r.setHeight(std::max(r.height(), m_.stdHeight));
    // Text fields and stamps become added fields and need a free place on the page; every other
    // mode is handed to placementHandler alone.
    if (mode == InsertMode::TextField || mode == InsertMode::Stamp) {
        // Numbered and added fields share the page's 400 places; a deleted
        // added field leaves its place free.
        const SeiteArray* s = currentPage();
        // A place is free while the extra list is below extraCapacity or while one of its records
        // is marked frei, as DeleteUserField leaves it. A missing page counts as having no place.
        const bool slotFree = s && (static_cast<int>(s->extra.size()) < s->extraCapacity() ||
                                    std::any_of(s->extra.begin(), s->extra.end(),
                                                [](const FeldArray& x) { return x.frei != 0; }));
        // count_ is a second limit: with kMaxFieldsPerPage controls already shown, nothing is
        // added even when a record is free.
        if (count_ >= kMaxFieldsPerPage || !slotFree) {
            if (prompter_)
                prompter_->Tell(kCaptionAttention, kMsgPageFull, Icon::Warning);
            return false;
        }
        // When placementHandler is set it can refuse the placement, and its false return stops
        // before any field is inserted.
        if (placementHandler && !placementHandler(mode, r))
            return false;
        return InsertUserField(r, mode == InsertMode::Stamp);
    }
    // Without a handler, modes other than text field and stamp place nothing and return false.
    if (mode == InsertMode::None || !placementHandler)
        return false;
    return placementHandler(mode, r);
}

// ---------------------------------------------------------------- authoring

void TFormular::StartAuthoring() {
    // The position file is looked up in every authoring mode and kept in posPath_, where
    // EndAuthoring and InsertFieldLine find it.
    const std::string folder = FormSetFolder();
    posPath_ = FindPosFile(folder, pf_.satz, p_.land);
    // In Position mode a TFeldPosition keeps the file open for record-by-record edits;
    // AuthoringRecord and the nudge, resize and drag methods all depend on feldPos_ being set.
    if (authoring_ == AuthoringMode::Position) {
        feldPos_ = std::make_unique<TFeldPosition>();
        // A file that cannot be used leaves the form open for filling.
        if (!feldPos_->Open(posPath_, prompter_, p_.land)) {
            // Resetting both makes Movable and AuthoringRecord treat the page as not being
            // authored.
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
    // Starts true so that a mode with nothing to write does not produce the warning below.
    bool written = true;
    if (feldPos_) {
        written = feldPos_->Close();
        feldPos_.reset();
    }
    // After NewField authoring the file is passed through Renumber and rewritten only if that
    // changed its text; a file that cannot be read is skipped without a message.
    if (authoring_ == AuthoringMode::NewField && !posPath_.empty()) {
        if (auto bytes = ReadFileBytes(posPath_, kMaxPosFile)) {
            std::string renumbered = Renumber(*bytes);
            if (renumbered != *bytes)
                written = ReplacePosFile(posPath_, renumbered);
        }
    }
    // The mode is off before any warning is shown, whatever the outcome of writing.
    authoring_ = AuthoringMode::Off;
    if (!written && prompter_)
        prompter_->Tell(kCaptionError, WithName(kMsgPosNotWritten, posPath_), Icon::Warning);
}

// Yields the control's record index in the open position file, or -1 when no file is open, the
// control is missing, or it is an added field, which has no line there. The lookup key is the form
// number plus the definition's page and value index.
int TFormular::AuthoringRecord(int i) const {
    const TWEdit* w = display(i);
    if (!feldPos_ || !w || w->info().binding.isUser())
        return -1;
    const FeldDef& d = pf_[w->info().binding.defIndex];
    return feldPos_->Find(pf_.nummer, d.seite, d.wertIndex);
}

void TFormular::ShowAuthoringStatus(int rec) {
    // Accepting a negative record lets callers pass AuthoringRecord's result straight through.
    if (!feldPos_ || rec < 0)
        return;
    emit statusText(AuthoringStatus(feldPos_->X(rec), feldPos_->Y(rec), feldPos_->WidthCode(rec),
                                    feldPos_->Height(rec)));
}

// Re-reads the field definitions into pf_ from the form set folder, with the options flag set only
// during NewField authoring; an unknown form leaves pf_ as it was.
void TFormular::ReloadLayout() {
    const FormListe* f = p_.FindForm(form_);
    const std::string folder = FormSetFolder();
    if (f)
        ReadLayout(pf_, folder, p_.land, pf_.satz, pf_.nummer, f->pageCount(),
                   LayoutOptions{authoring_ == AuthoringMode::NewField}, prompter_);
}

// In design mode every control moves; outside it only a control with a record in the open
// Position-mode file does.
bool TFormular::Movable(int i) const {
    if (designMode_)
        return true;
    return authoring_ == AuthoringMode::Position && AuthoringRecord(i) >= 0;
}

// Recomputes a defined field's rectangle from its FeldDef and value record; added fields keep the
// geometry stored in their record and are skipped.
void TFormular::PlaceFromDefinition(int i) {
    TWEdit* w = display(i);
    if (!w || w->info().binding.isUser())
        return;
    FieldPlacement pl =
        PlaceDefinedField(pf_[w->info().binding.defIndex], ValueRecord(p_, w->info().binding), m_,
                          ls_, landscape_, smallCheckboxes_);
    w->setGeometry(pl.rect.x, pl.rect.y, pl.rect.w, pl.rect.h);
}

// Three paths: a control with a position-file record, an added field, or a defined field moved by
// the user.
void TFormular::NudgeField(int i, int dx, int dy) {
    TWEdit* w = display(i);
    if (!w || !Movable(i))
        return;
    // For an authoring record the file is the source: its X and Y move, are copied into the
    // in-memory definition and the field is redrawn from it, e.g. X 1200 with dx 5 gives 1205 in
    // both. The project itself is not marked modified on this path.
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
    // An added field's breite and hoehe hold its right and bottom edges, as PlaceField stores
    // them, so they move with x and y and the size stays the same.
    if (w->info().binding.isUser()) {
        rec->x = static_cast<int16_t>(rec->x + dx);
        rec->y = static_cast<int16_t>(rec->y + dy);
        rec->breite = static_cast<int16_t>(rec->breite + dx);
        rec->hoehe = static_cast<int16_t>(rec->hoehe + dy);
    } else {
        const FeldDef& d = pf_[w->info().binding.defIndex];
        // The first move of a defined field starts from the definition's position; once verschoben
        // is set, rec->x and rec->y hold the user's own position. With d.x 300 and dx 5, the first
        // nudge stores 305 and sets verschoben.
        int x = rec->verschoben ? rec->x : d.x;
        int y = rec->verschoben ? rec->y : d.y;
        rec->verschoben = 1;
        rec->x = static_cast<int16_t>(x + dx);
        rec->y = static_cast<int16_t>(y + dy);
        // PutBackToOrigin clears this flag again.
        w->moved = true;
    }
    // The pixel position is derived again from the stored layout units instead of adding dx
    // pixels, so the field sits exactly where the stored value puts it.
    w->move(LayoutToPixelX(rec->x, m_, ls_, landscape_),
            LayoutToPixelY(rec->y, m_, ls_, landscape_));
    p_.MarkModified();
}

// Works only on a control with a position-file record: height and width code change in the file
// and are copied into the definition before the field is placed again.
void TFormular::ResizeFieldLine(int i, int dHeight, int dWidthCode) {
    TWEdit* w = display(i);
    int rec = AuthoringRecord(i);
    if (!w || rec < 0)
        return;
    feldPos_->SetHeight(rec, feldPos_->Height(rec) + dHeight);
    feldPos_->SetWidthCode(rec, feldPos_->WidthCode(rec) + dWidthCode);
    FeldDef& d = pf_[w->info().binding.defIndex];
    d.hoehe = static_cast<int16_t>(feldPos_->Height(rec));
    // The definition's breite is the width code plus 10, the same rule AuthoringDrag uses; width
    // code 3 gives breite 13.
    d.breite = static_cast<int16_t>(feldPos_->WidthCode(rec) + 10);
    PlaceFromDefinition(i);
    ShowAuthoringStatus(rec);
}

// Called while dragging with finished false, when it returns the snapped pixel top-left to show,
// and once more at the end with finished true, when it stores the result. A control without a
// record gets back the rectangle's own top-left.
QPoint TFormular::AuthoringDrag(int i, const QRect& r, bool finished) {
    TWEdit* w = display(i);
    int rec = AuthoringRecord(i);
    if (!w || rec < 0)
        return r.topLeft();
    // x and y pass through DownToFive, and the pixel point is converted back from those values so
    // what is shown matches what will be stored.
    const int x = DownToFive(PixelToLayoutX(r.x(), m_, ls_, landscape_));
    const int y = DownToFive(PixelToLayoutY(r.y(), m_, ls_, landscape_));
    const QPoint snapped(LayoutToPixelX(x, m_, ls_, landscape_),
                         LayoutToPixelY(y, m_, ls_, landscape_));
    FeldDef& d = pf_[w->info().binding.defIndex];
    // Height and width code keep the file's values unless the dragged rectangle differs from the
    // field's computed size, so a plain move cannot alter them through pixel rounding.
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
    // The status line shows the would-be values throughout the drag, before anything is stored.
    emit statusText(AuthoringStatus(x, y, code, height));
    if (!finished)
        return snapped;
    // Only the final call writes the file and the definition; the returned point is where
    // PlaceFromDefinition put the widget.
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

// Adds a line for a new defined field to the position file, only in NewField mode, then reloads
// the page so the line becomes a control and takes the focus.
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
    // The new line takes the next value index free in the file for this form and page; together
    // with the page's added fields it must stay within kMaxFieldsPerPage. With a limit of 400,
    // index 390 and 11 added records make 401 and are refused.
    const int index = NextFreeValueIndex(*bytes, pf_.nummer, page_);
    if (index > kMaxFieldsPerPage ||
        static_cast<size_t>(index) + s->extra.size() > static_cast<size_t>(kMaxFieldsPerPage)) {
        if (prompter_)
            prompter_->Tell(kCaptionAttention, kMsgPageFull, Icon::Warning);
        return false;
    }
    // The clicked point passes through RoundToFive in layout units before it goes into the line.
    const int x = RoundToFive(PixelToLayoutX(pos.x(), m_, ls_, landscape_));
    const int y = RoundToFive(PixelToLayoutY(pos.y(), m_, ls_, landscape_));
    std::string line = checkbox ? NewCheckboxLine(pf_.nummer, page_, index, x, y, index)
                                : NewTextLine(pf_.nummer, page_, index, x, y, index);
    // The new line takes the file's own line ends.
    if (bytes->find("\r\n") != std::string::npos)
        line.insert(line.size() - 1, "\r");
    // The line goes after the line of the focused defined field; -1, for no focus or a focused
    // added field, leaves the place to InsertLine.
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
    // Saving, re-reading the layout and showing the page again create the control for the new
    // line; the loop then focuses it, and true is returned even when it is not found.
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

// ExportPositionFile asks geometry for each field it writes; the layouts of the project's other
// forms are read only when first asked for.
bool TFormular::ExportAuthoring() {
    // Layouts of the project's other forms, read once for this export.
    std::map<int, std::unique_ptr<PositionFormular>> layouts;
    const std::string folder = FormSetFolder();
    auto layoutOf = [&](int position) -> const PositionFormular* {
        // The open form's definitions are already in pf_ and are not read again.
        if (position == form_)
            return &pf_;
        auto it = layouts.find(position);
        if (it == layouts.end()) {
            auto pf = std::make_unique<PositionFormular>();
            const FormListe* f = p_.FindForm(position);
            // User and withdrawn sets are not read, but their empty PositionFormular is still
            // cached, so the same position is not looked up twice.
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
        // A missing form or page, or an index out of range, gives a default ExportGeometry.
        if (!s || index < 0 || index >= s->fieldCount())
            return g;
        const FeldArray& rec = s->felder[static_cast<size_t>(index)];
        const PositionFormular* pf = layoutOf(position);
        // Records are found by index and definitions by index + 1, since value indexes start at
        // one.
        const FeldDef* d = pf ? pf->Find(page, index + 1) : nullptr;
        // A field moved by the user, or one without a definition, exports its record's position;
        // otherwise the definition's position is used.
        g.x = rec.verschoben || !d ? rec.x : d->x;
        g.y = rec.verschoben || !d ? rec.y : d->y;
        if (d) {
            FieldPlacement pl = PlaceDefinedField(*d, &rec, m_, ls_, landscape_, smallCheckboxes_);
            // The height comes from the placed rectangle's pixel height; the width is the
            // definition's breite unchanged.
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

// ---------------------------------------------------------------- elements

SeiteArray* TFormular::currentPage() {
    // Null when the form or page is not found; every caller here checks for it.
    FormListe* f = p_.FindForm(form_);
    return f ? f->Page(page_) : nullptr;
}

namespace {

// Gives a frame the application's pixel-unit setting and its page margins, arranged for the page
// orientation.
void UseDialogUnits(UnitFrame& f, bool landscape) {
    const AppState& app = App();
    f.pixel = app.pixelUnits;
    f.SetMargins(app.randLinks, app.randRechts, app.randOben, app.randUnten, landscape);
}

// The logical height is scaled by W/800 to pixels, the same rule FieldFont uses: lfHeight -16 with
// W 1000 gives 20 pixels. A weight of 700 or more counts as bold.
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

// elementFrame and pictureFrame differ only in the last ElementFrame argument; both take the
// dialog units afterwards.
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

// Unlike the element frames, this one is built from the conversion that places fields, so the
// units match field positions.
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
    // The scale is the pixel distance across 20000 units divided by 20000 and the offset is the
    // pixel of unit 0; if unit 0 maps to 40 and unit 20000 to 2040, the scale is 0.1 and the
    // offset 40.
    f.x.scale = (LayoutToPixelX(20000, m_, ls_, landscape_) - x0) / 20000.0;
    f.y.scale = (LayoutToPixelY(20000, m_, ls_, landscape_) - y0) / 20000.0;
    f.x.offset = x0;
    f.y.offset = y0;
    UseDialogUnits(f, landscape_);
    return f;
}

// Converts one standard line height in pixels to vertical field units, never less than 1;
// stdHeight 16 with y scale 0.1 gives 160.
int TFormular::LineHeightUnits() const {
    const UnitFrame f = fieldFrame();
    return std::max(1, static_cast<int>(std::lround(m_.stdHeight / f.y.scale)));
}

int TFormular::MinWidthUnits() const {
    // As wide as one line is high, so a "Schalter" is a square.
    const UnitFrame f = fieldFrame();
    return std::max(1, static_cast<int>(std::lround(m_.stdHeight / f.x.scale)));
}

// Both corners are converted separately; QRect(a, b) counts b as inside, so a horizontal line
// still gets a rectangle one pixel high.
QRect TFormular::ElementRect(const GrafikElement& e) const {
    const UnitFrame f = elementFrame();
    const QPoint a(static_cast<int>(std::lround(f.x.ToPixel(e.links))),
                   static_cast<int>(std::lround(f.y.ToPixel(e.oben))));
    const QPoint b(static_cast<int>(std::lround(f.x.ToPixel(e.rechts))),
                   static_cast<int>(std::lround(f.y.ToPixel(e.unten))));
    return QRect(a, b);
}

// Pictures store an origin and a size; the size is scaled without the offset, which only applies
// to positions.
QRect TFormular::PictureRect(const GrafikListe& g) const {
    const UnitFrame f = pictureFrame();
    return QRect(static_cast<int>(std::lround(f.x.ToPixel(g.x))),
                 static_cast<int>(std::lround(f.y.ToPixel(g.y))),
                 static_cast<int>(std::lround(f.x.scale * g.breite)),
                 static_cast<int>(std::lround(f.y.scale * g.hoehe)));
}

// Elements are tried before pictures, and each list from its end, so of overlapping entries the
// later one in the list is found.
ElementRef TFormular::ElementAt(QPoint pos) const {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page_) : nullptr;
    if (!s)
        return {};
    // Lines have no width of their own: a few pixels around them count.
    for (int k = static_cast<int>(s->elemente.size()) - 1; k >= 0; --k) {
        const GrafikElement& e = s->elemente[static_cast<size_t>(k)];
        // Entries with art 0 are skipped.
        if (e.art != 0 && ElementRect(e).adjusted(-4, -4, 4, 4).contains(pos))
            return ElementRef{ElementRef::Element, k};
    }
    for (int k = static_cast<int>(s->grafiken.size()) - 1; k >= 0; --k)
        if (PictureRect(s->grafiken[static_cast<size_t>(k)]).adjusted(-2, -2, 2, 2).contains(pos))
            return ElementRef{ElementRef::Picture, k};
    return {};
}

// Selecting the current selection again causes no repaint.
void TFormular::SelectElement(ElementRef r) {
    if (selectedElement_ == r)
        return;
    selectedElement_ = r;
    canvas_->update();
}

// For elements dw and dh move the right and bottom edges, which cannot pass the left and top
// edges; for pictures they change the size, which stays at least 1. All values are clamped to the
// int16_t range.
void TFormular::ChangeElement(ElementRef r, int dx, int dy, int dw, int dh) {
    SeiteArray* s = currentPage();
    // A call with all four deltas zero changes nothing and marks nothing modified.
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
    // Without a prompter nothing is deleted, since the deletion needs a yes answer.
    if (!prompter_ || !prompter_->YesNo(kCaptionAttention, kMsgDeleteElement))
        return false;
    if (element)
        s->elemente.erase(s->elemente.begin() + r.index);
    else
        s->grafiken.erase(s->grafiken.begin() + r.index);
    // Later indexes shift after the erase, so the selection is dropped rather than left pointing
    // at another entry.
    selectedElement_ = ElementRef{};
    PicturesChanged();
    p_.MarkModified();
    return true;
}

void TFormular::PicturesChanged() {
    pictureCache_.clear();
    canvas_->update();
}

// The cache key is the name plus the byte count, so an embedded picture with the same name but a
// different size is loaded again. A failed load is cached as null and is not retried until
// PicturesChanged clears the cache.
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

// Paints the elements, then the pictures, then the selection outline in design mode.
void TFormular::DrawPageContent(QPainter& p) const {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page_) : nullptr;
    if (!s)
        return;
    const UnitFrame ef = elementFrame();
    for (size_t k = 0; k < s->elemente.size(); ++k) {
        const GrafikElement& e = s->elemente[k];
        // Drawing stops at the first entry with art 0; later entries are not painted.
        if (e.art == 0)
            break;
        const QRect r = ElementRect(e);
        p.save();
        // The pen width is the element's attribut scaled to pixels, never below 1; attribut 5 with
        // scale 0.1 gives 0.5 and so 1 pixel.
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
        // An element's text is drawn into its rectangle from the top left without clipping, in its
        // own font or the default field font.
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
        // An index no longer in its list leaves r null and draws no outline.
        if (!r.isNull()) {
            p.save();
            p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            // The dashed box lies 3 pixels outside the rectangle, with a 6x6 handle at its
            // bottom-right corner.
            p.drawRect(r.adjusted(-3, -3, 3, 3));
            p.fillRect(QRect(r.bottomRight() - QPoint(2, 2), QSize(6, 6)), Qt::blue);
            p.restore();
        }
    }
}

// The injected pictureChooser, when set, replaces the file dialog; an empty path counts as
// cancelled.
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
    // An embedded picture is read and test-decoded before anything is stored, so a file that
    // cannot be read leaves the page as it was.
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
    // The background image is loaded again and the canvas resized from the new page data before
    // repainting.
    LoadImage();
    UpdateCanvasSize();
    canvas_->update();
    return true;
}

bool TFormular::ClearBackground() {
    SeiteArray* s = currentPage();
    // Returns false when the page has no background, so nothing is marked modified.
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

// The page layout frame's corners are converted separately and the size is taken as their
// difference in pixels.
QRectF TFormular::pdfFrameRect() const {
    const LayoutFrame fr = PageLayoutFrame(landscape_);
    const int l = LayoutToPixelX(fr.x, m_, ls_, landscape_);
    const int t = LayoutToPixelY(fr.y, m_, ls_, landscape_);
    const int r = LayoutToPixelX(fr.x + fr.w, m_, ls_, landscape_);
    const int b = LayoutToPixelY(fr.y + fr.h, m_, ls_, landscape_);
    return QRectF(l, t, r - l, b - t);
}

} // namespace plavoro
