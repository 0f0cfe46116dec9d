#pragma once
// The dialogs around printing: the page-print dialog for one form, the
// printer selection, the margins dialog with its schematic sheet and the
// progress dialog of a print run, each opened through its bridge function.
#include "formfill/renderrules.h"

#include <QDialog>
#include <QSpinBox>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plavoro {

class SettingsStore;

// The platform's printers as the lists offer them (names cut at " an ").
std::vector<std::string> PrinterListEntries();
// Where the names come from: the system's queues; tests may replace it.
std::function<std::vector<std::string>()>& PrinterNameSource();

// A three-digit page edit: any number up to 999 may be typed, the up-down
// buttons stay between 1 and the limit, which OK checks.
class PageEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit PageEdit(QWidget* parent = nullptr);
    void setLimit(int limit);
    int limit() const { return limit_; }
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int limit_ = 1;
};

// Page-print dialog (one form).
struct PrintPageRequest {
    std::string printerName; // in/out (the dialog changes the current printer)
    int set = 0, number = 0;
    int pageCount = 1;       // form pages without explanation pages
    std::string setName;     // file suffix of the page images ("HES", "A01")
    std::string formFolder;  // form folder without version ("…/FORMULAR/")
    std::string versionName; // "9.80"
    std::string displayName;
    // results
    int fromPage = 1, toPage = 1, copies = 1;
    bool explanation = false, collated = true;
};

class TCbDruckSeite : public QDialog {
    Q_OBJECT
public:
    explicit TCbDruckSeite(PrintPageRequest& rq, QWidget* parent = nullptr);
    int totalPages() const { return total_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void activate();
    void explanationClicked();
    void printerChanged(int index);
    void properties();
    void ok();
    void showSortPicture();

    PrintPageRequest& rq_;
    int total_ = 1;
    QComboBox* drucker_;
    PageEdit* seite_;
    PageEdit* seiteanz_;
    QCheckBox* erlaeuterung_;
    QSpinBox* exemplare_;
    QCheckBox* sort_;
    QLabel* sortPicture_;
    QPushButton* propertie_;
    bool activated_ = false;
};

// Returns true on OK; fills the results of `rq`.
bool PrintPageDialog(QWidget* parent, PrintPageRequest& rq);

// Printer selection.
class TCbDruckerSetup : public QDialog {
    Q_OBJECT
public:
    TCbDruckerSetup(const QString& caption, bool offerHouseFile, bool projectHasHouseFile,
                    QWidget* parent = nullptr);
    bool houseFileChecked() const;

private:
    void choose(int index);
    void showInfo();
    QComboBox* drucker_;
    QLabel *typ_, *standort_, *kommentar_;
    QCheckBox* druckhaus_;
    QPushButton* propertie_;
};

// `caption` empty: "Druckerauswahl". `houseFile` in: offer the check box;
// out: its state (also after cancel).
bool PrinterSetupDialog(QWidget* parent, const std::string& caption, bool& houseFile,
                        bool projectHasHouseFile);

// Margins dialog.
class TCbRand : public QDialog {
    Q_OBJECT
public:
    TCbRand(const std::string& printer, const Margins& m, QWidget* parent = nullptr);
    Margins margins() const; // the edits read as numbers
    // Steps one margin edit by its up-down button.
    void step(QLineEdit* edit, bool up);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void redraw();
    QLineEdit* addEdit(const char* name, double value);
    QLineEdit *links_, *rechts_, *oben_, *unten_;
    QFrame* blatt_;
    QFrame* bereich_;
};

// On OK writes the margins to the settings and makes them current.
bool MarginsDialog(QWidget* parent, const std::string& printer, Margins& m,
                   const SettingsStore& store);

// Progress dialog of a print run.
class TCbAbort : public QDialog {
    Q_OBJECT
public:
    TCbAbort(const std::string& projectName, const std::string& printer,
             std::atomic<int>& abortState, QWidget* parent = nullptr);
    void showProgress(int page, int lastPage, int formNr, int formCount, const QString& name);
    void abortClicked();
    void reject() override;

private:
    std::atomic<int>& abortState_;
    QLabel *label2_, *label3_, *formName_, *seite_, *seiteAnz_, *formNr_, *formAnz_;
    QPushButton* abbruch_;
};

} // namespace plavoro
