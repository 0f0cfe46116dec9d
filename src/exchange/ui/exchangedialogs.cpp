/*
 * Export and import dialogs for the program's exchange files. TCbExport lists the export choices,
 * a master-data box and three formula modes. On OK it builds an ExportRequest, asks for a file
 * until the user confirms or cancels, and calls ExportData; it closes only when that succeeds.
 * ImportProjectData opens a file, lets OpenExd check it against the project's state, shows
 * TCbImport with the file's blocks and then calls ImportData. Each list item carries its position
 * or block index in Qt::UserRole, which request() and blocks() read back in list order.
 */
#include "exchange/ui/exchangedialogs.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/states.h"
#include "appcore/ui/msgbox.h"
#include "formula/numbersettings.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projekt.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace plavoro {

namespace {

QString U(const std::string& cp1252) {
    return FromCp1252(cp1252);
}

// Auto-default is off on every button, so Enter reaches only the button made default (OK in
// ButtonRow).
QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QListWidget* ChoiceList(QWidget* parent, const char* name) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Extended selection lets the user pick several entries with Shift and Ctrl.
    l->setMinimumSize(360, 220);
    return l;
}

// The buttons "&Alle", "OK" and "Abbruch" in a row at the bottom.
QHBoxLayout* ButtonRow(QDialog* d, QPushButton*& alle, QPushButton*& ok) {
    auto* row = new QHBoxLayout();
    alle = Button(d, "BitBtnAlle", QStringLiteral("&Alle"));
    ok = Button(d, "BitBtnOk", QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = Button(d, "BitBtnAbbruch", QStringLiteral("Abbruch"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    row->addWidget(alle);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The name a file dialog returned, as the file system spells it.
std::string DiskName(const QString& path) {
    return PathFromQt(path);
}

// The project's folder is a disk path, not model text.
QString FolderOf(const Projekt& p) {
    // An empty folder gives an empty QString, so the file dialog opens in its default folder.
    return p.ordner.empty() ? QString() : QtPath(p.ordner);
}

// Every dialog here runs through this, so the application title shows the dialog's title while it
// is open.
int Exec(QDialog& d) {
    SaveAndSetAppTitle(d.windowTitle());
    int r = d.exec();
    RestoreAppTitle();
    return r;
}

} // namespace

// ---- export ----

TCbExport::TCbExport(const Projekt& p, Prompter& prompter, QWidget* parent)
    : QDialog(parent), p_(p), prompter_(prompter), choices_(ExportChoices(p)) {
    setObjectName(QStringLiteral("TCbExport"));
    setWindowTitle(QString::fromUtf8("Exportdaten auswählen - ") + U(StateName(p.land)));

    auto* top = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8("Verfügbare Formulare"), this);
    label->setObjectName(QStringLiteral("Label1"));
    top->addWidget(label);
    list_ = ChoiceList(this, "FormList");
    for (const ExportChoice& c : choices_) {
        auto* it = new QListWidgetItem(U(c.caption), list_);
        // The stored position, not the row number, is what request() hands to the export.
        it->setData(Qt::UserRole, c.position);
    }
    label->setBuddy(list_);
    top->addWidget(list_, 1);
    auto* note = new QLabel(QString::fromUtf8("* länderübergreifende Formulare"), this);
    note->setObjectName(QStringLiteral("Label2"));
    top->addWidget(note);

    stamm_ = new QCheckBox(QStringLiteral("Stammdaten exportieren"), this);
    stamm_->setObjectName(QStringLiteral("StammExport"));
    top->addWidget(stamm_);

    auto* group = new QGroupBox(QStringLiteral("Formeln werden:"), this);
    group->setObjectName(QStringLiteral("Formeln"));
    auto* gl = new QVBoxLayout(group);
    const char* names[3] = {"FormelnNicht", "FormelnExport", "FormelnWerte"};
    const char* texts[3] = {"nicht exportiert", "exportiert", "durch Werte ersetzt"};
    for (int i = 0; i < 3; ++i) {
        modes_[i] = new QRadioButton(QString::fromUtf8(texts[i]), group);
        modes_[i]->setObjectName(QString::fromLatin1(names[i]));
        gl->addWidget(modes_[i]);
    }
    // "nicht exportiert" is preselected. The radio buttons share one group box and exclude each
    // other, so exactly one mode is checked.
    modes_[0]->setChecked(true);
    top->addWidget(group);

    QPushButton *alle = nullptr, *ok = nullptr;
    top->addLayout(ButtonRow(this, alle, ok));
    connect(alle, &QPushButton::clicked, this, &TCbExport::SelectAll);
    connect(ok, &QPushButton::clicked, this, &TCbExport::Ok);
}

void TCbExport::SelectAll() {
    list_->selectAll();
}

ExportRequest TCbExport::request() const {
    ExportRequest rq;
    rq.stamm = stamm_->isChecked();
    // The mode is the index of the checked button, cast to FormelModus: 0 means not exported, 1
    // exported, 2 replaced by values. The button order must therefore match the enum's order.
    for (int i = 0; i < 3; ++i)
        if (modes_[i]->isChecked())
            rq.formeln = static_cast<FormelModus>(i);
    // Project order, whatever order the user clicked them in.
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            rq.positions.push_back(list_->item(i)->data(Qt::UserRole).toInt());
    return rq;
}

std::string TCbExport::AskPath() {
    QFileDialog dlg(this, QStringLiteral("Exportdatei speichern"), FolderOf(p_));
    dlg.setObjectName(QStringLiteral("ExportFileDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::DontConfirmOverwrite); // asked below, in the program's words
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("EXD"));
    dlg.setNameFilter(QStringLiteral("Exportdaten (*.EXD *.exd)"));
    // The proposed name is the project name plus ".EXD". The default suffix adds "EXD" when the
    // user types a name without one.
    dlg.selectFile(U(p_.name) + QStringLiteral(".EXD"));
    if (Exec(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::string();
    return DiskName(dlg.selectedFiles().first());
}

void TCbExport::Ok() {
    ExportRequest rq = request();
    // A request with no forms and no master data is refused with a warning, and the dialog stays
    // open.
    if (rq.positions.empty() && !rq.stamm) {
        prompter_.Tell(kCaptionAttention, exdmsg::kNothingChosen, Icon::Warning);
        return;
    }
    std::string path;
    // This loops until the chosen file does not exist or the user agrees to overwrite it.
    // Answering No reopens the save dialog, and cancelling it returns with the export dialog still
    // open.
    for (;;) {
        path = AskPath();
        if (path.empty())
            return; // the export dialog stays open
        if (!FileExists(path) ||
            prompter_.YesNo(kCaptionAttention, exdmsg::kFileExists, Icon::Question))
            break;
    }
    // ExportData reports its own failures through the prompter. On false, the dialog stays open
    // and `written_` keeps its earlier value.
    if (!ExportData(p_, path, rq, NumberSettings::FromApp(App()), &prompter_))
        return;
    written_ = path;
    accept();
}

bool ExportProjectData(QWidget* parent, const Projekt& p, Prompter& prompter) {
    TCbExport dlg(p, prompter, parent);
    // Accepted comes only from Ok after a successful write; Abbruch rejects.
    return Exec(dlg) == QDialog::Accepted;
}

// ---- import ----

TCbImport::TCbImport(const Projekt& p, const ExdFile& f, QWidget* parent)
    : QDialog(parent), choices_(ImportChoices(p, f)) {
    setObjectName(QStringLiteral("TCbImport"));
    setWindowTitle(QString::fromUtf8("Importdaten auswählen - ") + U(StateName(p.land)));

    auto* top = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8("Verfügbare Daten"), this);
    label->setObjectName(QStringLiteral("Label1"));
    top->addWidget(label);
    list_ = ChoiceList(this, "DataList");
    for (const ImportChoice& c : choices_) {
        auto* it = new QListWidgetItem(U(c.caption), list_);
        it->setData(Qt::UserRole, c.block);
    }
    label->setBuddy(list_);
    top->addWidget(list_, 1);

    stamm_ = new QCheckBox(QStringLiteral("Stammdaten"), this);
    stamm_->setObjectName(QStringLiteral("StammImport"));
    // The box is checked and enabled only when the file holds master data.
    stamm_->setChecked(f.hasStamm);
    // Reading master data clears every entry first; from a file without
    // master data that would only lose the project's own.
    stamm_->setEnabled(f.hasStamm);
    top->addWidget(stamm_);

    QPushButton *alle = nullptr, *ok = nullptr;
    top->addLayout(ButtonRow(this, alle, ok));
    connect(alle, &QPushButton::clicked, this, &TCbImport::SelectAll);
    // OK only accepts; the import itself runs in ImportProjectData after exec returns.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool TCbImport::stamm() const {
    return stamm_->isChecked();
}

std::vector<int> TCbImport::blocks() const {
    std::vector<int> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            out.push_back(list_->item(i)->data(Qt::UserRole).toInt());
    return out;
}

void TCbImport::SelectAll() {
    list_->selectAll();
}

bool ImportProjectData(QWidget* parent, Projekt& p, Prompter& prompter,
                       const FormSpecSource& source) {
    QFileDialog open(parent, QStringLiteral("Importdatei öffnen"), FolderOf(p));
    open.setObjectName(QStringLiteral("ImportFileDialog"));
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    open.setFileMode(QFileDialog::ExistingFile);
    open.setDefaultSuffix(QStringLiteral("EXD"));
    // Older ".BST" files and any other file can be picked as well; OpenExd's result decides
    // whether the import goes on.
    open.setNameFilters({QStringLiteral("Importdatei (*.exd *.EXD)"),
                         QStringLiteral("veraltet (*.BST *.bst)"),
                         QStringLiteral("Alle Dateien (*)")});
    open.selectFile(U(p.name) + QStringLiteral(".EXD"));
    if (Exec(open) != QDialog::Accepted || open.selectedFiles().isEmpty())
        return false;

    // The file is read and its state checked before the project is touched.
    ExdFile f;
    // OpenExd gets the project's state, and any result other than ExdOpen::Ok ends here with the
    // project unchanged.
    if (OpenExd(DiskName(open.selectedFiles().first()), p.land, f, &prompter) != ExdOpen::Ok)
        return false;
    TCbImport dlg(p, f, parent);
    if (Exec(dlg) != QDialog::Accepted)
        return false;
    // ImportData reports through the prompter; its result is used only for the list of added
    // entries.
    ImportResult r = ImportData(p, f, dlg.stamm(), dlg.blocks(), source, &prompter);
    // The project counts as changed when master data was imported or at least one block added
    // something. Chosen blocks that add nothing, without master data, return false.
    return dlg.stamm() || !r.added.empty();
}

} // namespace plavoro
