// Print dialogs on a computer without a printer, and closing the preview
// from the keyboard: nothing ends without a word or a way out.
#include "common/qtutil.h"
#include "printing/fixture.h"

#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "platform/cp1252.h"
#include "print/printjob.h"
#include "print/ui/prevwindow.h"
#include "print/ui/printdialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace plavoro;
using plavoro::test::BoxAnswerer;

class NoPrinterTest : public QObject {
    Q_OBJECT
private slots:
    // "&Einstellung" in both print dialogs says that no printer is set up.
    void settingsButtonSaysThereIsNoPrinter() {
        PrinterNameSource() = [] { return std::vector<std::string>{}; };
        CurrentPrinter().printerName.clear();
        for (const char* dialog : {"TCbDruckSeite", "TCbDruckerSetup"}) {
            PrintPageRequest rq;
            rq.pageCount = 2;
            rq.displayName = "Bauantrag";
            std::unique_ptr<QDialog> d;
            if (std::string(dialog) == "TCbDruckSeite")
                d = std::make_unique<TCbDruckSeite>(rq);
            else
                d = std::make_unique<TCbDruckerSetup>(QString(), false, false);
            d->show();
            auto answerer = BoxAnswerer::Always(QMessageBox::Ok);
            auto* button = d->findChild<QPushButton*>("propertie");
            QVERIFY2(button, dialog);
            QTimer::singleShot(0, d.get(), [&] { button->click(); });
            QTRY_COMPARE(answerer->seen().size(), 1);
            QCOMPARE(answerer->seen()[0].text, FromCp1252(kMsgNoPrinter));
            QVERIFY2(d->isVisible(), dialog);
        }
    }

    // Escape closes the preview like its close button.
    void escapeClosesThePreview() {
        test::TempDir dir;
        auto p = test::MakePrintProject(test::WritePrintFormSet(dir));
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "U");
        FixedPrompter prompter(Answer::No);
        TPrevWindow w(*p, 1, 1, store, prompter);
        bool closed = false;
        w.onClose = [&] { closed = true; };
        w.resize(800, 600);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(closed);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(NoPrinterTest)
#include "noprinter_test.moc"
