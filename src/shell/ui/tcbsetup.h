#pragma once
// The settings dialog "Einstellungen": a fixed-size window with tabs of
// controls over the values of SetupModel. It shows the model's values,
// keeps dependent controls in step and hands the values back on "OK" and
// "&übernehmen"; checks, messages and writes are the model's.
#include "shell/setupmodel.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

namespace plavoro {

class TCbSetup : public QDialog {
    Q_OBJECT
public:
    TCbSetup(AppState& app, const SettingsStore& store, Prompter& prompter,
             QWidget* parent = nullptr);

    SetupModel& model() { return model_; }
    QTabWidget* tabs() const { return tabs_; }

    // Fills every control from the process-wide values and the store.
    void LoadSettingsDialog();
    // Takes the controls into the model and stores them; true when all was stored.
    bool SaveSettingsDialog();

    // The picture dialog of the stamp buttons; returns the chosen file or
    // nothing. Defaults to the program's picture dialog.
    std::function<std::optional<std::string>(QWidget*, const std::string& startFile)> choosePicture;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* buildAllgemein();
    QWidget* buildVerzeichnisse();
    QWidget* buildVariablen();
    QWidget* buildLaender();
    QWidget* buildSaetze();
    QWidget* buildUmgebung();
    QWidget* buildInternet();
    QWidget* buildStempel();
    QWidget* buildFormular();
    QWidget* buildDatenquellen();
    void buildTabRows();

    void takeControls();
    void activate();
    void updateProxyControls();
    void updateSeparatorNames();
    void setGreyLevel(int level);
    void showStamps();
    std::optional<std::string> pickPicture(const std::string& current);

    SetupModel model_;
    QTabWidget* tabs_ = nullptr;
    QWidget* tabRows_ = nullptr;
    QButtonGroup* tabButtons_ = nullptr;

    QCheckBox *cbautodat_, *cbprjdat_, *cbfarbe_, *cbrunden_, *cbnullwerte_, *cbautosave_,
        *cbopenscannetz_, *cbdmeuro_, *cbdoeuro_;
    QLineEdit *prjdat_, *zoom_, *dezdel_, *taudel_, *datdel_, *formatnum_, *formatganz_;
    QLabel *ldtz_, *ldgz_, *ldatz_;
    QLineEdit *prjprefix_, *prjpfad_, *vorlagepfad_, *archivpfad_;
    QCheckBox* cbreimport_;
    QList<QLineEdit*> vars_;
    QList<QLabel*> varLabels_;
    QList<QCheckBox*> states_;
    QWidget* saetzePage_ = nullptr;
    QList<QCheckBox*> sets_;
    QList<QLineEdit*> env_;
    QCheckBox *cbproxy_, *cbuse_ie_, *cbdfue_, *cbautoupdate_;
    QLineEdit *proxy_, *proxyport_, *ftp_, *ftpport_;
    QLineEdit *email_, *mailserver_, *mailuser_, *mailpass_;
    QLabel* ldfue_;
    QComboBox* cmbdfue_;
    QLabel *logo_, *plogo_;
    QLineEdit* logoDatei_;
    QGroupBox* prjStempel_;
    QCheckBox* cbgrauanpa_;
    QCheckBox* cbpdfa_;
    QSlider* grauTrack_;
    QLineEdit* grauEdit_;
    QLabel *grauShape_, *grauLabel_, *grau128_, *grau256_;
    QLineEdit *datenbank_, *asciidat_, *exceldat_, *accessdat_;
    QComboBox* cbdbart_;
    QList<QLabel*> sourceLabels_;
    QPushButton *ok_, *cancel_, *apply_;
};

// Shows the settings dialog: created at its first use and kept for the rest
// of the run, loaded afresh before every showing, shown modally. `project`
// is the open project or nullptr. Returns true when "OK" closed it.
bool ShowSettings(QWidget* parent, AppState& app, const SettingsStore& store, Prompter& prompter,
                  Projekt* project);
// The kept dialog, or nullptr before its first use.
TCbSetup* KeptSettingsDialog();
// Destroys the kept dialog (at the end of the run).
void ReleaseSettingsDialog();

} // namespace plavoro
