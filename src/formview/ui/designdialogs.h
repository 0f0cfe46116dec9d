#pragma once
// The property dialogs of design mode: `TCbProperty` for drawn elements,
// `TCbGrafProp` for placed pictures, `TCbFeldProps` for fields the user
// added. Each edits a copy of the element in layout units and shows
// positions and sizes in the units of `UnitFrame` (centimetres or pixels).
#include "formfill/designmodel.h"
#include "formfill/ui/tformular.h"
#include "project/projekt.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace plavoro {

class Prompter;

// Four entry fields for a place: horizontal and vertical position, width
// and height.
struct PlaceEdits {
    QLineEdit* x = nullptr;
    QLineEdit* y = nullptr;
    QLineEdit* w = nullptr;
    QLineEdit* h = nullptr;
};

class TCbProperty : public QDialog {
    Q_OBJECT
public:
    enum Result { Cancelled = 0, Ok = 1, Deleted = 2 };
    // `offerDelete` shows "&Löschen"; its question goes through `prompter`.
    TCbProperty(const GrafikElement& e, const UnitFrame& units, bool offerDelete,
                Prompter* prompter, QWidget* parent = nullptr);
    const GrafikElement& element() const { return e_; }
    Result result() const { return result_; }
    // Opens the font dialog; unset: the standard one.
    std::function<std::optional<QFont>(const QFont&)> chooseFont;

private:
    void Accept();
    void Delete();
    void ChooseFont();
    void ShowSample();
    GrafikElement e_;
    UnitFrame u_;
    Prompter* prompter_;
    Result result_ = Cancelled;
    PlaceEdits edits_;
    QSpinBox* strength_ = nullptr;
    QLineEdit* text_ = nullptr;
    QLabel* sample_ = nullptr;
    QRadioButton* down_ = nullptr;
    QRadioButton* up_ = nullptr;
};

// Why OK keeps the picture dialog open (CP1252).
extern const char* const kMsgNoPictureChosen;
extern const char* const kMsgPictureUnreadable;

class TCbGrafProp : public QDialog {
    Q_OBJECT
public:
    TCbGrafProp(const GrafikListe& g, const UnitFrame& units, QWidget* parent = nullptr);
    const GrafikListe& picture() const { return g_; }
    // "&Grafik ..." asks it for the file; unset: the program's picture dialog.
    std::function<std::optional<PictureChoice>()> choosePicture;
    // Fails (the dialog stays open) without a readable picture.
    bool Apply();

private:
    void Choose();
    GrafikListe g_;
    UnitFrame u_;
    PlaceEdits edits_;
    QLineEdit* file_ = nullptr;
    std::string path_;
    bool embed_ = true;
};

class TCbFeldProps : public QDialog {
    Q_OBJECT
public:
    // `lineHeight` and `minWidth` are the page window's, in layout units.
    TCbFeldProps(const FieldProps& f, bool stamp, const UnitFrame& units, int lineHeight,
                 int minWidth, QWidget* parent = nullptr);
    const FieldProps& props() const { return f_; }
    bool kindChanged() const { return kindChanged_; }
    void Apply();

private:
    FieldProps f_;
    bool stamp_;
    UnitFrame u_;
    int lineHeight_, minWidth_;
    bool kindChanged_ = false;
    PlaceEdits edits_;
    QComboBox* kind_ = nullptr;
    QCheckBox* single_ = nullptr;
    QCheckBox* noPrint_ = nullptr;
};

// The stored font record of a font the font dialog gave.
LogFont LogFontOf(const QFont& f);

// An added field's record as the dialog edits it, and back.
FieldProps FieldPropsOf(const FeldArray& rec, int lineHeight);
void StoreFieldProps(const FieldProps& f, FeldArray& rec);

} // namespace plavoro
