#pragma once
// The new-project dialog: name, template choice for the state and for the
// general sets, remark, house file. OK runs the project operation and keeps the
// dialog open when it fails.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace plavoro {

class ProjectSession;
struct AppState;

class TCbNeu : public QDialog {
    Q_OBJECT
public:
    TCbNeu(ProjectSession& session, const AppState& app, QWidget* parent = nullptr);

    // The state code of the selected entry of `cmbland`.
    QString selectedState() const;

public slots:
    void accept() override;

private:
    void fillTemplates();

    ProjectSession& session_;
    const AppState& app_;
    QLineEdit* name_;
    QCheckBox* isVorlage_;
    QComboBox* land_;
    QComboBox* vorlageLand_;
    QComboBox* vorlageAll_;
    QLabel* vorlageAllLabel_;
    QPlainTextEdit* bemerkung_;
    QCheckBox* hausAkte_;
};

} // namespace plavoro
