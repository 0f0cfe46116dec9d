/*
 * Draws one form page through a QPainter in layers, later ones over earlier ones: the page image
 * or held background picture, then drawn elements, added fields, the defined fields and placed
 * pictures. DrawPage fills a Step with the painter, page, project, form and the margin box worked
 * out from the options, and each Draw method reads only that bundle. The background goes first
 * because the version folder it reports sets the checkbox cross divisor that DrawDefinedFields
 * uses. Formulas see variables and constants through CopiedValuesContext, which reads the copies
 * held in RenderOptions. ResolveForm looks a form up once so a run over many pages can reuse it.
 */
#include "print/gfx/renderpage.h"

#include "appcore/appstate.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "catalogue/formpages.h"
#include "catalogue/gfx/wmffile.h"
#include "catalogue/pageimage_path.h"
#include "formfill/designmodel.h"
#include "formfill/fieldkinds.h"
#include "formfill/formcontext.h"
#include "formfill/gfx/pageorientation.h"
#include "formfill/masterdata.h"
#include "formfill/validation.h"
#include "formula/evaluator.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "project/logfont.h"
#include "project/projekt.h"
#include "survey/ident.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdlib>

namespace plavoro {

namespace {

// Turns edge coordinates into origin plus size; an LRect of l=10, r=110 becomes a QRect 100 wide
// starting at 10.
QRect ToQRect(const LRect& r) {
    return QRect(r.l, r.t, r.r - r.l, r.b - r.t);
}

// Letters taller than a sheet at 600 dpi only come from damaged records.
constexpr int kMaxPixelSize = 8000;

// The sign of the height is dropped, so the configured -13 gives a 13 px font; zero becomes 1 and
// anything beyond kMaxPixelSize is cut to it.
QFont MakeFont(const std::string& face, int height) {
    QFont f(FromCp1252(face));
    f.setPixelSize(std::clamp(std::abs(height), 1, kMaxPixelSize));
    return f;
}

// Only weights of 700 and above turn bold; every lighter weight, 600 included, draws normal.
QFont MakeOwnFont(const LogFont& lf, int height) {
    QFont f = MakeFont(lf.FaceName(), height);
    f.setWeight(lf.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

// Text wraps at word breaks inside the rectangle; the CP1252 bytes are converted before drawing.
void DrawLeft(QPainter& pt, const LRect& r, const std::string& text) {
    pt.drawText(ToQRect(r), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FromCp1252(text));
}

void DrawRight(QPainter& pt, const LRect& r, const std::string& text) {
    pt.drawText(ToQRect(r), Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, FromCp1252(text));
}

// Embedded bytes take precedence over the file name; with both empty there is nothing to load.
std::optional<Picture> LoadHeldPicture(const std::string& bytes, const std::string& file) {
    if (!bytes.empty())
        return LoadPictureBytes(bytes);
    if (!file.empty())
        return LoadPictureFile(PathFromText(file));
    return std::nullopt;
}

// The form's formula context, with the process-wide variables and constants
// taken from the copy in the options: a worker thread must not read them
// while the user interface may change them.
class CopiedValuesContext : public ProjektFormulaContext {
public:
    // Keeps a reference to the options, so the context must not outlive them.
    CopiedValuesContext(const Projekt& p, int form, const PositionFormular* defs,
                        const RenderOptions& o)
        : ProjektFormulaContext(p, form, defs), o_(o) {}
    // %v1..%v11 map to array indices 0..10; any other number has no value.
    std::optional<std::string> Variable(int n) const override {
        if (n < 1 || n > 11)
            return std::nullopt;
        return o_.variables[static_cast<size_t>(n - 1)];
    }
    // Constants are indexed by n itself (1..11), leaving index 0 of the 12-element array unused.
    std::optional<std::string> Constant(int n) const override {
        if (n < 1 || n > 11)
            return std::nullopt;
        return o_.constants[static_cast<size_t>(n)];
    }

private:
    const RenderOptions& o_;
};

// Everything one drawing step needs.
struct Step {
    QPainter& pt;
    const PrinterPage& pg;
    const Projekt& p;
    int formPos;
    const FormListe& form;
    // Null when the form has no record for this page; the Draw methods that read it then return at
    // once.
    const SeiteArray* page;
    const PositionFormular& pf;
    int pageNo;
    const RenderOptions& o;
    const RenderResources& res;
    MarginBox box;
    // The margin box dimension the device font heights are scaled against: its height in
    // landscape, its width in portrait.
    int S = 0;
    bool numberAlign = false;
    bool crossShift = false;
    // Stays 1.0 until DrawPage sets it from the background's version folder.
    double crossDivisor = 1.0;

    // Enlarged in the preview only when the caller asks; defined fields pass false and keep the
    // printed size.
    QFont DefaultFont(bool enlargeInPreview) const {
        int h = DeviceFontHeight(PrintFieldFontHeight(o.fontHeight), S);
        if (enlargeInPreview && o.preview)
            h = PreviewEnlarged(h);
        return MakeFont(o.fontName, h);
    }
    // Fonts a record defines itself are always enlarged in the preview.
    QFont OwnFont(const LogFont& lf) const {
        int h = DeviceOwnFontHeight(lf.lfHeight, S);
        if (o.preview)
            h = PreviewEnlarged(h);
        return MakeOwnFont(lf, h);
    }

    // A fresh context per call; a stammNr of zero or below is passed on as 0.
    std::string Evaluate(const std::string& formula, int stammNr, int field, int kind,
                         const std::string& picture) const {
        CopiedValuesContext ctx(p, formPos, &pf, o);
        FormulaField self;
        self.stammNr = stammNr > 0 ? stammNr : 0;
        self.page = pageNo;
        self.field = field;
        self.kind = kind;
        self.picture = picture;
        std::string out;
        EvaluateFieldFormula(formula, ctx, self, o.numbers, out);
        return out;
    }

    // Automatic dates show the day (or the project date) as on screen; the
    // snapshot being drawn is not changed.
    std::string RefreshedDate(int kind, int limit, const std::string& text) const {
        // Only day-date fields are refreshed; every other kind keeps its stored text.
        if (kind != kArtTagesdatum)
            return text;
        auto v = AutomaticDateValue(kind, limit, text, p.tagesDatum, p.projektDatum,
                                    p.projektDatumText, o.numbers.datum, TodayDate());
        // When no automatic value comes back, the stored text is drawn unchanged.
        return v ? *v : text;
    }

    void DrawElements() const {
        if (!page)
            return;
        ElementScale es = ComputeElementScale(o.screenWidth, o.screenHeight, o.landscape);
        int n = 0;
        for (const GrafikElement& e : page->elemente) {
            // An element of art 0 ends the list, and no more than kMaxElementsPerPage elements are
            // drawn.
            if (e.art == 0 || ++n > kMaxElementsPerPage)
                break;
            // Saved and restored per element so one element's pen or font does not carry over to
            // the next.
            pt.save();
            QPen pen(Qt::black, ElementPenWidth(e.attribut, box, es));
            // Flat caps make lines end exactly at their coordinates instead of overshooting by
            // half the pen width.
            pen.setCapStyle(Qt::FlatCap);
            pt.setPen(pen);
            pt.setBrush(Qt::NoBrush);
            LRect r = PlaceElementOnPaper(e.links, e.oben, e.rechts, e.unten, box, es, o.landscape);
            switch (e.art) {
            // Arts 1 to 3 all draw from top-left to bottom-right; a box with equal top and bottom
            // makes this a horizontal line.
            case 1:
            case 2:
            case 3:
                pt.drawLine(r.l, r.t, r.r, r.b);
                break;
            case 4:
                pt.drawLine(r.l, r.b, r.r, r.t);
                break;
            case 5:
                pt.drawRect(QRect(r.l, r.t, r.r - r.l, r.b - r.t));
                break;
            default:
                break;
            }
            // Any art, a line or rectangle included, can carry a text drawn at the top left of its
            // box.
            if (!e.text.empty()) {
                pt.setFont(e.standardSchrift ? DefaultFont(true) : OwnFont(e.schrift));
                pt.setPen(Qt::black);
                // A static text is as wide and as high as its text, as on
                // screen, however small the box it was given.
                LRect tr = r;
                if (e.art == kGrafText) {
                    // Measured in a 2^20 square box so no width limit wraps the text; the box then
                    // only grows, never shrinks.
                    const QRect need =
                        QFontMetrics(pt.font(), pt.device())
                            .boundingRect(QRect(r.l, r.t, 1 << 20, 1 << 20),
                                          Qt::AlignLeft | Qt::AlignTop, FromCp1252(e.text));
                    tr.r = std::max(tr.r, r.l + need.width() + 1);
                    tr.b = std::max(tr.b, r.t + need.height() + 1);
                }
                DrawLeft(pt, tr, e.text);
            }
            pt.restore();
        }
    }

    void DrawAddedFields() const {
        if (!page)
            return;
        for (size_t k = 0; k < page->extra.size(); ++k) {
            const FeldArray& rec = page->extra[k];
            // Free and invisible records are not drawn at all.
            if (rec.frei || rec.unsichtbar)
                continue;
            LRect r = PlaceAddedFieldOnPaper(rec.x, rec.y, rec.breite, rec.hoehe, box, pg,
                                             o.landscape, o.preview);
            // The stamp is drawn only when the run's resources hold a loaded picture; the field's
            // own value is ignored.
            if (rec.art == kArtStamp) {
                if (res.stamp)
                    DrawPictureStretched(pt, *res.stamp, QRectF(ToQRect(r)));
                continue;
            }
            if (!rec.HasValue())
                continue;
            pt.save();
            pt.setFont(rec.standardSchrift ? DefaultFont(true) : OwnFont(rec.aussehen.schrift));
            pt.setPen(Qt::black);
            // Added fields refresh their date with a fixed limit of 100.
            std::string text = RefreshedDate(rec.art, 100, rec.wert);
            if (IsFormulaText(text))
                text = Evaluate(text, 0, static_cast<int>(k) + 1, rec.art, rec.formel);
            else if (IsNumericKind(rec.art) && !text.empty())
                text = NumberDisplayText(text, rec.art, rec.formel, o.numbers);
            if (IsNumericKind(rec.art) && numberAlign)
                DrawRight(pt, r, text);
            else
                DrawLeft(pt, r, text);
            pt.restore();
        }
    }

    void DrawDefinedFields() const {
        // Fields marked ohneStempel are left out when the project has a stamp, stamp fields when
        // it has none.
        const bool hasStamp = p.stempel != nullptr;
        const std::string ident = IdentText(p.land, form.wert32);
        for (int di = 0; di < pf.count(); ++di) {
            const FeldDef& d = pf[di];
            if (d.seite != pageNo)
                continue;
            if ((hasStamp && d.ohneStempel) || (!hasStamp && d.art == kArtStamp))
                continue;
            FieldBinding b = FieldBinding::ForDefinition(formPos, di, d);
            const FeldArray* rec = ValueRecord(p, b);
            // A value record that set its own kind overrides the definition's kind for placement
            // and drawing.
            const int kind = rec && rec->artGesetzt ? rec->art : d.art;
            const std::string picture = rec ? rec->formel : std::string();

            // The shift comes from the definition's kind, not from the overriding one; a moved
            // record replaces the position entirely.
            int x = d.x - DefinitionShiftX(d.art), y = d.y;
            if (rec && rec->verschoben) {
                x = rec->x;
                y = rec->y;
            }
            LRect place = PlaceFieldOnPaper(x, y, d.breite, d.hoehe, kind, box, pg, o.landscape);
            if (kind == kArtStamp) {
                if (res.stamp)
                    DrawPictureStretched(pt, *res.stamp,
                                         QRectF(place.l, place.t, place.width(), place.height()));
                continue;
            }
            // The ident text is built once before the loop and shared by every ident field.
            std::string text = kind == kArtIdent ? ident : FieldText(p, b);
            text = RefreshedDate(kind, d.CharLimit(), text);
            // Text is inset 2 px on each side of the field box.
            const LRect tr{place.l + 2, place.t + 2, place.r - 2, place.b - 2};

            pt.save();
            // A record's own font wins unless it asks for the standard font; without a record the
            // default font is used, never enlarged.
            pt.setFont(rec && !rec->standardSchrift ? OwnFont(rec->aussehen.schrift)
                                                    : DefaultFont(false));
            pt.setPen(Qt::black);
            const bool formula = IsFormulaText(text);
            if (formula)
                text =
                    Evaluate(text, MasterLinked(p, b) ? d.stammNr : 0, d.wertIndex, kind, picture);
            if (kind == kArtCheckbox) {
                // The cross shift applies only to typed values, not to checkboxes filled by a
                // formula.
                CheckboxGeometry g = ComputeCheckbox(tr, pg, crossDivisor, !formula && crossShift);
                QPen pen(Qt::black, g.pen);
                pt.setPen(pen);
                pt.setBrush(Qt::NoBrush);
                if (d.ankreuzRahmen)
                    pt.drawRect(ToQRect(g.frame));
                // A box counts as ticked when its text starts with 'X'; otherwise only the frame,
                // if any, is drawn.
                if (!text.empty() && text[0] == 'X') {
                    pt.drawLine(g.cross.l, g.cross.t, g.cross.r, g.cross.b);
                    pt.drawLine(g.cross.l, g.cross.b, g.cross.r, g.cross.t);
                }
            } else if (!text.empty()) {
                // Typed numbers are shown in the picture of their kind, as on
                // screen; formula results come formatted already.
                if (IsNumericKind(kind) && !formula)
                    text = NumberDisplayText(text, kind, picture, o.numbers);
                if (IsNumericKind(kind) && numberAlign)
                    DrawRight(pt, tr, text);
                else
                    DrawLeft(pt, tr, text);
            }
            pt.restore();
        }
    }

    void DrawPictureElements() const {
        if (!page)
            return;
        ElementScale es = ComputeElementScale(o.screenWidth, o.screenHeight, o.landscape);
        for (const GrafikListe& g : page->grafiken) {
            PBox b = PlacePictureElement(g.x, g.y, g.breite, g.hoehe, box, es, o.landscape);
            // Boxes that end up with no width or height are skipped before any picture is loaded.
            if (b.w <= 0 || b.h <= 0)
                continue;
            // The stored bytes are used only for embedded pictures; others load from their file
            // name.
            auto pic = LoadHeldPicture(g.eingebettet ? g.bytes : std::string(), g.name);
            if (!pic)
                continue;
            pt.save();
            if (pic->isMetafile())
                DrawMetafileInBox(pt, *pic->metafile, QRectF(b.x, b.y, b.w, b.h));
            else
                DrawPictureStretched(
                    pt, *pic, QRectF(b.x, static_cast<int>(b.y * 1.017872340425 + 1), b.w, b.h));
            pt.restore();
        }
    }

    // Returns the version folder the page image was found in.
    std::string DrawBackground() const {
        // Backgrounds fill the margin box, not the whole sheet.
        const QRectF target(box.x, box.y, box.W, box.H);
        if (form.satz == kSetUser) {
            // Graphic documents and user-defined forms carry their picture.
            if (!page)
                return std::string();
            auto pic = LoadHeldPicture(page->hintergrundBytes, page->hintergrund);
            if (!pic)
                return std::string();
            pt.save();
            if (pic->isMetafile()) {
                DrawMetafileInBox(pt, *pic->metafile, target);
            } else {
                // A photo or scan keeps its proportions, centred on the page.
                QRectF fit = target;
                const QSizeF size = pic->himetric;
                // Scales by the smaller ratio so the whole picture fits: a 1000x800 target and a
                // 500x500 picture give f = 1.6, an 800x800 picture placed 100 px in from the left.
                if (size.width() > 0 && size.height() > 0) {
                    const double f =
                        std::min(target.width() / size.width(), target.height() / size.height());
                    fit.setSize(size * f);
                    fit.moveCenter(target.center());
                }
                DrawPictureStretched(pt, *pic, fit);
            }
            pt.restore();
            // User forms report no version folder, so the cross divisor is worked out from an
            // empty name.
            return std::string();
        }
        PageImageRequest rq;
        // The project's form set folder holds both the form folder and the version name.
        SplitFormSetFolder(p.formSetFolder, rq.formFolder, rq.versionName);
        rq.set = form.satz;
        rq.setName = form.satzName.empty() ? p.SatzName(form.satz) : form.satzName;
        rq.form = form.nummer;
        rq.page = pageNo;
        // Page image failures are silent; the page is drawn without its background.
        rq.suppressMessage = true;
        rq.grey = o.grey;
        if (page) {
            rq.ownFile = page->hintergrund;
            rq.hasOwnPicture = !page->hintergrundBytes.empty();
        }
        PageImage img;
        // When loading fails nothing is drawn, but the folder the image reports is still returned.
        if (!img.Load(rq, nullptr))
            return img.versionFolder();
        pt.save();
        if (img.isPdf()) {
            // The PDF export sets skipPdfPage because it places the original page underneath
            // itself.
            if (!o.skipPdfPage)
                img.Draw(pt, target, false);
        } else if (img.metafile())
            DrawMetafileInBox(pt, *img.metafile(), target);
        else if (img.picture())
            DrawPictureStretched(pt, *img.picture(), target);
        pt.restore();
        return img.versionFolder();
    }
};

} // namespace

// Built once on the thread that owns the settings; a worker thread then reads only this copy.
RenderOptions RenderOptions::FromApp(const AppState& app) {
    RenderOptions o;
    o.margins = Margins{app.randLinks, app.randRechts, app.randOben, app.randUnten};
    // The screen size is taken only when both values are positive; otherwise the 1024x768 defaults
    // stay.
    if (app.screenWidth > 0 && app.screenHeight > 0) {
        o.screenWidth = app.screenWidth;
        o.screenHeight = app.screenHeight;
    }
    o.fontName = app.fontName;
    o.fontHeight = app.fontHeight;
    o.numbers = NumberSettings::FromApp(app);
    o.grey = GreyAdjust{app.grauAnpassung, app.grauStufe};
    o.variables = ProjectVariables();
    o.constants = app.envConstants;
    return o;
}

// The stamp is loaded once per run and shared by every page.
RenderResources RenderResources::ForProject(const Projekt& p) {
    RenderResources r;
    if (p.stempel)
        r.stamp = LoadHeldPicture(p.stempel->bytes, p.stempel->name);
    return r;
}

// Clears first, so every false return leaves pf empty with zero pages.
bool ReadFormDefinitions(const Projekt& p, int formPos, PositionFormular& pf) {
    pf.Clear();
    pf.seiten = 0;
    const FormListe* f = p.FindForm(formPos);
    if (!f)
        return false;
    pf.satz = f->satz;
    pf.nummer = f->nummer;
    if (f->satz == kSetUser) {
        // User-defined forms read no layout; only their page count is taken.
        pf.seiten = f->pageCount();
        return true;
    }
    if (f->satz == kSetWithdrawn)
        return false;
    if (!ReadLayout(pf, p.formSetFolder, p.land, f->satz, f->nummer, f->pageCount(),
                    LayoutOptions{}, nullptr)) {
        pf.Clear();
        pf.seiten = 0;
        return false;
    }
    return true;
}

namespace {

void DrawPage(QPainter& painter, const PrinterPage& pg, const Projekt& p, int formPos,
              const FormListe& f, const TFormName* cat, const PositionFormular& pf, int page,
              const RenderOptions& o, const RenderResources& res) {
    // The page record comes from f.Page(page) and may be null; box, S and the flags are filled in
    // below.
    Step st{painter, pg, p, formPos, f, f.Page(page), pf, page, o, res, {}};
    st.box = ComputeMarginBox(pg, EffectiveMargins(o.margins, o.landscape));
    st.S = o.landscape ? st.box.H : st.box.W;
    // User forms always right-align numbers; other forms follow the catalogue entry, and without
    // one they align left.
    st.numberAlign = f.satz == kSetUser || (cat && cat->numberAlign != 0);
    st.crossShift = cat && cat->checkboxStyle != 0;

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    // Lines are drawn without antialiasing while text keeps it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The version folder of the page image decides the cross placement.
    st.crossDivisor = CrossVerticalDivisor(p.land, st.DrawBackground());
    // Pages beyond the definitions' page count get only their background.
    if (page <= pf.seiten) {
        painter.save();
        st.DrawElements();
        painter.restore();
        painter.save();
        st.DrawAddedFields();
        painter.restore();
        painter.save();
        st.DrawDefinedFields();
        painter.restore();
        painter.save();
        st.DrawPictureElements();
        painter.restore();
    }
    painter.restore();
}

} // namespace

// Looks the form up on every call; a position not in the project draws nothing.
void RenderPage(QPainter& painter, const PrinterPage& pg, const Projekt& p, int formPos,
                const PositionFormular& pf, int page, const RenderOptions& o,
                const RenderResources& res) {
    const FormListe* f = p.FindForm(formPos);
    if (!f)
        return;
    DrawPage(painter, pg, p, formPos, *f, p.katalog.Find(f->satz, f->nummer), pf, page, o, res);
}

// When the position is missing, the result keeps a null form and every other member at its
// default.
ResolvedForm ResolveForm(const Projekt& p, int position) {
    ResolvedForm rf;
    rf.position = position;
    rf.form = p.FindForm(position);
    if (!rf.form)
        return rf;
    rf.entry = p.katalog.Find(rf.form->satz, rf.form->nummer);
    // The result is not checked; on failure pf is simply empty and pages draw only their
    // background.
    ReadFormDefinitions(p, position, rf.pf);
    rf.officialPdf = FindPdfFormFile(p.formSetFolder, rf.form->satz, rf.form->nummer);
    if (rf.form->satz == kSetPdf)
        rf.links = LoadPdfLinks(p.formSetFolder, rf.form->nummer);
    rf.formLandscape = FormLandscape(p, position);
    return rf;
}

// Picture documents decide per page; imported PDF forms use their per-page flag when the page is
// in range; everything else uses the form's orientation.
bool PageLandscape(const ResolvedForm& rf, int page) {
    if (!rf.form)
        return false;
    if (rf.form->satz == kSetUser && rf.form->nummer >= 1)
        return PictureDocumentPageLandscape(*rf.form, page);
    if (rf.links && page >= 1 && static_cast<size_t>(page) <= rf.links->landscape.size())
        return rf.links->landscape[static_cast<size_t>(page - 1)];
    return rf.formLandscape;
}

// An unresolved form draws nothing.
void RenderPage(QPainter& painter, const PrinterPage& pg, const Projekt& p, const ResolvedForm& rf,
                int page, const RenderOptions& o, const RenderResources& res) {
    if (rf.form)
        DrawPage(painter, pg, p, rf.position, *rf.form, rf.entry, rf.pf, page, o, res);
}

} // namespace plavoro
