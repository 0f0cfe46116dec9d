// The page window's fields: focus, checks, commits, formulas, moving and
// deleting added fields, their fonts.
#include "formfill/ui/tformular.h"
#include "formfill/ui/tformular_p.h"

namespace plavoro {

// ---------------------------------------------------------------- fields

bool TFormular::Focusable(int i) const {
    const TWEdit* w = display(i);
    // Stamps and fields bound to stammNr 1 never take focus; a missing control is not focusable.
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

// Ignored in tab-order mode. The previous editor is hidden only when it is another one, visible
// and without focus.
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

// In group mode, when the group changes, only the fields of the old and the new group are
// repainted; group 0 means no group.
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
    // Every control is repainted because the group outlines appear or vanish on all of them.
    lastGroup_ = focusedGroup();
    for (int k = 0; k < count_; ++k)
        displays_[static_cast<size_t>(k)]->update();
}

bool TFormular::ControlLocked(int i) const {
    const TWEdit* w = display(i);
    // A missing control counts as locked.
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
    // The 3-pixel margin repaints the focus frame drawn around the widget.
    canvas_->update(w->geometry().adjusted(-3, -3, 3, 3));
    // Nothing is checked or stored in design mode, for formula fields, or when the editor was not
    // changed.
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

// A missing editor or display counts as passing. CheckLeaveField may rewrite the text, which is
// then written back to the editor.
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
            // The changed state is restored after SetText so that the commit following the check
            // still sees a change.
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
        // The editor is shown, focused and selected for correction only if it is still the editor
        // of control i after the message.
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
    // Only forms of the kSetPdf set have links, and they are loaded from the form set folder on
    // every call.
    const FormListe* f = p.FindForm(formPos);
    if (!f || f->satz != kSetPdf)
        return std::nullopt;
    std::optional<PdfFormLinks> links = LoadPdfLinks(p.formSetFolder, f->nummer);
    const PdfFieldLink* l = links ? links->Find(page, wertIndex) : nullptr;
    return l ? std::optional<PdfFieldLink>(*l) : std::nullopt;
}

} // namespace

// Returns true when a menu was shown, even if it was cancelled, and false when the field has no
// choices, is read-only, is an added field, or design mode is on.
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
    // A chosen option is marked as a change and committed at once.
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
            // A rejected text is replaced by what the display holds, so the value stored before
            // stays.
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
    // CommitMasterData reports whether the field is linked to master data; only unlinked fields
    // store their text in the field, and the project is marked modified only when StoreFieldText
    // reports a change.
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
    // Fields sharing the stammNr are refreshed only when the value went to master data; reference
    // fields are refreshed in every case.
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
        // The room in pixels is ls_.breite * W * 0.00125 * w1 wide and w2 * W / 640 high, so with
        // W 800 and w2 32 the text may be 40 pixels high, plus one pixel of tolerance.
        const int w = static_cast<int>(ls_.breite * m_.W * 0.00125 * u.w1);
        const int h = u.w2 * m_.W / 640;
        // The very tall box lets the text wrap freely, so the measured height is what the text
        // needs at that width.
        const QRect need =
            fm.boundingRect(QRect(0, 0, std::max(1, w), 1 << 20), Qt::TextWordWrap, text);
        return need.width() <= w && need.height() <= h + 1;
    };
    std::vector<int> forms = FormsNotFitting(p_, stammNr, fits);
    if (!forms.empty() && prompter_)
        prompter_->Tell(kStammNotFittingTitle, StammNotFittingMessage(stammNr, forms),
                        Icon::Information);
}

// With stammNr 0 only reference fields get new text; an editor that has the focus keeps what is
// being typed.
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
    // With no links there is nothing to refresh and no repaint.
    if (links_.size() == 0)
        return;
    links_.RefreshLinks();
    for (int i = 0; i < count_; ++i)
        if (TWEdit* w = display(i); w && w->hasFormula())
            w->update();
}

// ok stays false unless the evaluator returns 1; the output text is returned in either case.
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
    // An added field's number is its value index plus 1, a defined field's its value index
    // unchanged.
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
    // A failed check keeps the focus in the field and returns false.
    if (!CheckControl(i, true))
        return false;
    CommitControl(i);
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page_) : nullptr;
    static const std::vector<TabEintrag> kNone;
    const std::vector<TabEintrag>& order = s ? s->tabFolge : kNone;
    int n = i;
    // The guard stops the search after count_ + 1 steps, so a page without focusable controls
    // cannot loop.
    for (int guard = 0; guard <= count_; ++guard) {
        n = NextInTabOrder(n, count_, forward, order);
        if (n < 0 || Focusable(n))
            break;
    }
    if (n >= 0) {
        FocusControl(n, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Past the last control the neighbouring page opens; forward on the last page and backward on
    // page 1 stay put.
    if (forward && page_ < pageCount())
        GoToPage(page_ + 1, false);
    else if (!forward && page_ > 1)
        GoToPage(page_ - 1, true);
    return true;
}

void TFormular::ToggleStammLink(int i) {
    TWEdit* w = display(i);
    TBEdit* e = editor(i);
    // Only fields bound to master data, with stammNr above 0, can be toggled.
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
    // Clearing verschoben makes the definition's position apply again for a defined field; an
    // added field's record is not changed.
    if (FeldArray* rec = ValueRecord(p_, w->info().binding); rec && !w->info().binding.isUser()) {
        rec->verschoben = 0;
        p_.MarkModified();
    }
    w->move(w->info().origin);
    w->moved = false;
    emit fieldsMoved();
}

// Pixel positions are converted to layout units; an added field's four edges shift by the same
// delta so its size stays.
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
    // Defined fields are only moved; the rectangle's size is not used for them.
    if (!w->info().binding.isUser()) {
        MoveField(i, r.topLeft());
        return;
    }
    FeldArray* rec = ValueRecord(p_, w->info().binding);
    if (!rec)
        return;
    rec->x = static_cast<int16_t>(PixelToLayoutX(r.left(), m_, ls_, landscape_));
    rec->y = static_cast<int16_t>(PixelToLayoutY(r.top(), m_, ls_, landscape_));
    // QRect::right() is the last pixel inside, so right() + 1 is converted for the right edge.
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
    // frei hands the record's place back, which PlaceDragged looks for when adding a field.
    rec->frei = 1;
    rec->SetWert({});
    // The stored order names controls; the ones after the gap move up.
    if (!s->tabFolge.empty()) {
        // Only the first count_ entries are searched; the gap is filled with empty entries at the
        // end. Deleting control 4 from the order 3, 5, 4 leaves 3, 4 and one empty entry.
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
    // The focus moves to the nearest focusable control before the deleted one, or to the first
    // focusable control.
    int prev = i - 1;
    while (prev >= 0 && !Focusable(prev))
        --prev;
    FocusControl(prev >= 0 ? prev : FirstFocusable(false));
}

void TFormular::EditFieldFont(int i) {
    TWEdit* w = display(i);
    FeldArray* rec = w ? ValueRecord(p_, w->info().binding) : nullptr;
    // Checkboxes have no font to edit.
    if (!rec || w->info().kind == kArtCheckbox)
        return;
    const AppState& app = App();
    LogFont lf = rec->aussehen.schrift;
    // A field on the default font starts the dialog from the application's font name and height.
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
    const std::optional<QFont> asked = AskFont(current, window());
    if (!asked) {
        RestoreFieldFocus();
        return;
    }
    const QFont& chosen = *asked;
    lf.SetFaceName(ToCp1252(chosen.family()));
    // lfHeight -16 becomes 12 points in the dialog, and 12 points come back as -16.
    lf.lfHeight = -std::max(1, static_cast<int>(std::lround(chosen.pointSizeF() * 96.0 / 72.0)));
    lf.lfWeight = chosen.bold() ? 700 : 400;
    lf.lfItalic = chosen.italic() ? 1 : 0;
    lf.lfUnderline = chosen.underline() ? 1 : 0;
    lf.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
    // An unchanged font stores nothing, except that a field on the default font takes it as its
    // own.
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

// Both the default and a field's own font turn logical heights into pixels as height * W / 800.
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
    // The stamp is loaded only once; a failed load is also remembered and not retried.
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

// The previous and the new control are repainted; -1 clears the selection.
void TFormular::SelectControl(int i) {
    int old = selected_;
    selected_ = i;
    if (TWEdit* w = display(old))
        w->update();
    if (TWEdit* w = display(i))
        w->update();
}

} // namespace plavoro
