// Takes the handbook's pictures from the running program: starts it on an
// installation (PLAVORO_HOME) with a project, drives it through the object
// names of its windows and writes each window as a PNG into the folder given.
// scripts/screenshots.sh runs it under Xvfb and shrinks the pictures.
#include "formfill/fieldkinds.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formview/ui/tcbvclformular.h"
#include "platform/ui/helpwindow.h"
#include "project/projekt.h"
#include "shell/ui/appmain.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

using namespace plavoro;

namespace {

// Folder the pictures go into; set from the first argument before any picture is taken.
QString gOut;
// Counts every missing window, unavailable command or unwritable file, so the run can end with
// status 1 while still taking the other pictures.
int gFailures = 0;
// While false, the message-box timer in main rejects any modal QMessageBox it finds.
bool gExpectBox = false;

// Runs a nested event loop for `ms` milliseconds so windows can lay out and paint before the next
// step; Wait(1500) lets the main window settle after its resize.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Save(QWidget* w, const QString& name) {
    if (!w) {
        std::fprintf(stderr, "screenshots: no window for %s\n", qPrintable(name));
        ++gFailures;
        return;
    }
    // Handles pending paint and layout events so grab() sees the window's current state.
    QApplication::processEvents();
    const QString file = QDir(gOut).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(file)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
        ++gFailures;
        return;
    }
    // Prints each written path on stdout; errors go to stderr, so the two can be told apart.
    std::printf("%s\n", qPrintable(file));
}

// Triggers a command that opens a modal window, lets `inside` work on that
// window once it is up, then closes it.
void WithModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& inside) {
    // The timer is armed before `trigger` runs, because a modal window runs its own event loop
    // inside the trigger call; the timer fires 900 ms later within that loop. If nothing is modal
    // by then, the failure is counted and nothing is closed.
    QTimer::singleShot(900, [inside] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m) {
            std::fprintf(stderr, "screenshots: no modal window came up\n");
            ++gFailures;
            return;
        }
        inside(m);
        // Dialogs are rejected rather than accepted, so nothing entered or shown in them is
        // applied.
        if (auto* d = qobject_cast<QDialog*>(m))
            d->reject();
        else
            m->close();
    });
    trigger();
}

void ShotOfCommand(TCbMainForm* w, const char* command, const QString& name) {
    QAction* a = w->command(QString::fromLatin1(command));
    // A missing or disabled action counts as a failure and opens nothing.
    if (!a || !a->isEnabled()) {
        std::fprintf(stderr, "screenshots: command %s is not available\n", command);
        ++gFailures;
        return;
    }
    WithModal([a] { a->trigger(); }, [name](QWidget* m) { Save(m, name); });
}

// Returns the first editor, in control order, whose field kind matches; returns nullptr if none
// matches, including on a form without controls.
TBEdit* FirstEditorOfKind(TFormular* form, int kind) {
    for (int i = 0; i < form->controlCount(); ++i)
        if (TBEdit* e = form->editor(i); e && e->info().kind == kind)
            return e;
    return nullptr;
}

void FormViewShots(TCbMainForm* w, int position, const QString& name, bool withHelp) {
    WithModal([w, position] { w->openFormView(*w, position, 1); },
              [name, withHelp](QWidget* m) {
                  auto* view = qobject_cast<TCbVclFormular*>(m);
                  // The view is resized to a fixed size for every form picture, and the 400 ms
                  // wait lets it relayout before the grab.
                  m->resize(1260, 960);
                  Wait(400);
                  Save(m, name);
                  // Only the picture with help wants the F1 step; it also needs the window to be a
                  // form view with a page.
                  if (!withHelp || !view || !view->pageWindow())
                      return;
                  TFormular* form = view->pageWindow();
                  TBEdit* number = FirstEditorOfKind(form, feldart::Zahl);
                  if (!number) {
                      std::fprintf(stderr, "screenshots: the form has no number field\n");
                      ++gFailures;
                      return;
                  }
                  // The number field gets focus first so that F1 asks for help on that field.
                  form->FocusControl(number->info().control, Qt::MouseFocusReason);
                  Wait(200);
                  QTest::keyClick(number, Qt::Key_F1);
                  Wait(600);
                  THelpWindow* help = THelpWindow::Existing();
                  if (help)
                      help->resize(760, 560);
                  Wait(300);
                  // A null `help` is passed on so that Save counts the missing window as a
                  // failure.
                  Save(help, QStringLiteral("hilfe-f1"));
                  if (help)
                      help->close();
              });
}

// Maps a form's `satz` and `nummer` to its `position` in the project; returns -1 if there is no
// project or no form matches.
int FindForm(TCbMainForm* w, int satz, int nummer) {
    const Projekt* p = w->project();
    for (int i = 0; p && i < static_cast<int>(p->formen().size()); ++i)
        if (p->formen()[i]->satz == satz && p->formen()[i]->nummer == nummer)
            return p->formen()[i]->position;
    return -1;
}

void Run(TCbMainForm* w) {
    w->showNormal();
    w->resize(1100, 760);
    // Both trees are expanded after this wait so the first picture shows the whole project and
    // house structure.
    Wait(1500);
    if (auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("PrjTree")))
        tree->expandAll();
    if (auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("HausTree")))
        tree->expandAll();
    Wait(300);
    Save(w, QStringLiteral("hauptfenster"));

    ShotOfCommand(w, "actNeu", QStringLiteral("neues-projekt"));
    ShotOfCommand(w, "Formularauswahl", QStringLiteral("formularauswahl"));
    ShotOfCommand(w, "Setup", QStringLiteral("einstellungen"));
    ShotOfCommand(w, "actProjektDrucken", QStringLiteral("drucken"));
    ShotOfCommand(w, "actExportPlavoro", QStringLiteral("export"));
    ShotOfCommand(w, "actAdressdatenbank", QStringLiteral("adressen"));
    ShotOfCommand(w, "actMailSenden", QStringLiteral("mail"));

    FormViewShots(w, 0, QStringLiteral("stammdaten"), false);
    // The two form pictures are taken only if the project has these forms; without them no failure
    // is counted.
    const int bauantrag = FindForm(w, 0, 1);
    if (bauantrag >= 0)
        FormViewShots(w, bauantrag, QStringLiteral("formular"), false);
    const int rauminhalt = FindForm(w, 1, 2);
    if (rauminhalt >= 0)
        FormViewShots(w, rauminhalt, QStringLiteral("formular-zahlen"), true);

    // The help window at a section of the handbook with its picture.
    w->command(QStringLiteral("actInhalt"))->trigger();
    Wait(600);
    if (THelpWindow* help = THelpWindow::Existing()) {
        help->resize(760, 560);
        // Opens the section "projekt" of the file the help window already shows.
        help->ShowDocument(help->currentFile(), QStringLiteral("projekt"));
        Wait(300);
        Save(help, QStringLiteral("hilfefenster"));
        help->close();
    } else {
        std::fprintf(stderr, "screenshots: the help window did not open\n");
        ++gFailures;
    }

    // Closing asks nothing: the project is not modified by looking at it.
    gExpectBox = false;
    // Any box asking about closing is still rejected by the timer, since `gExpectBox` is false.
    w->close();
}

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // The count is checked after QApplication is built, because it removes the Qt options it
    // recognizes from argc and argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: plavoro-screenshots OUTDIR PROJECT.PRJ\n");
        return 2;
    }
    gOut = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(gOut);
    // Questions of the start (the first start's internet settings, a lock
    // left behind) are answered No: the pictures show the program at work.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && !gExpectBox) {
            std::fprintf(stderr, "screenshots: answered \"%s\"\n", qPrintable(box->text()));
            box->reject();
        }
    });
    // Polls every 300 ms for the whole run, including the program's start before Run begins.
    boxes.start(300);
    // The callback defers Run by 500 ms with the main form as context, so the window is up first,
    // and Run is dropped if the form is destroyed before then.
    const int rc = RunPlavoro({QString::fromLocal8Bit(argv[2])},
                              [](TCbMainForm* w) { QTimer::singleShot(500, w, [w] { Run(w); }); });
    // A nonzero status from the program wins; otherwise any counted failure gives 1.
    return rc != 0 ? rc : (gFailures ? 1 : 0);
}
