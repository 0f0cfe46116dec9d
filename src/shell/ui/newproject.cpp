/*
 * Dialog that gathers what a new project needs and hands it to the session, which creates the
 * project. The constructor fills the state list from the offered codes and then fills both
 * template lists for the selected state; each later change of state fills them again through
 * fillTemplates. accept collects every field as CP1252 text into NewProjectArgs and closes the
 * dialog only when a state is selected and session_.NewProject succeeds. The session and the
 * application state are held by reference, so both must outlive the dialog.
 */
#include "shell/ui/newproject.h"

#include "appcore/appstate.h"
#include "appcore/states.h"
#include "platform/cp1252.h"
#include "project/projectops.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plavoro {

TCbNeu::TCbNeu(ProjectSession& session, const AppState& app, QWidget* parent)
    : QDialog(parent), session_(session), app_(app) {
    setObjectName(QStringLiteral("TCbNeu"));
    setWindowTitle(QStringLiteral("Neues Projekt erstellen"));
    auto* form = new QFormLayout();
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    // The name starts out as the application's standard project prefix, for the user to complete.
    name_->setText(FromCp1252(app.prefix));
    form->addRow(QStringLiteral("Projektname:"), name_);
    isVorlage_ = new QCheckBox(QStringLiteral("als Projektvorlage"), this);
    isVorlage_->setObjectName(QStringLiteral("isvorlage"));
    form->addRow(QString(), isVorlage_);
    land_ = new QComboBox(this);
    land_->setObjectName(QStringLiteral("cmbland"));
    // Codes that fail IsStateCode get no entry; each entry shows the state's name and carries its
    // code as item data, which selectedState reads back.
    for (const std::string& code : app.offeredCodes)
        if (IsStateCode(code))
            land_->addItem(FromCp1252(StateName(code)), QString::fromStdString(code));
    form->addRow(QString::fromUtf8("verfügbare Bundesländer"), land_);
    vorlageLand_ = new QComboBox(this);
    vorlageLand_->setObjectName(QStringLiteral("vorlage_land"));
    form->addRow(QString::fromUtf8("länderspezifische Vorlage:"), vorlageLand_);
    vorlageAll_ = new QComboBox(this);
    vorlageAll_->setObjectName(QStringLiteral("vorlage_all"));
    vorlageAllLabel_ = new QLabel(QString::fromUtf8("länderübergreifende Vorlage:"), this);
    form->addRow(vorlageAllLabel_, vorlageAll_);
    // Without any offered general set the row is hidden, though fillTemplates still fills its list
    // and accept still reads it.
    vorlageAll_->setVisible(app.anyGeneralSetOffered);
    vorlageAllLabel_->setVisible(app.anyGeneralSetOffered);
    bemerkung_ = new QPlainTextEdit(this);
    bemerkung_->setObjectName(QStringLiteral("bemerkung"));
    bemerkung_->setMaximumHeight(80);
    form->addRow(QStringLiteral("Projektbemerkung:"), bemerkung_);
    hausAkte_ = new QCheckBox(QStringLiteral("Hausakte zum Projekt hinzufügen ..."), this);
    hausAkte_->setObjectName(QStringLiteral("DoHausAkte"));
    form->addRow(QString(), hausAkte_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    // OK is routed to the overridden accept, so it runs the project operation instead of closing
    // the dialog straight away.
    connect(buttons, &QDialogButtonBox::accepted, this, &TCbNeu::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(buttons);

    // The states were added before this connection existed, so their index change fired no refill;
    // the direct call below fills the lists for the first entry.
    connect(land_, &QComboBox::currentIndexChanged, this, [this] { fillTemplates(); });
    fillTemplates();
}

QString TCbNeu::selectedState() const {
    // With no entry in the list the item data is invalid and this returns an empty string.
    return land_->currentData().toString();
}

void TCbNeu::fillTemplates() {
    std::string state = selectedState().toStdString();
    // Both lists go through the same steps: the state list asks the session for the choices of the
    // selected state, the general list for "ALL".
    for (QComboBox* box : {vorlageLand_, vorlageAll_}) {
        box->clear();
        std::vector<std::string> choices =
            session_.TemplateChoices(box == vorlageLand_ ? state : std::string("ALL"));
        for (const auto& c : choices)
            box->addItem(FromCp1252(c));
        // Preselects the standard template; if no entry has that text, the first entry added stays
        // selected.
        box->setCurrentText(QString::fromLatin1(kTemplateStandard));
    }
}

void TCbNeu::accept() {
    NewProjectArgs a;
    // A character CP1252 lacks becomes "?", which no project name may hold, so
    // NewProject refuses the name before any file is touched.
    a.name = ToCp1252(name_->text().trimmed());
    a.remark = ToCp1252(bemerkung_->toPlainText());
    a.stateTemplate = ToCp1252(vorlageLand_->currentText());
    a.generalTemplate = ToCp1252(vorlageAll_->currentText());
    a.stateCode = selectedState().toStdString();
    a.asTemplate = isVorlage_->isChecked();
    a.withHouseFile = hausAkte_->isChecked();
    // With no state selected nothing is created and the dialog stays open.
    if (a.stateCode.empty())
        return;
    // A refused project leaves the dialog open with every entry intact, so the user can correct it
    // and press OK again.
    if (session_.NewProject(a))
        QDialog::accept();
}

} // namespace plavoro
