// Project names with umlauts, "ß" and other CP1252 characters through the
// program's windows: the new-project dialog, caption and header, the PDF export,
// the project browser's list, open, copy, rename and delete, and files named on
// the command line in UTF-8 or in CP1252 bytes.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "common/formset_fixture.h"
#include "common/mainwindow_home.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/ui/pdfexportui.h"
#include "project/browser.h"
#include "project/projectfile.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"
#include "shell/gfx/startpicture.h"
#include "shell/ui/appmain.h"
#include "shell/ui/mainform.h"
#include "shell/ui/newproject.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace plavoro;

namespace {

std::string U8(const QString& s) {
    return s.toUtf8().toStdString();
}

// A program folder with the fixture form set and a project folder whose own
// name holds an umlaut.
struct Env : test::MainWindowHome {
    Env() : MainWindowHome(Options().ProjectFolderName("Projekte J\xC3\xB6rg")) {}
};

template <typename T> void WhenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

// Answers the next input box with `text`; records its preset.
void AnswerInput(const QString& text, QString* preset = nullptr) {
    WhenModal<QInputDialog>([text, preset](QInputDialog* box) {
        if (preset)
            *preset = box->textValue();
        box->setTextValue(text);
        box->accept();
    });
}

void CreateThroughDialog(TCbMainForm& w, const QString& name) {
    WhenModal<TCbNeu>([name](TCbNeu* d) {
        auto* land = d->findChild<QComboBox*>("cmbland");
        land->setCurrentIndex(land->findData("BAY"));
        d->findChild<QComboBox*>("vorlage_land")->setCurrentIndex(0);
        d->findChild<QLineEdit*>("name")->setText(name);
        QTest::mouseClick(d->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        // A refused name leaves the dialog open: the test closes it.
        QTimer::singleShot(300, d, [d] {
            if (d->isVisible())
                d->reject();
        });
    });
    w.command("actNeu")->trigger();
}

std::vector<std::string> TopBookmarks(const std::string& file) {
    QPDF pdf;
    pdf.processFile(file.c_str());
    std::vector<std::string> out;
    for (auto& it : QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines())
        out.push_back(it.getTitle());
    return out;
}

void Select(TOrvListView* list, const QString& name) {
    QTreeWidgetItem* it = list->row(name);
    QVERIFY2(it, qPrintable(name));
    list->setCurrentItem(it);
    it->setSelected(true);
}

QStringList Rows(TOrvListView* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

std::string g_openedName;
QString g_caption;

void CloseWhenOpened(TCbMainForm* w) {
    QObject::connect(w, &TCbMainForm::firstActivation, w, [w] {
        g_openedName = w->projectOpen() ? w->project()->name : std::string();
        g_caption = w->windowTitle();
        QTimer::singleShot(50, w, &QWidget::close);
    });
}

} // namespace

class NamesTest : public QObject {
    Q_OBJECT
private slots:
    void throughTheProgram_data() {
        QTest::addColumn<QString>("name");
        for (const char* n : {"Müller Neubau", "Straße 1", "Ærø", "Œuvre", "Zürich-€"})
            QTest::newRow(n) << QString::fromUtf8(n);
    }

    void throughTheProgram() {
        QFETCH(QString, name);
        const std::string model = ToCp1252(name);
        Env env;
        const std::string folder = App().projectFolder;
        auto boxes = test::BoxAnswerer::Always(QMessageBox::Yes);
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();

        // Created through the dialog: the file on disk has the UTF-8 name.
        CreateThroughDialog(w, name);
        QVERIFY(w.projectOpen());
        const std::string prj = folder + U8(name) + ".PRJ";
        QVERIFY2(FileExists(prj), prj.c_str());
        for (const DirEntry& e : ListDir(folder))
            QVERIFY2(IsUtf8(e.name), e.name.c_str());
        QCOMPARE(w.project()->name, model);
        QCOMPARE(w.findChild<QLabel*>("LPrjName")->text(), name);
        // The tree's root shows the file's path as it reads.
        auto* tree = w.findChild<QTreeWidget*>("PrjTree");
        QCOMPARE(tree->topLevelItem(0)->text(0), QtPath(prj));
        QVERIFY(w.windowTitle().contains(QStringLiteral(" - ") + name + QStringLiteral(" (")));
        QCOMPARE(ReadProjectSummary(prj).name, model);
        // The recent-files list keeps the path in the settings file's code page.
        QCOMPARE(env.store.Get(Key::DATEIEN_DATEI1), TextFromPath(prj));

        // The program's PDF export proposes "<name>.PDF" and writes the chosen file.
        const std::string pdf = folder + U8(name) + ".pdf";
        QString proposed;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            proposed = d->selectedFiles().value(0);
            // Typed as a user types it: selectFile() leaves a focused name
            // edit alone, so it would race with the dialog's activation.
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(QtPath(pdf));
            static_cast<QDialog*>(d)->accept();
        });
        w.command("actExportPdf")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(FileExists(pdf), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!PdfExportRunning(), 5000);
        QVERIFY2(proposed.endsWith(QStringLiteral("/") + name + QStringLiteral(".PDF")),
                 qPrintable(proposed));
        std::vector<std::string> marks = TopBookmarks(pdf);
        QVERIFY(!marks.empty());
        QCOMPARE(QString::fromStdString(marks.front()), name);
        // The work folder keeps no half-made pages.
        for (const DirEntry& e : ListDir(App().programFolder + "PDF"))
            QVERIFY2(e.name.find(".pages") == std::string::npos, e.name.c_str());

        // The browser lists the project by its name and opens it.
        w.CloseCurrent();
        TCbOpenDlg dlg(prompter, nullptr, App().formFolder);
        dlg.Start(folder);
        const QString file = name + QStringLiteral(".PRJ");
        QVERIFY(Rows(dlg.list()).contains(file));
        Select(dlg.list(), file);
        QTest::mouseClick(dlg.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        QCOMPARE(dlg.chosenPath(), prj);
        QVERIFY(w.OpenProjectPath(dlg.chosenPath()));
        QCOMPARE(w.project()->name, model);
        w.CloseCurrent();

        // Copy, rename and delete through the buttons.
        const QString copy = name + QStringLiteral(" Kopie.PRJ");
        QString preset;
        AnswerInput(copy, &preset);
        Select(dlg.list(), file);
        QTest::mouseClick(dlg.findChild<QPushButton*>("BtnKopie"), Qt::LeftButton);
        QCOMPARE(preset, file);
        const std::string copyPath = folder + U8(copy);
        QVERIFY(FileExists(copyPath));
        QCOMPARE(ReadProjectSummary(copyPath).name, ToCp1252(name + QStringLiteral(" Kopie")));

        const QString renamed = QStringLiteral("Neu ") + file;
        AnswerInput(renamed);
        Select(dlg.list(), copy);
        QTest::mouseClick(dlg.findChild<QPushButton*>("BtnName"), Qt::LeftButton);
        QVERIFY(!FileExists(copyPath));
        QVERIFY(FileExists(folder + U8(renamed)));
        QVERIFY(Rows(dlg.list()).contains(renamed));

        Select(dlg.list(), renamed);
        QTest::mouseClick(dlg.findChild<QPushButton*>("BtnLoeschen"), Qt::LeftButton);
        QVERIFY(!FileExists(folder + U8(renamed)));
        QVERIFY(!Rows(dlg.list()).contains(renamed));
        QVERIFY(FileExists(prj));
        QVERIFY(boxes->seen().last().text.contains(renamed)); // the delete question names it
    }

    void nameOutsideCp1252IsRefusedBeforeAnyFileIsTouched() {
        Env env;
        const std::string folder = App().projectFolder;
        auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        CreateThroughDialog(w, QString::fromUtf8("日本"));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!w.projectOpen());
        QCOMPARE(boxes->seen().size(), 1);
        QCOMPARE(boxes->seen()[0].caption, QStringLiteral("Fehler"));
        QCOMPARE(boxes->seen()[0].text, FromCp1252(opsmsg::kInvalidName));
        QVERIFY(ListDir(folder).empty());

        // The browser refuses such a name for a copy or a new name, too.
        NewProjectArgs a;
        a.name = "M\xFCller";
        a.stateCode = "BAY";
        a.stateTemplate = a.generalTemplate = kTemplateNone;
        QVERIFY(w.session().NewProject(a));
        w.CloseCurrent();
        const size_t before = ListDir(folder).size();
        TCbOpenDlg dlg(prompter, nullptr, App().formFolder);
        dlg.Start(folder);
        for (const char* button : {"BtnName", "BtnKopie"}) {
            AnswerInput(QString::fromUtf8("日本.PRJ"));
            Select(dlg.list(), QString::fromUtf8("Müller.PRJ"));
            QTest::mouseClick(dlg.findChild<QPushButton*>(button), Qt::LeftButton);
            QCOMPARE(boxes->seen().last().text, FromCp1252(opsmsg::kInvalidName));
        }
        QCOMPARE(ListDir(folder).size(), before);
        QVERIFY(FileExists(folder + "M\xC3\xBCller.PRJ"));
    }

    void commandLineOpensUtf8AndCp1252Names() {
        test::TempDir home, cfg;
        qputenv("PLAVORO_HOME", home.path().c_str());
        qputenv("XDG_CONFIG_HOME", cfg.path().c_str());
        qputenv("COMPUTERNAME", "QTPC");
        qputenv("USERNAME", "qtuser");
        qputenv("PLAVORO_LEGACY_REG", "/nonexistent.reg");
        // A Windows installation copied over: folders and start picture in other cases.
        test::WriteFixtureFormSet(home, {"BAY"});
        QVERIFY(RenameFile(home.path() + "/FORMULAR", home.path() + "/Formular", true));
        QVERIFY(DrawStartPicture().save(QString::fromStdString(home.path() + "/ORV1.BMP"), "BMP"));

        auto p = NewProjekt(home.path() + "/");
        p->name = "M\xFCller";
        p->land = "BAY";
        FixedPrompter pr;
        p->prompter = &pr;
        QVERIFY(SaveProjekt(*p));
        const std::string utf8 = home.path() + "/M\xC3\xBCller.PRJ";
        QVERIFY(FileExists(utf8));
        const std::string legacy = home.write("B\xE4r.PRJ", *ReadFileBytes(utf8));

        const std::pair<std::string, std::string> cases[] = {{utf8, "M\xFCller"},
                                                             {legacy, "B\xE4r"}};
        for (const auto& [path, model] : cases) {
            auto answerer = test::BoxAnswerer::Always(QMessageBox::No);
            g_openedName.clear();
            // As main() hands the arguments over: the disk's bytes, shown as text.
            QCOMPARE(RunPlavoro({QtPath(path)}, CloseWhenOpened), 0);
            QCOMPARE(App().commandLineProject, path);
            QCOMPARE(g_openedName, model);
            QVERIFY(g_caption.contains(QStringLiteral(" - ") + FromCp1252(model) + " ("));
            QVERIFY(App().formFolder.size() > 9 &&
                    App().formFolder.substr(App().formFolder.size() - 9) == "Formular/");
        }
    }
};

QTEST_MAIN(NamesTest)
#include "names_test.moc"
