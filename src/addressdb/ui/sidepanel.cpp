/*
 * Offers the focused form field stored texts ("Allgem." for general texts, "Feld" for texts keyed
 * to that field) and the address book ("Adressen"), and writes a chosen entry into the page.
 * SetPage and FieldFocused drive the panel: the focused control decides whether the group box
 * shows, which tab is current and what the list holds, while keyOf turns a control into the table
 * and key that the text lookups use. The memo under the list shows the selected text, its whole
 * group in group mode, or the current address. Every transfer goes through writeField, which
 * updates the project, the display and any open editor, then marks the project modified and emits
 * fieldsChanged.
 */
#include "addressdb/ui/sidepanel.h"

#include "addressdb/textkeys.h"
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "catalogue/feldpos.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "platform/cp1252.h"
#include "project/projekt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace plavoro {

namespace {

// Turns a CP-1252 byte literal into a QString; the captions below are spelled in those bytes.
QString U(const char* cp1252) {
    return FromCp1252(cp1252);
}

const char* const kAskDelete =
    "Soll der gew\xE4hlte Eintrag wirklich aus der Datenbank gel\xF6scht werden ?";
const char* const kAskDeleteGroup =
    "Soll die Gruppe zum gew\xE4hlte Eintrag wirklich aus der Datenbank gel\xF6scht werden ?";
const char* const kGroupMemberAlone =
    "Element einer Gruppe kann nicht einzeln gel\xF6scht werden !";

// Data roles on list items: RoleStamp holds the group stamp (empty for a text outside a group),
// RoleTable the text table and RoleKey the field id, which DeleteData hands back to the database.
// They start at Qt::UserRole so they stay clear of Qt's own roles.
enum Role { RoleStamp = Qt::UserRole, RoleTable, RoleKey };

} // namespace

DbSidePanel::DbSidePanel(Projekt& p, int formPosition, AddressDb& db, Prompter& prompter,
                         QWidget* parent)
    : QWidget(parent), p_(p), position_(formPosition), db_(db), prompter_(prompter) {
    setObjectName(QStringLiteral("DBPanel"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("DBTabs"));
    tabs_->addTab(QStringLiteral("Allgem."));
    tabs_->addTab(QStringLiteral("Feld"));
    tabs_->addTab(QStringLiteral("Adressen"));
    lay->addWidget(tabs_);
    group_ = new QCheckBox(QStringLiteral("Gruppe"), this);
    group_->setObjectName(QStringLiteral("Gruppe"));
    group_->setToolTip(QStringLiteral("Gruppierung verwenden"));
    group_->hide();
    lay->addWidget(group_);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(split);
    auto* tl = new QVBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(top);
    list_->setObjectName(QStringLiteral("DBListe"));
    tl->addWidget(list_);
    // The grid is read-only, with single whole-row selection; a header click reaches
    // ColumnClicked, which changes the query and reloads.
    grid_ = new QTableWidget(0, PanelAddressQuery::kColumns, top);
    grid_->setObjectName(QStringLiteral("AdrGrid"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->setHorizontalHeaderLabels(query_.Titles());
    // The grid, the category bar and the open button start hidden because the panel opens on tab
    // 0; tabChanged swaps them with the list and the insert and delete buttons.
    grid_->hide();
    tl->addWidget(grid_);
    katBar_ = new QWidget(top);
    katBar_->setObjectName(QStringLiteral("KatBar"));
    auto* kl = new QHBoxLayout(katBar_);
    kl->setContentsMargins(0, 0, 0, 0);
    kl->addWidget(new QLabel(QStringLiteral("Kategorie:"), katBar_));
    katBox_ = new QComboBox(katBar_);
    katBox_->setObjectName(QStringLiteral("KatCombo"));
    kl->addWidget(katBox_, 1);
    katBar_->hide();
    tl->addWidget(katBar_);
    memo_ = new QPlainTextEdit(split);
    memo_->setObjectName(QStringLiteral("DBMemo"));
    memo_->setReadOnly(true);
    split->addWidget(top);
    split->addWidget(memo_);
    // A 3:1 stretch gives the list or grid about three quarters of the height and the memo the
    // rest.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    insert_ = new QPushButton(U("Daten einf\xFCgen"), this);
    insert_->setObjectName(QStringLiteral("DatenEinfuegen"));
    delete_ = new QPushButton(U("Daten l\xF6schen"), this);
    delete_->setObjectName(QStringLiteral("DatenLoeschen"));
    openDb_ = new QPushButton(U("Adress-Datenbank \xF6"
                                "ffnen"),
                              this);
    openDb_->setObjectName(QStringLiteral("AdrDbOeffnen"));
    openDb_->hide();
    buttons->addWidget(insert_);
    buttons->addWidget(delete_);
    buttons->addWidget(openDb_);
    lay->addLayout(buttons);

    connect(tabs_, &QTabBar::currentChanged, this, &DbSidePanel::tabChanged);
    connect(group_, &QCheckBox::toggled, this, &DbSidePanel::groupToggled);
    connect(list_, &QListWidget::currentRowChanged, this, &DbSidePanel::listSelectionChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, &DbSidePanel::TransferSelectedText);
    connect(grid_, &QTableWidget::currentCellChanged, this, &DbSidePanel::addressRowChanged);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &DbSidePanel::TransferCurrentAddress);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &DbSidePanel::ColumnClicked);
    connect(katBox_, &QComboBox::activated, this, &DbSidePanel::CategoryChosen);
    connect(insert_, &QPushButton::clicked, this, &DbSidePanel::InsertData);
    connect(delete_, &QPushButton::clicked, this, &DbSidePanel::DeleteData);
    // Addresses and categories are read again after the hook returns, so changes made in the
    // dialog show here; with no hook set only the reread happens.
    connect(openDb_, &QPushButton::clicked, this, [this] {
        if (openAddressDialog)
            openAddressDialog();
        ReloadAddresses();
    });
    // The first fill of the grid and the category box, so the Adressen tab has data as soon as it
    // is opened.
    ReloadAddresses();
}

// form_ is a QPointer, so a form that has been destroyed reads as null; FieldFocused then brings
// the tab, list and memo in line with the new page.
void DbSidePanel::SetPage(TFormular* form) {
    form_ = form;
    FieldFocused();
}

int DbSidePanel::tab() const {
    return tabs_->currentIndex();
}

void DbSidePanel::SetTab(int t) {
    tabs_->setCurrentIndex(t);
}

// Group mode needs a tab other than "Allgem.", a visible group box (FieldFocused shows it only for
// a field that has a group) and a check in it.
bool DbSidePanel::groupMode() const {
    return tab() != 0 && group_->isVisible() && group_->isChecked();
}

int DbSidePanel::focused() const {
    if (!form_)
        return -1;
    // focusIndex is static, so the index only counts when this form has a display at it; otherwise
    // -1, which every caller treats as no field.
    const int i = TFormular::focusIndex();
    return form_->display(i) ? i : -1;
}

TextKey DbSidePanel::keyOf(int control) const {
    const FormListe* f = p_.FindForm(position_);
    const TWEdit* w = form_ ? form_->display(control) : nullptr;
    // Without a form listing or a display, a field-table key with an empty key string is returned.
    if (!f || !w)
        return {kTextTableField, std::string()};
    const FieldBinding& b = w->info().binding;
    // The field number is the catalogue position's number when defIndex lies inside positions(),
    // else wertIndex; e.g. defIndex 3 with 10 positions takes positions()[3].nummer, while
    // defIndex -1 takes wertIndex.
    const int feldNr = b.defIndex >= 0 && b.defIndex < form_->positions().count()
                           ? form_->positions()[b.defIndex].nummer
                           : b.wertIndex;
    return TextKeyFor(p_.land, f->satz, f->nummer, form_->page(), feldNr, b.stammNr);
}

std::vector<PageField> DbSidePanel::PageFields() const {
    std::vector<PageField> out;
    if (!form_)
        return out;
    for (int i = 0; i < form_->controlCount(); ++i) {
        const TWEdit* w = form_->display(i);
        const FieldInfo& in = w->info();
        PageField f;
        // A control without a valid position gets -1 - i, which is negative and different for each
        // control (control 0 gives -1, control 4 gives -5), so it matches no real number and no
        // other control.
        f.feldNr = in.binding.defIndex >= 0 && in.binding.defIndex < form_->positions().count()
                       ? form_->positions()[in.binding.defIndex].nummer
                       : -1 - i;
        f.stammNr = in.binding.stammNr;
        f.adressTeil = in.adressTeil;
        f.gruppe = in.gruppe;
        f.locked = form_->ControlLocked(i);
        out.push_back(f);
    }
    return out;
}

void DbSidePanel::FieldFocused() {
    const int i = focused();
    const TWEdit* w = form_ && i >= 0 ? form_->display(i) : nullptr;
    // A grouped field shows and checks the group box, and switches to the Adressen tab when it is
    // an address part or has a positive stammNr; any other field hides and unchecks the box and
    // moves from Adressen back to Feld.
    if (w && w->info().gruppe != 0) {
        group_->show();
        group_->setChecked(true);
        if (w->info().adressTeil >= 0 || w->info().binding.stammNr > 0)
            SetTab(2);
    } else {
        group_->hide();
        group_->setChecked(false);
        if (tab() == 2)
            SetTab(1);
    }
    // The form is told the group mode after every change of tab or box, here as in tabChanged and
    // groupToggled.
    if (form_)
        form_->SetAddressGroupMode(groupMode());
    if (tab() != 2)
        ReloadList();
    else
        addressRowChanged();
}

void DbSidePanel::tabChanged() {
    // Tab 2 shows the grid, category bar and open button; the other tabs show the list and the
    // insert and delete buttons.
    const bool addresses = tab() == 2;
    list_->setVisible(!addresses);
    grid_->setVisible(addresses);
    katBar_->setVisible(addresses);
    insert_->setVisible(!addresses);
    delete_->setVisible(!addresses);
    openDb_->setVisible(addresses);
    if (form_)
        form_->SetAddressGroupMode(groupMode());
    if (addresses)
        addressRowChanged();
    else
        ReloadList();
}

void DbSidePanel::groupToggled() {
    if (form_)
        form_->SetAddressGroupMode(groupMode());
    if (tab() == 2)
        addressRowChanged();
    else
        listSelectionChanged();
}

void DbSidePanel::ReloadList() {
    list_->clear();
    memo_->clear();
    // General texts carry only the table role and no stamp, so they never act as a group, and
    // DeleteData removes them by their text.
    if (tab() == 0) {
        for (const QString& t : db_.GeneralTexts()) {
            auto* it = new QListWidgetItem(t, list_);
            it->setData(RoleTable, QLatin1String(kTextTableGeneral));
        }
        return;
    }
    // On the Feld tab with no field focused the list stays empty.
    const int i = focused();
    if (i < 0)
        return;
    const TextKey k = keyOf(i);
    for (const TextRow& r :
         db_.FieldTexts(QLatin1String(k.table), QString::fromLatin1(k.key.c_str()))) {
        auto* it = new QListWidgetItem(r.text, list_);
        it->setData(RoleStamp, r.stamp);
        it->setData(RoleTable, r.table);
        it->setData(RoleKey, r.feldId);
    }
}

void DbSidePanel::listSelectionChanged() {
    QListWidgetItem* it = list_->currentItem();
    if (!it) {
        memo_->clear();
        return;
    }
    const QString stamp = it->data(RoleStamp).toString();
    // Outside group mode, or for an entry without a stamp, the memo shows the entry's own text;
    // otherwise it shows all texts of its group, one per line, or an error text when GroupTexts
    // returns an empty optional.
    if (!groupMode() || stamp.isEmpty()) {
        memo_->setPlainText(it->text());
        return;
    }
    memo_->setPlainText(QStringLiteral("suche ...."));
    auto rows = db_.GroupTexts(stamp);
    if (!rows) {
        memo_->setPlainText(QStringLiteral(" ... Fehler ..."));
        return;
    }
    QStringList lines;
    for (const TextRow& r : *rows)
        lines << r.text;
    memo_->setPlainText(lines.join(QLatin1Char('\n')));
}

void DbSidePanel::writeField(int control, const QString& text) {
    TWEdit* w = form_ ? form_->display(control) : nullptr;
    if (!w)
        return;
    // The text is converted to CP-1252 once, and the same bytes go to the project
    // (StoreFieldText), the display and the open editor, whose changed mark is cleared afterwards.
    const std::string bytes = ToCp1252(text);
    const FieldBinding& b = w->info().binding;
    StoreFieldText(p_, b, bytes);
    w->SetText(bytes);
    if (TBEdit* e = form_->editor(control)) {
        e->SetText(bytes);
        e->ClearChanged();
    }
    // Dependent fields are repainted for the field's stammNr when it is positive, else for 0.
    form_->RepaintDependents(b.stammNr > 0 ? b.stammNr : 0);
    w->update();
}

void DbSidePanel::TransferSelectedText() {
    QListWidgetItem* it = list_->currentItem();
    const int i = focused();
    // Nothing is transferred without a selected entry and a focused field, or when the focused
    // field is locked.
    if (!it || i < 0 || form_->ControlLocked(i))
        return;
    const QString stamp = it->data(RoleStamp).toString();
    // In group mode each row of the entry's group is mapped, by its table (Stamm or not) and
    // feldId, to a field number; a row whose number cannot be found is skipped, and every unlocked
    // page field that FieldsForGroupRow matches receives the row's text.
    if (groupMode() && !stamp.isEmpty()) {
        auto rows = db_.GroupTexts(stamp);
        if (!rows)
            return;
        const std::vector<PageField> fields = PageFields();
        for (const TextRow& r : *rows) {
            const bool stammKey = r.table == QLatin1String(kTextTableStamm);
            auto n = KeyFieldNumber(r.feldId.toStdString(), stammKey);
            if (!n)
                continue;
            for (int f : FieldsForGroupRow(fields, {stammKey, *n}))
                if (!fields[static_cast<size_t>(f)].locked)
                    writeField(f, r.text);
        }
    } else {
        writeField(i, it->text());
    }
    p_.MarkModified();
    emit fieldsChanged();
}

void DbSidePanel::InsertData() {
    const int i = focused();
    if (i < 0 || tab() == 2)
        return;
    // The page is saved before the display's text is read.
    if (form_)
        form_->SavePage(false);
    const TWEdit* w = form_->display(i);
    const QString text = FromCp1252(w->text());
    // A text stored already adds nothing and says nothing; a failure says so.
    db_.ClearError();
    if (tab() == 0) {
        db_.AddGeneralText(text);
    } else if (groupMode() && w->info().gruppe != 0) {
        std::vector<GroupText> rows;
        for (int k = 0; k < form_->controlCount(); ++k) {
            const TWEdit* g = form_->display(k);
            if (g->info().gruppe != w->info().gruppe || g->text().empty())
                continue;
            const TextKey key = keyOf(k);
            rows.push_back({QLatin1String(key.table), QString::fromLatin1(key.key.c_str()),
                            FromCp1252(g->text())});
        }
        db_.AddGroup(rows, w->info().gruppe,
                     QString::fromLatin1(GroupStamp(QDateTime::currentDateTime()).c_str()));
    } else {
        const TextKey k = keyOf(i);
        db_.AddFieldText(QLatin1String(k.table), QString::fromLatin1(k.key.c_str()), text);
    }
    // Failures are only seen through lastError, which ClearError reset before the insert, so an
    // earlier error is not reported again.
    if (!db_.lastError().isEmpty())
        TellDbError(prompter_, "Der Text konnte nicht gespeichert werden.", db_.lastError());
    ReloadList();
}

void DbSidePanel::DeleteData() {
    QListWidgetItem* it = list_->currentItem();
    if (!it || tab() == 2)
        return;
    const QString stamp = it->data(RoleStamp).toString();
    // A stamped entry belongs to a group and cannot be deleted alone outside group mode; in group
    // mode the whole group is deleted after the question.
    if (!stamp.isEmpty() && !groupMode()) {
        prompter_.Tell(kCaptionError, kGroupMemberAlone, Icon::Error);
        return;
    }
    const bool wholeGroup = !stamp.isEmpty();
    if (!prompter_.YesNo(kCaptionAttention, wholeGroup ? kAskDeleteGroup : kAskDelete))
        return;
    bool ok = false;
    if (wholeGroup)
        ok = db_.DeleteGroup(stamp);
    else if (tab() == 0)
        ok = db_.DeleteGeneralText(it->text());
    else
        ok = db_.DeleteFieldText(it->data(RoleTable).toString(), it->data(RoleKey).toString(),
                                 it->text());
    if (!ok)
        TellDbError(prompter_, "Der Text konnte nicht gel\xF6scht werden.", db_.lastError());
    ReloadList();
}

// ---------------------------------------------------------------- addresses

void DbSidePanel::ReloadAddresses() {
    categories_ = db_.Categories();
    const int keep = katBox_->currentIndex();
    katBox_->clear();
    katBox_->addItem(QStringLiteral("Alle"), 0);
    for (const Category& c : categories_)
        katBox_->addItem(c.name, c.id);
    // The previous category index is kept only while it still exists; e.g. index 3 with two
    // categories (count 3) falls back to 0, "Alle".
    katBox_->setCurrentIndex(keep > 0 && keep < katBox_->count() ? keep : 0);
    // query_ supplies the SQL, its binds and the column titles; each cell takes the address's feld
    // entry at the component that PanelAddressQuery::Component gives for the column.
    addresses_ = db_.Addresses(query_.Sql(), query_.Binds());
    grid_->setHorizontalHeaderLabels(query_.Titles());
    grid_->clearContents();
    grid_->setRowCount(static_cast<int>(addresses_.size()));
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < PanelAddressQuery::kColumns; ++c)
            grid_->setItem(r, c,
                           new QTableWidgetItem(
                               addresses_[static_cast<size_t>(r)]
                                   .feld[static_cast<size_t>(PanelAddressQuery::Component(c))]));
    // The first row becomes current so the memo shows an address at once; addressRowChanged still
    // runs so the memo is cleared when the list is empty.
    if (!addresses_.empty())
        grid_->setCurrentCell(0, 0);
    addressRowChanged();
}

void DbSidePanel::ColumnClicked(int column) {
    query_.ClickColumn(column);
    ReloadAddresses();
}

void DbSidePanel::CategoryChosen(int index) {
    // Each combo item carries a category id as its data, 0 for "Alle".
    query_.SetCategory(katBox_->itemData(index).toInt());
    ReloadAddresses();
}

void DbSidePanel::addressRowChanged() {
    if (tab() != 2)
        return;
    const int r = grid_->currentRow();
    if (r < 0 || r >= static_cast<int>(addresses_.size())) {
        memo_->clear();
        return;
    }
    const std::vector<PageField> fields = PageFields();
    const int i = focused();
    // The focused field's address component (0 with no field focused) and the group mode decide
    // what AddressMemo puts in the memo.
    const int comp = i >= 0 ? AddressComponentOf(fields[static_cast<size_t>(i)], false) : 0;
    memo_->setPlainText(AddressMemo(addresses_[static_cast<size_t>(r)].feld, groupMode(), comp));
}

void DbSidePanel::TransferCurrentAddress() {
    const int r = grid_->currentRow();
    const int i = focused();
    if (r < 0 || r >= static_cast<int>(addresses_.size()) || i < 0)
        return;
    // PlanAddressTransfer decides which fields get which text; an empty result writes nothing and
    // leaves the project unmarked.
    auto writes =
        PlanAddressTransfer(PageFields(), i, groupMode(), addresses_[static_cast<size_t>(r)].feld);
    if (!writes)
        return;
    p_.MarkModified();
    for (const FieldWrite& w : *writes)
        writeField(w.field, w.text);
    emit fieldsChanged();
}

} // namespace plavoro
