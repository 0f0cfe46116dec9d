// render: one page of a form of a project file as the printer would get it.
#include "cli/cli.h"

#include "platform/fsname.h"
#include "platform/gfx/fsimage.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "catalogue/feldpos.h"
#include "catalogue/pdfformset.h"
#include "formfill/gfx/pageorientation.h"
#include "print/gfx/pdfdriver.h"
#include "print/gfx/printrun.h"
#include "print/gfx/renderpage.h"
#include "project/projekt.h"

#include <QImage>
#include <QPainter>

namespace plavoro::cli {

// Forward declaration: loads the project for printing, and the given prompter answers the
// questions raised while loading.
std::unique_ptr<Projekt> LoadProjectForPrint(const std::string& home, const std::string& path,
                                             FixedPrompter& prompter);

namespace {

// Renders one page to a PNG at A4 size. The defaults are 150 dpi, with the allowed range 10 to
// 600. The page must lie within the larger of the definitions' page count and the form's page
// count. The JSON reports the image size, the orientation, whether field definitions exist for the
// page, and the margin box.
int RunRender(Context& ctx) {
    auto out = ctx.args.option("-o");
    auto formOpt = ctx.args.option("--form");
    auto pageOpt = ctx.args.option("--page");
    auto dpiOpt = ctx.args.option("--dpi");
    bool preview = ctx.args.flag("--preview");
    auto pos = ctx.args.positional();
    if (pos.size() != 1 || !out || !formOpt || !pageOpt)
        throw CliError("usage: render FILE --form POS --page P [--dpi N] [--preview] -o OUT.png");
    int form = ToInt(*formOpt, "--form");
    int page = ToInt(*pageOpt, "--page");
    int dpi = dpiOpt ? ToInt(*dpiOpt, "--dpi") : 150;
    if (dpi < 10 || dpi > 600)
        throw CliError("--dpi must lie between 10 and 600");
    FixedPrompter prompter(Answer::No);
    auto p = LoadProjectForPrint(ctx.home, pos[0], prompter);
    const FormListe* f = p->FindForm(form);
    if (!f)
        throw CliError("the project has no form at position " + std::to_string(form));
    // The definitions may cover fewer pages than the form holds. Pages beyond pf.seiten can still
    // be rendered, and they are reported with fieldsDrawn false.
    PositionFormular pf;
    ReadFormDefinitions(*p, form, pf);
    const int pages = std::max(pf.seiten, f->pageCount());
    if (page < 1 || page > pages)
        throw CliError("the form has no page " + std::to_string(page));

    RenderOptions o = RenderOptions::FromApp(App());
    o.preview = preview;
    // Orientation is decided per page. It fixes both the A4 pixel size and the margins used for
    // the box.
    o.landscape = PageLandscape(*p, form, page);
    PrinterPage pg = A4Page(dpi, o.landscape);
    QImage img(pg.pageWidth, pg.pageHeight, QImage::Format_RGB32);
    // Dots per metre is dpi divided by 0.0254; for example, 150 dpi gives 5905.
    img.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    img.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    // A newly created QImage holds no defined pixels, so the page starts from white.
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        RenderPage(painter, pg, *p, form, pf, page, o, RenderResources::ForProject(*p));
    }
    if (!WriteImageFile(*out, img, "PNG"))
        throw CliError("cannot write " + *out);
    // The box uses the same effective margins, for the same orientation, as the rendering.
    MarginBox box = ComputeMarginBox(pg, EffectiveMargins(o.margins, o.landscape));
    PrintJson(
        QJsonObject{{"out", QtPath(*out)},
                    {"width", img.width()},
                    {"height", img.height()},
                    {"landscape", o.landscape},
                    {"fieldsDrawn", page <= pf.seiten},
                    {"box", QJsonObject{{"x", box.x}, {"y", box.y}, {"w", box.W}, {"h", box.H}}}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("render", "render FILE --form POS --page P [--dpi N] [--preview] -o OUT.png",
                    RunRender);

} // namespace plavoro::cli
