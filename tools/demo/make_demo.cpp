// Lays out the demo installation: folders, start picture, icon, deployment
// configuration. Form sets are added by the form-set builder.
#include "addressdb/database.h"
#include "addressdb/textkeys.h"
#include "platform/fsutil.h"
#include "shell/gfx/startpicture.h"
#include "shell/settings.h"
#include "templates.h"

#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <optional>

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
    if (FileExists(JoinPath(dir, "plavoro.db")))
        return 0;
    // A few addresses and texts, so the side panel has something to show.
    DbLocation where;
    where.folder = dir + "/";
    where.programFolder = dir + "/";
    auto db = AddressDb::Open(where, nullptr);
    if (!db) {
        std::fprintf(stderr, "plavoro-demo: cannot create the address database\n");
        return 1;
    }
    auto bauherr = db->AddCategory(QStringLiteral("Bauherr"));
    auto planer = db->AddCategory(QStringLiteral("Planer"));
    auto add = [&](int stamp, std::initializer_list<QString> f, std::optional<int> kat) {
        Address a;
        a.stamp = stamp;
        const int comps[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
        int i = 0;
        for (const QString& v : f)
            a.feld[static_cast<size_t>(comps[i++])] = v;
        a.kat[0] = kat.value_or(0);
        db->AddAddress(a);
    };
    add(1,
        {QStringLiteral("Planungsb\u00FCro Wei\u00DF"), QStringLiteral("Architekten"),
         QStringLiteral("Gro\u00DFe Stra\u00DF"
                        "e 12"),
         QStringLiteral("80331"), QStringLiteral("M\u00FCnchen"), QStringLiteral("089 123456"),
         QStringLiteral("089 123457"), QStringLiteral("Architekt"),
         QStringLiteral("info@example.org")},
        planer);
    add(0,
        {QStringLiteral("M\u00FCller"), QStringLiteral("J\u00FCrgen"), QStringLiteral("Am Bach 3"),
         QStringLiteral("90402"), QStringLiteral("N\u00FCrnberg")},
        bauherr);
    add(0,
        {QStringLiteral("Stra\u00DFer"), QStringLiteral("Anna"), QStringLiteral("Lindenweg 7"),
         QStringLiteral("01067"), QStringLiteral("Dresden")},
        bauherr);
    db->AddGeneralText(QStringLiteral("Die Unterlagen werden nachgereicht."));
    db->AddGeneralText(QStringLiteral("Gem\u00E4\u00DF Bebauungsplan"));
    db->AddFieldText(QLatin1String(kTextTableStamm),
                     QString::fromStdString(StammTextKey("BAY", 0, 5)),
                     QStringLiteral("M\u00FCnchen"));
    return 0;
}
