#pragma once
// The form view's side panel: stored texts for the focused field ("Allgem.",
// "Feld"), the address book ("Adressen"), group mode, and the transfer of
// texts and addresses into the fields of the page.
#include "addressdb/database.h"
#include "addressdb/textkeys.h"
#include "addressdb/transfer.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableWidget;

namespace plavoro {

class Projekt;
class Prompter;
class TFormular;

class DbSidePanel : public QWidget {
    Q_OBJECT
public:
    DbSidePanel(Projekt& p, int formPosition, AddressDb& db, Prompter& prompter,
                QWidget* parent = nullptr);

    void SetPage(TFormular* form);
    // The focus moved to another field: group box, tab and list follow it.
    void FieldFocused();
    int tab() const;
    void SetTab(int tab);
    bool groupMode() const;
    // Reads the categories and the address list again (after the dialog).
    void ReloadAddresses();
    void ReloadList();

    // The fields of the page as the transfer sees them.
    std::vector<PageField> PageFields() const;
    // Double-click actions on the selected entry / the current address.
    void TransferSelectedText();
    void TransferCurrentAddress();
    void InsertData();
    void DeleteData();
    void ColumnClicked(int column);
    void CategoryChosen(int index);
    const PanelAddressQuery& addressQuery() const { return query_; }

    QTabBar* tabBar() const { return tabs_; }
    QListWidget* list() const { return list_; }
    QTableWidget* grid() const { return grid_; }
    QPlainTextEdit* memo() const { return memo_; }
    QCheckBox* groupBox() const { return group_; }
    QComboBox* categoryBox() const { return katBox_; }

    // "Adress-Datenbank öffnen".
    std::function<void()> openAddressDialog;

signals:
    // A transfer wrote into the page.
    void fieldsChanged();

private:
    void tabChanged();
    void listSelectionChanged();
    void addressRowChanged();
    void groupToggled();
    void writeField(int control, const QString& text);
    // Key and table of the text tables for a control of the page.
    TextKey keyOf(int control) const;
    int focused() const;

    Projekt& p_;
    int position_;
    AddressDb& db_;
    Prompter& prompter_;
    QPointer<TFormular> form_;
    PanelAddressQuery query_;
    std::vector<Address> addresses_;
    std::vector<Category> categories_;
    QTabBar* tabs_ = nullptr;
    QListWidget* list_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QCheckBox* group_ = nullptr;
    QWidget* katBar_ = nullptr;
    QComboBox* katBox_ = nullptr;
    QPushButton* insert_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* openDb_ = nullptr;
};

} // namespace plavoro
