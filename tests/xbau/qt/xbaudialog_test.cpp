// The main window's XBau commands: the save dialog starts in the project's
// folder, a complete project gives a message, missing data are named at
// once and nothing is written; a message is taken back into a project.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/mainwindow_home.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace plavoro;
using test::WhenModal;

namespace {

void CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f :
         QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir())
            CopyTree(f.filePath(), to + "/" + f.fileName());
        else
            QFile::copy(f.filePath(), to + "/" + f.fileName());
    }
}

// Chooses `file` in the next file dialog after checking its name and folder.
void ChooseIn(const QString& dialog, const std::string& folder, const std::string& file) {
    // The handler is registered before the command that opens the dialog is triggered, and it
    // captures by value so the strings outlive ChooseIn; accept is queued so it runs once the
    // handler has returned and the dialog's own event loop is running.
    WhenModal<QFileDialog>([=](QFileDialog* d) {
        QCOMPARE(d->objectName(), dialog);
        // Canonical paths are compared so that a trailing separator or a link in the project
        // folder does not make the same folder look different.
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(QtPath(folder)).canonicalPath());
        // The full path is typed into the name field, so the file is chosen even when it lies
        // outside the folder the dialog shows.
        d->findChild<QLineEdit*>("fileNameEdit")->setText(QtPath(file));
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
}

} // namespace

class XbauDialogTest : public QObject {
    Q_OBJECT

private slots:
    void menuCommandsWriteAndTakeAnApplication() {
        test::MainWindowHome env;
        CopyTree(QtPath(test::DemoDir() + "/XBAU"), QtPath(env.home.path() + "/XBAU"));
        // Every prompt is answered with Ok and kept in `asked`, which the checks below read back
        // through `asked.back()`.
        FixedPrompter prompter(Answer::Ok);
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        env.NewProject(w, "Gr\xFC"
                          "nhof");
        // Enabling depends on the project now open, so it is refreshed before the commands are
        // checked with isEnabled.
        w.UpdateEnabledStates();
        Projekt& p = *w.project();
        // Values are single-byte strings, matching the CP1252 text the prompter returns; a literal
        // is split where the letter after an escape, such as 'd', would otherwise be read as
        // another hex digit.
        for (auto [n, v] : std::vector<std::pair<int, const char*>>{{10, "Wei\xDF"},
                                                                    {20, "B\xFCro S\xFC"
                                                                         "d"},
                                                                    {40, "F\xFCssen"},
                                                                    {48, "7/1, 7/2"},
                                                                    {50, "Neubau Garage"}})
            p.SetStammValue(n, v);

        QAction* exp = w.command("actXbauExport");
        QVERIFY(exp);
        QCOMPARE(exp->text(), QString::fromUtf8("XBau-Antrag erstellen ..."));
        QVERIFY(exp->isEnabled());
        // Gemarkung and Flur are missing: both named, nothing written.
        const std::string target = p.ordner + "antrag.xml";
        ChooseIn("XbauSaveDialog", p.ordner, target);
        exp->trigger();
        QVERIFY(!prompter.asked.empty());
        // The prompt text is CP1252 and is converted to UTF-8 before it is compared with the UTF-8
        // literal.
        QCOMPARE(Utf8FromCp1252(prompter.asked.back().text),
                 std::string("F\xC3\xBCr den XBau-Antrag fehlt: Gemarkung des Baugrundst\xC3\xBC"
                             "cks; Flur des Baugrundst\xC3\xBC"
                             "cks"));
        // The dialog had already accepted the path, so this shows that the refused export wrote
        // nothing there.
        QVERIFY(!FileExists(target));

        // Filling in stamm values 46 and 47 supplies the two items named in the message above, so
        // the same export now goes through.
        p.SetStammValue(46, "F\xFCssen");
        p.SetStammValue(47, "2");
        ChooseIn("XbauSaveDialog", p.ordner, target);
        exp->trigger();
        // Only one word of the success message is checked; the full text is printed when it is
        // missing.
        QVERIFY2(prompter.asked.back().text.find("erstellt") != std::string::npos,
                 prompter.asked.back().text.c_str());
        QVERIFY(FileExists(target));

        // Taken into a second project: the master data come back.
        env.NewProject(w, "Leer");
        w.UpdateEnabledStates();
        Projekt& q = *w.project();
        QCOMPARE(q.name, std::string("Leer"));
        QAction* imp = w.command("actXbauImport");
        QVERIFY(imp && imp->isEnabled());
        // The open dialog is expected to start in the new project's folder, while the file is
        // chosen by full path from the first project's folder.
        ChooseIn("XbauOpenDialog", q.ordner, target);
        imp->trigger();
        // The values match the single-byte strings set on the first project, so the import gives
        // back the encoding the project holds.
        QCOMPARE(w.project()->StammValue(10), std::string("Wei\xDF"));
        QCOMPARE(w.project()->StammValue(48), std::string("7/1, 7/2"));
        QCOMPARE(w.project()->StammValue(46), std::string("F\xFCssen"));
    }
};

QTEST_MAIN(XbauDialogTest)
#include "xbaudialog_test.moc"
