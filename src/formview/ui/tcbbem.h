#pragma once
// The form remark dialog of the form view: one edit under
// "Bemerkung zum Formular:" with OK and Cancel.
#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;

namespace plavoro {

class TCbBem : public QDialog {
    Q_OBJECT
public:
    // `remark` is CP1252.
    explicit TCbBem(const std::string& remark, QWidget* parent = nullptr);
    std::string remark() const;

private:
    QLineEdit* edit_;
};

// Shows the dialog modally; the confirmed remark, or nothing on Cancel.
std::optional<std::string> RunTCbBem(const std::string& remark, QWidget* parent);

} // namespace plavoro
