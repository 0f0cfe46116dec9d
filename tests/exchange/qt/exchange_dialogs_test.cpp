// Export and import from the main window, driven as a user would: the menu
// command, the dialogs found by object name, the file dialogs and the
// message boxes that appear on the way.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "exchange/exd_fixture.h"
#include "exchange/ui/exchangedialogs.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace plavoro;

namespace {

const std::string kMueller = "M\xFCller";
const std::string kStrasse = "Stra\xDF"
                             "e";

// Answers the modal windows that appear, one step per window, in order. A
// step that opens another modal window must do so queued (`Click`), so the
// script keeps running while that window is shown.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    // The timer looks for a modal window every 20 ms. Each check runs from the event loop, which
    // keeps turning while the application's own modal dialog is open.
    ModalScript() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    void Add(const QString& objectName, Step s) { steps_.push_back({objectName, std::move(s)}); }
    // done() becomes true once every step has run; the tests check it after the menu command
    // returns.
    bool done() const { return next_ == steps_.size(); }
    const QStringList& seen() const { return seen_; }

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // A window equal to last_ is the one the previous step just handled and may still be
        // showing. Because last_ is a QPointer, it becomes null once that window is destroyed.
        if (w == last_ || done() || w->objectName() != steps_[next_].first) {
            // A window the script does not expect, or one a failed step left
            // open: noted and closed after a while, so the test fails instead
            // of waiting for ever.
            if (++strange_ < 150)
                return;
            // 150 checks of 20 ms give an unexpected window about 3 s before it is closed. A
            // QDialog is rejected so its exec() returns.
            strange_ = 0;
            seen_ << "unexpected " + w->objectName() + ": " + w->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(w))
                seen_ << box->text();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
            return;
        }
        strange_ = 0;
        last_ = w;
        // Each handled window adds its name and title to seen_, and a message box adds its text as
        // well. So in a run of dialog, box, ... the box text is seen()[2].
        seen_ << w->objectName() + ": " + w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w))
            seen_ << box->text();
        steps_[next_++].second(w);
    }
    QTimer timer_;
    std::vector<std::pair<QString, Step>> steps_;
    size_t next_ = 0;
    QPointer<QWidget> last_;
    QStringList seen_;
    int strange_ = 0;
};

// The click is queued, so Poll returns before the button's handler opens the next modal window.
void Click(QWidget* parent, const char* name) {
    auto* b = parent->findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
}

void ClickBox(QWidget* w, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QVERIFY(box);
    QMetaObject::invokeMethod(box->button(which), "click", Qt::QueuedConnection);
}

void ChooseFile(QWidget* w, const std::string& path) {
    QPointer<QFileDialog> d = qobject_cast<QFileDialog*>(w);
    QVERIFY(d);
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name);
    // Typed as a user would: the whole path into the file-name field.
    const QString file = QString::fromStdString(path);
    // Typing and accepting happen later, from the event loop. The dialog as context object drops
    // the call if the dialog is gone by then.
    QTimer::singleShot(0, d, [d, name, file] {
        name->setText(file);
        // A mismatch is only logged; the test sees its result in the file that gets written or
        // read.
        if (d->selectedFiles().value(0) != file)
            qWarning() << "the file dialog chose" << d->selectedFiles();
        QMetaObject::invokeMethod(d, "accept");
    });
}

QStringList Texts(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// With PLAVORO_SHOTS set: the dialog as a picture, and under an X server the
// whole screen as ImageMagick sees it.
void Shot(QWidget* w, const QString& name) {
    QByteArray dir = qgetenv("PLAVORO_SHOTS");
    if (dir.isEmpty())
        return;
    // The wait gives the dialog time to paint before it is grabbed.
    QTest::qWait(100);
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    if (!qgetenv("DISPLAY").isEmpty())
        QProcess::execute("import", {"-window", "root",
                                     QString::fromLocal8Bit(dir) + "/" + name + "-screen.png"});
}

struct Env {
    test::TempDir home;
    SettingsStore store{home.path() + "/", "PC", "TESTER"};
    std::string projectFile;
    Env() {
        AppState& app = App();
        // App() is shared by all tests, so it is reset, and the folders are worked out again from
        // the temporary program folder.
        app = AppState();
        app.programFolder = home.path() + "/";
        ComputeFolders(app);
        std::string fs = test::WriteExchangeFormSet(home);
        MakeDirs(app.projectFolder);
        app.user = "TESTER";
        app.autoSave = false;
        store.Set(Key::OPTION_SPLASH, "FALSE");
        auto p = test::ExchangeProject(app.projectFolder, fs, "Haus " + kMueller,
                                       {{0, 1}, {1, 3}, {0, 5}, {8, 1}});
        p->FindForm(3)->bemerkung = kStrasse;
        p->SetStammValue(12, kMueller);
        p->SetStammValue(2, "wird geleert");
        // The line break in this value becomes byte 0x8A in the exported file.
        p->SetFieldValue(1, 1, 0, "Bauherr " + kMueller + "\nzweite Zeile");
        p->SetFieldValue(3, 1, 1, "3");
        // With field 2 set to 3, the formula gives 3 * 4 = 12, which the export writes as "12,00"
        // when formulas are exported as values.
        p->SetFieldValue(3, 1, 4, ":=F1[2]*4");
        if (!SaveProjekt(*p))
            qFatal("cannot save the fixture project");
        projectFile = p->FullPath();
    }
};

} // namespace

class ExchangeDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void exportThroughTheMainWindow() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        // Import stays disabled until a project is open.
        QVERIFY(!w.command("actImport")->isEnabled());
        QVERIFY(w.OpenProjectPath(env.projectFile));
        QVERIFY(w.command("actExportPlavoro")->isEnabled());
        QVERIFY(w.command("actImport")->isEnabled());

        const std::string out = App().projectFolder + "Ausgabe M\xC3\xBCller.EXD"; // a UTF-8 name
        ModalScript script;
        script.Add("TCbExport", [](QWidget* d) {
            QCOMPARE(d->windowTitle(), QString::fromUtf8("Exportdaten auswählen - Bayern"));
            auto* list = d->findChild<QListWidget*>("FormList");
            QCOMPARE(Texts(list), (QStringList{" Bauantrag", QString::fromUtf8("*Wohnfläche"),
                                               QString::fromUtf8(" Lageplan  (Straße)")}));
            QVERIFY(d->findChild<QRadioButton*>("FormelnNicht")->isChecked());
            QCOMPARE(d->findChild<QGroupBox*>("Formeln")->title(),
                     QStringLiteral("Formeln werden:"));
            Shot(d, "export");
            // Pressing OK with nothing selected brings up a warning box, and the export dialog
            // stays open for the next step.
            Click(d, "BitBtnOk"); // nothing chosen yet
        });
        script.Add("MessageBox", [](QWidget* b) { ClickBox(b, QMessageBox::Ok); });
        // This is the same export dialog again; it is accepted because the warning box, not this
        // dialog, was the last window handled.
        script.Add("TCbExport", [](QWidget* d) {
            QVERIFY(d->isVisible());
            Click(d, "BitBtnAlle");
            QTest::qWait(50);
            QCOMPARE(d->findChild<QListWidget*>("FormList")->selectedItems().size(), 3);
            d->findChild<QCheckBox*>("StammExport")->setChecked(true);
            d->findChild<QRadioButton*>("FormelnWerte")->setChecked(true);
            Click(d, "BitBtnOk");
        });
        script.Add("ExportFileDialog", [out](QWidget* f) { ChooseFile(f, out); });
        w.command("actExportPlavoro")->trigger();
        QVERIFY2(script.done(), qPrintable(script.seen().join(" | ")));
        // seen()[0] is the first dialog, [1] is the box's name and title, and [2] is the box's
        // text.
        QCOMPARE(script.seen()[2],
                 QString::fromUtf8("Es wurde kein Daten\nzum Exportieren ausgewählt"));
        QVERIFY(script.seen()[1].endsWith("A C H T U N G !"));

        std::string bytes = test::ReadAll(out);
        // Master datum n is written as number n - 1: datum 2 becomes 001 and datum 12 becomes 011.
        // Fields are written 1-based, so field index 1 becomes 002 and index 4 becomes 005. The
        // empty 1/3 form still gets its own block.
        const std::string expected =
            "BAY\nVERSION 9.83\n" + App().projectFolder + "Haus " + kMueller +
            "\nStammdatenanfang\n001=wird geleert\n011=" + kMueller +
            "\nStammdatenende\nFormularanfang   0   1\n01 001 Bauherr " + kMueller +
            "\x8Azweite Zeile\nFormularende\nFormularanfang   1   3\n"
            "Formularende\nFormularanfang   0   5 " +
            kStrasse + "\n01 002 3\n01 005 12,00\nFormularende\n";
        QCOMPARE(QByteArray::fromStdString(bytes), QByteArray::fromStdString(expected));
        // Writing an export leaves the project unmodified.
        QVERIFY(!w.project()->IsModified());

        // The file exists: No asks for another name; cancelling that leaves the
        // export dialog open, and Abbruch ends it without writing.
        ModalScript again;
        again.Add("TCbExport", [](QWidget* d) {
            d->findChild<QListWidget*>("FormList")->item(0)->setSelected(true);
            Click(d, "BitBtnOk");
        });
        again.Add("ExportFileDialog", [out](QWidget* f) { ChooseFile(f, out); });
        again.Add("MessageBox", [](QWidget* b) { ClickBox(b, QMessageBox::No); });
        // The second file dialog is cancelled, which returns the user to the export dialog instead
        // of ending the export.
        again.Add("ExportFileDialog",
                  [](QWidget* f) { QMetaObject::invokeMethod(f, "reject", Qt::QueuedConnection); });
        again.Add("TCbExport", [](QWidget* d) { Click(d, "BitBtnAbbruch"); });
        w.command("actExportPlavoro")->trigger();
        QVERIFY2(again.done(), qPrintable(again.seen().join(" | ")));
        QVERIFY(again.seen().contains(
            QString::fromUtf8("Exportdatei besteht bereits\nsoll diese überschrieben werden ?")));
        // The file keeps the bytes of the first export.
        QCOMPARE(test::ReadAll(out), bytes);
    }

    void importThroughTheMainWindow() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        QVERIFY(w.OpenProjectPath(env.projectFile));
        const int rowsBefore = w.findChild<QTreeWidget*>("PrjList")->topLevelItemCount();
        const std::string seed = test::TestDataDir() + "/exd/current.EXD";

        ModalScript script;
        script.Add("ImportFileDialog", [seed](QWidget* f) { ChooseFile(f, seed); });
        script.Add("TCbImport", [](QWidget* d) {
            QCOMPARE(d->windowTitle(), QString::fromUtf8("Importdaten auswählen - Bayern"));
            auto* list = d->findChild<QListWidget*>("DataList");
            QCOMPARE(Texts(list),
                     (QStringList{"Lageplan", QString::fromUtf8("Wohnfläche (Garage Süd)"),
                                  "Bauantrag"}));
            auto* stamm = d->findChild<QCheckBox*>("StammImport");
            QVERIFY(stamm->isChecked());
            QCOMPARE(stamm->text(), QStringLiteral("Stammdaten"));
            // Items 0 and 2, Lageplan and Bauantrag, are the ones imported; Wohnfläche is left
            // out.
            list->item(0)->setSelected(true);
            list->item(2)->setSelected(true);
            Shot(d, "import");
            Click(d, "BitBtnOk");
        });
        w.command("actImport")->trigger();
        QVERIFY2(script.done(), qPrintable(script.seen().join(" | ")));

        Projekt& p = *w.project();
        // The project grows from 5 forms to 7. The new forms take positions 5 and 6, in the order
        // the file lists them.
        QCOMPARE(p.formCount(), 7);
        QCOMPARE(p.FindForm(5)->nummer, 5);
        // The project already holds a form 5, and the imported one is its copy 2.
        QCOMPARE(p.FindForm(5)->kopie, 2);
        QCOMPARE(p.FieldValue(5, 1, 0), kMueller + "\n" + kStrasse);
        QCOMPARE(p.FieldValue(5, 1, 4), std::string(":=F1[2]*F1[3]"));
        QCOMPARE(p.FindForm(6)->nummer, 1);
        QCOMPARE(p.FieldValue(6, 2, 0), std::string("zweite Seite"));
        QCOMPARE(p.StammValue(12), kMueller);
        QCOMPARE(p.StammValue(600), std::string("letzter Eintrag"));
        // After the import, master datum 2 reads empty, no longer "wird geleert".
        QCOMPARE(p.StammValue(2), std::string());
        QVERIFY(p.IsModified());
        // Each added form shows up as one more top-level row in the project tree.
        QCOMPARE(w.findChild<QTreeWidget*>("PrjList")->topLevelItemCount(), rowsBefore + 2);
    }

    void refusedFilesChangeNothing() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        QVERIFY(w.OpenProjectPath(env.projectFile));
        const std::string other = env.home.write("hessen.EXD", "HES\nVERSION 9.83\nx\n"
                                                               "Stammdatenanfang\n011=x\n"
                                                               "Stammdatenende\n");
        // The first 16 bytes of a PNG file, NUL bytes included, so this file is not text at all.
        const std::string binary =
            env.home.write("bild.EXD", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
        for (const std::string& file : {other, binary}) {
            ModalScript script;
            script.Add("ImportFileDialog", [file](QWidget* f) { ChooseFile(f, file); });
            script.Add("MessageBox", [](QWidget* b) { ClickBox(b, QMessageBox::Ok); });
            w.command("actImport")->trigger();
            QVERIFY2(script.done(), qPrintable(script.seen().join(" | ")));
            // For both files the box is the "A C H T U N G !" warning with the same text, and form
            // count, master data and modified state stay as they were.
            QVERIFY(script.seen()[1].endsWith("A C H T U N G !"));
            QCOMPARE(script.seen()[2],
                     QString::fromUtf8("\n\nUngültige Importdatei oder\nungültiges Bundesland"));
            QCOMPARE(w.project()->formCount(), 5);
            QCOMPARE(w.project()->StammValue(2), std::string("wird geleert"));
            QVERIFY(!w.project()->IsModified());
        }

        // A file without master data offers none; cancelling changes nothing.
        ModalScript old;
        old.Add("ImportFileDialog",
                [](QWidget* f) { ChooseFile(f, test::TestDataDir() + "/exd/old502.EXD"); });
        old.Add("TCbImport", [](QWidget* d) {
            auto* stamm = d->findChild<QCheckBox*>("StammImport");
            QVERIFY(!stamm->isChecked());
            // The old file has no master data, so its master-data box is both unchecked and
            // disabled.
            QVERIFY(!stamm->isEnabled());
            QCOMPARE(Texts(d->findChild<QListWidget*>("DataList")),
                     (QStringList{"Lageplan (Altname)", "Baubeschreibung"}));
            // Both clicks are queued and run in order: everything is selected first, then the
            // dialog is cancelled.
            Click(d, "BitBtnAlle");
            Click(d, "BitBtnAbbruch");
        });
        w.command("actImport")->trigger();
        QVERIFY2(old.done(), qPrintable(old.seen().join(" | ")));
        QCOMPARE(w.project()->formCount(), 5);
        QVERIFY(!w.project()->IsModified());
    }

    // A project in a folder named "Büro Groß": both file dialogs start there,
    // and a value holding "Š" is named before the export writes it.
    void dialogsStartInTheProjectFolderAndChangingValuesAreNamed() {
        Env env;
        // The folder name is written in UTF-8, so the test checks that the dialogs keep non-ASCII
        // paths intact.
        const std::string folder = App().projectFolder + "B\xC3\xBCro Gro\xC3\x9F/";
        QVERIFY(MakeDirs(folder));
        auto p = test::ExchangeProject(folder, App().formSetFolder, "Haus", {{0, 1}});
        p->SetFieldValue(1, 1, 0, "\x8Akoda");
        QVERIFY(SaveProjekt(*p));
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        QVERIFY(w.OpenProjectPath(p->FullPath()));
        const QString expected = QString::fromUtf8("Büro Groß");

        const std::string out = folder + "Haus.EXD";
        ModalScript script;
        script.Add("TCbExport", [](QWidget* d) {
            Click(d, "BitBtnAlle");
            Click(d, "BitBtnOk");
        });
        script.Add("ExportFileDialog", [out, expected](QWidget* f) {
            // The file dialog opens in the project's own folder.
            QCOMPARE(qobject_cast<QFileDialog*>(f)->directory().dirName(), expected);
            ChooseFile(f, out);
        });
        script.Add("MessageBox", [](QWidget* b) {
            Shot(b, "export-warning");
            ClickBox(b, QMessageBox::Ok);
        });
        w.command("actExportPlavoro")->trigger();
        QVERIFY2(script.done(), qPrintable(script.seen().join(" | ")));
        // Here the warning comes after the file is chosen: seen()[2] is the box's title and
        // seen()[3] its text.
        QVERIFY(script.seen().value(3).contains(QString::fromUtf8("Das Zeichen \"Š\"")));
        QVERIFY(script.seen().value(3).contains(
            QString::fromUtf8("Formular 1 (Bauantrag), Seite 1, Feld 1")));
        QVERIFY(FileExists(out));

        ModalScript open;
        open.Add("ImportFileDialog", [expected](QWidget* f) {
            // The import dialog starts in the same folder; cancelling it ends the import.
            QCOMPARE(qobject_cast<QFileDialog*>(f)->directory().dirName(), expected);
            QMetaObject::invokeMethod(f, "reject", Qt::QueuedConnection);
        });
        w.command("actImport")->trigger();
        QVERIFY2(open.done(), qPrintable(open.seen().join(" | ")));
    }
};

QTEST_MAIN(ExchangeDialogsTest)
#include "exchange_dialogs_test.moc"
