// The program's entry.
#include "platform/sanitizer_defaults.h"
#include "shell/ui/appmain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plavoro"));
    QApplication::setDesktopFileName(QStringLiteral("plavoro"));
    QStringList args = QApplication::arguments();
    args.removeFirst();
    return plavoro::RunPlavoro(args);
}
