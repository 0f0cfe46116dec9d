// Design mode puts moved fields back where the field-position file has them,
// also after the page's field windows were built anew, and the form view
// offers "alle auf org. Pos." as soon as a field was dragged. The form view
// opens without marking anything changed. A picture's property dialog says
// why OK does not close it.
#include "appcore/prompt.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formview/qt/viewfixture.h"
#include "formview/ui/designdialogs.h"
#include "formview/ui/tcbvclformular.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "project/projekt.h"

#include "common/qtutil.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace plavoro;
using namespace plavoro::test;

class OrgPositionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<FixedPrompter> prompter;
    std::unique_ptr<TCbVclFormular> view;

    TCbVclFormular* Open(int position, bool design) {
        view.reset();
        view = std::make_unique<TCbVclFormular>(*fx->p, position, 1, *prompter);
        view->resize(1000, 900);
        view->show();
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("form view not active");
        if (design)
            Cmd("Entwurf")->trigger();
        return view.get();
    }
    QAction* Cmd(const char* name) { return view->command(QString::fromLatin1(name)); }
    TWEdit* Field(int i) { return view->pageWindow()->display(i); }
    void Drag(QWidget* w, QPoint by) {
        const QPoint from(w->width() / 3, w->height() / 2);
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, from + by / 2);
        QTest::mouseMove(w, from + by);
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
    }

private slots:
    void init() {
        fx = std::make_unique<ViewFixture>();
        prompter = std::make_unique<FixedPrompter>(Answer::Yes);
    }
    void cleanup() {
        view.reset();
        prompter.reset();
        fx.reset();
    }

    void backToTheOriginalPlaceAfterARebuild() {
        Open(ViewFixture::kOnePage, true);
        const QPoint original = Field(0)->pos();
        QVERIFY(!Cmd("OrgPos")->isEnabled());
        Drag(Field(0), QPoint(60, 40));
        QVERIFY(Field(0)->pos() != original);
        // Offered at once, not only after the next command.
        QVERIFY(Cmd("OrgPos")->isEnabled());
        const QPoint moved = Field(0)->pos();

        // The form opened again builds its field windows from the moved record.
        Open(ViewFixture::kOnePage, true);
        QCOMPARE(Field(0)->pos(), moved);
        QVERIFY(Cmd("OrgPos")->isEnabled());
        Cmd("OrgPos")->trigger();
        QCOMPARE(Field(0)->pos(), original);
        QCOMPARE(fx->p->FindForm(ViewFixture::kOnePage)->Page(1)->felder.at(0).verschoben,
                 uint8_t(0));
        QVERIFY(!Cmd("OrgPos")->isEnabled());

        // The same for the field's own "org.Position".
        Drag(Field(0), QPoint(40, 20));
        Open(ViewFixture::kOnePage, true);
        view->pageWindow()->editor(0)->RunCommand(kCmdOrgPosition);
        QCOMPARE(Field(0)->pos(), original);
    }

    // Opening a form of an unchanged project shows nothing as changed.
    void opensUnchanged() {
        fx->p->ClearModified();
        for (int position : {ViewFixture::kOnePage, ViewFixture::kThreePages}) {
            Open(position, false);
            QTest::qWait(600); // the view's poll of the project's flag
            QVERIFY(!view->modified());
            QVERIFY(!fx->p->IsModified());
            QCOMPARE(view->panelText(6), QString());
        }
        // A new project not saved yet: the form itself is unchanged, and the
        // project keeps its own change when the view closes.
        fx->p->MarkModified();
        Open(ViewFixture::kOnePage, false);
        QTest::qWait(600);
        QCOMPARE(view->panelText(6), QString());
        view.reset();
        QVERIFY(fx->p->IsModified());
        // A change in the view shows.
        Open(ViewFixture::kOnePage, false);
        view->pageWindow()->FocusControl(0);
        QTRY_VERIFY(view->pageWindow()->editor(0)->hasFocus());
        QTest::keyClicks(view->pageWindow()->editor(0), QStringLiteral("Haus"));
        view->pageWindow()->CommitControl(0);
        QTRY_COMPARE(view->panelText(6), QString::fromUtf8("geändert"));
    }

    // A linked picture whose name holds an umlaut: the dialog stores the name
    // as model text, and the page window finds the file by it, as printing does.
    void linkedPictureNameThroughTheBoundary() {
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        const std::string disk = fx->dir.path() + "/Grundri\xC3\x9F M\xC3\xBCller.png";
        QVERIFY(red.save(QtPath(disk), "PNG"));
        GrafikListe g;
        g.breite = 100;
        g.hoehe = 100;
        TCbGrafProp d(g, UnitFrame{});
        d.choosePicture = [&]() { return std::optional(PictureChoice{disk, false}); };
        d.findChild<QPushButton*>("Grafik")->click();
        QVERIFY(d.Apply());
        QCOMPARE(d.picture().name, TextFromPath(disk));
        QVERIFY(d.picture().name.find("Grundri\xDF M\xFCller.png") != std::string::npos);
        QVERIFY(!d.picture().eingebettet);

        fx->p->FindForm(ViewFixture::kOnePage)->Page(1)->grafiken.push_back(d.picture());
        Open(ViewFixture::kOnePage, false);
        // The picture is drawn: it is red on the screen.
        TFormular* page = view->pageWindow();
        const QRect at = page->PictureRect(d.picture());
        QVERIFY(at.width() > 4 && at.height() > 4);
        // A corner clear of the field windows that lie over the picture.
        const QColor c = page->canvas()->grab().toImage().pixelColor(at.topLeft() + QPoint(4, 4));
        QVERIFY2(c.red() > 180 && c.green() < 80 && c.blue() < 80, qPrintable(c.name()));
        // The dialog shows the stored name as the path it stands for.
        TCbGrafProp again(d.picture(), UnitFrame{});
        QCOMPARE(again.findChild<QLineEdit*>("Dateiname")->text(), QtPath(disk));
    }

    // OK without a picture, or with a file that is no picture, keeps the
    // dialog open with a message.
    void pictureDialogSaysWhy() {
        const std::string bad = fx->dir.write("kaputt \xC3\xBC.png", "no picture");
        GrafikListe g;
        g.breite = 100;
        g.hoehe = 100;
        UnitFrame units;
        struct Case {
            std::string file;
            const char* message;
        } cases[] = {{std::string(), kMsgNoPictureChosen}, {bad, kMsgPictureUnreadable}};
        for (const Case& c : cases) {
            TCbGrafProp d(g, units);
            d.choosePicture = [&]() -> std::optional<PictureChoice> {
                if (c.file.empty())
                    return std::nullopt;
                return PictureChoice{c.file, true};
            };
            d.show();
            d.findChild<QPushButton*>("Grafik")->click();
            auto answer = BoxAnswerer::Always(QMessageBox::Ok);
            QTimer::singleShot(0, &d, [&] { d.findChild<QPushButton*>("ok")->click(); });
            QTRY_COMPARE(answer->seen().size(), 1);
            QVERIFY2(answer->seen()[0].text.startsWith(FromCp1252(c.message)),
                     qPrintable(answer->seen()[0].text));
            QVERIFY(d.isVisible());
            QCOMPARE(d.result(), 0);
        }
    }
};

QTEST_MAIN(OrgPositionTest)
#include "orgposition_test.moc"
