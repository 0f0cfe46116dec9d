/*
 * Provides two dialogs over the address database: TCbAdrVerw shows the addresses of one category
 * in a grid and in a one-record form, and TCbAddKat edits the category list. AddressTableModel
 * holds the rows read for a category plus an unsaved map of edits the database would not take;
 * at() prefers those unsaved copies. Every edit, from the grid or the form, goes through Store,
 * which writes at once and reports any failure through onStoreFailed. The dialog opens its
 * database when shown, drops it when closed, and reads the list again after post, cancel or
 * delete, and after a conflicting row. A loading_ flag in each dialog marks widget updates made by
 * the code, so handlers do not write them back.
 */
#include "addressdb/ui/adrdialogs.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "platform/cp1252.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace plavoro {

namespace {

// Every message and caption below is kept as a cp1252 byte literal and turned into a QString here.
QString U(const char* cp1252) {
    return FromCp1252(cp1252);
}

// Nine captions indexed by grid column, not by address component. The form rows use them in the
// same order.
const char* const kColumnCaptions[9] = {"Name 1",
                                        "Name Teil 2 / Vorname",
                                        "Stra\xDF"
                                        "e",
                                        "PLZ",
                                        "Ort",
                                        "Telefon",
                                        "FAX",
                                        "Beruf",
                                        "E-Mail"};

const char* const kAskDeleteAddress = "Soll die gew\xE4hlte Adresse wirklich gel\xF6scht werden ?";
const char* const kStoreFailed = "Die Adresse konnte nicht gespeichert werden. Ihre Eingabe bleibt "
                                 "erhalten; speichern Sie sie sp\xE4ter erneut.";
const char* const kStoreRefused = "Die Adresse wurde nicht gespeichert.";
const char* const kDeleteFailed = "Die Adresse konnte nicht gel\xF6scht werden.";
const char* const kOpenFailed = "Die Adress-Datenbank konnte nicht ge\xF6\x66\x66net werden.";
const char* const kCategoryFailed = "Die Kategorie konnte nicht gespeichert werden.";
const char* const kCategoryDeleteFailed = "Die Kategorie konnte nicht gel\xF6scht werden.";

// A row from "+" that is still blank by this test stays out of the database.
bool IsBlank(const Address& a) {
    return std::all_of(a.feld.begin(), a.feld.end(),
                       [](const QString& t) { return t.isEmpty(); }) &&
           std::all_of(a.kat.begin(), a.kat.end(), [](int k) { return k == 0; });
}

// Creates the button, adds it to the layout and returns it; the hint text goes through U.
QToolButton* NavButton(QWidget* parent, QLayout* l, const char* name, const QString& text,
                       const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(U(hint));
    l->addWidget(b);
    return b;
}

// The record navigator both dialogs share: first, prior, next, last, insert,
// delete, edit, post, cancel, in that order.
QList<QToolButton*> Navigator(QWidget* parent, QLayout* l) {
    // Both dialogs connect these buttons by position, nav[0] to nav[8], so the order of this list
    // is what the connections depend on.
    return {NavButton(parent, l, "NavFirst", QStringLiteral("|\u25C0"), "Erster Datensatz"),
            NavButton(parent, l, "NavPrior", QStringLiteral("\u25C0"), "Voriger Datensatz"),
            NavButton(parent, l, "NavNext", QStringLiteral("\u25B6"), "N\xE4\x63hster Datensatz"),
            NavButton(parent, l, "NavLast", QStringLiteral("\u25B6|"), "Letzter Datensatz"),
            NavButton(parent, l, "NavInsert", QStringLiteral("+"), "Datensatz einf\xFCgen"),
            NavButton(parent, l, "NavDelete", QStringLiteral("\u2212"), "Datensatz l\xF6schen"),
            NavButton(parent, l, "NavEdit", QStringLiteral("\u270E"), "Datensatz bearbeiten"),
            NavButton(parent, l, "NavPost", QStringLiteral("\u2714"), "Daten speichern"),
            NavButton(parent, l, "NavCancel", QStringLiteral("\u2718"), "Bearbeiten abbrechen")};
}

} // namespace

// ---------------------------------------------------------------- model

int AddressTableModel::Component(int column) {
    // Columns 0 and 1 map to components 0 and 1, and columns 2 to 8 map to components 3 to 9, so
    // column 4 shows component 5. Component 2 is never shown or edited here.
    return column < 2 ? column : column + 1;
}

// Load(nullptr, 0) empties the model. Every load also drops the unsaved edits.
void AddressTableModel::Load(AddressDb* db, int categoryId) {
    beginResetModel();
    db_ = db;
    rows_ = db ? db->Addresses(categoryId) : std::vector<Address>{};
    unsaved_.clear();
    endResetModel();
}

// Returns null for a row out of range. An unsaved copy is returned in place of the row as read, so
// text that failed to store stays visible. The pointer can go stale once rows_ grows or is
// reloaded.
const Address* AddressTableModel::at(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    const auto u = unsaved_.find(row);
    return u != unsaved_.end() ? &u->second : &rows_[static_cast<size_t>(row)];
}

// The new row exists only in memory; Store adds it to the database once it gets some text.
int AddressTableModel::AppendBlank() {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), row, row);
    rows_.push_back(Address{});
    endInsertRows();
    return row;
}

UpdateResult AddressTableModel::StoreUnsaved() {
    // Iterates over a copy because Store erases entries of unsaved_ as they succeed.
    const auto pending = unsaved_;
    UpdateResult first = UpdateResult::Unchanged;
    for (const auto& [row, a] : pending) {
        const UpdateResult r = Store(row, a);
        // Every pending row is tried. The result is the first outcome that is neither Updated nor
        // Unchanged, or Unchanged when all of them went through.
        if (first == UpdateResult::Unchanged && r != UpdateResult::Updated &&
            r != UpdateResult::Unchanged)
            first = r;
    }
    return first;
}

int AddressTableModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table, with no children under a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AddressTableModel::data(const QModelIndex& i, int role) const {
    const Address* a = at(i.row());
    if (!a || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return a->feld[static_cast<size_t>(Component(i.column()))];
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal && section >= 0 && section < 9)
        return U(kColumnCaptions[section]);
    // The vertical header numbers rows from 1.
    return o == Qt::Vertical ? QVariant(section + 1) : QVariant();
}

Qt::ItemFlags AddressTableModel::flags(const QModelIndex& i) const {
    const Address* a = at(i.row());
    if (!a)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A protected row can be selected but not edited.
    if (!a->isProtected())
        f |= Qt::ItemIsEditable;
    return f;
}

bool AddressTableModel::setData(const QModelIndex& i, const QVariant& v, int role) {
    const Address* a = at(i.row());
    if (!a || role != Qt::EditRole || a->isProtected())
        return false;
    // The edit is made on a copy; Store decides whether it replaces the row.
    Address changed = *a;
    changed.feld[static_cast<size_t>(Component(i.column()))] = v.toString();
    const UpdateResult r = Store(i.row(), changed);
    // A refusal or failure returns false. A failed text still shows, because Store keeps it in
    // unsaved_.
    return r == UpdateResult::Updated || r == UpdateResult::Unchanged;
}

UpdateResult AddressTableModel::Store(int row, const Address& a) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !db_)
        return UpdateResult::Failed;
    Address& read = rows_[static_cast<size_t>(row)];
    // The row as read decides protection, not the edited copy.
    if (read.isProtected())
        return UpdateResult::Protected;
    UpdateResult r = UpdateResult::Failed;
    // A negative id marks a row not yet in the database. A blank one counts as Unchanged and stays
    // only in memory. A successful insert takes the id it returns, and an insert that returns
    // nothing leaves the result as Failed.
    if (read.id < 0) {
        // A row from "+" reaches the database with its first text.
        if (IsBlank(a)) {
            r = UpdateResult::Unchanged;
        } else if (auto id = db_->AddAddress(a)) {
            r = UpdateResult::Updated;
            read = a;
            read.id = *id;
        }
        if (r == UpdateResult::Unchanged)
            read = a;
    } else {
        // Only Updated or Unchanged replace the row as read; any other result keeps it.
        r = db_->UpdateAddress(read, a);
        if (r == UpdateResult::Updated || r == UpdateResult::Unchanged)
            read = a;
    }
    // Only Failed puts the edit into unsaved_, so that Post can try it again; success removes an
    // earlier pending copy.
    if (r == UpdateResult::Updated || r == UpdateResult::Unchanged)
        unsaved_.erase(row);
    else if (r == UpdateResult::Failed)
        unsaved_[row] = a;
    // The whole row repaints, all nine columns.
    emit dataChanged(index(row, 0), index(row, 8));
    // Every result other than Updated or Unchanged is passed on, when a handler is set.
    if (r != UpdateResult::Updated && r != UpdateResult::Unchanged && onStoreFailed)
        onStoreFailed(r);
    return r;
}

// ---------------------------------------------------------------- grid

void AddressGridView::FinishEditing(bool keep) {
    // Does nothing unless a cell editor is open.
    if (state() != QAbstractItemView::EditingState)
        return;
    // The delegate's editor is the viewport's visible child.
    const auto children = viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Only the first visible child is used. With keep set, its text goes through setData, and so
    // through Store, before it closes.
    for (QWidget* editor : children) {
        if (!editor->isVisible())
            continue;
        if (keep)
            commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
}

// ---------------------------------------------------------------- TCbAdrVerw

TCbAdrVerw::TCbAdrVerw(const DbLocation& where, Prompter& prompter, QWidget* parent)
    : QDialog(parent), where_(where), prompter_(prompter) {
    setObjectName(QStringLiteral("TCbAdrVerw"));
    setWindowTitle(QStringLiteral("Adress - Verwaltung"));
    resize(820, 520);
    // One model serves both the grid and the form, and it is reloaded for each category.
    model_ = new AddressTableModel(this);
    auto* lay = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* katLabel = new QLabel(QStringLiteral("Kategorie:"), this);
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("KategorieFilter"));
    filter_->setMinimumWidth(200);
    katLabel->setBuddy(filter_);
    top->addWidget(katLabel);
    top->addWidget(filter_);
    auto* newKat = new QPushButton(QStringLiteral("neue Kategorie"), this);
    newKat->setObjectName(QStringLiteral("NeueKategorie"));
    top->addWidget(newKat);
    top->addStretch();
    lay->addLayout(top);

    auto* navBar = new QHBoxLayout;
    nav_ = Navigator(this, navBar);
    navBar->addStretch();
    lay->addLayout(navBar);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    grid_ = new AddressGridView(pages_);
    grid_->setObjectName(QStringLiteral("AdrGrid"));
    grid_->setModel(model_);
    grid_->setAlternatingRowColors(true);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    pages_->addTab(grid_, QStringLiteral("Adresstabelle"));

    auto* single = new QWidget(pages_);
    single->setObjectName(QStringLiteral("Einzelansicht"));
    auto* sl = new QHBoxLayout(single);
    auto* form = new QFormLayout;
    for (int c = 0; c < 9; ++c) {
        auto* e = new QLineEdit(single);
        // The name carries the component, not the column, so the third edit is EditFeld3.
        e->setObjectName(QStringLiteral("EditFeld%1").arg(AddressTableModel::Component(c)));
        form->addRow(U(kColumnCaptions[c]) + QLatin1Char(':'), e);
        // Each form edit is written when the user leaves the field.
        connect(e, &QLineEdit::editingFinished, this, [this, c] { singleEdited(c); });
        edits_ << e;
    }
    sl->addLayout(form, 2);
    auto* katGroup = new QGroupBox(QStringLiteral("Kategoriezuordnung:"), single);
    auto* kl = new QFormLayout(katGroup);
    for (int k = 0; k < 5; ++k) {
        auto* row = new QHBoxLayout;
        auto* box = new QComboBox(katGroup);
        box->setObjectName(QStringLiteral("Kat%1").arg(k + 1));
        auto* clear = new QToolButton(katGroup);
        clear->setObjectName(QStringLiteral("KatLeeren%1").arg(k + 1));
        clear->setText(QStringLiteral("X"));
        row->addWidget(box, 1);
        row->addWidget(clear);
        kl->addRow(QStringLiteral("Kategorie %1:").arg(k + 1), row);
        // activated fires only on a user's choice, so setting the boxes from code does not store a
        // category.
        connect(box, &QComboBox::activated, this, [this, k](int i) { categoryChosen(k, i); });
        connect(clear, &QToolButton::clicked, this, [this, k] { ClearCategory(k); });
        katBoxes_ << box;
    }
    sl->addWidget(katGroup, 1);
    pages_->addTab(single, QStringLiteral("Einzelansicht"));
    lay->addWidget(pages_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* back = new QPushButton(U("Zur\xFC\x63k"), this);
    back->setObjectName(QStringLiteral("Zurueck"));
    bottom->addWidget(back);
    lay->addLayout(bottom);

    // Out-of-range targets such as row -1 are clamped inside SetCurrentRow.
    connect(nav_[0], &QToolButton::clicked, this, [this] { SetCurrentRow(0); });
    connect(nav_[1], &QToolButton::clicked, this, [this] { SetCurrentRow(currentRow() - 1); });
    connect(nav_[2], &QToolButton::clicked, this, [this] { SetCurrentRow(currentRow() + 1); });
    connect(nav_[3], &QToolButton::clicked, this,
            [this] { SetCurrentRow(model_->rowCount() - 1); });
    connect(nav_[4], &QToolButton::clicked, this, &TCbAdrVerw::InsertAddress);
    connect(nav_[5], &QToolButton::clicked, this, &TCbAdrVerw::DeleteCurrent);
    // Opens an editor only on an editable cell, which a protected row never has.
    connect(nav_[6], &QToolButton::clicked, this, [this] {
        const QModelIndex i = grid_->currentIndex();
        if (i.isValid() && (model_->flags(i) & Qt::ItemIsEditable))
            grid_->edit(i);
    });
    // Each change is written when it is made. Post stores the cell still being
    // edited (and what could not be stored before), then reads the list again;
    // cancel drops both, and a "+" row that never got a text.
    connect(nav_[7], &QToolButton::clicked, this, [this] {
        // The list is read again only when nothing is left unsaved; otherwise the user's pending
        // text stays on screen.
        if (Post())
            reread();
    });
    connect(nav_[8], &QToolButton::clicked, this, [this] {
        // Closing the editor without committing and reloading drops the unsaved map and any blank
        // "+" row.
        grid_->FinishEditing(false);
        reread();
    });
    model_->onStoreFailed = [this](UpdateResult r) { storeFailed(r); };
    connect(filter_, &QComboBox::activated, this, &TCbAdrVerw::FilterByIndex);
    connect(newKat, &QPushButton::clicked, this, &TCbAdrVerw::OpenCategories);
    connect(back, &QPushButton::clicked, this, [this] {
        // The dialog closes only after every edit has been stored.
        if (Post())
            accept();
    });
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        // Records the stamp of the double-clicked address.
        if (const Address* a = model_->at(i.row()))
            chosenStamp_ = a->stamp;
    });
    // Both a reload and a move of the current cell refresh the form and the navigator.
    connect(model_, &QAbstractItemModel::modelReset, this, &TCbAdrVerw::currentChanged);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TCbAdrVerw::currentChanged);
}

TCbAdrVerw::~TCbAdrVerw() = default;

void TCbAdrVerw::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Runs on every show, so each showing opens the database afresh and starts at "Alle".
    Activate();
}

void TCbAdrVerw::closeEvent(QCloseEvent* e) {
    // The model is emptied before the database is released, so no row outlives its connection.
    model_->Load(nullptr, 0);
    db_.reset();
    QDialog::closeEvent(e);
}

void TCbAdrVerw::Activate() {
    // The old rows go first, so a failed open leaves an empty dialog.
    model_->Load(nullptr, 0);
    QString why;
    db_ = AddressDb::Open(where_, &prompter_, &why, DbCreate::Ask);
    if (!db_) {
        TellDbError(prompter_, kOpenFailed, why);
        return;
    }
    // The schema is upgraded before the categories and addresses are read.
    db_->UpgradeSchema();
    fillCategoryBoxes();
    filter_->setCurrentIndex(0);
    FilterByIndex(0);
}

void TCbAdrVerw::fillCategoryBoxes() {
    loading_ = true;
    categories_ = db_ ? db_->Categories() : std::vector<Category>{};
    // The filter keeps its position, not its category id, and falls back to "Alle" when that
    // position is gone.
    const int keep = filter_->currentIndex();
    filter_->clear();
    // Item data 0 is passed to Load as the category, meaning all addresses.
    filter_->addItem(QStringLiteral("Alle"), 0);
    for (const Category& c : categories_)
        filter_->addItem(c.name, c.id);
    filter_->setCurrentIndex(keep >= 0 && keep < filter_->count() ? keep : 0);
    for (QComboBox* b : katBoxes_) {
        b->clear();
        // The empty item with data 0 stands for an empty slot, which matches a kat value of 0.
        b->addItem(QString(), 0);
        for (const Category& c : categories_)
            b->addItem(c.name, c.id);
    }
    loading_ = false;
}

void TCbAdrVerw::storeFailed(UpdateResult r) {
    // The error text is read now, before any later call on the database can replace it.
    const QString why = db_ ? db_->lastError() : QString();
    // Told after the edit that caused it has finished; a row that changed
    // elsewhere is read again.
    QTimer::singleShot(0, this, [this, r, why] {
        TellDbError(prompter_, r == UpdateResult::Failed ? kStoreFailed : kStoreRefused, why);
        if (r == UpdateResult::Changed)
            reread();
    });
}

bool TCbAdrVerw::Post() {
    // The open editor is committed first so its text reaches the model. Stored rows are then
    // retried, and the result is true only when none is left.
    grid_->FinishEditing(true);
    if (model_->HasUnsaved())
        model_->StoreUnsaved();
    return !model_->HasUnsaved();
}

void TCbAdrVerw::reread() {
    // The row is kept by position and clamped after the reload.
    const int row = currentRow();
    FilterByIndex(filter_->currentIndex());
    SetCurrentRow(row);
}

void TCbAdrVerw::FilterByIndex(int index) {
    // An index out of range falls back to 0, "Alle".
    if (index < 0 || index >= filter_->count())
        index = 0;
    filter_->setCurrentIndex(index);
    model_->Load(db_.get(), filter_->itemData(index).toInt());
    SetCurrentRow(0);
}

int TCbAdrVerw::currentRow() const {
    return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
}

void TCbAdrVerw::SetCurrentRow(int row) {
    if (model_->rowCount() == 0)
        return currentChanged();
    // For example, with 4 rows, -1 becomes 0 and 10 becomes 3.
    row = std::clamp(row, 0, model_->rowCount() - 1);
    grid_->setCurrentIndex(model_->index(row, 0));
    grid_->selectRow(row);
    currentChanged();
}

void TCbAdrVerw::currentChanged() {
    // Without a current row, at(-1) gives null and every field is cleared.
    const Address* a = model_->at(currentRow());
    // Marks these widget updates as coming from the code, so the edit and category handlers return
    // early.
    loading_ = true;
    for (int c = 0; c < 9; ++c) {
        edits_[c]->setText(a ? a->feld[static_cast<size_t>(AddressTableModel::Component(c))]
                             : QString());
        edits_[c]->setReadOnly(!a || a->isProtected());
    }
    for (int k = 0; k < 5; ++k) {
        const int id = a ? a->kat[static_cast<size_t>(k)] : 0;
        // An id not found among the boxes selects the empty item.
        const int i = katBoxes_[k]->findData(id);
        katBoxes_[k]->setCurrentIndex(i < 0 ? 0 : i);
        katBoxes_[k]->setEnabled(a && !a->isProtected());
    }
    loading_ = false;
    // A protected address: no delete button, and the grid does not edit it.
    nav_[5]->setVisible(!a || !a->isProtected());
    nav_[6]->setEnabled(a && !a->isProtected());
}

void TCbAdrVerw::singleEdited(int column) {
    const Address* a = model_->at(currentRow());
    if (loading_ || !a || a->isProtected())
        return;
    const size_t comp = static_cast<size_t>(AddressTableModel::Component(column));
    // A field left without a change causes no database write.
    if (a->feld[comp] == edits_[column]->text())
        return;
    Address changed = *a;
    changed.feld[comp] = edits_[column]->text();
    // The result is not checked here; a failure reaches the user through onStoreFailed.
    model_->Store(currentRow(), changed);
}

void TCbAdrVerw::categoryChosen(int slot, int index) {
    const Address* a = model_->at(currentRow());
    if (loading_ || !a || a->isProtected())
        return;
    Address changed = *a;
    // The chosen item's data is the category id, or 0 for the empty item.
    changed.kat[static_cast<size_t>(slot)] = katBoxes_[slot]->itemData(index).toInt();
    model_->Store(currentRow(), changed);
}

void TCbAdrVerw::ClearCategory(int slot) {
    const Address* a = model_->at(currentRow());
    // The slot must be 0 to 4, matching the five boxes.
    if (!a || a->isProtected() || slot < 0 || slot > 4)
        return;
    Address changed = *a;
    changed.kat[static_cast<size_t>(slot)] = 0;
    // Only a real update refreshes the form, resetting the cleared box.
    if (model_->Store(currentRow(), changed) == UpdateResult::Updated)
        currentChanged();
}

void TCbAdrVerw::InsertAddress() {
    if (!db_)
        return;
    // Any open editor is committed first, so its text is stored on its own row before the new row
    // is added.
    grid_->FinishEditing(true);
    // Stored with its first text, so leaving it blank leaves nothing behind.
    const int r = model_->AppendBlank();
    SetCurrentRow(r);
    // Tab 0 is the grid; on the form tab the first edit takes focus.
    if (pages_->currentIndex() == 0)
        grid_->edit(model_->index(r, 0));
    else
        edits_[0]->setFocus();
}

void TCbAdrVerw::DeleteCurrent() {
    const Address* a = model_->at(currentRow());
    if (!db_ || !a || a->isProtected())
        return;
    const int row = currentRow();
    // A row with a negative id exists only in memory: it goes without a question, and the reload
    // drops it.
    if (a->id >= 0) {
        if (!prompter_.YesNo(kCaptionAttention, kAskDeleteAddress))
            return;
        if (db_->DeleteAddress(a->id) == DeleteResult::Failed)
            TellDbError(prompter_, kDeleteFailed, db_->lastError());
    }
    // After the reload the cursor stays at the same position, clamped to the shorter list.
    FilterByIndex(filter_->currentIndex());
    SetCurrentRow(row);
}

void TCbAdrVerw::OpenCategories() {
    {
        TCbAddKat k(where_, prompter_, this);
        k.exec();
    }
    fillCategoryBoxes();
    currentChanged();
}

// ---------------------------------------------------------------- TCbAddKat

TCbAddKat::TCbAddKat(const DbLocation& where, Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    QString why;
    // The category dialog opens its own connection. If that fails the dialog is still built, and
    // every action checks db_.
    db_ = AddressDb::Open(where, &prompter, &why, DbCreate::Ask);
    if (!db_)
        TellDbError(prompter_, kOpenFailed, why);
    setObjectName(QStringLiteral("TCbAddKat"));
    setWindowTitle(U("Kategorie hinzuf\xFCgen ..."));
    resize(360, 400);
    if (db_)
        db_->UpgradeSchema();
    auto* lay = new QVBoxLayout(this);
    auto* navBar = new QHBoxLayout;
    const QList<QToolButton*> nav = Navigator(this, navBar);
    navBar->addStretch();
    lay->addLayout(navBar);
    grid_ = new QTableWidget(0, 1, this);
    grid_->setObjectName(QStringLiteral("KatGrid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Bezeichnung")});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lay->addWidget(grid_, 1);
    auto* back = new QPushButton(U("&zur\xFC\x63k"), this);
    back->setObjectName(QStringLiteral("Zurueck"));
    auto* bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(back);
    lay->addLayout(bl);

    // Moves the cursor with clamping, and does nothing in an empty grid.
    auto go = [this](int row) {
        if (grid_->rowCount() > 0)
            grid_->setCurrentCell(std::clamp(row, 0, grid_->rowCount() - 1), 0);
    };
    connect(nav[0], &QToolButton::clicked, this, [go] { go(0); });
    connect(nav[1], &QToolButton::clicked, this, [this, go] { go(grid_->currentRow() - 1); });
    connect(nav[2], &QToolButton::clicked, this, [this, go] { go(grid_->currentRow() + 1); });
    connect(nav[3], &QToolButton::clicked, this, [this, go] { go(grid_->rowCount() - 1); });
    connect(nav[4], &QToolButton::clicked, this, &TCbAddKat::InsertCategory);
    connect(nav[5], &QToolButton::clicked, this, &TCbAddKat::DeleteCurrent);
    connect(nav[6], &QToolButton::clicked, this, [this] {
        if (QTableWidgetItem* it = grid_->currentItem())
            grid_->editItem(it);
    });
    // Post and cancel both reload, because each change is already written in itemChanged; a row
    // that never got a name disappears.
    connect(nav[7], &QToolButton::clicked, this, &TCbAddKat::Reload);
    connect(nav[8], &QToolButton::clicked, this, &TCbAddKat::Reload);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (loading_ || !db_)
            return;
        // Names are cut to 50 characters before they are stored.
        const QString name = it->text().left(50);
        const int id = it->data(Qt::UserRole).toInt();
        // A stored category (id > 0) is renamed even to a blank name. A new row is stored only
        // once its name is not blank.
        if (id > 0) {
            if (!db_->RenameCategory(id, name))
                TellDbError(prompter_, kCategoryFailed, db_->lastError());
        } else if (!name.trimmed().isEmpty()) {
            if (auto nid = db_->AddCategory(name)) {
                // setData raises itemChanged again; loading_ keeps that from adding the category a
                // second time.
                loading_ = true;
                it->setData(Qt::UserRole, *nid);
                loading_ = false;
            } else {
                TellDbError(prompter_, kCategoryFailed, db_->lastError());
            }
        }
    });
    Reload();
}

TCbAddKat::~TCbAddKat() = default;

void TCbAddKat::Reload() {
    // Filling the rows must not be taken for user edits.
    loading_ = true;
    grid_->setRowCount(0);
    if (db_)
        for (const Category& c : db_->Categories()) {
            const int r = grid_->rowCount();
            grid_->insertRow(r);
            auto* it = new QTableWidgetItem(c.name);
            it->setData(Qt::UserRole, c.id);
            grid_->setItem(r, 0, it);
        }
    loading_ = false;
}

void TCbAddKat::InsertCategory() {
    // A row without an id: it is stored once it has a name.
    loading_ = true;
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    auto* it = new QTableWidgetItem(QString());
    it->setData(Qt::UserRole, 0);
    grid_->setItem(r, 0, it);
    loading_ = false;
    grid_->setCurrentCell(r, 0);
    grid_->editItem(it);
}

void TCbAddKat::DeleteCurrent() {
    QTableWidgetItem* it = grid_->currentItem();
    if (!it || !db_)
        return;
    const int id = it->data(Qt::UserRole).toInt();
    // Only a stored category asks before deleting; an unsaved row is simply dropped by the reload.
    if (id > 0 && !prompter_.YesNo(kCaptionAttention,
                                   "Soll die gew\xE4hlte Kategorie wirklich gel\xF6scht werden ?"))
        return;
    if (id > 0 && !db_->DeleteCategory(id))
        TellDbError(prompter_, kCategoryDeleteFailed, db_->lastError());
    Reload();
}

void RunAddressManagement(const DbLocation& where, Prompter& prompter, QWidget* parent) {
    // Runs modally and destroys the dialog, and with it the connection, on return.
    TCbAdrVerw d(where, prompter, parent);
    d.exec();
}

void RunCategories(const DbLocation& where, Prompter& prompter, QWidget* parent) {
    TCbAddKat d(where, prompter, parent);
    d.exec();
}

} // namespace plavoro
