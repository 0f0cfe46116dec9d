#pragma once
// The dialogs that make data links from the formula bar: TCbDDE_1 picks a
// table or query, display and link fields, operator and value of a database
// link; TCbDDE_2 takes the column and row of a workbook or text-file link.
#include "formula/datalinks.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace plavoro {

class TCbDDE_1 : public QDialog {
    Q_OBJECT
public:
    // `dde` is connected to `database` (a model path); the lists come from it.
    TCbDDE_1(DDEInterface& dde, std::string database, QWidget* parent = nullptr);
    // The descriptor "@(MDB;...)" after OK.
    const std::string& descriptor() const { return descriptor_; }

private:
    void Select(int kind, const QString& name);
    void LinkFieldChanged(int index);
    void UpdateEnabled();
    void Accept();

    DDEInterface& dde_;
    std::string database_;
    QTabWidget* tabs_ = nullptr;
    QListWidget* tables_ = nullptr;
    QListWidget* queries_ = nullptr;
    QComboBox* display_ = nullptr;
    QComboBox* link_ = nullptr;
    QComboBox* types_ = nullptr;
    QComboBox* op_ = nullptr;
    QLineEdit* value_ = nullptr;
    QPushButton* ok_ = nullptr;
    QString selected_;
    std::string descriptor_;
};

class TCbDDE_2 : public QDialog {
    Q_OBJECT
public:
    explicit TCbDDE_2(int kind, QWidget* parent = nullptr);
    int column() const;
    int row() const;

private:
    QSpinBox* column_ = nullptr;
    QSpinBox* row_ = nullptr;
};

// The program's answers to what creating a link asks: file dialogs and the
// two dialogs above.
class QtLinkDialogs : public LinkDialogs {
public:
    explicit QtLinkDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> ChooseDataFile(int kind, const std::string& title,
                                              const std::string& filter) override;
    std::optional<std::string> ChooseAccessLink(DDEInterface& dde,
                                                const std::string& database) override;
    std::optional<std::pair<int, int>> ChooseCell(int kind) override;

private:
    QWidget* parent_;
};

} // namespace plavoro
