// render-image: plays a page image or draws a picture into a white page
// rectangle and writes a PNG.
#include "cli/cli.h"

#include "platform/fsname.h"
#include "platform/gfx/fsimage.h"

#include "catalogue/gfx/pageimage.h"
#include "catalogue/gfx/wmffile.h"
#include "catalogue/pageimage_path.h"
#include "platform/fsutil.h"

#include <QImage>
#include <QPainter>

namespace plavoro::cli {
namespace {

int RunRenderImage(Context& ctx) {
    auto out = ctx.args.option("-o");
    auto widthOpt = ctx.args.option("--width");
    auto greyOpt = ctx.args.option("--grey");
    auto pos = ctx.args.positional();
    if (pos.size() != 1 || !out)
        throw CliError("usage: render-image FILE [--width PX] [--grey LEVEL] -o OUT.png");
    int width = widthOpt ? ToInt(*widthOpt, "--width") : 1240;
    if (width < 16 || width > 10000)
        throw CliError("--width must lie between 16 and 10000");
    GreyAdjust grey;
    if (greyOpt) {
        grey.on = true;
        grey.level = ToInt(*greyOpt, "--grey");
        if (grey.level < 0 || grey.level > 255)
            throw CliError("--grey must lie between 0 and 255");
    }
    const std::string& file = pos[0];
    auto bytes = ReadFileBytes(file, kMaxPictureFileSize);
    if (!bytes)
        throw CliError("cannot read " + file);

    // The page rectangle of a page window whose page is `width` pixels wide.
    QRectF page(0, 0, width, std::round(width * 1.49 / 0.98));
    QImage img(page.size().toSize(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QJsonObject info{{"file", QtPath(file)}, {"width", img.width()}, {"height", img.height()}};
    QPainter painter(&img);
    if (!IsPictureName(file) && DetectMetafileForm(*bytes)) {
        auto mf = DecodeStoredMetafile(*bytes, grey);
        if (!mf)
            throw CliError("not a page image: " + file);
        info["form"] = mf->form == MetafileForm::Offset ? "offset" : "placeable";
        info["complete"] = DrawPageMetafile(painter, *mf, page, false);
    } else {
        auto pic = LoadPictureBytes(*bytes);
        if (!pic)
            throw CliError("neither a page image nor a picture: " + file);
        info["form"] = "picture";
        // A picture page image fills the page; other pictures keep their
        // proportions, centred as a graphic document.
        QRectF target =
            IsPictureName(file) ? page : PlacePagePicture(pic->himetric, kPictureDpi, page);
        DrawPictureStretched(painter, *pic, target);
    }
    painter.end();
    if (!WriteImageFile(*out, img, "PNG"))
        throw CliError("cannot write " + *out);
    info["out"] = QtPath(*out);
    PrintJson(info);
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("render-image", "render-image FILE [--width PX] [--grey LEVEL] -o OUT.png",
                    RunRenderImage);

} // namespace plavoro::cli
