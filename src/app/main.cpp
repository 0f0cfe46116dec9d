// The program's entry: checks, settings and folders (shell/startup), then the
// main window until it is closed.
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "shell/appstate.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/ui/mainform.h"
#include "shell/ui/msgbox.h"

#include <QApplication>
#include <QIcon>
#include <QPrinterInfo>
#include <QScreen>

using namespace plavoro;

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plavoro"));
    QApplication::setDesktopFileName(QStringLiteral("plavoro"));

    AppState& app = App();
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

    QStringList args = QApplication::arguments();
    if (args.size() == 2)
        app.commandLineProject = args.at(1).toStdString();

    if (FindNoCase(app.programFolder, "orv1.bmp").empty()) {
        prompter.Tell(kCaptionError, kMsgNoStartPicture, Icon::Error);
        ShutDown(app, started);
        return kExitNoStartPicture;
    }
    std::string icon = FindNoCase(app.programFolder, "plavoro.ico");
    if (!icon.empty())
        QApplication::setWindowIcon(QIcon(QString::fromStdString(icon)));

    int rc = 0;
    {
        TCbMainForm window(app, *started.store, prompter);
        prompter.setParent(&window);
        QString keptTitle = AppTitle();
        window.showMaximized();
        rc = QApplication::exec();
        SetAppTitle(keptTitle);
        prompter.setParent(nullptr);
    }
    ShutDown(app, started);
    return rc;
}
