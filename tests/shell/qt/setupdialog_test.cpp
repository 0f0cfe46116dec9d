// The settings dialog driven as a user would: controls found by their names,
// the buttons clicked, the message boxes answered; what ends up in the
// settings file is read back from the file itself.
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

// QtTest runs each private slot below as its own case, in declaration order. Most cases build a
// fresh Setup, so their settings files are separate. ProjectVariables() and the kept settings
// dialog outlive a single case, so the cases that touch them reset them before returning.
class SetupDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Checks the dialog's fixed shape before any input: title, exact size, the ten tab labels in
    // order, the controls that must exist under their object names, and the values loaded into
    // them.
    void tabsAndControls() {
        Setup s;
        Shown d(s);
        QCOMPARE(d.dlg.windowTitle(), U("Einstellungen"));
        QCOMPARE(d.dlg.size(), QSize(373, 465));
        QTabWidget* tabs = d.dlg.tabs();
        // The labels are compared character for character, so the padding spaces around
        // "Allgemein" and "Variablen" are part of what is expected.
        const char* names[] = {"   Allgemein  ",
                               "Verzeichnisse",
                               "  Variablen  ",
                               "Länderauswahl",
                               "Allgemeine Formularsätze",
                               "Umgebungskonstanten",
                               "Internetservice",
                               "Stempel",
                               "Formular",
                               "Datenquellen"};
        QCOMPARE(tabs->count(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(tabs->tabText(i), U(names[i]));
        QCOMPARE(tabs->currentIndex(), 0);
        // Every tab can be reached from the rows of tab buttons.
        auto* tab7 = Find<QAbstractButton>(&d.dlg, "Tab7");
        // The tab buttons are separate widgets from the tab bar, so the current index changing to
        // 7 shows that the button drives the tab widget.
        QTest::mouseClick(tab7, Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 7);

        // QVERIFY2 reports the control name as its message, so a failed lookup names the missing
        // control instead of only failing.
        for (const char* n : {"cbautodat", "cbprjdat", "cbrunden", "cbnullwerte", "cbopenscannetz",
                              "cbdmeuro", "cbdoeuro", "cbreimport", "cbproxy", "cbuse_ie", "cbdfue",
                              "cbautoupdate", "cbgrauanpa", "cbBAY", "cbTHU"})
            QVERIFY2(d.dlg.findChild<QCheckBox*>(n), n);
        for (const char* n : {"prjdat",     "zoom",       "dezdel",    "taudel",   "datdel",
                              "formatnum",  "formatganz", "prjprefix", "prjpfad",  "vorlagepfad",
                              "archivpfad", "proxy",      "proxyport", "ftp",      "ftpport",
                              "LogoDatei",  "GrauEdit",   "datenbank", "asciidat", "exceldat",
                              "accessdat",  "v1",         "v10",       "u1",       "u11"})
            QVERIFY2(d.dlg.findChild<QLineEdit*>(n), n);
        for (const char* n : {"ldtz", "ldgz", "ldatz", "Logo", "PLogo"})
            QVERIFY2(d.dlg.findChild<QLabel*>(n), n);
        // The database type combo holds two entries, and OLEDB is the one selected on load, as
        // checked further down.
        QCOMPARE(Find<QComboBox>(&d.dlg, "cbdbart")->count(), 2);
        QVERIFY(d.dlg.findChild<QComboBox*>("cmbdfue"));
        QVERIFY(Find<QPushButton>(&d.dlg, "btnOk")->isDefault());
        QCOMPARE(Find<QPushButton>(&d.dlg, "btnUebernehmen")->text(), U("&übernehmen"));
        // isVisibleTo is measured against the dialog rather than the screen, so the result does
        // not depend on whether the dialog window is shown yet.
        QVERIFY(!Find<QCheckBox>(&d.dlg, "cbdmeuro")->isVisibleTo(&d.dlg));

        // Loaded values: defaults and first-run states, environment constants.
        QCOMPARE(Find<QLineEdit>(&d.dlg, "zoom")->text(), U("90"));
        QCOMPARE(Find<QLineEdit>(&d.dlg, "dezdel")->text(), U(","));
        // The label names the separator character rather than showing it: the loaded decimal
        // separator ',' reads "Komma" and the grouping separator reads "Punkt".
        QCOMPARE(Find<QLabel>(&d.dlg, "ldtz")->text(), U("Komma"));
        QCOMPARE(Find<QLabel>(&d.dlg, "ldgz")->text(), U("Punkt"));
        QVERIFY(Find<QCheckBox>(&d.dlg, "cbTHU")->isChecked());
        QCOMPARE(Find<QCheckBox>(&d.dlg, "cbTHU")->text(), U("Thüringen"));
        // The environment constant is shown with a point as its separator, even though the loaded
        // decimal separator is a comma, and the user cannot edit it.
        QCOMPARE(Find<QLineEdit>(&d.dlg, "u1")->text(), U("9.83"));
        QVERIFY(Find<QLineEdit>(&d.dlg, "u1")->isReadOnly());
        QCOMPARE(Find<QComboBox>(&d.dlg, "cbdbart")->currentText(), U("OLEDB"));
    }

    // Builds one check box per general form set. The box's name and title come from the set, and
    // its tick comes from the stored state.
    void generalSetsFromTheCatalogueFiles() {
        Setup s;
        Shown d(s);
        // Sets 1, 3 and 12 have files; 8 is never offered; placed one under the other.
        struct Case {
            const char* name;
            const char* title;
            int top;
            bool ticked;
        } cases[] = {{"cbA01", "Berechnungen", 11, true},
                     {"cbA03", "Flächen und Nutzung", 33, true},
                     {"cbA12", "Unbekannter Formularsatz", 55, false}};
        // The tops step by 22 pixels per offered set (11, 33, 55), not per set number, so set 12
        // sits third rather than twelfth. All boxes share the left edge at 24.
        for (const Case& c : cases) {
            auto* b = Find<QCheckBox>(&d.dlg, c.name);
            QCOMPARE(b->text(), U(c.title));
            QCOMPARE(b->geometry().topLeft(), QPoint(24, c.top));
            QVERIFY(b->width() >= 200);
            QCOMPARE(b->isChecked(), c.ticked);
        }
        QVERIFY(!d.dlg.findChild<QCheckBox*>("cbA08"));
        QVERIFY(!d.dlg.findChild<QCheckBox*>("cbA02"));
        // Ticking one stores its key.
        Find<QCheckBox>(&d.dlg, "cbA12")->setChecked(true);
        // Applying writes the new tick under section LAENDER with the set's code as key. stored()
        // reads it back from the file on disk.
        Click(&d.dlg, "btnUebernehmen");
        QCOMPARE(s.stored("LAENDER", "A12"), std::optional<std::string>("TRUE"));
    }

    // When the decimal and grouping separators are equal, OK is refused as a whole: one warning is
    // shown and neither the file nor the in-memory state changes.
    void equalSeparatorsStoreNothing() {
        Setup s;
        // FARBE is stored as TRUE before the file is snapshotted. That makes unticking cbfarbe a
        // real pending change, which the refusal must also keep out of the file and out of
        // app.farbe.
        s.store->Set(Key::OPTION_FARBE, "TRUE");
        const std::string before = s.fileBytes();
        Shown d(s);
        SetText(&d.dlg, "dezdel", U("."));
        SetText(&d.dlg, "taudel", U("."));
        // The separator label follows the edit at once, before anything is saved.
        QCOMPARE(Find<QLabel>(&d.dlg, "ldtz")->text(), U("Punkt"));
        Find<QCheckBox>(&d.dlg, "cbfarbe")->setChecked(false);
        Click(&d.dlg, "btnOk");
        QCOMPARE(d.boxes->seen().size(), 1);
        QCOMPARE(d.boxes->seen()[0].caption, U("A C H T U N G !"));
        QCOMPARE(d.boxes->seen()[0].text,
                 U("\n\nDezimaltrennzeichen und Dezimalgruppierung sind gleich !!!"));
        QVERIFY(d.dlg.isVisible()); // stays open, as the user left it
        QCOMPARE(Find<QLineEdit>(&d.dlg, "taudel")->text(), U("."));
        // The whole file is compared byte for byte, so any partial write of settings handled
        // before the separator check would fail this.
        QCOMPARE(s.fileBytes(), before);
        QCOMPARE(s.app.dezimal, ',');
        QVERIFY(s.app.farbe);
    }

    void zoomBoundsOnA1024PixelScreen() {
        struct Case {
            const char* zoom;
            bool accepted;
            int pageWidth;
        } cases[] = {{"31", false, 0}, {"32", true, 327}, {"234", true, 2396}, {"235", false, 0}};
        for (const Case& c : cases) {
            Setup s;
            s.app.screenWidth = 1600; // the injected width counts, not the start-up one
            const std::string before = s.fileBytes();
            Shown d(s);
            // Each case starts from a fresh Setup and dialog, so a rejected zoom cannot leave
            // state behind for the next case.
            SetText(&d.dlg, "zoom", U(c.zoom));
            Click(&d.dlg, "btnUebernehmen");
            if (c.accepted) {
                QCOMPARE(d.boxes->seen().size(), 0);
                QCOMPARE(s.stored("ZOOM", "GRAFIK"), std::optional<std::string>(c.zoom));
                QCOMPARE(s.app.graphicPageWidth, c.pageWidth);
                // The page height is three quarters of the width in integer arithmetic: 327 × 3 /
                // 4 = 245, and 2396 × 3 / 4 = 1797.
                QCOMPARE(s.app.graphicPageHeight, c.pageWidth * 3 / 4);
            } else {
                QCOMPARE(d.boxes->seen().size(), 1);
                QCOMPARE(d.boxes->seen()[0].text, U("\n\nUngültiger Zoomwert (Grafik)"));
                QCOMPARE(s.fileBytes(), before);
                // On refusal the in-memory zoom keeps its loaded value of 90, the one shown in the
                // edit by default.
                QCOMPARE(s.app.zoomGrafik, 90);
            }
        }
    }

    // Each invalid format picture or date stops Apply with its own message and leaves the file
    // unchanged. A valid date is then normalised to two-digit day and month.
    void badPicturesAndDateAreRefused() {
        struct Case {
            const char* edit;
            const char* text;
            const char* message;
        } cases[] = {
            {"formatnum", "-zz9,9z", "\n\nUngültige Formatangabe für num. Werte"},
            {"formatganz", "abc", "\n\nUngültige Formatangabe für Ganzzahl-Werte"},
            {"prjdat", "31/02/2020", "\n\nUngültige Datumsangabe"},
        };
        for (const Case& c : cases) {
            Setup s;
            const std::string before = s.fileBytes();
            Shown d(s);
            // cbprjdat is ticked so the project date edit is enabled and validated. datdel is set
            // to "/" so the date is parsed with the new separator, and 31/02/2020 fails only
            // because February has no 31st.
            Find<QCheckBox>(&d.dlg, "cbprjdat")->setChecked(true);
            SetText(&d.dlg, "datdel", U("/"));
            SetText(&d.dlg, c.edit, U(c.text));
            Click(&d.dlg, "btnUebernehmen");
            QCOMPARE(d.boxes->seen().size(), 1);
            QCOMPARE(d.boxes->seen()[0].text, U(c.message));
            QCOMPARE(s.fileBytes(), before);
        }
        // A date with the new separator passes and is written out in full.
        Setup s;
        Shown d(s);
        Find<QCheckBox>(&d.dlg, "cbprjdat")->setChecked(true);
        SetText(&d.dlg, "datdel", U("/"));
        // The input "1/2/2021" uses one-digit day and month. After Apply the edit shows
        // "01/02/2021", so the accepted date is rewritten in full.
        SetText(&d.dlg, "prjdat", U("1/2/2021"));
        Click(&d.dlg, "btnUebernehmen");
        QCOMPARE(d.boxes->seen().size(), 0);
        QCOMPARE(Find<QLineEdit>(&d.dlg, "prjdat")->text(), U("01/02/2021"));
        QCOMPARE(s.stored("FORMAT", "DATUM"), std::optional<std::string>("/"));
        QCOMPARE(s.stored("FORMAT", "PROJEKTDATUM"), std::optional<std::string>("TRUE"));
        // TAGESDATUM is written as FALSE because ticking cbprjdat unticks cbautodat, as
        // dependentControls shows.
        QCOMPARE(s.stored("FORMAT", "TAGESDATUM"), std::optional<std::string>("FALSE"));
    }

    // Each row fails at a different proxy check, in the order HTTP proxy, HTTP port, FTP proxy,
    // FTP port. The proxy text is written before it is checked, and the FTP proxy is written only
    // once the HTTP checks pass. A failure leaves USEPROXY and AUTOSAVEFORM out of the file.
    void proxyIsWrittenBeforeItIsChecked() {
        struct Case {
            const char *proxy, *port, *ftp, *ftpPort;
            bool useIe;
            const char* message; // nullptr: accepted
            const char* storedProxy;
            // With cbuse_ie ticked, all four fields may be empty and Apply still succeeds.
            const char* storedFtp; // nullptr: not written
        } cases[] = {
            {"", "8080", "ftp.x", "21", false, "Eintrag für HTTP-Proxy erwartet!", "", nullptr},
            {"", "", "", "", true, nullptr, "", ""},
            {"http.x", "", "", "", false, "Eintrag für HTTP-Proxy-Port erwartet!", "http.x",
             nullptr},
            {"http.x", "80", "", "21", false, "Eintrag für FTP-Proxy erwartet!", "http.x", ""},
            {"http.x", "80", "ftp.x", "", false, "Eintrag für FTP-Proxy-Port erwartet!", "http.x",
             "ftp.x"},
            {"http.x", "80", "ftp.x", "21", false, nullptr, "http.x", "ftp.x"},
        };
        for (const Case& c : cases) {
            Setup s;
            // The stored old proxy must appear in the edit. In the first row, the empty text
            // replaces it in the file even though that very value is then refused.
            s.store->Set(Key::INTERNET_PROXY, "old.proxy");
            Shown d(s);
            QCOMPARE(Find<QLineEdit>(&d.dlg, "proxy")->text(), U("old.proxy"));
            // The proxy edit and cbuse_ie stay disabled until cbproxy is ticked.
            QVERIFY(!Find<QLineEdit>(&d.dlg, "proxy")->isEnabled());
            QVERIFY(!Find<QCheckBox>(&d.dlg, "cbuse_ie")->isEnabled());
            Find<QCheckBox>(&d.dlg, "cbproxy")->setChecked(true);
            QVERIFY(Find<QCheckBox>(&d.dlg, "cbuse_ie")->isEnabled());
            QVERIFY(Find<QLineEdit>(&d.dlg, "proxy")->isEnabled());
            // Autoupdate is switched off so that AUTOUPDATE=FALSE in the file proves the steps
            // before the proxy ran, whatever the outcome.
            Find<QCheckBox>(&d.dlg, "cbautoupdate")->setChecked(false);
            SetText(&d.dlg, "proxy", U(c.proxy));
            SetText(&d.dlg, "proxyport", U(c.port));
            SetText(&d.dlg, "ftp", U(c.ftp));
            SetText(&d.dlg, "ftpport", U(c.ftpPort));
            Find<QCheckBox>(&d.dlg, "cbuse_ie")->setChecked(c.useIe);
            // Ticking cbuse_ie disables the FTP port edit, and unticking it enables the edit
            // again.
            QCOMPARE(Find<QLineEdit>(&d.dlg, "ftpport")->isEnabled(), !c.useIe);
            Click(&d.dlg, "btnUebernehmen");
            // Steps before the proxy are stored in every case.
            QCOMPARE(s.stored("PLUPDATE", "AUTOUPDATE"), std::optional<std::string>("FALSE"));
            QCOMPARE(s.stored("INTERNET", "PROXY"), std::optional<std::string>(c.storedProxy));
            QCOMPARE(s.stored("PLUPDATE", "PROXY"),
                     c.storedFtp ? std::optional<std::string>(c.storedFtp) : std::nullopt);
            if (c.message) {
                QCOMPARE(d.boxes->seen().size(), 1);
                QCOMPARE(d.boxes->seen()[0].caption, U("F E H L E R !"));
                QCOMPARE(d.boxes->seen()[0].text, U(c.message));
                // std::nullopt means the key is absent from the file, not that it is empty. The
                // save stopped before it reached these keys.
                QCOMPARE(s.stored("INTERNET", "USEPROXY"), std::nullopt);
                QCOMPARE(s.stored("OPTION", "AUTOSAVEFORM"), std::nullopt);
            } else {
                QCOMPARE(d.boxes->seen().size(), 0);
                QCOMPARE(s.stored("INTERNET", "USEPROXY"), std::optional<std::string>("TRUE"));
                QCOMPARE(s.stored("INTERNET", "USE_IE"),
                         std::optional<std::string>(c.useIe ? "TRUE" : "FALSE"));
                // GRAUSTUFE, which is written after the proxy, holds the loaded 246, so a
                // successful Apply runs through to its later steps.
                QCOMPARE(s.stored("OPTION", "GRAUSTUFE"), std::optional<std::string>("246"));
            }
        }
    }

    // With every state box unticked, OK is refused and the unrelated prefix change stays out of
    // both the file and the app. Ticking a single state then lets the whole save through.
    void noStateTickedStoresNothingFromTheStatesOn() {
        Setup s;
        const std::string before = s.fileBytes();
        Shown d(s);
        for (QCheckBox* b : d.dlg.findChildren<QCheckBox*>()) {
            const QString n = b->objectName();
            // Among the controls shown, the five-character "cb" names that do not start with "cbA"
            // are the state boxes, such as cbBAY, cbTHU and cbSAR.
            if (n.size() == 5 && n.startsWith("cb") && !n.startsWith("cbA"))
                b->setChecked(false);
        }
        // cbA01 is unticked too, so A01 is missing from the offered codes after the save. A08 and
        // A12 do not appear there either.
        Find<QCheckBox>(&d.dlg, "cbA01")->setChecked(false);
        SetText(&d.dlg, "prjprefix", U("Büro_"));
        Click(&d.dlg, "btnOk");
        QCOMPARE(d.boxes->seen().size(), 1);
        QCOMPARE(d.boxes->seen()[0].text,
                 U("\n\nMindestens ein Bundesland muss ausgewählt werden!"));
        QVERIFY(d.dlg.isVisible());
        QCOMPARE(s.fileBytes(), before);
        // The app prefix keeps the loaded "Projekt_" although the edit holds "Büro_", so the
        // refusal happened before any value was taken over.
        QCOMPARE(s.app.prefix, std::string("Projekt_"));
        // One state is enough.
        Find<QCheckBox>(&d.dlg, "cbSAR")->setChecked(true);
        Click(&d.dlg, "btnOk");
        QVERIFY(!d.dlg.isVisible());
        QCOMPARE(s.app.offeredCodes, std::vector<std::string>({"SAR", "A02", "A03", "A04", "A05",
                                                               "A06", "A07", "A09", "A10", "A11"}));
        // Unticked states are written explicitly as FALSE rather than being removed from the file.
        QCOMPARE(s.stored("LAENDER", "BAY"), std::optional<std::string>("FALSE"));
        QCOMPARE(s.stored("PFAD", "PREFIX"), std::optional<std::string>("B\xFCro_"));
    }

    // The project-bound controls are enabled only when a project is passed to the dialog. Their
    // values go into that project on save, while the general settings are saved either way.
    void projectControlsFollowTheOpenProject() {
        // Without a project: variables, data sources and the project's stamp are disabled,
        // and the settings are stored all the same.
        {
            Setup s;
            Shown d(s);
            for (const char* n : {"v1", "v10", "asciidat", "exceldat", "accessdat"})
                QVERIFY2(!Find<QLineEdit>(&d.dlg, n)->isEnabled(), n);
            QVERIFY(!Find<QGroupBox>(&d.dlg, "gbProjektStempel")->isEnabled());
            QVERIFY(Find<QLineEdit>(&d.dlg, "prjprefix")->isEnabled());
            SetText(&d.dlg, "prjprefix", U("Groß_"));
            Click(&d.dlg, "btnOk");
            QVERIFY(!d.dlg.isVisible());
            QCOMPARE(s.stored("PFAD", "PREFIX"), std::optional<std::string>("Gro\xDF_"));
            QCOMPARE(s.app.prefix, std::string("Gro\xDF_"));
        }
        // With a project: they are enabled and go into the project on save.
        Setup s;
        // The variables live in the global ProjectVariables() rather than in the project. They are
        // set before the dialog is built so that loading shows them.
        auto p = NewProjekt(s.app.projectFolder);
        p->asciiDatei = "alt.txt";
        ProjectVariables()[0] = "eins";
        Shown d(s, p.get());
        QVERIFY(Find<QLineEdit>(&d.dlg, "v1")->isEnabled());
        QVERIFY(Find<QLineEdit>(&d.dlg, "asciidat")->isEnabled());
        QVERIFY(Find<QGroupBox>(&d.dlg, "gbProjektStempel")->isEnabled());
        QCOMPARE(Find<QLineEdit>(&d.dlg, "v1")->text(), U("eins"));
        QCOMPARE(Find<QLineEdit>(&d.dlg, "asciidat")->text(), U("alt.txt"));
        SetText(&d.dlg, "v2", U("Straße"));
        SetText(&d.dlg, "exceldat", U("/daten/Kosten-ü.xls"));
        Click(&d.dlg, "btnOk");
        // Edit v2 maps to ProjectVariables()[1], one below its number. The text is kept in its
        // CP1252 form, like the data file name below.
        QCOMPARE(ProjectVariables()[1], std::string("Stra\xDF\x65"));
        QCOMPARE(p->excelDatei, std::string("/daten/Kosten-\xFC.xls"));
        // The untouched ascii edit writes back its loaded text, so the project value stays the
        // same.
        QCOMPARE(p->asciiDatei, std::string("alt.txt"));
        QVERIFY(p->IsModified());
        // The global variables are emptied so that later cases do not start with this case's
        // values.
        ProjectVariables().fill(std::string());
    }

    // Covers the stamp path: choosing a picture, showing it scaled, copying it into the project as
    // embedded bytes, keeping it after the file is deleted, and removing it again.
    void stampPicturesAreChosenShownAndEmbedded() {
        Setup s;
        const std::string png = s.home.path() + "/Stempel-Büro.png";
        // The picture is 40×20, a 2:1 ratio, so scaling it into the box without distortion leaves
        // white bands above and below.
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(QString::fromStdString(png), "PNG"));
        auto p = NewProjekt(s.app.projectFolder);
        Shown d(s, p.get());
        QString startedAt = U("-");
        // The file chooser is replaced by a lambda, so no dialog opens. The lambda records the
        // folder the chooser would start in and returns the prepared file.
        d.dlg.choosePicture = [&](QWidget*, const std::string& start) {
            startedAt = QString::fromStdString(start);
            return std::optional<std::string>(png);
        };
        auto* plogo = Find<QLabel>(&d.dlg, "PLogo");
        const QImage noPicture = plogo->pixmap().toImage();
        Click(&d.dlg, "btnStempelLaden");
        // LogoDatei is empty when the button is clicked, and the chooser receives an empty start
        // path.
        QCOMPARE(startedAt, QString());
        QCOMPARE(Find<QLineEdit>(&d.dlg, "LogoDatei")->text(), QString::fromStdString(png));
        // Shown scaled into the box, keeping proportions: red across, white above and below.
        QImage logo = Find<QLabel>(&d.dlg, "Logo")->pixmap().toImage();
        // The centre and the left edge are red, while a point near the top is white, so the
        // picture fills the width and is letterboxed vertically.
        QCOMPARE(QColor(logo.pixel(logo.width() / 2, logo.height() / 2)), QColor(Qt::red));
        QCOMPARE(QColor(logo.pixel(logo.width() / 2, 2)), QColor(Qt::white));
        QCOMPARE(QColor(logo.pixel(2, logo.height() / 2)), QColor(Qt::red));

        // Copying the template into the project changes the project-side preview at once. The
        // project itself is only changed on the following Apply.
        Click(&d.dlg, "btnVorlageInProjekt");
        QVERIFY(plogo->pixmap().toImage() != noPicture);
        Click(&d.dlg, "btnUebernehmen");
        QVERIFY(p->stempel);
        // The embedded bytes equal the file's bytes exactly, so the picture is stored as read
        // rather than re-encoded.
        QCOMPARE(p->stempel->bytes, test::ReadAll(png));
        QVERIFY(p->stempel->eingebettet);
        QVERIFY(p->IsModified());
        // The settings file keeps the path as a CP1252 text, as it keeps every text.
        QCOMPARE(s.stored("STEMPEL", "DATEI"),
                 std::optional<std::string>(s.home.path() + "/Stempel-B\xFCro.png"));

        // The embedded stamp stays when its file is gone; clearing the side removes it.
        p->ClearModified();
        ::unlink(png.c_str());
        // Reloading after the file is gone still shows red in the project preview, because that
        // preview is drawn from the embedded bytes.
        d.dlg.LoadSettingsDialog();
        QCOMPARE(QColor(plogo->pixmap().toImage().pixel(60, 45)), QColor(Qt::red));
        // An Apply with nothing changed must leave the project unmodified, which is why the flag
        // was cleared first.
        Click(&d.dlg, "btnUebernehmen");
        QVERIFY(p->stempel);
        QVERIFY(!p->IsModified());
        // Clearing the project side restores the empty preview captured before any picture was
        // chosen.
        Click(&d.dlg, "btnStempelAusProjekt");
        QCOMPARE(plogo->pixmap().toImage(), noPicture);
        Click(&d.dlg, "btnStempelLoeschen");
        QCOMPARE(Find<QLineEdit>(&d.dlg, "LogoDatei")->text(), QString());
        Click(&d.dlg, "btnUebernehmen");
        QVERIFY(!p->stempel);
        QVERIFY(p->IsModified());
        // After removal, the key is still written, with an empty value, rather than being dropped
        // from the file.
        QCOMPARE(s.stored("STEMPEL", "DATEI"), std::optional<std::string>(""));
    }

    void dependentControls() {
        Setup s;
        Shown d(s);
        auto* autodat = Find<QCheckBox>(&d.dlg, "cbautodat");
        auto* prjdat = Find<QCheckBox>(&d.dlg, "cbprjdat");
        // cbautodat and cbprjdat exclude each other: ticking either one unticks the other. The
        // project date edit is enabled only while cbprjdat is ticked.
        autodat->setChecked(true);
        QVERIFY(!Find<QLineEdit>(&d.dlg, "prjdat")->isEnabled());
        prjdat->setChecked(true);
        QVERIFY(!autodat->isChecked());
        QVERIFY(Find<QLineEdit>(&d.dlg, "prjdat")->isEnabled());
        autodat->setChecked(true);
        QVERIFY(!prjdat->isChecked());

        auto* dm = Find<QCheckBox>(&d.dlg, "cbdmeuro");
        auto* euro = Find<QCheckBox>(&d.dlg, "cbdoeuro");
        dm->setChecked(false);
        euro->setChecked(true);
        // Ticking cbdmeuro unticks cbdoeuro and also disables it, so it cannot be ticked again
        // while cbdmeuro stays ticked.
        dm->setChecked(true);
        QVERIFY(!euro->isChecked());
        QVERIFY(!euro->isEnabled());

        auto* track = Find<QSlider>(&d.dlg, "TrackBar1");
        auto* edit = Find<QLineEdit>(&d.dlg, "GrauEdit");
        // The grey slider covers 128..255 with a tick every 16 and starts at the loaded 246. It
        // stays disabled until cbgrauanpa is ticked.
        QCOMPARE(track->minimum(), 128);
        QCOMPARE(track->maximum(), 255);
        QCOMPARE(track->tickInterval(), 16);
        QCOMPARE(edit->text(), U("246"));
        QVERIFY(!track->isEnabled());
        Find<QCheckBox>(&d.dlg, "cbgrauanpa")->setChecked(true);
        QVERIFY(track->isEnabled() && edit->isEnabled());
        // The slider and the edit follow each other in both directions: 200 set on the slider
        // shows as "200" in the edit, and "150" typed in the edit moves the slider to 150.
        track->setValue(200);
        QCOMPARE(edit->text(), U("200"));
        SetText(&d.dlg, "GrauEdit", U("150"));
        QCOMPARE(track->value(), 150);
        auto* shape = Find<QLabel>(&d.dlg, "GrauShape");
        // The preview label's background uses the chosen value for all three channels, giving
        // (150, 150, 150).
        QCOMPARE(shape->palette().color(QPalette::Window), QColor(150, 150, 150));
        Click(&d.dlg, "btnUebernehmen");
        QCOMPARE(s.stored("OPTION", "GRAUSTUFE"), std::optional<std::string>("150"));
        QCOMPARE(s.stored("OPTION", "GRAUANPASSUNG"), std::optional<std::string>("TRUE"));
        QCOMPARE(s.app.grauStufe, 150);

        // The separator names follow the edits.
        struct Name {
            const char* sep;
            const char* name;
        } names[] = {{"-", "Bindestrich"}, {"/", "Schrägstrich"}, {":", "Doppelpunkt"},
                     {";", "Semikolon"},   {"_", "Unterstrich"},  {"x", ""}};
        for (const Name& n : names) {
            SetText(&d.dlg, "datdel", U(n.sep));
            QCOMPARE(Find<QLabel>(&d.dlg, "ldatz")->text(), U(n.name));
        }

        // Without a dial-up service the dial-up controls are disabled.
        QVERIFY(!Find<QCheckBox>(&d.dlg, "cbdfue")->isEnabled());
        // No dial-up service is set up in this fixture, so the check box, the combo and its label
        // are all disabled.
        QVERIFY(!Find<QComboBox>(&d.dlg, "cmbdfue")->isEnabled());
        QVERIFY(!Find<QLabel>(&d.dlg, "ldfue")->isEnabled());
    }

    // Apply commits a change at once; Cancel drops only the changes made after it. The dialog
    // object is kept between showings and reloaded each time it opens.
    void applyThenCancelKeepsWhatWasApplied() {
        Setup s;
        auto boxes = test::BoxAnswerer::Always(QMessageBox::Yes);
        TCbSetup* first = nullptr;
        // First showing: apply one change, make another, cancel.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TCbSetup*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            first = dlg;
            SetText(dlg, "prjprefix", U("Büro_"));
            Click(dlg, "btnUebernehmen");
            SetText(dlg, "prjprefix", U("Verworfen_"));
            Find<QCheckBox>(dlg, "cbfarbe")->setChecked(false);
            Click(dlg, "btnAbbrechen");
        });
        // Cancel makes ShowSettings return false even though an Apply went through earlier in the
        // same showing.
        QVERIFY(!ShowSettings(nullptr, s.app, *s.store, s.prompter, nullptr));
        QCOMPARE(s.stored("PFAD", "PREFIX"), std::optional<std::string>("B\xFCro_"));
        // FARBE stays TRUE, because the cbfarbe change was made after Apply and then cancelled.
        QCOMPARE(s.stored("OPTION", "FARBE"), std::optional<std::string>("TRUE"));
        QCOMPARE(s.app.prefix, std::string("B\xFCro_"));
        // The second showing is the same dialog, loaded afresh.
        QString shownPrefix;
        bool shownFarbe = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TCbSetup*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // The second showing returns the same object as the first, not a new dialog.
            QCOMPARE(dlg, first);
            shownPrefix = Find<QLineEdit>(dlg, "prjprefix")->text();
            shownFarbe = Find<QCheckBox>(dlg, "cbfarbe")->isChecked();
            Click(dlg, "btnAbbrechen");
        });
        QVERIFY(!ShowSettings(nullptr, s.app, *s.store, s.prompter, nullptr));
        QCOMPARE(KeptSettingsDialog(), first);
        // The reloaded edit shows the applied "Büro_", not the cancelled "Verworfen_". The cbfarbe
        // box is ticked again.
        QCOMPARE(shownPrefix, U("Büro_"));
        QVERIFY(shownFarbe);
        QCOMPARE(boxes->seen().size(), 0);
        // Releasing the kept dialog leaves KeptSettingsDialog null again, so later cases do not
        // reuse a dialog built on this case's Setup.
        ReleaseSettingsDialog();
        QVERIFY(!KeptSettingsDialog());
    }

    // An OK writes the field colour to the file immediately. A fresh AppState and SettingsStore
    // built on the same program folder then read the unticked state back.
    void fieldColourIsInTheFileAtOnceAndAfterARestart() {
        Setup s;
        {
            Shown d(s);
            auto* farbe = Find<QCheckBox>(&d.dlg, "cbfarbe");
            QVERIFY(farbe->isChecked());
            farbe->setChecked(false);
            Click(&d.dlg, "btnOk");
            QVERIFY(!d.dlg.isVisible());
        }
        QCOMPARE(s.stored("OPTION", "FARBE"), std::optional<std::string>("FALSE"));
        QVERIFY(!s.app.farbe);
        // A new start reads the file again.
        AppState again;
        again.programFolder = s.app.programFolder;
        again.screenWidth = 1024;
        ComputeFolders(again);
        SettingsStore store(again.programFolder, "PC", "U");
        LoadGlobalSettings(again, store);
        QVERIFY(!again.farbe);
        // A dialog built directly is not filled on construction here. LoadSettingsDialog is called
        // to load the controls from the store.
        TCbSetup dlg(again, store, s.prompter);
        dlg.LoadSettingsDialog();
        QVERIFY(!Find<QCheckBox>(&dlg, "cbfarbe")->isChecked());
    }

    void f6InTheMainWindowOpensTheDialog() {
        Setup s;
        // These keys are preset before the main window is built. With AUTOSAVEFORM set to TRUE,
        // unticking cbautosave becomes a change the file must record.
        s.store->Set(Key::OPTION_AUTOSAVEFORM, "TRUE");
        s.store->Set(Key::OPTION_SPLASH, "FALSE");
        s.store->Set(Key::PLUPDATE_AUTOUPDATE, "FALSE");
        TCbMainForm w(s.app, *s.store, s.prompter);
        QSignalSpy activated(&w, &TCbMainForm::firstActivation);
        w.show();
        // The test waits for the first activation and for the window to become active, so the F6
        // key press reaches a window that handles it.
        QVERIFY(activated.wait(5000));
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QAction* setup = w.command("Setup");
        QVERIFY(setup->isEnabled());
        QCOMPARE(setup->shortcut(), QKeySequence(Qt::Key_F6));
        QCOMPARE(setup->text(), U("&Einstellungen"));
        QString title;
        // The single shot fires inside the modal loop that F6 opens, so keyClick returns only
        // after the lambda has pressed OK.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TCbSetup*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            title = dlg->windowTitle();
            Find<QCheckBox>(dlg, "cbautosave")->setChecked(false);
            Click(dlg, "btnOk");
        });
        QTest::keyClick(&w, Qt::Key_F6);
        QCOMPARE(title, U("Einstellungen"));
        // The caption and status bar are rebuilt after the dialog.
        QCOMPARE(w.statusText(1), QString());
        QCOMPARE(s.stored("OPTION", "AUTOSAVEFORM"), std::optional<std::string>("FALSE"));
    }

    // Runs the whole program with its home and config folders and environment names pointed at
    // temporary locations. It checks that a Yes to the internet question opens the settings dialog
    // during start-up, before the main window exists.
    void internetQuestionYesOpensTheDialogAtStart() {
        test::TempDir home, cfg;
        qputenv("PLAVORO_HOME", home.path().c_str());
        qputenv("XDG_CONFIG_HOME", cfg.path().c_str());
        qputenv("COMPUTERNAME", "QTPC");
        qputenv("USERNAME", "qtuser");
        qputenv("PLAVORO_LEGACY_REG", "/nonexistent.reg");
        QVERIFY(DrawStartPicture().save(QString::fromStdString(home.path() + "/orv1.bmp"), "BMP"));
        // Every message box is answered Yes, including the start-up question about missing
        // internet settings.
        auto boxes = test::BoxAnswerer::Always(QMessageBox::Yes);
        bool dialogSeen = false;
        bool windowExisted = true;
        // The dialog opens at an unknown point inside RunPlavoro's own event loop, so a 20 ms
        // timer looks for it instead of a single shot.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TCbSetup*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            // Answered once: later ticks would look at windows the start is
            // tearing down.
            poll.stop();
            dialogSeen = true;
            windowExisted = !QApplication::topLevelWidgets().isEmpty() &&
                            std::any_of(QApplication::topLevelWidgets().begin(),
                                        QApplication::topLevelWidgets().end(), [](QWidget* t) {
                                            return qobject_cast<TCbMainForm*>(t) != nullptr;
                                        });
            Find<QCheckBox>(dlg, "cbautoupdate")->setChecked(false);
            Click(dlg, "btnOk");
        });
        poll.start();
        // The hook closes the main window 50 ms after its first activation, so the run ends on its
        // own and returns its exit code.
        int rc = RunPlavoro({}, [](TCbMainForm* w) {
            QObject::connect(w, &TCbMainForm::firstActivation, w,
                             [w] { QTimer::singleShot(50, w, &QWidget::close); });
        });
        QCOMPARE(rc, 0);
        QVERIFY(dialogSeen);
        QVERIFY(!windowExisted); // opened during the start, before the main window
        QVERIFY(!boxes->seen().isEmpty());
        QVERIFY(boxes->seen()[0].text.startsWith(U("Es wurden noch keine Interneteinstellungen")));
        // The section path is built from COMPUTERNAME and USERNAME, and the user name appears in
        // upper case, so "qtuser" is written as QTUSER.
        QCOMPARE(IniRead(home.path() + "/plav_reg.ini", "QTPC\\QTUSER\\PLUPDATE", "AUTOUPDATE"),
                 std::optional<std::string>("FALSE"));
        QVERIFY(!KeptSettingsDialog()); // released with the end of the run
    }
};

// QTEST_MAIN supplies main(), creates the application object and runs the slots. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SetupDialogTest)
#include "setupdialog_test.moc"
