#pragma once
// The settings dialog's test set-up, shared by its widget tests: a program
// folder with a small form set, and helpers that drive the dialog by the
// object names of its controls.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/ini.h"
#include "shell/ui/tcbsetup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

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
