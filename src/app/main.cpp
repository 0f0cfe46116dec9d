// The program's entry.
#include "platform/fsname.h"
#include "platform/sanitizer_defaults.h"
#include "shell/ui/appmain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plavoro"));
    QApplication::setDesktopFileName(QStringLiteral("plavoro"));
    // The arguments as the file system spells them: Qt's own decoding would lose
    // a file name that is not valid UTF-8 (QApplication has taken out its options).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << plavoro::QtPath(argv[i]);
    return plavoro::RunPlavoro(args);
}
