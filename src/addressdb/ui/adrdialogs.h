#pragma once
// The address management dialog `TCbAdrVerw` ("Adress - Verwaltung") and the
// category dialog `TCbAddKat`. Each owns its own database connection.
#include "addressdb/database.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QTableView>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace plavoro {

class Prompter;

// The addresses of one list as an editable table: the columns "Name 1" to
// "E-Mail" (component 2 is not shown); protected rows are read-only. A row
// added with "+" lives only here until it holds a text; a change that could
// not be stored stays shown (and is tried again) instead of being lost.
class AddressTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AddressTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    static int Component(int column); // 0, 1, 3, ..., 9
    void Load(AddressDb* db, int categoryId);
    // The address as shown (with what was typed but not stored yet).
    const Address* at(int row) const;
    // Appends a blank row that is stored once it holds a text; its row.
    int AppendBlank();
    bool HasUnsaved() const { return !unsaved_.empty(); }
    // Stores every change not stored yet; the first failure's result.
    UpdateResult StoreUnsaved();
    // Told the result of every store that did not succeed.
    std::function<void(UpdateResult)> onStoreFailed;
    int rowCount(const QModelIndex& = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 9; }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    bool setData(const QModelIndex& i, const QVariant& v, int role) override;
    // Stores a changed address (categories included): only its changed
    // columns, and only when the row is still as it was read.
    UpdateResult Store(int row, const Address& a);

private:
    AddressDb* db_ = nullptr;
    std::vector<Address> rows_;      // as read (or last stored)
    std::map<int, Address> unsaved_; // typed, not stored
};

// The address grid: the navigator's post stores the cell being edited first.
class AddressGridView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    // Commits (or with `keep` false, drops) the editor that is open.
    void FinishEditing(bool keep);
};

class TCbAdrVerw : public QDialog {
    Q_OBJECT
public:
    TCbAdrVerw(const DbLocation& where, Prompter& prompter, QWidget* parent = nullptr);
    ~TCbAdrVerw() override;

    AddressDb* db() const { return db_.get(); }
    AddressTableModel* model() const { return model_; }
    // The Stamp of the row last double-clicked.
    int chosenStamp() const { return chosenStamp_; }
    int currentRow() const;
    void SetCurrentRow(int row);
    // Reconnects, upgrades the schema and reads categories and addresses.
    void Activate();
    // "Kategorie:" filter by combo index (0 "Alle").
    void FilterByIndex(int index);
    void DeleteCurrent();
    void InsertAddress();
    void ClearCategory(int slot); // 0..4
    void OpenCategories();
    AddressGridView* grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void currentChanged();
    void fillCategoryBoxes();
    void singleEdited(int column);
    void categoryChosen(int slot, int index);
    void storeFailed(UpdateResult r);
    void reread();
    // Stores what is typed; false (after a message) when something stayed unsaved.
    bool Post();

    DbLocation where_;
    Prompter& prompter_;
    std::unique_ptr<AddressDb> db_;
    AddressTableModel* model_ = nullptr;
    QTabWidget* pages_ = nullptr;
    AddressGridView* grid_ = nullptr;
    QComboBox* filter_ = nullptr;
    QList<QLineEdit*> edits_;
    QList<QComboBox*> katBoxes_;
    QList<QToolButton*> nav_;
    std::vector<Category> categories_;
    int chosenStamp_ = 0;
    bool loading_ = false;
};

class TCbAddKat : public QDialog {
    Q_OBJECT
public:
    TCbAddKat(const DbLocation& where, Prompter& prompter, QWidget* parent = nullptr);
    ~TCbAddKat() override;
    QTableWidget* grid() const { return grid_; }
    void Reload();
    void InsertCategory();
    void DeleteCurrent();

private:
    Prompter& prompter_;
    std::unique_ptr<AddressDb> db_;
    QTableWidget* grid_ = nullptr;
    bool loading_ = false;
};

// Runs the dialogs modally (the main window's and the side panel's hooks).
void RunAddressManagement(const DbLocation& where, Prompter& prompter, QWidget* parent);
void RunCategories(const DbLocation& where, Prompter& prompter, QWidget* parent);

} // namespace plavoro
