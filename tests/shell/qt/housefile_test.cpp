// The house-file tree of the main window with the demo installation's
// outline: adding it, filing forms by dropping them from the project tree,
// taking them out, pictures, and printing a node or a branch (through a real
// print queue for the page order).
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "common/mainwindow_home.h"
#include "common/manyforms.h"
#include "common/printserver.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "formfill/gfx/pageorientation.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "print/ui/printdialogs.h"
#include "print/ui/printproject.h"
#include "printing/fixture.h"
#include "project/housefile.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace plavoro;
using test::WhenModal;

namespace {

// The demo installation's form sets, with its house-file outline.
struct Env : test::MainWindowHome {
    Env() : MainWindowHome(Options().DemoFormSets()) {}
};

// Name with letters outside ASCII (CP1252 in the model).
const std::string kName = "Haus M\xFC\xDFig";

// Master data (0), Bauantrag (1, three pages), two start notices (2, 3; one
// page each); the house file from position 4 on when asked for (outline
// form n at position n + 3).
Projekt* NewHouseProject(TCbMainForm& w, bool withHouseFile) {
    // The window's first activation clears its trees; let it pass first.
    QSignalSpy activated(&w, &TCbMainForm::firstActivation);
    if (!w.firstActivationDone() || !w.isVisible())
        return nullptr;
    if (activated.isEmpty() && !activated.wait(5000))
        return nullptr;
    NewProjectArgs a;
    a.name = kName;
    a.stateCode = "BAY";
    a.stateTemplate = a.generalTemplate = kTemplateNone;
    if (!w.session().NewProject(a))
        return nullptr;
    Projekt* p = w.project();
    for (int n : {1, 6, 6})
        p->AddPendingForm(0, n);
    if (!p->SyncForms(w.session().SpecSource(*p)))
        return nullptr;
    if (withHouseFile && !w.session().AddHouseFile(false))
        return nullptr;
    w.ApplyViewMode(true);
    w.Refresh();
    return p;
}

constexpr int kCover = 4, kGrundstueck = 5, kGrundbuch = 6, kLageplaene = 7, kBauantragFolder = 9,
              kPruefberichte = 10, kStandsicherheit = 11, kBrandschutz = 12, kVersicherungen = 18;

QTreeWidgetItem* FindData(QTreeWidget* t, int data, bool withChildren = false) {
    QList<QTreeWidgetItem*> stack;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        stack << t->topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem* it = stack.takeFirst();
        if (it->data(0, Qt::UserRole).toInt() == data && (!withChildren || it->childCount() > 0))
            return it;
        for (int i = 0; i < it->childCount(); ++i)
            stack << it->child(i);
    }
    return nullptr;
}

QTreeWidgetItem* HouseItem(TCbMainForm& w, int position) {
    return FindData(w.findChild<QTreeWidget*>("HausTree"), position * 100 + 1);
}

QTreeWidgetItem* FormNode(TCbMainForm& w, int position) {
    return FindData(w.findChild<QTreeWidget*>("PrjTree"), position * 100 + 1, true);
}

// Drags `node` of the project tree onto `target` of the house-file tree as
// the pointer would: enter, move over the target, drop. 1 when the drop was
// taken, 0 when refused, -1 when the target was not under the pointer.
int Drop(TCbMainForm& w, QTreeWidgetItem* node, QTreeWidgetItem* target) {
    auto* from = w.findChild<QTreeWidget*>("PrjTree");
    auto* house = w.findChild<QTreeWidget*>("HausTree");
    house->expandAll();
    house->doItemsLayout();
    house->scrollToItem(target);
    from->setCurrentItem(node);
    std::unique_ptr<QMimeData> mime(
        from->model()->mimeData(from->selectionModel()->selectedIndexes()));
    const QPoint at = house->visualItemRect(target).center();
    if (!mime || house->itemAt(at) != target) {
        return -1;
    }
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(house->viewport(), &enter);
    if (!enter.isAccepted())
        return 0;
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(house->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(house->viewport(), &drop);
    QCoreApplication::processEvents();
    // The pointer's verdict while moving is the drop's.
    return move.isAccepted() == drop.isAccepted() ? (drop.isAccepted() ? 1 : 0) : -1;
}

// Opens the house-file popup on `at` and returns its item `name`.
QAction* HouseCommand(TCbMainForm& w, QTreeWidgetItem* at, const char* name) {
    auto* house = w.findChild<QTreeWidget*>("HausTree");
    house->doItemsLayout();
    house->scrollToItem(at);
    emit house->customContextMenuRequested(house->visualItemRect(at).center());
    auto* menu = w.findChild<QMenu*>("HausMenu");
    menu->hide();
    return menu->findChild<QAction*>(QString::fromLatin1(name));
}

std::vector<int> Chosen(const Projekt& p) {
    std::vector<int> out;
    for (int32_t v : p.druckAuswahl)
        if (v >= 0)
            out.push_back(v);
    return out;
}

} // namespace

class HouseFileWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::PrintServer> server_;
    std::string serverWhy_;
    PrintDeviceFactory systemDevices_;
    std::function<std::vector<std::string>()> systemPrinters_;

private slots:
    void initTestCase() {
        systemDevices_ = PrinterDeviceFactory();
        systemPrinters_ = PrinterNameSource();
        if (!test::PrintServer::Available()) {
            serverWhy_ = "needs root, cupsd, the cups-pdf backend and pdftotext";
            return;
        }
        server_ = std::make_unique<test::PrintServer>();
        if (!server_->Start(serverWhy_)) {
            server_.reset();
            return;
        }
        // The print system is asked for the first time after this.
        qputenv("CUPS_SERVER", QByteArray("localhost:") + QByteArray::number(server_->port()));
    }

    void init() {
        PrinterDeviceFactory() = systemDevices_;
        PrinterNameSource() = systemPrinters_;
        PreparedSelection() = PreparedPrint{};
    }

    void buttonOnlyWithoutHouseFile() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        QAction* button = w.command("actHausakte");
        QVERIFY(!button->isVisible()); // no project
        Projekt* p = NewHouseProject(w, false);
        QVERIFY(p);
        auto* house = w.findChild<QTreeWidget*>("HausTree");
        QCOMPARE(house->topLevelItemCount(), 0);
        QVERIFY(button->isVisible());

        // No: nothing changes.
        {
            auto boxes = test::BoxAnswerer::Always(QMessageBox::No);
            button->trigger();
            QCOMPARE(boxes->seen().size(), 1);
            QCOMPARE(boxes->seen()[0].caption, QStringLiteral("A C H T U N G !"));
        }
        QCOMPARE(p->formCount(), 4);
        QVERIFY(button->isVisible());
        {
            auto boxes = test::BoxAnswerer::Always(QMessageBox::Yes);
            button->trigger();
        }
        QCOMPARE(p->formCount(), 4 + 15);
        QVERIFY(!button->isVisible());
        QCOMPARE(house->topLevelItemCount(), 1);
        QTreeWidgetItem* cover = house->topLevelItem(0);
        QCOMPARE(cover->text(0), QStringLiteral("Hausakte"));
        QVERIFY(cover->isExpanded());
        QCOMPARE(cover->childCount(), 4);
        QCOMPARE(HouseItem(w, kPruefberichte)->text(0), QString::fromUtf8("Prüfberichte"));
        QCOMPARE(HouseItem(w, kGrundbuch)->data(0, Qt::UserRole + 1).toInt(), kHouseImageFolder);
        QCOMPARE(HouseItem(w, kPruefberichte)->data(0, Qt::UserRole + 1).toInt(),
                 kHouseImageDocument);
        // The project tree leaves the house file's forms out.
        for (int pos = kCover; pos < p->formCount(); ++pos)
            QVERIFY(!FormNode(w, pos));
        QVERIFY(FormNode(w, 1));

        // A new project with the option gets the outline at once.
        auto boxes = test::BoxAnswerer::Always(QMessageBox::No);
        NewProjectArgs a;
        a.name = "Mit Hausakte";
        a.stateCode = "BAY";
        a.stateTemplate = a.generalTemplate = kTemplateNone;
        a.withHouseFile = true;
        QVERIFY(w.session().NewProject(a));
        w.Refresh();
        QCOMPARE(house->topLevelItemCount(), 1);
        QVERIFY(!button->isVisible());
    }

    void dropIntoFoldersAndTakeOut() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.resize(1200, 900);
        w.show();
        Projekt* p = NewHouseProject(w, true);
        QVERIFY(p);
        auto* prj = w.findChild<QTreeWidget*>("PrjTree");
        prj->expandAll();

        // Refused: onto a node that is no folder, a page node, the root, a
        // group node, the master data.
        QTreeWidgetItem* page = FindData(prj, 1 * 100 + 2);
        QVERIFY(page && page->childCount() == 0);
        QTreeWidgetItem* group = nullptr;
        for (int i = 0; i < prj->topLevelItem(0)->childCount(); ++i)
            if (prj->topLevelItem(0)->child(i)->data(0, Qt::UserRole).toInt() == -2)
                group = prj->topLevelItem(0)->child(i);
        QVERIFY(group);
        struct Case {
            const char* what;
            QTreeWidgetItem* node;
            int folder;
        } refused[] = {
            {"level-1 node", FormNode(w, 1), kGrundstueck},
            {"document", FormNode(w, 1), kPruefberichte},
            {"top node", FormNode(w, 1), kCover},
            {"page node", page, kGrundbuch},
            {"root", prj->topLevelItem(0), kGrundbuch},
            {"group node", group, kGrundbuch},
            {"master data", FormNode(w, 0), kGrundbuch},
        };
        for (const Case& c : refused) {
            QVERIFY2(c.node, c.what);
            QTreeWidgetItem* target = HouseItem(w, c.folder);
            QVERIFY2(target, c.what);
            QVERIFY2(Drop(w, c.node, target) == 0, c.what);
        }
        QVERIFY(!p->formTabelle[1].hausakteAuswahl);

        // Into a level-2 folder: a level-3 code, shown below the folder.
        p->ClearModified();
        QCOMPARE(Drop(w, FormNode(w, 1), HouseItem(w, kGrundbuch)), 1);
        QVERIFY(p->IsModified());
        QCOMPARE(p->formTabelle[1].hausakteAuswahl, uint8_t(1));
        QCOMPARE(HouseCodeLevel(p->formTabelle[1].hausakte), 3);
        QTreeWidgetItem* folder = HouseItem(w, kGrundbuch);
        QCOMPARE(folder->childCount(), 1);
        QCOMPARE(folder->child(0)->text(0), QStringLiteral("Bauantrag"));
        QCOMPARE(folder->child(0)->data(0, Qt::UserRole + 1).toInt(), kHouseImageDocument);
        // Still in the project tree.
        QVERIFY(FormNode(w, 1));
        // Into a level-3 folder as well.
        QCOMPARE(Drop(w, FormNode(w, 2), HouseItem(w, kStandsicherheit)), 1);

        // Once filed, refused everywhere.
        QCOMPARE(Drop(w, FormNode(w, 1), HouseItem(w, kLageplaene)), 0);
        QCOMPARE(Drop(w, FormNode(w, 1), HouseItem(w, kGrundbuch)), 0);

        // Saved and opened again, it is below the same folder.
        QVERIFY(w.SaveCurrent());
        const std::string path = p->FullPath();
        QVERIFY(FileExists(path));
        w.CloseCurrent();
        QVERIFY(w.OpenProjectPath(path));
        p = w.project();
        QCOMPARE(HouseCodeLevel(p->formTabelle[1].hausakte), 3);
        QCOMPARE(HouseItem(w, kGrundbuch)->childCount(), 1);
        QCOMPARE(HouseItem(w, kGrundbuch)->child(0)->data(0, Qt::UserRole).toInt(), 101);
        QCOMPARE(HouseItem(w, kStandsicherheit)->childCount(), 1);
        w.findChild<QTreeWidget*>("PrjTree")->expandAll();

        // "&entfernen": disabled on the outline, takes the filed form out.
        QAction* remove = HouseCommand(w, HouseItem(w, kGrundbuch), "HausEntfernen");
        QVERIFY(remove && !remove->isEnabled());
        remove = HouseCommand(w, HouseItem(w, kGrundbuch)->child(0), "HausEntfernen");
        QVERIFY(remove && remove->isEnabled());
        remove->trigger();
        QCOMPARE(HouseItem(w, kGrundbuch)->childCount(), 0);
        QCOMPARE(p->formTabelle[1].hausakteAuswahl, uint8_t(0));
        QVERIFY(p->FindForm(1));
        QVERIFY(FormNode(w, 1));
        // Now it may be filed again, anywhere.
        QCOMPARE(Drop(w, FormNode(w, 1), HouseItem(w, kLageplaene)), 1);
        QCOMPARE(HouseItem(w, kLageplaene)->childCount(), 1);
    }

    void picturesAddDocumentsAndPages() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.resize(1200, 900);
        w.show();
        Projekt* p = NewHouseProject(w, true);
        QVERIFY(p);
        QImage img(300, 100, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        const QString picture =
            QString::fromStdString(env.home.path()) + QString::fromUtf8("/Grundriß ü.png");
        QVERIFY(img.save(picture, "PNG"));
        std::string offeredFolder;
        bool cancel = false;
        w.choosePicture = [&](TCbMainForm&, const std::string& folder) {
            offeredFolder = folder;
            return cancel ? std::string() : PathFromQt(picture);
        };
        // Not on a level-1 node or the top node.
        QAction* add = HouseCommand(w, HouseItem(w, kGrundstueck), "HausBild");
        QVERIFY(add && !add->isEnabled());
        add = HouseCommand(w, w.findChild<QTreeWidget*>("HausTree")->topLevelItem(0), "HausBild");
        QVERIFY(add && !add->isEnabled());

        // Cancelling the dialog changes nothing.
        cancel = true;
        const int before = p->formCount();
        p->ClearModified();
        add = HouseCommand(w, HouseItem(w, kVersicherungen), "HausBild");
        QVERIFY(add && add->isEnabled());
        add->trigger();
        QCOMPARE(p->formCount(), before);
        QVERIFY(!p->IsModified());
        QCOMPARE(offeredFolder, App().projectFolder);

        // A folder: a new picture document below it.
        cancel = false;
        HouseCommand(w, HouseItem(w, kVersicherungen), "HausBild")->trigger();
        QCOMPARE(p->formCount(), before + 1);
        QVERIFY(p->IsModified());
        QTreeWidgetItem* folder = HouseItem(w, kVersicherungen);
        QCOMPARE(folder->childCount(), 1);
        QTreeWidgetItem* doc = folder->child(0);
        QCOMPARE(doc->data(0, Qt::UserRole).toInt(), before * 100 + 1);
        QVERIFY(doc->text(0).startsWith(QStringLiteral("Grafik-/Bilddokument")));
        // Named after its picture.
        QVERIFY2(doc->text(0).contains(QString::fromUtf8("Grundriß ü.png")),
                 qPrintable(doc->text(0)));
        const FormListe* f = p->FindForm(before);
        QCOMPARE(f->pageCount(), 1);
        QCOMPARE(f->seiten[0].hintergrundBytes, test::ReadAll(PathFromQt(picture)));
        // A picture wider than high turns its page.
        QVERIFY(PageLandscape(*p, before, 1));

        // The picture document: one more page, no new node.
        HouseCommand(w, doc, "HausBild")->trigger();
        QCOMPARE(p->formCount(), before + 1);
        QCOMPARE(p->FindForm(before)->pageCount(), 2);
        QCOMPARE(p->formTabelle[static_cast<size_t>(before)].seiten, int16_t(2));
        QCOMPARE(HouseItem(w, kVersicherungen)->childCount(), 1);

        // A document of 255 pages takes no more, and says so before the
        // picture dialog.
        {
            FormListe* full = p->FindForm(before);
            const std::vector<SeiteArray> kept = full->seiten;
            full->seiten.resize(255);
            offeredFolder.clear();
            auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
            HouseCommand(w, HouseItem(w, kVersicherungen)->child(0), "HausBild")->trigger();
            QCOMPARE(boxes->seen().size(), 1);
            QCOMPARE(boxes->seen()[0].text, FromCp1252(kMsgPictureDocumentFull));
            QVERIFY(offeredFolder.empty());
            QCOMPARE(p->FindForm(before)->pageCount(), 255);
            p->FindForm(before)->seiten = kept;
        }

        // A file that is no picture is refused with a message.
        const std::string bad = env.home.write("kaputt.png", "no picture");
        w.choosePicture = [&](TCbMainForm&, const std::string&) { return bad; };
        {
            auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
            HouseCommand(w, HouseItem(w, kVersicherungen), "HausBild")->trigger();
            QCOMPARE(boxes->seen().size(), 1);
        }
        QCOMPARE(p->formCount(), before + 1);

        // The pictures are kept in the project file.
        QVERIFY(w.SaveCurrent());
        const std::string path = p->FullPath();
        w.CloseCurrent();
        QVERIFY(w.OpenProjectPath(path));
        QCOMPARE(w.project()->FindForm(before)->pageCount(), 2);
        QCOMPARE(w.project()->FindForm(before)->seiten[1].hintergrundBytes,
                 test::ReadAll(PathFromQt(picture)));
        QCOMPARE(HouseItem(w, kVersicherungen)->childCount(), 1);
    }

    // "&Zweig drucken" on a branch, with a device that records the run: the
    // depth-first selection, the printer selection without the house-file
    // box, the job named after the house file; a click in the project tree
    // takes the name back.
    void branchPrintSelectsDepthFirst() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.resize(1200, 900);
        w.show();
        Projekt* p = NewHouseProject(w, true);
        QVERIFY(p);
        QVERIFY(w.FileIntoHouse(kBrandschutz, 2));
        test::DeviceLog log;
        PrinterDeviceFactory() = [&](const std::string&, const DeviceMode&,
                                     int&) -> std::unique_ptr<PrintDevice> {
            return std::make_unique<test::RecordingDevice>(*p, log, test::A4Caps(100));
        };
        PrinterNameSource() = [] { return std::vector<std::string>{"Laser"}; };
        CurrentPrinter().printerName = "Laser";
        SetCurrentMargins(App(), Margins{0, 0, 0, 0});
        auto* house = w.findChild<QTreeWidget*>("HausTree");
        house->expandAll();

        // The branch of "Prüfberichte"; cancelling the printer selection prints nothing.
        QTreeWidgetItem* branch = HouseItem(w, kPruefberichte);
        QTest::mouseClick(house->viewport(), Qt::LeftButton, {},
                          house->visualItemRect(branch).center());
        QAction* print = HouseCommand(w, branch, "HausZweig");
        QVERIFY(print && print->isEnabled());
        QCOMPARE(print->text(), QStringLiteral("&Zweig drucken"));
        WhenModal<TCbDruckerSetup>([](TCbDruckerSetup* d) {
            QTest::mouseClick(d->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        });
        print->trigger();
        QVERIFY(log.sheets.empty());

        QString caption;
        bool houseBoxShown = true;
        WhenModal<TCbDruckerSetup>([&](TCbDruckerSetup* d) {
            caption = d->windowTitle();
            houseBoxShown = d->findChild<QCheckBox*>("druckhaus")->isVisible();
            QTest::mouseClick(d->findChild<QPushButton*>("OK"), Qt::LeftButton);
        });
        HouseCommand(w, branch, "HausZweig")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!ThePrintJob().busy.load(), 20000);
        QCOMPARE(caption, QStringLiteral("Hausakte/Zweig drucken ..."));
        QVERIFY(!houseBoxShown);
        QCOMPARE(Chosen(*p), (std::vector<int>{kPruefberichte, kStandsicherheit, kBrandschutz, 2}));
        QCOMPARE(log.document, "Hausakte zu " + kName);
        QCOMPARE(log.sheets.size(), size_t(4));

        // A leaf has no branch; "&drucken" is there for every node but the first.
        QCOMPARE(HouseCommand(w, HouseItem(w, kGrundbuch), "HausZweig")->isEnabled(), false);
        QCOMPARE(HouseCommand(w, HouseItem(w, kGrundbuch), "HausDrucken")->isEnabled(), true);
        QCOMPARE(HouseCommand(w, house->topLevelItem(0), "HausDrucken")->isEnabled(), false);
        QCOMPARE(HouseCommand(w, house->topLevelItem(0), "HausZweig")->text(),
                 QStringLiteral("&Hausakte drucken"));

        // "&drucken" of one node: the page dialog, then that form alone.
        log = test::DeviceLog();
        WhenModal<TCbDruckSeite>([](TCbDruckSeite* d) {
            QTest::mouseClick(d->findChild<QPushButton*>("OK"), Qt::LeftButton);
        });
        HouseCommand(w, HouseItem(w, kGrundbuch), "HausDrucken")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!ThePrintJob().busy.load(), 20000);
        QCOMPARE(Chosen(*p), (std::vector<int>{kGrundbuch}));
        QCOMPARE(log.document, "Hausakte zu " + kName);

        // A click in the project tree: the next run is named as usual.
        auto* prj = w.findChild<QTreeWidget*>("PrjTree");
        QTreeWidgetItem* bauantrag = FormNode(w, 1);
        prj->scrollToItem(bauantrag);
        QTest::mouseClick(prj->viewport(), Qt::LeftButton, {},
                          prj->visualItemRect(bauantrag).center());
        QVERIFY(!PreparedSelection().houseFile);
        log = test::DeviceLog();
        QVERIFY(PrintForms(&w, p, {1, 2}, env.store, prompter));
        QTRY_VERIFY_WITH_TIMEOUT(!ThePrintJob().busy.load(), 20000);
        QCOMPARE(log.document, kName);
    }

    // "&Hausakte drucken" on the first node through a real print queue: every
    // node in depth-first order, outline forms, filed forms and the picture
    // document, and the queue's pages in that order.
    void wholeHouseFileThroughThePrintQueue() {
        if (!server_)
            QSKIP(serverWhy_.c_str());
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.resize(1200, 900);
        w.show();
        Projekt* p = NewHouseProject(w, true);
        QVERIFY(p);
        QVERIFY(w.FileIntoHouse(kGrundbuch, 2));
        QVERIFY(w.FileIntoHouse(kStandsicherheit, 3));
        QImage img(200, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        const std::string picture = env.home.file("bild.png");
        QVERIFY(img.save(QtPath(picture), "PNG"));
        w.choosePicture = [&](TCbMainForm&, const std::string&) { return picture; };
        HouseCommand(w, HouseItem(w, kBauantragFolder), "HausBild")->trigger();
        const int doc = p->formCount() - 1;
        QVERIFY(IsPictureDocument(*p, doc));

        // Every one-page form names its position in a text field of its own.
        const std::string folder = FormSetFolderOf(test::DemoDir() + "/");
        for (int pos = 2; pos < doc; ++pos) {
            const FormListe* f = p->FindForm(pos);
            PositionFormular pf;
            QVERIFY(ReadLayout(pf, folder, "BAY", f->satz, f->nummer, f->pageCount(),
                               LayoutOptions{}, nullptr));
            int index = -1;
            for (const FeldDef& d : pf)
                if (d.seite == 1 && d.art == kArtText && d.stammNr == 0 && index < 0)
                    index = d.wertIndex - 1;
            QVERIFY2(index >= 0, std::to_string(pos).c_str());
            QVERIFY(p->SetFieldValue(pos, 1, index, test::ManyFormLabel(pos)));
        }

        auto* house = w.findChild<QTreeWidget*>("HausTree");
        QTreeWidgetItem* first = house->topLevelItem(0);
        QTest::mouseClick(house->viewport(), Qt::LeftButton, {},
                          house->visualItemRect(first).center());
        QAction* print = HouseCommand(w, first, "HausZweig");
        QCOMPARE(print->text(), QStringLiteral("&Hausakte drucken"));
        server_->ClearOutput();
        const QString queue = QString::fromStdString(server_->queue());
        bool found = false;
        WhenModal<TCbDruckerSetup>([&](TCbDruckerSetup* d) {
            auto* list = d->findChild<QComboBox*>("Drucker");
            const int i = list->findText(queue);
            found = i >= 0;
            list->setCurrentIndex(i);
            QTest::mouseClick(d->findChild<QPushButton*>(found ? "OK" : "cancel"), Qt::LeftButton);
        });
        print->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!ThePrintJob().busy.load(), 60000);
        QVERIFY2(found, "the test queue is not offered");

        const std::vector<int> order = {kCover,
                                        kGrundstueck,
                                        kGrundbuch,
                                        2,
                                        kLageplaene,
                                        8,
                                        kBauantragFolder,
                                        doc,
                                        kPruefberichte,
                                        kStandsicherheit,
                                        3,
                                        kBrandschutz,
                                        13,
                                        14,
                                        15,
                                        16,
                                        17,
                                        kVersicherungen};
        QCOMPARE(Chosen(*p), order);
        const std::vector<std::string> pages = server_->WaitForPdf();
        QCOMPARE(pages.size(), order.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            // The picture page carries no text.
            const int want = order[i] == doc ? -1 : order[i];
            QVERIFY2(test::ManyFormPosition(pages[i]) == want,
                     ("page " + std::to_string(i + 1) + ": " + pages[i]).c_str());
        }
    }
};

QTEST_MAIN(HouseFileWindowTest)
#include "housefile_test.moc"
