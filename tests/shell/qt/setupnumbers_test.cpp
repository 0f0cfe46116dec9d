// The settings dialog keeps numbers meaning what was typed: the separators
// are compared as they will be stored, a change of them is announced and can
// rewrite the open project's numbers, and confirming the dialog for
// something else leaves the date defaults alone.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/ini.h"
#include "project/projekt.h"
#include "shell/gfx/startpicture.h"
#include "shell/setupmodel.h"
#include "shell/ui/appmain.h"
#include "shell/ui/mainform.h"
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

#include "setupfixture.h"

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
