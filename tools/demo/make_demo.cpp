// Lays out the demo installation: folders, start picture, icon, deployment
// configuration. Form sets are added by the form-set builder.
#include "addressdb/database.h"
#include "addressdb/textkeys.h"
#include "appcore/settings.h"
#include "platform/fsutil.h"
#include "shell/gfx/startpicture.h"
#include "templates.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace plavoro;

namespace {

// A file of the program's own types: a sheet with a folded corner, the
// program's icon on it and a band in the colour of the type.
QImage DrawFileIcon(int size, const QColor& band) {
    // The image is cleared to transparent, so only the sheet is opaque.
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // All coordinates are fractions of the size, so one drawing serves every size; at 48 px the
    // fold is about 10.6 px.
    const qreal fold = s * 0.22;
    // The top edge stops one fold short of the right edge and a diagonal joins it to the right
    // side, which cuts off the corner.
    QPolygonF sheet({QPointF(s * 0.14, s * 0.04), QPointF(s * 0.86 - fold, s * 0.04),
                     QPointF(s * 0.86, s * 0.04 + fold), QPointF(s * 0.86, s * 0.96),
                     QPointF(s * 0.14, s * 0.96)});
    // The outline width is size/48 but at least 1, so it is 1 px up to 48 px and about 5.3 px at
    // 256 px.
    p.setPen(QPen(QColor(90, 90, 90), std::max(1.0, s / 48.0)));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.setBrush(QColor(215, 215, 215));
    // The folded-over triangle is painted grey over the cut corner.
    p.drawPolygon(
        QPolygonF({QPointF(s * 0.86 - fold, s * 0.04), QPointF(s * 0.86 - fold, s * 0.04 + fold),
                   QPointF(s * 0.86, s * 0.04 + fold)}));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRect(QRectF(s * 0.14, s * 0.74, s * 0.72, s * 0.16));
    // The inner icon is 46% of the size but at least 8 px. At 256 px it is 117 px, spanning 66.6
    // to 183.6, which clears the band starting at 189.4; at 16 px it is 8 px and reaches slightly
    // into the band.
    const int inner = std::max(8, int(s * 0.46));
    p.drawImage(QPointF((s - inner) / 2.0, s * 0.26), DrawProgramIcon(inner));
    return img;
}

// The program's icon and the icons of its file types in the sizes of the
// desktop's icon theme: THEME_DIR/<n>x<n>/{apps,mimetypes}/.
int WriteThemeIcons(const std::string& themeDir) {
    struct FileType {
        const char* icon;
        QColor band;
    };
    const FileType types[] = {{"application-x-plavoro-project", QColor(22, 64, 112)},
                              {"application-x-plavoro-template", QColor(40, 130, 60)},
                              {"application-x-plavoro-exchange", QColor(180, 40, 30)}};
    // Each size gets its own "<n>x<n>" folder with "apps" and "mimetypes" below it.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string dir = themeDir + "/" + std::to_string(size) + "x" + std::to_string(size);
        if (!MakeDirs(dir + "/apps") || !MakeDirs(dir + "/mimetypes")) {
            std::fprintf(stderr, "plavoro-demo: cannot create %s\n", dir.c_str());
            return 1;
        }
        // `ok` is chained with &&, so after the first failed save the remaining icons of that size
        // are not drawn, and the run stops for that size.
        bool ok = DrawProgramIcon(size).save(QString::fromStdString(dir + "/apps/plavoro.png"));
        for (const FileType& t : types)
            ok = ok && DrawFileIcon(size, t.band)
                           .save(QString::fromStdString(dir + "/mimetypes/" + t.icon + ".png"));
        if (!ok) {
            std::fprintf(stderr, "plavoro-demo: cannot write the icons of %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The platform is set before the application object is created, so images and icons can be
    // painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Usage errors exit with 2 and failures with 1, for both the subcommands and the plain form.
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: plavoro-demo DEMO_DIR [DATA_DIR]\n       plavoro-demo templates DEMO_DIR\n"
            "       plavoro-demo icons THEME_DIR\n");
        return 2;
    }
    // The subcommand words are tested first, so a demo folder with one of those names cannot be
    // given in the plain form.
    if (std::string(argv[1]) == "templates")
        return argc < 3 ? 2 : WriteStandardTemplates(argv[2]);
    if (std::string(argv[1]) == "icons")
        return argc < 3 ? 2 : WriteThemeIcons(argv[2]);
    std::string dir = argv[1];
    for (const char* sub : {"DATEN", "VORLAGEN", "FORMULAR", "HILFE", "ADRESSEN", "log", "pdf"})
        if (!MakeDirs(JoinPath(dir, sub))) {
            std::fprintf(stderr, "plavoro-demo: cannot create %s\n", JoinPath(dir, sub).c_str());
            return 1;
        }
    // The versioned form folder is created inside FORMULAR, which exists by this point.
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
        // If ICO cannot be written, a PNG is saved instead; because the check looks only for the
        // .ico file, a later run tries ICO again.
        if (!icon.save(QString::fromStdString(ico), "ICO"))
            icon.save(QString::fromStdString(JoinPath(dir, "plavoro.png")), "PNG");
    }
    std::string conf = JoinPath(dir, "plavoro.conf");
    if (!FileExists(conf)) {
        // Hosts of the vendor's servers; a real installation names its own.
        WriteFileAtomic(conf, "UPDATEHOST=localhost\nWEBHOST=localhost\n");
    }
    // An existing database ends the run here, so the sample addresses and texts are added only
    // once.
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
    // The values fill `feld` in order at the positions in `comps`, skipping position 2, so the
    // third value lands in feld[3]; the first category slot defaults to 0 when no category is
    // given.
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
    // The field text is stored under the stamm-table key built by StammTextKey for state BAY.
    db->AddFieldText(QLatin1String(kTextTableStamm),
                     QString::fromStdString(StammTextKey("BAY", 0, 5)),
                     QStringLiteral("M\u00FCnchen"));
    return 0;
}
