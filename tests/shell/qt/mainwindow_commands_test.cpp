// The main window's commands and looks: the tool bar and its pictures, shared
// tree images, the font and notes commands, the save dialog, columns sized to
// their content, the PDF wait window's place, the start picture, and Qt's own
// texts in German.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "common/mainwindow_home.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/gfx/programicons.h"
#include "print/ui/pdfexportui.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "project/ui/orvcomponents.h"
#include "shell/gfx/startpicture.h"
#include "shell/ui/mainform.h"
#include "shell/ui/qttranslations.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <set>

using namespace plavoro;
using test::WhenModal;

namespace {

// The fixture states BAY and HAM, and the general set A01 offered too.
struct Env : test::MainWindowHome {
    Env() : MainWindowHome(Options().FormSets({"BAY", "HAM"}).Offered({"BAY", "HAM", "A01"})) {}
};

// Mean colour saturation (0..255) of the visible pixels of an icon: a picture
// that looks disabled is grey.
double Saturation(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    // The icon is drawn at 20×20 in the asked mode and converted to ARGB32, so pixel() returns
    // alpha and colour for every pixel whatever format the icon was made in.
    QImage img = icon.pixmap(20, 20, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QColor c = QColor::fromRgba(img.pixel(x, y));
            // Mostly transparent pixels are skipped so the empty background does not pull the mean
            // down. For example, two visible pixels of saturation 200 and 0 give 100, however many
            // transparent pixels surround them.
            if (c.alpha() < 128)
                continue;
            sum += c.hsvSaturation();
            ++n;
        }
    // With no visible pixel the result is 0, so an empty picture counts as grey.
    return n ? sum / n : 0;
}

// Returns the raw bytes of the 20×20 ARGB32 render, 20·20·4 = 1600 bytes. Two icons give equal
// arrays only when they draw exactly the same pixels, which lets the array serve as a key in a
// std::set.
QByteArray Pixels(const QIcon& icon) {
    QImage img = icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    return QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
}

// Walks the item and all its children depth first. It adds each column-0 icon's cacheKey and
// counts every item it visits. Icons that share one QIcon object give one key, so the size of the
// set counts distinct icon objects, not items.
void CollectIcons(QTreeWidgetItem* it, std::set<qint64>& keys, int& items) {
    keys.insert(it->icon(0).cacheKey());
    ++items;
    for (int i = 0; i < it->childCount(); ++i)
        CollectIcons(it->child(i), keys, items);
}

} // namespace

class MainWindowCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void toolBarCarriesTheCommandTableButtonsWithOwnPictures() {
        Env env;
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        // The tool bar is looked up by its object name; the QVERIFY stops the test before a null
        // bar is used.
        auto* bar = w.findChild<QToolBar*>("ToolBar1");
        QVERIFY(bar);
        QStringList names;
        // Separators are skipped because only command actions carry a name and a picture.
        for (QAction* a : bar->actions())
            if (!a->isSeparator())
                names << a->objectName();
        // Each listed command must sit on the bar; the message names the first one missing.
        for (const char* n : {"actBeenden", "actSchriften", "actInfo", "actNeu", "actExportPdf",
                              "actSpeichern", "actProjektDrucken"})
            QVERIFY2(names.contains(QLatin1String(n)), n);
        // Tooltips are compared in full, German text included.
        QCOMPARE(w.command("actBeenden")->toolTip(), QStringLiteral("Plavoro beenden"));
        QCOMPARE(w.command("actSchriften")->toolTip(), QStringLiteral("Schrifteinstellung"));
        QCOMPARE(w.command("actInfo")->toolTip(), QString::fromUtf8("Info über ..."));
        // One picture per meaning: no two buttons look alike.
        std::set<QByteArray> looks;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
            // insert().second is false when an earlier action rendered the same pixels, and the
            // message names the action that repeats a picture.
            QVERIFY2(looks.insert(Pixels(a->icon())).second, qPrintable(a->objectName()));
        }
        // Checks PDF export against save directly, so this pair must differ whatever else is on
        // the bar.
        QVERIFY(Pixels(w.command("actExportPdf")->icon()) !=
                Pixels(w.command("actSpeichern")->icon()));
        // "Neues Projekt" is enabled without a project and must look it.
        QVERIFY(w.command("actNeu")->isEnabled());
        // An enabled command must look coloured: its mean saturation must stay above 40. The
        // message prints the measured value.
        QVERIFY2(Saturation(w.command("actNeu")->icon()) > 40,
                 qPrintable(QString::number(Saturation(w.command("actNeu")->icon()))));
        // The same icon in Disabled mode must drop below 20, so the grey form still tells the two
        // states apart.
        QVERIFY(Saturation(w.command("actNeu")->icon(), QIcon::Disabled) < 20);
        // The picture set is built once: the same icon object every time.
        QCOMPARE(GetProgramIcon(ProgramIcon::Print).cacheKey(),
                 GetProgramIcon(ProgramIcon::Print).cacheKey());
        // Looking a button up by name must give the very same shared Print icon, not a new copy.
        QCOMPARE(ProgramIconFor("DruckenBtn").cacheKey(),
                 GetProgramIcon(ProgramIcon::Print).cacheKey());
        // An unknown name gives a null icon.
        QVERIFY(ProgramIconFor("Unbekannt").isNull());
    }

    void treeAndListShareOneIconPerImage() {
        Env env;
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        // Sixty entries fill the tree and the list with many items, so one icon made per item
        // would show up as many distinct keys.
        env.NewProject(w, "Viele", std::vector(60, std::pair{0, 1}));
        auto* tree = w.findChild<QTreeWidget*>("PrjTree");
        auto* list = w.findChild<QTreeWidget*>("PrjList");
        std::set<qint64> keys;
        int items = 0;
        CollectIcons(tree->topLevelItem(0), keys, items);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            CollectIcons(list->topLevelItem(i), keys, items);
        // Tree and list together must hold more than 180 items before the key count below means
        // anything.
        QVERIFY(items > 180);
        // Project, group, form and page images (and the form without flag):
        // at most the five tree images, however many items show them.
        QVERIFY2(keys.size() <= 5, qPrintable(QString::number(keys.size())));
        // Again after a refresh: no new pictures.
        w.Refresh();
        // A second set holds the keys after the refresh, counted from the tree root only.
        std::set<qint64> again;
        items = 0;
        CollectIcons(tree->topLevelItem(0), again, items);
        // std::includes needs sorted ranges, which std::set gives. Every key seen after the
        // refresh must already be among the first keys, so the refresh reused the existing icons.
        QVERIFY(std::includes(keys.begin(), keys.end(), again.begin(), again.end()));
    }

    void fontCommandWritesTheFieldFont() {
        Env env;
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        QVERIFY(w.command("actSchriften")->isEnabled());
        QString chosenFamily;
        qreal shownPoints = 0;
        // The handler is registered before the trigger, because trigger() opens the modal dialog
        // and does not return until it closes. The handler runs inside that dialog's loop.
        WhenModal<QFontDialog>([&](QFontDialog* d) {
            // The point size is read before anything changes, so it shows what the dialog opened
            // with.
            shownPoints = d->currentFont().pointSizeF();
            // Another installed family than the one shown.
            QString other;
            // The first installed family that differs from the one shown is taken, so the name
            // written back must visibly change.
            for (const QString& fam : QFontDatabase::families())
                if (other.isEmpty() && fam != d->currentFont().family())
                    other = fam;
            QFont f(other);
            // A pixel size of 17 is set; the stored height is checked against it below.
            f.setPixelSize(17);
            d->setCurrentFont(f);
            chosenFamily = d->currentFont().family();
            d->accept();
        });
        w.command("actSchriften")->trigger();
        QVERIFY(!chosenFamily.isEmpty());
        // The dialog opened on the stored height, 13 pixels, in points.
        QVERIFY2(qAbs(shownPoints - 13 * 72.0 / w.logicalDpiY()) <= 1,
                 qPrintable(QString::number(shownPoints)));
        QCOMPARE(QString::fromStdString(env.store.Get(Key::SCHRIFT_NAME)), chosenFamily);
        const int h = env.store.GetInt(Key::SCHRIFT_HOEHE);
        // The stored height is negative and within one of the 17 pixels chosen. App().fontHeight
        // must carry the same value.
        QVERIFY2(h <= -16 && h >= -18, qPrintable(QString::number(h)));
        QCOMPARE(App().fontHeight, h);
        // Only the size changed: the stored face name stays as it was written.
        env.store.Set(Key::SCHRIFT_NAME, "Arial");
        App().fontName = "Arial";
        WhenModal<QFontDialog>([](QFontDialog* d) {
            QFont f = d->currentFont();
            f.setPointSize(14);
            d->setCurrentFont(f);
            d->accept();
        });
        w.command("actSchriften")->trigger();
        QCOMPARE(QString::fromStdString(env.store.Get(Key::SCHRIFT_NAME)), QStringLiteral("Arial"));
        const int h14 = env.store.GetInt(Key::SCHRIFT_HOEHE);
        // 14 points are at least 14 pixels at 72 dpi or more, so the stored height must fall below
        // -13.
        QVERIFY2(h14 < -13, qPrintable(QString::number(h14)));
        // Cancel keeps what is stored.
        WhenModal<QFontDialog>([](QFontDialog* d) { d->reject(); });
        // Rejecting the dialog must leave the height from the previous round untouched.
        w.command("actSchriften")->trigger();
        QCOMPARE(env.store.GetInt(Key::SCHRIFT_HOEHE), h14);
    }

    void notesOfTheFormSetOpenTheStatesPage() {
        Env env;
        // The host for the notes pages comes from this variable, so it is set before the window is
        // built.
        qputenv("PLAVORO_WEBHOST", "hilfe.example");
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        QList<QUrl> opened;
        // openUrl is replaced by a recorder, so no browser starts and the URLs can be compared.
        w.openUrl = [&](const QUrl& u) { opened << u; };
        // Without an open project the notes command is disabled.
        QVERIFY(!w.command("actHinweise")->isEnabled()); // needs a project
        env.NewProject(w, "Hinweise");
        QVERIFY(w.command("actHinweise")->isEnabled());
        w.command("actHinweise")->trigger();
        w.command("actBauGB")->trigger();
        // The variable is removed again so later slots do not see it.
        qunsetenv("PLAVORO_WEBHOST");
        QCOMPARE(opened.size(), 2);
        // The first URL is built from the host and the project's state code, BAY.
        QCOMPARE(opened[0].toString(), QStringLiteral("http://hilfe.example/hinweise-BAY"));
        QCOMPARE(opened[1].toString(), QStringLiteral("http://hilfe.example/baugb"));
        // Neither command may have asked the user anything.
        QVERIFY(prompter.asked.empty());
    }

    void saveAsUsesItsOwnDialog() {
        Env env;
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        env.NewProject(w, "Erst", {{0, 1}});
        // The project is saved first so Erst.PRJ exists in the project folder before "save as".
        QVERIFY(w.SaveCurrent());
        WhenModal<QFileDialog>([](QFileDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("SaveDialog"));
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
            // Both filters are compared exactly, including their order.
            QCOMPARE(d->nameFilters(), (QStringList{QStringLiteral("Projektdatei(*.prj) (*.PRJ)"),
                                                    QStringLiteral("Alle-Dateien (*.*) (*)")}));
            QCOMPARE(d->defaultSuffix(), QStringLiteral("PRJ"));
            QVERIFY(d->testOption(QFileDialog::HideNameFilterDetails));
            // Starts with the current name in the current folder.
            QCOMPARE(QFileInfo(d->selectedFiles().value(0)).fileName(), QStringLiteral("Erst.PRJ"));
            auto* name = d->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(QString::fromUtf8("Zweit Straße"));
            // accept is queued so it runs after this handler returns, inside the dialog's own
            // loop, once the typed name is in place.
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        w.command("actSpeichernUnter")->trigger();
        // The project name is kept in CP1252 and is converted back to compare it with the typed
        // Unicode name.
        QCOMPARE(FromCp1252(w.project()->name), QString::fromUtf8("Zweit Straße"));
        QCOMPARE(QString::fromStdString(w.project()->endung), QStringLiteral(".PRJ"));
        QVERIFY(FileExists(w.project()->FullPath()));
        // Saving under a new name leaves the old file in place.
        QVERIFY(FileExists(App().projectFolder + "Erst.PRJ"));
    }

    void columnsFitTheirContent() {
        Env env;
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        // A fixed window size makes the column widths comparable between runs.
        w.resize(900, 700);
        w.show();
        env.NewProject(w, "Spalten", {{0, 1}});
        Projekt* p = w.project();
        FormListe* f = p->FindForm(1);
        // Sixty wide 'W' characters make a text far wider than any default column.
        f->bemerkung = std::string(60, 'W');
        f->daten.bearbeiter = "SEHR-LANGER-BENUTZERNAME";
        // Switches the view so that the list, read below, shows the project's forms.
        w.ApplyViewMode(false);
        w.Refresh();
        auto* list = w.findChild<QTreeWidget*>("PrjList");
        const QFontMetrics fm(list->font());
        // Row 1 holds the form whose remark and editor were made long above.
        auto* row = list->topLevelItem(1);
        for (int c : {2, 6}) {
            QVERIFY2(list->columnWidth(c) >= fm.horizontalAdvance(row->text(c)),
                     qPrintable(QStringLiteral("column %1: %2 < %3")
                                    .arg(c)
                                    .arg(list->columnWidth(c))
                                    .arg(fm.horizontalAdvance(row->text(c)))));
        }
        // The first widths stay the least.
        QVERIFY(list->columnWidth(0) >= 250);
        // Both lower bounds must hold however narrow their content is.
        QVERIFY(list->columnWidth(1) >= 20);

        // The project browser's list: name, dates and version whole.
        const std::string longName = "Neubau Einfamilienhaus mit Garage Nord";
        // A second project is made through the session without a dialog and with no templates,
        // then saved so the browser finds its file.
        NewProjectArgs a;
        a.name = longName;
        a.stateCode = "BAY";
        a.stateTemplate = a.generalTemplate = kTemplateNone;
        QVERIFY(w.session().NewProject(a));
        QVERIFY(w.SaveCurrent());
        // A browser list on its own, with the project columns shown, loads the project folder.
        TOrvListView browser;
        browser.setProjectColumns(true);
        browser.resize(600, 300);
        browser.show();
        browser.LoadFolder(App().projectFolder);
        QTreeWidgetItem* it = nullptr;
        // If several rows started with "Neubau", the last match would be kept.
        for (int i = 0; i < browser.topLevelItemCount(); ++i)
            if (browser.topLevelItem(i)->text(0).startsWith(QStringLiteral("Neubau")))
                it = browser.topLevelItem(i);
        QVERIFY(it);
        const QFontMetrics bfm(browser.font());
        // Each checked column must be at least as wide as its text in the browser's font.
        for (int c : {0, 4, 5, 6})
            QVERIFY2(browser.columnWidth(c) >= bfm.horizontalAdvance(it->text(c)),
                     qPrintable(QStringLiteral("column %1").arg(c)));
    }

    void pdfWaitWindowIsCentredOnItsOwner() {
        QWidget owner;
        owner.setGeometry(300, 200, 800, 600);
        owner.show();
        // Waiting for exposure means the owner's frame geometry includes its window frame before
        // it is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        TcbPdfWait wait(&owner);
        wait.Start();
        // Compares the centres of both frames; a Manhattan distance of up to 4 pixels allows for
        // rounding and frame sizes.
        const QPoint d = wait.frameGeometry().center() - owner.frameGeometry().center();
        QVERIFY2(d.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("off by %1,%2").arg(d.x()).arg(d.y())));
        // The wait window is stopped before both widgets leave scope.
        wait.Stop();
    }

    void startPictureTextsStayClearOfTheSheet() {
        const StartPictureLayout l = LayOutStartPicture();
        const QString texts[] = {QStringLiteral("Orv-Plavoro"),
                                 QString::fromUtf8(kStartPictureSubtitle)};
        const QRectF rects[] = {l.title, l.subtitle};
        const QFont fonts[] = {l.titleFont, l.subtitleFont};
        // The sheet and its shadow.
        const QRectF sheet = l.sheet.adjusted(0, 0, 6, 6);
        for (int i = 0; i < 2; ++i) {
            QFontMetricsF fm(fonts[i]);
            // boundingRect lays the text out inside its rectangle, giving the ink the text
            // actually covers in its font.
            QRectF ink = fm.boundingRect(rects[i], Qt::AlignLeft | Qt::AlignTop, texts[i]);
            QVERIFY2(!ink.intersects(sheet), qPrintable(texts[i]));
            // The ink may reach at most one pixel past the right edge of its rectangle.
            QVERIFY2(ink.right() <= rects[i].right() + 1, qPrintable(texts[i]));
        }
        // The drawn picture shows white text left of the sheet.
        QImage img = DrawStartPicture();
        int white = 0;
        // Counts light pixels (grey above 200) inside the subtitle rectangle of the drawn image.
        for (int y = int(l.subtitle.top()); y < int(l.subtitle.bottom()); ++y)
            for (int x = int(l.subtitle.left()); x < int(l.subtitle.right()); ++x)
                white += qGray(img.pixel(x, y)) > 200;
        // More than 100 light pixels show the subtitle was drawn where the layout puts it.
        QVERIFY(white > 100);
    }

    // Last: the translations stay installed for the rest of the run.
    void qtsOwnTextsSpeakGerman() {
        // Without the installed German catalogue the slot is skipped rather than failed.
        if (!InstallQtTranslations())
            QSKIP("Qt's German translations are not installed (qt6-translations-l10n)");
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"),
                 QStringLiteral("Speichern unter"));
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Ja"));
        QVERIFY(InstallQtTranslations()); // a second call keeps the one translator
    }
};

// QTEST_MAIN creates the application and runs the private slots in their declared order, which is
// why the translation slot comes last.
QTEST_MAIN(MainWindowCommandsTest)
#include "mainwindow_commands_test.moc"
