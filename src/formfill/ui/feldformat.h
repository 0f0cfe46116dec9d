#pragma once
// The number-format dialog of a number field: one edit with the picture.
#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;

namespace plavoro {

class TCbFeldFormat : public QDialog {
    Q_OBJECT
public:
    // `fieldName` is the field's reference text ("F1[3] "), `picture` its format (CP1252).
    TCbFeldFormat(const std::string& fieldName, const std::string& picture,
                  QWidget* parent = nullptr);
    std::string picture() const;

private:
    QLineEdit* format_;
};

// Shows the dialog modally; the confirmed picture, or nothing.
std::optional<std::string> RunFeldFormat(const std::string& fieldName, const std::string& picture,
                                         QWidget* parent);

} // namespace plavoro
