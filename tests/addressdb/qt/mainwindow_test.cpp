// The main window's address commands open their dialogs on the configured
// database, from the menu as a user clicks them.
#include "addressdb/database.h"
#include "addressdb/ui/adrdialogs.h"
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace plavoro;

namespace {

// Runs `check` on the next modal dialog of type T, then closes it with its
// "Zurueck" button.
template <typename T> void WhenModal(std::function<void(T*)> check, bool* seen) {
    // trigger() blocks in the modal dialog's own event loop, so the check has to come from a
    // timer. It fires inside that loop every 20 ms until a modal widget of type T appears. The
    // timer lives on the heap and is released with deleteLater once it has found the dialog.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, check, seen] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            check(d);
            *seen = true;
            // seen is set before the dialog is closed, so the caller knows the check actually ran.
            // The click ends the modal loop and lets trigger() return.
            d->template findChild<QPushButton*>("Zurueck")->click();
        }
    });
    timer->start();
}

} // namespace

class AddressCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void menuCommandsOpenTheDialogs() {
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "TESTER");
        store.Set(Key::OPTION_SPLASH, "FALSE");
        AppState& app = App();
        // Resetting the process-wide AppState to defaults keeps state from other code out of this
        // test.
        app = AppState();
        app.programFolder = home.path() + "/";
        ComputeFolders(app);
        MakeDirs(app.projectFolder);
        {
            auto db = AddressDb::Open(DbLocationFrom(store), nullptr);
            QVERIFY(db);
            Address a;
            a.feld[0] = QStringLiteral("M\u00FCller");
            QVERIFY(db->AddAddress(a));
            QVERIFY(db->AddCategory(QStringLiteral("Bauherr")));
        }
        FixedPrompter prompter;
        TCbMainForm w(app, store, prompter);
        // Enabled states are only correct after this call, so the checks come after it.
        w.UpdateEnabledStates();
        QAction* adr = w.command("actAdressdatenbank");
        QAction* kat = w.command("actKategorien");
        QVERIFY(adr->isEnabled());
        QVERIFY(kat->isEnabled());
        // Both sit in the "Optionen" menu of the menu bar.
        QMenu* optionen = nullptr;
        // The menu that holds the address command is the one where the category command must also
        // sit.
        for (QAction* m : w.menuBar()->actions())
            if (m->menu() && m->menu()->actions().contains(adr))
                optionen = m->menu();
        QVERIFY(optionen && optionen->actions().contains(kat));

        bool seen = false;
        WhenModal<TCbAdrVerw>(
            [](TCbAdrVerw* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Adress - Verwaltung"));
                auto* grid = d->findChild<QTableView*>("AdrGrid");
                QCOMPARE(grid->model()->rowCount(), 1);
                QCOMPARE(grid->model()->index(0, 0).data().toString(),
                         QStringLiteral("M\u00FCller"));
            },
            &seen);
        // Returns only after the dialog was closed through Zurueck.
        adr->trigger();
        QVERIFY(seen);

        seen = false;
        WhenModal<TCbAddKat>(
            [](TCbAddKat* d) {
                QCOMPARE(d->grid()->rowCount(), 1);
                QCOMPARE(d->grid()->item(0, 0)->text(), QStringLiteral("Bauherr"));
            },
            &seen);
        kat->trigger();
        QVERIFY(seen);
    }
};

QTEST_MAIN(AddressCommandsTest)
#include "mainwindow_test.moc"
