// Official PDF forms in the windows: the page window draws the PDF page under
// the fields, and the main window's command takes a fillable PDF.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "catalogue/feldpos.h"
#include "catalogue/gfx/pageimage.h"
#include "catalogue/pdfformset.h"
#include "common/fixture_project.h"
#include "common/mainwindow_home.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/ui/pdfformui.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace plavoro;
using test::WhenModal;

namespace {

// MakeForm runs the generator script with the output path and "v1", and returns the path only when
// the script exits with 0 and the file exists. Otherwise it returns an empty string, which
// initTestCase turns into a skip.
std::string MakeForm(const test::TempDir& t) {
    const std::string out = t.file("Bauantrag Prüfung.pdf");
    int rc = test::RunProgram("/usr/bin/python3",
                              {test::TestDataDir() + "/pdfform/make_form.py", out, "v1"});
    return rc == 0 && FileExists(out) ? out : std::string();
}

// The fill colour the test forms give their fields.
bool BoxFill(QColor c) {
    // BoxFill needs blue above 200 and ahead of both red and green by more than 25. For example
    // (180, 190, 230) passes, since 230 > 200, 230-180 = 50 and 230-190 = 40, while white (255,
    // 255, 255) fails because its differences are 0.
    return c.blue() > 200 && c.blue() - c.red() > 25 && c.blue() - c.green() > 25;
}

// A BAY installation that took the test form as its PDF form 1, and a
// project holding that form; `p` stays empty when either step fails.
struct PdfFormProject {
    test::TempDir dir;
    // folder is built from dir.path(), so dir must stay declared before folder: members are
    // initialised in declaration order.
    std::string folder = dir.path() + "/FORMULAR/9.80/";
    FixedPrompter prompter{Answer::Ok};
    std::unique_ptr<Projekt> p;
    // Each step depends on the one before. The SEQ file and fixture display must exist before the
    // import, and the import must give form 1 before that form can be added to the project.
    // Because of the &&, SyncForms runs only when AddPendingForm succeeded.
    explicit PdfFormProject(const std::string& pdf) {
        dir.write("FORMULAR/9.80/FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n");
        test::UseFixtureDisplay(dir.path() + "/FORMULAR/", folder);
        // The settings store lives only for the import, rooted in the same temporary installation.
        SettingsStore store(dir.path() + "/", "PC", "TESTER");
        if (TakeOfficialPdfForm(folder, pdf, store, prompter, nullptr) != 1)
            return;
        auto made = NewProjekt(dir.path() + "/");
        made->name = "Test";
        made->land = "BAY";
        made->formSetFolder = folder;
        made->katalog.Load(folder, "BAY");
        if (made->AddPendingForm(kSetPdf, 1) && made->SyncForms(ScanSource(folder, "BAY", nullptr)))
            p = std::move(made);
    }
};

} // namespace

// initTestCase makes one PDF for the whole run, and each test builds its own installation and
// project from it, so tests do not share forms.
class PdfFormTest : public QObject {
    Q_OBJECT

    test::TempDir pdfDir;
    // pdf stays empty when the form could not be made; every later test is then skipped.
    std::string pdf;

private slots:
    void initTestCase() {
        pdf = MakeForm(pdfDir);
        if (pdf.empty())
            QSKIP("/usr/bin/python3 with reportlab is needed to make the test forms");
    }

    void pageWindowDrawsThePdfPageUnderItsFields() {
        PdfFormProject f(pdf);
        QVERIFY(f.p);
        FixedPrompter& prompter = f.prompter;
        Projekt* p = f.p.get();
        // The test form has two pages, so the loop below covers every page.
        QCOMPARE(p->FindForm(0)->pageCount(), 2);

        for (int page : {1, 2}) {
            TFormular form(*p, 0, page, &prompter);
            form.resize(1100, 900);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(form.pageImage().isPdf());
            // Only page 2 is landscape.
            QCOMPARE(form.landscape(), page == 2);
            // The page alone, without the field windows over it.
            QWidget* canvas = reinterpret_cast<QWidget*>(form.canvas());
            // The image starts black, so a pixel the canvas leaves unpainted fails both the box
            // colour check and the white margin check. Passing only DrawWindowBackground leaves
            // out DrawChildren, so the field windows are not drawn.
            QImage img(canvas->size(), QImage::Format_ARGB32);
            img.fill(Qt::black);
            canvas->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            // k counts the fields of this page in positions() order and is used as the display
            // index, so display k must be the k-th field of the page.
            int k = 0, checked = 0;
            for (const FeldDef& d : form.positions()) {
                if (d.seite != page)
                    continue;
                const QRect r = form.display(k++)->geometry();
                // Every field window lies on its box of the PDF page.
                QVERIFY2(BoxFill(img.pixelColor(r.center())),
                         qPrintable(QStringLiteral("field %1 at %2,%3")
                                        .arg(d.wertIndex)
                                        .arg(r.center().x())
                                        .arg(r.center().y())));
                ++checked;
            }
            // Page 1 carries 11 fields and page 2 carries 2; a different count means fields were
            // dropped or added.
            QCOMPARE(checked, page == 1 ? 11 : 2);
            // Far left of the first field, on the page's margin, is white.
            const QRect first = form.display(0)->geometry();
            // 20 pixels left of the first field's centre line must be page margin, not box or
            // black background.
            QCOMPARE(img.pixelColor(first.left() - 20, first.center().y()), QColor(Qt::white));
        }
    }

    void aChoiceFieldKeepsOnlyItsOptions() {
        PdfFormProject f(pdf);
        QVERIFY(f.p);
        const std::string& folder = f.folder;
        FixedPrompter& prompter = f.prompter;
        Projekt* p = f.p.get();

        // probe only supplies the positions list; the window under test is built after the links
        // file changes.
        TFormular probe(*p, 0, 1, &prompter);
        // A plain text field of page 1 becomes a choice of two options.
        int k = 0, control = -1, index = 0;
        for (const FeldDef& d : probe.positions()) {
            if (d.seite != 1)
                continue;
            // The first page-1 field with stammNr 0 that is no checkbox is chosen. control is its
            // position among page-1 fields and index is its wertIndex.
            if (control < 0 && d.stammNr == 0 && d.art != kArtCheckbox) {
                control = k;
                index = d.wertIndex;
            }
            ++k;
        }
        QVERIFY(control >= 0);
        auto links = LoadPdfLinks(folder, 1);
        QVERIFY(links);
        for (PdfFieldLink& l : links->fields)
            if (l.page == 1 && l.wertIndex == index)
                l.options = {"Massiv", "Holz"};
        QVERIFY(WriteFileAtomic(folder + PdfLinksFileName(1), links->Serialize()));

        TFormular form(*p, 0, 1, &prompter);
        form.resize(1100, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        // Waiting for focus before typing matters, because keys sent earlier would be lost. Tab
        // leaves the field, and leaving is what checks and stores the value.
        auto type = [&](const QString& text) {
            form.FocusControl(control);
            QTRY_VERIFY(form.editor(control) && form.editor(control)->hasFocus());
            QTest::keyClicks(form.editor(control), text);
            QTest::keyClick(form.editor(control), Qt::Key_Tab);
        };
        const size_t before = prompter.asked.size();
        type(QStringLiteral("Stroh"));
        // A value outside the options asks exactly one question, whose text lists them, and stores
        // nothing.
        QCOMPARE(prompter.asked.size(), before + 1);
        QVERIFY2(prompter.asked.back().text.find("Massiv, Holz") != std::string::npos,
                 prompter.asked.back().text.c_str());
        const SeiteArray* page = p->FindForm(0)->Page(1);
        // felder is indexed by wertIndex - 1, because wertIndex counts from 1.
        QCOMPARE(page->felder[static_cast<size_t>(index - 1)].wert, std::string());
        type(QStringLiteral("Holz"));
        // A listed option is stored without another question.
        QCOMPARE(prompter.asked.size(), before + 1);
        QCOMPARE(page->felder[static_cast<size_t>(index - 1)].wert, std::string("Holz"));

        // Alt+Down offers the options; the one picked is stored.
        QStringList offered;
        // The timer fires while the popup runs. With no item active, Down highlights the first, so
        // Return picks "Massiv". If no menu is open, offered stays empty and the comparison below
        // fails.
        QTimer::singleShot(200, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                offered << a->text();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        form.FocusControl(control);
        QTRY_VERIFY(form.editor(control)->hasFocus());
        QTest::keyClick(form.editor(control), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(offered, (QStringList{QStringLiteral("Massiv"), QStringLiteral("Holz")}));
        QCOMPARE(page->felder[static_cast<size_t>(index - 1)].wert, std::string("Massiv"));
        // Picking from the menu asks nothing.
        QCOMPARE(prompter.asked.size(), before + 1);
    }

    // The cases run in order against one folder. No imports as a new form 2, Cancel imports
    // nothing, and Yes replaces form 1. Each time the question names form 1.
    void aNewerVersionIsReplacedOnlyWhenTheUserSaysSo() {
        test::TempDir dir;
        const std::string folder = dir.path() + "/FORMULAR/9.80/";
        SettingsStore store(dir.path() + "/", "PC", "TESTER");
        FixedPrompter first(Answer::Ok);
        QCOMPARE(TakeOfficialPdfForm(folder, pdf, store, first, nullptr), 1);
        const struct {
            Answer answer;
            int form; // the form the import made or replaced; 0 none
        } cases[] = {{Answer::No, 2}, {Answer::Cancel, 0}, {Answer::Yes, 1}};
        for (const auto& c : cases) {
            FixedPrompter prompter(c.answer);
            QCOMPARE(TakeOfficialPdfForm(folder, pdf, store, prompter, nullptr), c.form);
            // The question names the form that would be replaced.
            QVERIFY(!prompter.asked.empty());
            QCOMPARE(prompter.asked.front().buttons, Buttons::YesNoCancel);
            QVERIFY2(prompter.asked.front().text.find("Formulars 1 \"Bauantrag Muster\"") !=
                         std::string::npos,
                     prompter.asked.front().text.c_str());
        }
        // No form 3 exists, so the Yes case replaced a form instead of adding one.
        QCOMPARE(PdfFormTitle(folder, 3), std::string());
    }

    void menuCommandTakesAFillablePdf() {
        test::MainWindowHome env;
        FixedPrompter prompter(Answer::Ok);
        // The window shares env.store, so the settings check below sees what the command wrote.
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        env.NewProject(w, "Prüfung");

        QAction* cmd = w.command("actPdfFormular");
        QVERIFY(cmd);
        QCOMPARE(cmd->text(), QString::fromUtf8("PDF-Formular übernehmen ..."));
        QVERIFY(cmd->isEnabled());
        // The handler runs once the file dialog is modal. It enters the path into the dialog's own
        // line edit, and queues accept so it runs after the handler returns, inside the dialog's
        // event loop.
        WhenModal<QFileDialog>([this](QFileDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("PdfImportDialog"));
            d->findChild<QLineEdit*>("fileNameEdit")->setText(QtPath(pdf));
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        cmd->trigger();
        QVERIFY(!prompter.asked.empty());
        QVERIFY2(prompter.asked.back().text.find("\xFC\x62\x65rnommen") != std::string::npos,
                 prompter.asked.back().text.c_str());
        // The import writes its SEQ file under A12 in the open project's form set folder and sets
        // the A12 flag in the LAENDER section.
        QVERIFY(FileExists(w.project()->formSetFolder + "FKORRA12.SEQ"));
        QVERIFY(env.store.ReadSettingFlag("LAENDER", "A12", "false", true));
        // The open project can choose the new form at once.
        const TFormName* e = w.project()->katalog.Find(kSetPdf, 1);
        QVERIFY(e);
        QCOMPARE(e->title, std::string("Bauantrag Muster"));

        // Saving a form that is no PDF form only tells why.
        QAction* save = w.command("actAmtlichesPdf");
        QVERIFY(save && save->isEnabled());
        const size_t before = prompter.asked.size();
        save->trigger();
        // With no PDF form chosen, saving asks nothing else and shows exactly kMsgNoPdfFormChosen.
        QCOMPARE(prompter.asked.size(), before + 1);
        QCOMPARE(prompter.asked.back().text, std::string(kMsgNoPdfFormChosen));
    }
};

QTEST_MAIN(PdfFormTest)
#include "pdfform_test.moc"
