// Lays out the demo installation: folders, start picture, icon, deployment
// configuration. Form sets are added by the form-set builder.
#include "platform/fsutil.h"
#include "shell/gfx/startpicture.h"
#include "shell/settings.h"
#include "templates.h"

#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

using namespace plavoro;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: plavoro-demo DEMO_DIR [DATA_DIR]\n       plavoro-demo templates DEMO_DIR\n");
        return 2;
    }
    if (std::string(argv[1]) == "templates")
        return argc < 3 ? 2 : WriteStandardTemplates(argv[2]);
    std::string dir = argv[1];
    for (const char* sub : {"DATEN", "VORLAGEN", "FORMULAR", "HILFE", "ADRESSEN", "log", "pdf"})
        if (!MakeDirs(JoinPath(dir, sub))) {
            std::fprintf(stderr, "plavoro-demo: cannot create %s\n", JoinPath(dir, sub).c_str());
            return 1;
        }
    MakeDirs(JoinPath(dir, std::string("FORMULAR/") + kFormSetVersion));
    std::string bmp = JoinPath(dir, "orv1.bmp");
    // The start picture is the program's own drawing: always the current one.
    if (!DrawStartPicture().save(QString::fromStdString(bmp), "BMP")) {
        std::fprintf(stderr, "plavoro-demo: cannot write %s\n", bmp.c_str());
        return 1;
    }
    std::string ico = JoinPath(dir, "plavoro.ico");
    if (!FileExists(ico)) {
        QImage icon = DrawProgramIcon(64);
        if (!icon.save(QString::fromStdString(ico), "ICO"))
            icon.save(QString::fromStdString(JoinPath(dir, "plavoro.png")), "PNG");
    }
    std::string conf = JoinPath(dir, "plavoro.conf");
    if (!FileExists(conf)) {
        // Hosts of the vendor's servers; a real installation names its own.
        WriteFileAtomic(conf, "UPDATEHOST=localhost\nWEBHOST=localhost\n");
    }
    return 0;
}
