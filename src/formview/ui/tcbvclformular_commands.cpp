// The form view's commands: the designer's dialogs, pages, undo, print,
// design mode, remarks, saving, help, and the formula bar with its edit.
#include "formview/ui/tcbvclformular.h"

#include "formview/ui/tcbvclformular_p.h"

namespace plavoro {

using namespace formview;

// ---------------------------------------------------------------- FormulaEdit

FormulaEdit::FormulaEdit(TCbVclFormular* view, QWidget* parent) : QLineEdit(parent), view_(view) {
    setObjectName(QStringLiteral("Formel"));
}

// Return and Enter (main and keypad) accept the bar through the view, and Escape cancels it. None
// of these three keys reaches QLineEdit; every other key gets the normal line-edit handling.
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

// Builds a new menu parented to the edit on every call. The undo item's enabled state is read
// once, at build time. Each action gets an object name, so it can be looked up by name.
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
    // Clearing selects everything and deletes it as an edit, so QLineEdit can undo it; setText
    // would clear the undo history instead.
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
    // The last item is wired to the view's AcceptFormula, so choosing it ends editing just like
    // Enter.
    connect(add("&zur\xFC"
                "ck zum Formular",
                "FmBack"),
            &QAction::triggered, view_, &TCbVclFormular::AcceptFormula);
    return m;
}

// The menu lives only as long as the modal exec call; the unique_ptr deletes it when exec returns,
// which also removes it from the edit's children.
void FormulaEdit::contextMenuEvent(QContextMenuEvent* e) {
    std::unique_ptr<QMenu> m(BuildContextMenu());
    m->exec(e->globalPos());
}

// ---------------------------------------------------------------- designer

namespace {

// Maps a drawing insert mode to the element kind it creates. Every mode not listed here, whatever
// it is, yields kGrafRect.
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

// Turns a pixel coordinate into page units: it removes the axis offset, divides by the scale and
// rounds to the nearest unit. Example: px 130, offset 10, scale 2 gives 120 / 2 = 60.
int ToUnits(int px, const AxisMap& m) {
    return static_cast<int>(std::lround((px - m.offset) / m.scale));
}

} // namespace

// `r` is the dragged rectangle in page-window pixels. Without a page window or a current page the
// call fails before any dialog opens.
bool TCbVclFormular::PlaceElement(InsertMode mode, QRect& r) {
    if (!form_)
        return false;
    if (mode == InsertMode::TextField || mode == InsertMode::Stamp)
        return true; // asked for in AskFieldProperties
    SeiteArray* s = form_->currentPage();
    if (!s)
        return false;
    // A picture's position goes through ToUnits, but its size is only divided by the scale. The
    // size is a difference, so the offset cancels out.
    if (mode == InsertMode::Picture) {
        const UnitFrame u = form_->pictureFrame();
        GrafikListe g;
        g.x = static_cast<int16_t>(ToUnits(r.left(), u.x));
        g.y = static_cast<int16_t>(ToUnits(r.top(), u.y));
        // The size is clamped to at least one unit. Example: 1 px at scale 4 gives 0.25, which
        // rounds to 0 and becomes 1; 5 px at scale 2 gives 2.5, which rounds to 3.
        g.breite = static_cast<int16_t>(std::max(1L, std::lround(r.width() / u.x.scale)));
        g.hoehe = static_cast<int16_t>(std::max(1L, std::lround(r.height() / u.y.scale)));
        // The dialog gets the view's choosePicture hook as it stands, which may be empty.
        TCbGrafProp dlg(g, u, this);
        dlg.choosePicture = choosePicture;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // The picture is appended only after the dialog is accepted. PicturesChanged lets the page
        // window pick it up, and both the project and the view are flagged as modified.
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
    // QRect::right() is left + width - 1, so adding 1 gives the exclusive edge and keeps the
    // dragged width. Example: left 10, width 20 gives right 29, stored as 30 before conversion.
    e.rechts = static_cast<int16_t>(ToUnits(r.right() + 1, u.x));
    e.unten = static_cast<int16_t>(ToUnits(r.bottom() + 1, u.y));
    NormalizeElement(e);
    TCbProperty dlg(e, u, false, &prompter_, this);
    // Both the dialog's acceptance and an Ok result are needed. Here the dialog is opened with
    // `false`; EditElement opens it with `true` for existing elements.
    if (dlg.exec() != QDialog::Accepted || dlg.result() != TCbProperty::Ok)
        return false;
    // AddElement may refuse the element. It is then dropped, the user is told, and nothing is
    // marked modified.
    if (!s->AddElement(dlg.element())) {
        tell(kCaptionAttention, "Es k\xF6nnen keine weiteren Grafikelemente eingef\xFCgt werden");
        return false;
    }
    form_->canvas()->update();
    p_.MarkModified();
    SetModified(true);
    return true;
}

// Seeds the dialog from the record's current properties, measured with the page's line height in
// units; stamp records open the stamp variant. On acceptance the values are written back into
// `rec`. Nothing is marked modified here.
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

// Only fields the user added (a user binding) can be edited, and only in design mode. The
// binding's wertIndex selects the record in the page's extra list and is bounds-checked first.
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
    // Pending editor text is committed before the record is read; the result of SavePage is not
    // checked here.
    form_->SavePage();
    FeldArray& rec = s->extra[static_cast<size_t>(slot)];
    const int line = form_->LineHeightUnits();
    const FieldProps before = FieldPropsOf(rec, line);
    TCbFeldProps dlg(before, rec.art == kArtStamp, form_->fieldFrame(), line,
                     form_->MinWidthUnits(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const FieldProps& after = dlg.props();
    // When none of the six properties differ, nothing is stored or flagged. An OK with unchanged
    // values therefore leaves the project unmodified.
    if (after.x == before.x && after.y == before.y && after.width == before.width &&
        after.height == before.height && after.kind == before.kind &&
        after.noPrint == before.noPrint)
        return;
    StoreFieldProps(after, rec);
    // artGesetzt is set only when the dialog reports a changed kind, and it is never cleared here.
    if (dlg.kindChanged())
        rec.artGesetzt = 1;
    p_.MarkModified();
    SetModified(true);
    // The controls are made anew for the changed place and kind.
    form_->ShowPage(form_->page());
    // Rebuilding the page may leave fewer controls, so the index is clamped to the last one. With
    // no controls left, this passes -1.
    form_->FocusControl(std::min(control, form_->controlCount() - 1));
}

// `r.kind` chooses between the drawn-element list and the picture list, and the index is checked
// against that list. A reference that fits neither list returns silently.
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
        // A Deleted result erases the element and clears the selection with an empty reference;
        // any other accepted result replaces the element with the dialog's copy.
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
    // Both branches end here. PicturesChanged runs for drawn elements too, and the project is
    // flagged as modified even if the dialog returned unchanged values.
    form_->PicturesChanged();
    p_.MarkModified();
    SetModified(true);
}

// The order matters: the formula state is dropped and the bar hidden, any preview closed, pending
// text saved, and the undo recorder detached. Only then is the page window deleted and its history
// dropped; ActivateView creates fresh ones.
void TCbVclFormular::destroyPageWindow() {
    if (!form_)
        return;
    formulaField_ = -1;
    if (formulaBar_)
        formulaBar_->hide();
    // Deleting a preview the QPointer already reports as gone deletes nullptr, which does nothing.
    delete preview_.data();
    // Whoever closes has checked the field; what still fails stays out.
    form_->SavePage(false);
    // The recorder is detached before the history is reset, so the dying page window cannot record
    // into it.
    form_->SetUndoRecorder(nullptr);
    // Focus reports arrive while its windows go; they find no page window.
    TFormular* dying = form_.data();
    form_ = nullptr;
    delete dying;
    history_.reset();
}

// Runs after a page is shown. It closes a formula whose field vanished, then rebuilds the title,
// the page menu, the buttons and the field panels from the new page.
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

// `count` is at least 1, so the menu always has an item even when pageCount() is 0. Example: 3
// pages with page 2 shown gives three items, the second checked, and panel 5 built from
// PagePanelText(2, 3).
void TCbVclFormular::RefreshPageControls() {
    const int count = std::max(1, pageCount());
    const int current = page();
    // The items are built once per page count: a page change is usually
    // started by one of them, which must outlive its own signal.
    if (pageActions_.size() != count) {
        pageMenu_->clear();
        pageActions_.clear();
        // Pages are numbered from 1, and each closure captures its own `n` by value, so each item
        // opens its own page.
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

// Gathers the view's state into ViewStateInput, lets ComputeViewButtons decide visibility and
// enabled state, and applies these to the named commands. Names missing from commands_ are skipped
// by `apply`.
void TCbVclFormular::RefreshButtons() {
    ViewStateInput in;
    in.page = page();
    in.pageCount = pageCount();
    in.designMode = designMode_;
    in.formulaEditing = formulaEditing();
    in.databaseAvailable = databaseAvailable_;
    in.canUndo = history_ && history_->CanUndo();
    in.canRedo = history_ && history_->CanRedo();
    // Unsaved text in the focused editor counts as a modification, matching SetModified.
    in.modified = modified_ || (form_ && form_->HasPendingEdit());
    in.hasStamp = p_.stempel != nullptr;
    const FormListe* f = p_.FindForm(position_);
    in.satz = f ? f->satz : 0;
    in.nummer = f ? f->nummer : 0;
    // hasBackground is set only when both the form and its page are found; otherwise it keeps its
    // default.
    if (const SeiteArray* s = f ? f->Page(page()) : nullptr)
        in.hasBackground = !s->hintergrund.empty();
    if (form_) {
        // movedElements becomes true if any control that is not user-added has been moved.
        for (int i = 0; i < form_->controlCount(); ++i)
            if (form_->display(i)->moved && !form_->display(i)->info().binding.isUser())
                in.movedElements = true;
        // While the bar is open, focus sits in the bar's edit, so the formula's field stands in
        // for the focused control.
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
    // All eight drawing tools share the single `drawing` state.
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
    // Remarks are editable only for forms whose wert32 is -1, the same test EditRemark applies.
    command(QStringLiteral("Bemerkung"))->setEnabled(f && f->wert32 == -1);
    editMenu_->setEnabled(b.editMenu);
    editMenu_->menuAction()->setEnabled(b.editMenu);
    // The ruler and database items show, as check marks, the application's ruler flag and the
    // panel's visibility.
    command(QStringLiteral("Lineal"))->setChecked(App().lineal);
    command(QStringLiteral("Datenbank"))->setChecked(panelVisible_);
}

// Panels 9 to 11 show a short tag while caps lock, num lock or insert mode is on, and are empty
// otherwise.
void TCbVclFormular::RefreshKeyboardPanels() {
    setPanel(9, LedOn(QStringLiteral("::capslock")) ? QStringLiteral("CAPS") : QString());
    setPanel(10, LedOn(QStringLiteral("::numlock")) ? QStringLiteral("NUM") : QString());
    setPanel(11, insertMode_ ? QStringLiteral("INS") : QString());
}

// With no focused field, or in design mode, panels 2, 4 and 8 are cleared. Otherwise they show the
// binding's two names and a preview of the field text, converted from Cp1252.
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

// Sets only the view's flag and its status panel; the project's own flag is left alone.
void TCbVclFormular::SetModified(bool on) {
    modified_ = on;
    setPanel(6, on ? U("ge\xE4ndert") : QString());
    // A change still in the focused field counts: saving takes it over first.
    if (QAction* a = command(QStringLiteral("Speichern")))
        a->setEnabled(on || (form_ && form_->HasPendingEdit()));
}

// Ignores focus outside the page window and any focus change while the page window is being
// destroyed, since form_ is then null. Only field editors (TBEdit) trigger the refresh, and the
// side panel is told only while it is shown.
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
    // Out-of-range page numbers and the page already shown are ignored. An open formula is
    // accepted first, so its text lands on the old page. The page window gets 500 plus the page
    // number; page 3 gives 503.
    if (!form_ || n < 1 || n > pageCount() || n == form_->page())
        return;
    if (formulaEditing())
        AcceptFormula();
    form_->Command(500 + n);
}

// Undo is blocked in design mode and while the bar is open. If the editor's text fails its checks,
// SavePage fails and nothing is undone.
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

// Writes a history entry back: it switches page if needed, then converts the 1-based field number
// (as recorded by endFormula) to a control index. If that field has no editor or display, only the
// panels are refreshed.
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
        // Dependents are repainted by a positive stammNr; 0 and -1 both pass 0.
        form_->RepaintDependents(b.stammNr > 0 ? b.stammNr : 0);
        w->update();
        form_->FocusControl(i);
    }
    applying_ = false;
    RefreshFieldPanels();
}

// Needs a page window, a successful commit and a settings store. Any open preview is closed first,
// so at most one exists, and focus goes back to the focused field's editor afterwards.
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

// Fills the shared print selection with -1, puts this form's position in the first slot and sets
// the count to 1, so PrintProject prints this form alone.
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

// Refused while already in design mode or while the bar is open, and for forms DesignModeOffered
// rejects; a form that cannot be found is allowed. The panel's visibility is remembered, and it is
// hidden without storing the choice.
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
    // The editor at the static focus index is hidden so that design mode shows only the displays.
    if (TBEdit* e = form_->editor(TFormular::focusIndex()))
        e->hide();
    form_->canvas()->update();
    for (int i = 0; i < form_->controlCount(); ++i)
        form_->display(i)->update();
    RefreshButtons();
    RefreshFieldPanels();
}

// Tab-order mode is ended by sending the same command that toggles it. The panel returns only if
// it was shown before design mode, and focus goes to the static focus index, clamped to 0.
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

// The ruler flag applies to the whole application. It is persisted only when a settings store
// exists; otherwise the change lasts only for this run.
void TCbVclFormular::ToggleRuler() {
    AppState& app = App();
    app.lineal = !app.lineal;
    if (const SettingsStore* s = ProcessSettingsOrNull())
        s->SetFlag(Key::OPTION_LINEAL, app.lineal);
    if (form_)
        form_->canvas()->update();
    RefreshButtons();
}

// A cancelled dialog or an unchanged text does nothing. CheckFormRemark returns an empty string to
// accept a remark and a message to refuse it. The title is rebuilt from Caption() after a change.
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

// Pending text is committed first; if that fails, nothing is saved. After a successful save the
// view's flag follows the project's. With no hook set, only the buttons are refreshed.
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

// closed_ stops a second run. The formula is cancelled, not accepted, so the bar's text is
// discarded. A failed commit returns before closed_ is set, so closing can be tried again. The
// view's modified flag is passed on to the project before the dialog ends.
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

// Contents and Manual always open locally. The state's law opens locally only when HelpDocumentFor
// finds its document; otherwise it falls through to the web address, as all other pages do.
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
    // The address is built from the deployment's WEBHOST value and the page path for the state and
    // form number. An empty result means no host is configured.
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
    // Calling this while the bar is open accepts the formula. The bar is refused in design mode
    // and for reference bindings, and for a stammNr other than 0 or -1 unless the form is a master
    // form.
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
    // formulaField_ is set before the focus moves, so formulaEditing() is already true when the
    // focus handlers run.
    formulaField_ = control;
    formulaModified_ = false;
    form_->SetFormulaEditorOpen(true);
    formulaBar_->show();
    // Taking the focus commits what the field's editor holds.
    formulaEdit_->setFocus(Qt::OtherFocusReason);
    // The text is loaded after the focus moves, and the edit's modified flag is cleared.
    // formulaModified_ stays false, so merely opening and accepting stores nothing.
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

// The field index is taken and the bar closed first, so the bar ends even without a page window.
// Text is stored only when accepting, after a change, with both widgets present and a text that
// differs. The field gets the focus back in every case.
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
        // The bar's text is converted to Cp1252 and through FieldTextFromBar, the reverse of the
        // FormulaBarText conversion used on opening.
        const std::string text = FieldTextFromBar(ToCp1252(formulaEdit_->text()));
        const std::string old = w->text();
        if (text != old) {
            const FieldBinding& b = w->info().binding;
            StoreFieldText(p_, b, text);
            p_.MarkModified();
            SetModified(true);
            // The history records the field 1-based, the form applyHistory expects.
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

// Replaces the clipboard's content and pastes at the cursor, replacing any selection. It counts as
// a change even if nothing was inserted.
void TCbVclFormular::InsertIntoFormula(const QString& text) {
    if (!formulaEditing())
        return;
    // The name goes through the clipboard, where the user finds it again.
    QApplication::clipboard()->setText(text);
    formulaEdit_->setFocus(Qt::OtherFocusReason);
    formulaEdit_->paste();
    formulaModified_ = true;
}

// An identical text is ignored, so formulaModified_ is left as it was.
void TCbVclFormular::ReplaceFormulaText(const QString& text) {
    if (!formulaEditing() || text == formulaEdit_->text())
        return;
    formulaEdit_->setText(text);
    formulaModified_ = true;
}

// `kind` goes straight to CreateLink. The links' prompter is swapped for the view's one during
// link creation and then restored.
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
    // A created link replaces the whole bar text, whether or not the bar is open; focus returns to
    // the edit only while the bar is open.
    if (descriptor) {
        formulaEdit_->setText(FromCp1252(*descriptor));
        formulaModified_ = true;
    }
    if (formulaEditing())
        formulaEdit_->setFocus(Qt::OtherFocusReason);
}

} // namespace plavoro
