#include "shell/ui/appmain.h"

#include "print/ui/pdfexportui.h"

#include "catalogue/ui/formauswahl.h"
#include "formview/ui/tcbvclformular.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"
#include "shell/appstate.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/ui/mainform.h"
#include "shell/ui/msgbox.h"
#include "shell/ui/qttranslations.h"
#include "shell/ui/tcbsetup.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPrinterInfo>
#include <QScreen>

namespace plavoro {

int RunPlavoro(const QStringList& args, void (*onWindow)(TCbMainForm*)) {
    AppState& app = App();
    app = AppState();
    InstallQtTranslations();
    QtPrompter prompter;

    StartInputs in;
    in.osMajor = GetOsVersion().major;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        in.screenWidth = s->size().width();
        in.screenHeight = s->size().height();
    }
    in.programFolder = ProgramFolder();
    in.defaultPrinter = QPrinterInfo::defaultPrinterName().toStdString();

    Started started = StartUp(app, in, prompter);
    if (started.result == StartResult::OsTooOld)
        return kExitOsTooOld;
    if (started.result == StartResult::ScreenTooSmall)
        return 0;

    // Exactly one argument names a project to open; more are ignored.
    if (args.size() == 1)
        app.commandLineProject = args.at(0).toStdString();

    if (FindNoCase(app.programFolder, "orv1.bmp").empty()) {
        prompter.Tell(kCaptionError, kMsgNoStartPicture, Icon::Error);
        ShutDown(app, started);
        return kExitNoStartPicture;
    }
    std::string icon = FindNoCase(app.programFolder, "plavoro.ico");
    if (!icon.empty())
        QApplication::setWindowIcon(QIcon(QString::fromStdString(icon)));

    // The one-time internet question was answered Yes.
    if (started.openSettingsDialog)
        ShowSettings(nullptr, app, *started.store, prompter, nullptr);

    int rc = 0;
    {
        TCbMainForm window(app, *started.store, prompter);
        prompter.setParent(&window);
        window.chooseProject = [&prompter](TCbMainForm& w, const std::string& folder) {
            return ChooseProject(&w, prompter, folder);
        };
        window.chooseForms = [&prompter](TCbMainForm& w) {
            return w.project() != nullptr && ChooseForms(&w, *w.project(), prompter);
        };
        window.UpdateEnabledStates();
        // A double click on a form opens the form view modally.
        window.openFormView = [&prompter](TCbMainForm& w, int position, int page) {
            Projekt* p = w.project();
            if (!p)
                return;
            auto trigger = [&w](const char* name) {
                return [&w, name] {
                    QAction* a = w.command(QString::fromLatin1(name));
                    if (!a)
                        return false;
                    a->trigger();
                    return w.project() && !w.project()->IsModified();
                };
            };
            RunFormView(
                *p, position, page, prompter, &w, [&w] { return w.SaveCurrent(); },
                trigger("actSpeichernUnter"),
                [&w](QWidget*) { w.command(QStringLiteral("actInfo"))->trigger(); });
        };
        QString keptTitle = AppTitle();
        // Without a window manager "maximised" means nothing; start at full size anyway.
        if (QScreen* sc = QGuiApplication::primaryScreen())
            window.setGeometry(sc->availableGeometry());
        window.showMaximized();
        if (onWindow)
            onWindow(&window);
        rc = QApplication::exec();
        WaitForPdfExport();
        SetAppTitle(keptTitle);
        prompter.setParent(nullptr);
    }
    ReleaseSettingsDialog();
    ShutDown(app, started);
    return rc;
}

} // namespace plavoro
