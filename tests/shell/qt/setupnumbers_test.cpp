// The settings dialog keeps numbers meaning what was typed: the separators
// are compared as they will be stored, a change of them is announced and can
// rewrite the open project's numbers, and confirming the dialog for
// something else leaves the date defaults alone.
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/ini.h"
#include "project/projekt.h"
#include "shell/appstate.h"
#include "shell/gfx/startpicture.h"
#include "shell/settings.h"
#include "shell/setupmodel.h"
#include "shell/ui/appmain.h"
#include "shell/ui/mainform.h"
#include "shell/ui/msgbox.h"
#include "shell/ui/tcbsetup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

using namespace plavoro;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A program folder with a small form set and a settings file as after the first start.
struct Setup {
    test::TempDir home;
    AppState app;
    std::unique_ptr<SettingsStore> store;
    QtPrompter prompter;

    Setup() {
        // General sets 1, 3 and 12 exist (and the house file 8, which is never offered).
        home.write("FORMULAR/9.80/FKORRA01.SEQ", "Berechnungen\r\n1 0 0 0 0 0 0 0 0 0 0 |A|\r\n");
        home.write("FORMULAR/9.80/fkorra03.seq", "Fl\xE4\x63hen und Nutzung\r\n");
        home.write("FORMULAR/9.80/FKORRA08.SEQ", "Hausakte\r\n");
        home.write("FORMULAR/9.80/FKORRA12.SEQ", "7 0 0 0 0 0 0 0 0 0 0 |ohne Titel|\r\n");
        app.programFolder = home.path() + "/";
        app.computer = "PC";
        app.user = "U";
        app.screenWidth = 1024;
        ComputeFolders(app);
        store = std::make_unique<SettingsStore>(app.programFolder, "PC", "U");
        EnableStatesOnFirstRun(*store);
        LoadGlobalSettings(app, *store);
    }
    std::string fileBytes() const { return test::ReadAll(store->file()); }
    std::optional<std::string> stored(const char* section, const char* key) const {
        return IniRead(store->file(), std::string("PC\\U\\") + section, key);
    }
};

template <class W> W* Find(QWidget* dlg, const char* name) {
    W* w = dlg->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

void Click(QWidget* dlg, const char* button) {
    QTest::mouseClick(Find<QPushButton>(dlg, button), Qt::LeftButton);
}

void SetText(QWidget* dlg, const char* edit, const QString& text) {
    QLineEdit* e = Find<QLineEdit>(dlg, edit);
    e->clear();
    // Key clicks carry only ASCII; umlauts are put in as an input method would.
    bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii)
        QTest::keyClicks(e, text);
    else
        e->insert(text);
    QCOMPARE(e->text(), text);
}

// A dialog loaded and shown, with a box answerer that presses OK / Yes.
struct Shown {
    explicit Shown(Setup& s, Projekt* project = nullptr)
        : dlg(s.app, *s.store, s.prompter), boxes(test::BoxAnswerer::Always(QMessageBox::Yes)) {
        dlg.model().setScreenWidth(1024);
        dlg.model().setProject(project);
        dlg.LoadSettingsDialog();
        dlg.show();
    }
    TCbSetup dlg;
    std::unique_ptr<test::BoxAnswerer> boxes;
};

} // namespace

class SetupNumbersDialogTest : public QObject {
    Q_OBJECT
private slots:
    // An emptied decimal edit keeps ","; "," typed as the group separator
    // would store both as ",".
    void emptiedEditComparedAsStored() {
        Setup s;
        const std::string before = s.fileBytes();
        Shown d(s);
        Find<QLineEdit>(&d.dlg, "dezdel")->clear();
        SetText(&d.dlg, "taudel", U(","));
        Click(&d.dlg, "btnOk");
        QCOMPARE(d.boxes->seen().size(), 1);
        QCOMPARE(d.boxes->seen()[0].text,
                 U("\n\nDezimaltrennzeichen und Dezimalgruppierung sind gleich !!!"));
        QVERIFY(d.dlg.isVisible());
        QCOMPARE(s.fileBytes(), before);
        QCOMPARE(s.app.tausend, '.');
    }

    // With a project open, new separators are announced and its numbers
    // rewritten on "Ja".
    void changedSeparatorsRewriteTheOpenProject() {
        Setup s;
        auto p = NewProjekt(s.home.path() + "/");
        FormSpec spec;
        spec.pages.push_back(PageSpec{{kArtNumber, kArtText}, {}});
        auto f = Projekt::BuildForm(0, 1, spec, "BAY", 10);
        f->seiten[0].felder[0].SetWert("612,5");
        f->seiten[0].felder[1].SetWert("Haus 1,5");
        QVERIFY(p->AppendForm(std::move(f)));
        p->ClearModified();
        Shown d(s, p.get());
        SetText(&d.dlg, "dezdel", U("."));
        SetText(&d.dlg, "taudel", U(","));
        Click(&d.dlg, "btnOk");
        QCOMPARE(d.boxes->seen().size(), 1);
        QCOMPARE(d.boxes->seen()[0].text, FromCp1252(kMsgConvertProjectNumbers));
        QVERIFY(!d.dlg.isVisible());
        QCOMPARE(p->formen().front()->seiten[0].felder[0].wert, std::string("612.5"));
        QCOMPARE(p->formen().front()->seiten[0].felder[1].wert, std::string("Haus 1,5"));
        QVERIFY(p->IsModified());
        QCOMPARE(s.stored("FORMAT", "DEZIMAL"), std::optional<std::string>("."));
        QCOMPARE(s.stored("FORMAT", "TAUSEND"), std::optional<std::string>(","));
    }

    // Changing only the zoom with a project open leaves the date defaults.
    void zoomAloneKeepsTheDateDefaults() {
        Setup s;
        auto p = NewProjekt(s.home.path() + "/");
        p->projektDatum = true;
        p->projektDatumText = "01.02.2026";
        Shown d(s, p.get());
        QVERIFY(Find<QCheckBox>(&d.dlg, "cbprjdat")->isChecked());
        SetText(&d.dlg, "zoom", U("60"));
        Click(&d.dlg, "btnOk");
        QVERIFY(!d.dlg.isVisible());
        QVERIFY(!s.app.projektDatum);
        QVERIFY(s.stored("FORMAT", "PROJEKTDATUM") != std::optional<std::string>("TRUE"));
    }
};

QTEST_MAIN(SetupNumbersDialogTest)
#include "setupnumbers_test.moc"
