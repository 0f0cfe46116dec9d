/*
 * Builds the two data-link dialogs and the bridge that shows them modally. TCbDDE_1 fills its
 * table and query lists from the DDE conversation, loads field names and types for the chosen name
 * through FieldNames, keeps the type combo in step with the link field, and on OK turns the
 * choices into a descriptor through BuildCondition and AccessDescriptor. TCbDDE_2 only collects a
 * one-based column and row, with a column limit that depends on the link kind. QtLinkDialogs runs
 * a file dialog or one of these dialogs and returns nothing when the user cancels.
 */
#include "formula/ui/ddedialogs.h"

#include "platform/cp1252.h"
#include "platform/fsname.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace plavoro {

namespace {

// Converts a literal in the code page handled by FromCp1252, so labels with non-ASCII bytes can be
// written as escaped byte strings.
QString U(const char* cp1252) {
    return FromCp1252(cp1252);
}

// An empty answer gives an empty list; splitting it would instead give one empty entry. Each entry
// is trimmed, so padding around tabs does not reach the lists or combos.
QStringList SplitTabs(const std::string& answer) {
    QStringList out;
    if (answer.empty())
        return out;
    for (const QString& s : FromCp1252(answer).split(u'\t'))
        out << s.trimmed();
    return out;
}

} // namespace

// ---------------------------------------------------------------- TCbDDE_1

TCbDDE_1::TCbDDE_1(DDEInterface& dde, std::string database, QWidget* parent)
    : QDialog(parent), dde_(dde), database_(std::move(database)) {
    setObjectName(QStringLiteral("TCbDDE_1"));
    setWindowTitle(QStringLiteral("Auswahl Tabelle / Abfrage"));
    auto* top = new QVBoxLayout(this);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl"));
    tables_ = new QListWidget(tabs_);
    tables_->setObjectName(QStringLiteral("TabellenListe"));
    queries_ = new QListWidget(tabs_);
    queries_->setObjectName(QStringLiteral("AbfragenListe"));
    tabs_->addTab(tables_, QStringLiteral("Tabellen"));
    tabs_->addTab(queries_, QStringLiteral("Abfragen"));
    top->addWidget(tabs_, 1);

    auto* grid = new QGridLayout;
    display_ = new QComboBox(this);
    display_->setObjectName(QStringLiteral("AnzeigeFeld"));
    link_ = new QComboBox(this);
    link_->setObjectName(QStringLiteral("VerknuepfungsFeld"));
    types_ = new QComboBox(this);
    types_->setObjectName(QStringLiteral("FeldTypen"));
    // The type combo is driven only by LinkFieldChanged, which keeps it on the same index as the
    // link field, so the user never picks a type by hand.
    types_->setEnabled(false);
    op_ = new QComboBox(this);
    op_->setObjectName(QStringLiteral("Operator"));
    // The chosen text goes unchanged to BuildCondition as the operator.
    op_->addItems({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<="),
                   QStringLiteral(">="), QStringLiteral("<"), QStringLiteral(">")});
    value_ = new QLineEdit(this);
    value_->setObjectName(QStringLiteral("Wert"));
    value_->setMaxLength(200);
    auto label = [this](const QString& t, QWidget* buddy) {
        auto* l = new QLabel(t, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("Anzeigefeld:"), display_), 0, 0);
    grid->addWidget(display_, 0, 1, 1, 2);
    // Built through U because the label holds a non-ASCII byte.
    grid->addWidget(label(U("Verkn\xFCpfungsfeld:"), link_), 1, 0);
    grid->addWidget(link_, 1, 1);
    grid->addWidget(types_, 1, 2);
    grid->addWidget(label(QStringLiteral("Operator:"), op_), 2, 0);
    grid->addWidget(op_, 2, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Wert:"), value_), 3, 0);
    grid->addWidget(value_, 3, 1, 1, 2);
    top->addLayout(grid);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so UpdateEnabled can turn OK on and off.
    ok_ = box->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("OKBtn"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    top->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TCbDDE_1::Accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The lists come from the database itself; a conversation left on one of
    // its tables goes back to it.
    if (dde_.topic() != database_) {
        // The old conversation is closed before service and topic change, so later requests go to
        // the new topic.
        dde_.Disconnect();
        dde_.SetService("msaccess");
        dde_.SetTopic(database_);
    }
    // Each list is filled from its own request. A missing answer leaves the list empty, empty
    // names from doubled tabs are dropped, and the rest are sorted without regard to case.
    for (auto [list, answer] :
         {std::pair{tables_, dde_.TableList()}, std::pair{queries_, dde_.QueryList()}}) {
        QStringList names = answer ? SplitTabs(*answer) : QStringList();
        names.removeAll(QString());
        names.sort(Qt::CaseInsensitive);
        list->addItems(names);
    }
    // currentTextChanged also fires with an empty name when a list loses its current item; Select
    // ignores that case.
    connect(tables_, &QListWidget::currentTextChanged, this,
            [this](const QString& n) { Select(0, n); });
    connect(queries_, &QListWidget::currentTextChanged, this,
            [this](const QString& n) { Select(1, n); });
    connect(link_, &QComboBox::currentIndexChanged, this, &TCbDDE_1::LinkFieldChanged);
    connect(value_, &QLineEdit::textChanged, this, [this] { UpdateEnabled(); });
    UpdateEnabled();
    resize(420, 420);
}

// kind is 0 for the tables tab and 1 for the queries tab, and the same number is passed to
// FieldNames.
void TCbDDE_1::Select(int kind, const QString& name) {
    if (name.isEmpty())
        return;
    // A name chosen on one tab clears the choice on the other.
    QListWidget* other = kind == 0 ? queries_ : tables_;
    if (other->currentItem()) {
        // Blocking signals keeps the other list's currentTextChanged from firing while its current
        // item is cleared.
        QSignalBlocker b(other);
        other->setCurrentItem(nullptr);
        other->clearSelection();
    }
    selected_ = name;
    // Everything from the previous choice is cleared first, so a failed FieldNames leaves empty
    // combos, and UpdateEnabled then disables the fields and OK.
    display_->clear();
    link_->clear();
    types_->clear();
    value_->clear();
    std::string names, types;
    if (dde_.FieldNames(kind, ToCp1252(name), database_, names, types)) {
        QStringList n = SplitTabs(names), t = SplitTabs(types);
        display_->addItems(n);
        types_->addItems(t);
        // With signals blocked, addItems does not call LinkFieldChanged once per item; the single
        // call below syncs the type after both combos are filled.
        QSignalBlocker b(link_);
        link_->addItems(n);
    }
    // A direct call is needed because the signal was blocked. After a successful load the link
    // index is 0, so the first field's type is shown; with no fields it is -1 and only the
    // enabling is updated.
    LinkFieldChanged(link_->currentIndex());
    UpdateEnabled();
}

void TCbDDE_1::LinkFieldChanged(int index) {
    // Names and types come from separate answers and may differ in count, so an index beyond the
    // types is ignored.
    if (index >= 0 && index < types_->count())
        types_->setCurrentIndex(index);
    UpdateEnabled();
}

// The field widgets are enabled only when some list has entries and fields were loaded; OK needs a
// selected name as well. For example, if a table is selected but FieldNames failed, display_ is
// empty and everything except the lists is disabled.
void TCbDDE_1::UpdateEnabled() {
    const bool any = tables_->count() + queries_->count() > 0;
    const bool fields = any && display_->count() > 0;
    display_->setEnabled(fields);
    link_->setEnabled(fields);
    op_->setEnabled(fields);
    value_->setEnabled(fields);
    ok_->setEnabled(fields && !selected_.isEmpty());
}

void TCbDDE_1::Accept() {
    // Guards against OK reaching here with no selection or an empty combo.
    if (selected_.isEmpty() || display_->currentIndex() < 0 || link_->currentIndex() < 0)
        return;
    bool ok = false;
    // The link field's type is read as a number; an empty or non-numeric entry falls back to
    // kFieldText.
    int type = types_->currentText().toInt(&ok);
    if (!ok)
        type = kFieldText;
    std::string condition =
        BuildCondition(op_->currentText().toStdString(), ToCp1252(value_->text()), type);
    // Names and value are converted back to the code page before they go into the descriptor.
    descriptor_ = AccessDescriptor(ToCp1252(selected_), ToCp1252(display_->currentText()),
                                   ToCp1252(link_->currentText()), condition);
    // The descriptor is set before accept(), so descriptor() is valid once exec returns Accepted.
    accept();
}

// ---------------------------------------------------------------- TCbDDE_2

TCbDDE_2::TCbDDE_2(int kind, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TCbDDE_2"));
    setWindowTitle(U("Verkn\xFCpfung:"));
    auto* top = new QVBoxLayout(this);
    auto* info = new QLabel(
        kind == kLinkExcel ? QStringLiteral("MS Excel") : QStringLiteral("ASCII-Datei"), this);
    info->setObjectName(QStringLiteral("LinkArt"));
    top->addWidget(info);
    auto* form = new QFormLayout;
    column_ = new QSpinBox(this);
    column_->setObjectName(QStringLiteral("SpaltenNummer"));
    row_ = new QSpinBox(this);
    row_->setObjectName(QStringLiteral("ZeilenNummer"));
    // Both spin boxes are one-based and start at 1; the column limit is lowered below by link
    // kind.
    for (QSpinBox* s : {column_, row_}) {
        s->setRange(1, 1048576);
        s->setValue(1);
    }
    // The workbook kind allows up to 16384 columns, any other kind 9999.
    column_->setMaximum(kind == kLinkExcel ? 16384 : 9999);
    form->addRow(QStringLiteral("Spalten-Nummer:"), column_);
    form->addRow(QStringLiteral("Zeilen-Nummer:"), row_);
    top->addLayout(form);
    setMinimumWidth(280);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    top->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int TCbDDE_2::column() const {
    return column_->value();
}

int TCbDDE_2::row() const {
    return row_->value();
}

// ---------------------------------------------------------------- bridges

std::optional<std::string> QtLinkDialogs::ChooseDataFile(int kind, const std::string& title,
                                                         const std::string& filter) {
    // The classic filter ("Name|*.ext") first, then every format the data
    // services read.
    QString classic = FromCp1252(filter);
    // For "Text|*.txt" the bar is at 4 and the first entry becomes "Text (*.txt)". A name that
    // already holds a parenthesis is used as it stands. A filter with no bar, or one that starts
    // with a bar, adds no entry.
    int bar = classic.indexOf(u'|');
    QStringList filters;
    if (bar > 0)
        filters << classic.left(bar).trimmed() +
                       (classic.left(bar).contains(u'(')
                            ? QString()
                            : QStringLiteral(" (") + classic.mid(bar + 1) + u')');
    if (kind == kLinkAccess)
        filters << QStringLiteral("Datenbanken (*.mdb *.accdb *.db *.sqlite *.sqlite3)");
    else if (kind == kLinkExcel)
        filters << QStringLiteral("Tabellen (*.xls *.xlsx *.ods *.csv)");
    else
        filters << QStringLiteral("Textdateien (*.asc *.txt *.csv)");
    // The catch-all entry always comes last, after the kind-specific formats.
    filters << QStringLiteral("Alle Dateien (*)");
    QString f = QFileDialog::getOpenFileName(parent_, FromCp1252(title), QString(),
                                             filters.join(QStringLiteral(";;")));
    // An empty path means the file dialog was cancelled.
    if (f.isEmpty())
        return std::nullopt;
    // The Qt path is turned into the program's own text form through PathFromQt and TextFromPath.
    return TextFromPath(PathFromQt(f));
}

std::optional<std::string> QtLinkDialogs::ChooseAccessLink(DDEInterface& dde,
                                                           const std::string& database) {
    TCbDDE_1 dlg(dde, database, parent_);
    // An accepted dialog whose descriptor is empty counts as cancelled.
    if (dlg.exec() != QDialog::Accepted || dlg.descriptor().empty())
        return std::nullopt;
    return dlg.descriptor();
}

std::optional<std::pair<int, int>> QtLinkDialogs::ChooseCell(int kind) {
    TCbDDE_2 dlg(kind, parent_);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // The column comes first in the pair, then the row.
    return std::pair{dlg.column(), dlg.row()};
}

} // namespace plavoro
