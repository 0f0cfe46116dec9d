// A new user's first session, end to end on the demo installation: start the
// program, create a project for Bayern, open the master-data form, type the
// builder's name, close the form, save, end the program; start again, open the
// recent project and find the name.
#include "appcore/appstate.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "formfill/ui/fieldwindows.h"
#include "platform/fsutil.h"
#include "project/projekt.h"
#include "shell/ui/appmain.h"
#include "shell/ui/mainform.h"
#include "shell/ui/newproject.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

using namespace plavoro;
using test::FindData;
using test::WhenModal;

namespace {

TBEdit* BuilderNameEditor(QWidget* view) {
    for (TBEdit* e : view->findChildren<TBEdit*>())
        if (e->info().binding.stammNr == 10)
            return e;
    return nullptr;
}

// Types like a keyboard, umlauts included.
void TypeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, c, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, c, Qt::NoModifier);
    }
}

QString g_seenName;
QString g_shownOnForm;
bool g_step2Ok = false;

void FirstSession(TCbMainForm* w) {
    QObject::connect(w, &TCbMainForm::firstActivation, w, [w] {
        // The master-data form opens from the tree; its view is modal.
        WhenModal<QDialog>(QStringLiteral("TCbVclFormular"), [w](QDialog* view) {
            TBEdit* name = BuilderNameEditor(view);
            QVERIFY(name);
            name->setFocus();
            TypeText(name, QString::fromUtf8("Müller Bau GmbH"));
            QTest::keyClick(name, Qt::Key_Tab);
            auto* close = view->findChild<QAction*>(QStringLiteral("FormSchliessen"));
            QVERIFY(close);
            close->trigger();
        });
        WhenModal<TCbNeu>(QStringLiteral("TCbNeu"), [](TCbNeu* d) {
            auto* land = d->findChild<QComboBox*>("cmbland");
            land->setCurrentIndex(land->findData("BAY"));
            d->findChild<QLineEdit*>("name")->setText(QStringLiteral("Erstes Haus"));
            QTest::mouseClick(d->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        });
        w->command("actNeu")->trigger();
        auto* tree = w->findChild<QTreeWidget*>("PrjTree");
        QTreeWidgetItem* stamm = FindData(tree, 1);
        QVERIFY(stamm);
        emit tree->itemDoubleClicked(stamm, 0);
        w->command("actSpeichern")->trigger();
        QTimer::singleShot(0, w, &QWidget::close);
    });
}

void SecondSession(TCbMainForm* w) {
    QObject::connect(w, &TCbMainForm::firstActivation, w, [w] {
        QAction* recent = w->command("actDatei1");
        QVERIFY(recent->isVisible());
        recent->trigger();
        g_step2Ok = w->projectOpen();
        if (g_step2Ok)
            g_seenName = QString::fromLatin1(w->project()->StammValue(10).c_str());
        // The value shows on the form too.
        WhenModal<QDialog>(QStringLiteral("TCbVclFormular"), [](QDialog* view) {
            if (TBEdit* name = BuilderNameEditor(view))
                g_shownOnForm = QString::fromLatin1(name->Text().c_str());
            view->findChild<QAction*>(QStringLiteral("FormSchliessen"))->trigger();
        });
        auto* tree = w->findChild<QTreeWidget*>("PrjTree");
        if (QTreeWidgetItem* stamm = FindData(tree, 1))
            emit tree->itemDoubleClicked(stamm, 0);
        QTimer::singleShot(0, w, &QWidget::close);
    });
}

} // namespace

class NewUserTest : public QObject {
    Q_OBJECT
private slots:
    void firstSessionToSecondSession() {
        // A private copy of the demo installation, so the run starts fresh.
        test::TempDir home, cfg;
        std::filesystem::copy(test::DemoDir(), home.path(),
                              std::filesystem::copy_options::recursive);
        for (const char* f : {"plav_reg.ini", "plav_reg.ini.lock"})
            std::filesystem::remove(home.path() + "/" + f);
        std::filesystem::remove_all(home.path() + "/DATEN");
        std::filesystem::create_directories(home.path() + "/DATEN");
        qputenv("PLAVORO_HOME", home.path().c_str());
        qputenv("XDG_CONFIG_HOME", cfg.path().c_str());
        qputenv("PLAVORO_LEGACY_REG", "/nonexistent.reg");

        {
            // The first start asks about the internet settings: No.
            auto boxes = test::BoxAnswerer::Always(QMessageBox::No);
            QCOMPARE(RunPlavoro({}, FirstSession), 0);
        }
        QVERIFY(FileExists(home.path() + "/DATEN/Erstes Haus.PRJ"));
        {
            auto boxes = test::BoxAnswerer::Always(QMessageBox::No);
            QCOMPARE(RunPlavoro({}, SecondSession), 0);
            QVERIFY2(boxes->seen().isEmpty(), "the second start asks nothing");
        }
        QVERIFY(g_step2Ok);
        QCOMPARE(g_seenName, QString::fromUtf8("Müller Bau GmbH"));
        QCOMPARE(g_shownOnForm, QString::fromUtf8("Müller Bau GmbH"));
    }
};

QTEST_MAIN(NewUserTest)
#include "newuser_test.moc"
