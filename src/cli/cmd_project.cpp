// Project files: summary, dump, new, add-form, set, resave.
#include "cli/cli.h"

#include <QDir>

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "catalogue/feldpos.h"
#include "catalogue/gfx/pageimage.h"
#include "formfill/designmodel.h"
#include "formfill/masterdata.h"
#include "formfill/pdfgroups.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projectops.h"

namespace plavoro::cli {
namespace {

// CP1252 bytes. The text is converted with Utf8FromCp1252 when add-form refuses a project whose
// formSetVersion is not 0.
const char* const kMsgOldProjectNoForms =
    "Zu \xE4lteren Projekten k\xF6nnen keine neuen Formulare hinzu gew\xE4hlt werden";

// Answers questions with the given answer and keeps every message, so the
// first one can become the error line.
class CliPrompter : public Prompter {
public:
    // answer_ is the reply to every question that offers a choice.
    explicit CliPrompter(Answer a) : answer_(a) {}
    // The text of every message is recorded in order. A message offering only Ok is answered Ok,
    // whatever answer_ is.
    Answer Ask(const Message& m) override {
        messages.push_back(m.text);
        return m.buttons == Buttons::Ok ? Answer::Ok : answer_;
    }
    // The first recorded message is preferred over the fallback, because it carries the reason the
    // project code reported. Line breaks become spaces so the error stays on one line, and the
    // text is converted from CP1252.
    [[noreturn]] void Fail(const std::string& fallback) const {
        std::string t = messages.empty() ? fallback : messages.front();
        for (char& c : t)
            if (c == '\n')
                c = ' ';
        throw CliError(Utf8FromCp1252(t));
    }
    // Message texts as CP1252 bytes, in the order they were asked.
    std::vector<std::string> messages;

private:
    Answer answer_;
};

// Program folder, settings and the process-wide values the project code uses.
struct Env {
    // The store is built before the constructor body runs. UseInstallation then sets up the
    // process-wide values from it, so an Env must exist before App() is read for folders (Options,
    // Load, NewProjekt).
    explicit Env(const std::string& home)
        : store(home, ComputerName(), UserName(), DeploymentValue(home, "UPDATEHOST")) {
        UseInstallation(home, store);
    }
    // Load options: the form folder comes from the process-wide AppState. Any offer to open an
    // archived project is answered false.
    LoadOptions Options() const {
        LoadOptions o;
        o.formFolder = App().formFolder;
        o.openArchived = [](const std::string&) { return false; };
        return o;
    }
    SettingsStore store;
};

// The prompter is attached before loading, so load questions go to pr and are recorded. On
// failure, the first recorded message becomes the error, or "cannot read PATH" if nothing was
// asked.
std::unique_ptr<Projekt> Load(const Env& env, const std::string& path, CliPrompter& pr) {
    auto p = NewProjekt(App().projectFolder);
    p->prompter = &pr;
    if (!LoadProjekt(*p, path, env.Options()))
        pr.Fail("cannot read " + path);
    return p;
}

// On failure, the first recorded message becomes the error, or "cannot write" with the project's
// full path.
void Save(Projekt& p, CliPrompter& pr) {
    if (!SaveProjekt(p))
        pr.Fail("cannot write " + p.FullPath());
}

// Requires exactly one positional argument and returns it. Otherwise it throws the usage text,
// prefixed with "usage: ".
std::string OnePath(Context& ctx, const char* usage) {
    auto pos = ctx.args.positional();
    if (pos.size() != 1)
        throw CliError(std::string("usage: ") + usage);
    return pos[0];
}

// A weight of 700 or more counts as bold. For example, 400 gives false and 700 gives true. The
// other flags are true for any non-zero byte.
QJsonObject Font(const LogFont& lf) {
    return QJsonObject{{"face", Text(lf.FaceName())},      {"height", lf.lfHeight},
                       {"bold", lf.lfWeight >= 700},       {"italic", lf.lfItalic != 0},
                       {"underline", lf.lfUnderline != 0}, {"strikeOut", lf.lfStrikeOut != 0}};
}

// Plain value records are listed only when they carry something: a value, a formula, a move, a set
// type, a switched-off master-data link, or their own font (standardSchrift 0). Extra records are
// always listed. Extra records get a 0-based "index". Value records get a 1-based "wertIndex", the
// same numbering set's --index takes; the first record is wertIndex 1.
QJsonArray Fields(const std::vector<FeldArray>& fields, bool extra) {
    QJsonArray out;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FeldArray& f = fields[i];
        bool any = f.HasValue() || !f.formel.empty() || f.verschoben || f.artGesetzt ||
                   f.stammAus || f.standardSchrift == 0 || extra;
        if (!any)
            continue;
        QJsonObject o{{extra ? "index" : "wertIndex", static_cast<int>(extra ? i : i + 1)},
                      {"wert", Text(f.wert)}};
        if (!f.formel.empty())
            o["formel"] = Text(f.formel);
        // Coordinates are written for moved value records and for every extra record.
        if (f.verschoben || extra) {
            o["x"] = f.x;
            o["y"] = f.y;
        }
        if (extra) {
            o["breite"] = f.breite;
            o["hoehe"] = f.hoehe;
            o["art"] = f.art;
            // The frei and unsichtbar bytes are reported as booleans: any non-zero value is true.
            o["geloescht"] = f.frei != 0;
            o["unsichtbar"] = f.unsichtbar != 0;
        } else {
            // For value records, the type and the master-data switch appear only when they were
            // set.
            if (f.artGesetzt)
                o["art"] = f.art;
            if (f.stammAus)
                o["stammAus"] = true;
        }
        // Only records with their own font report it, as a face name and as the full font object.
        if (f.standardSchrift == 0) {
            o["schrift"] = Text(f.aussehen.schrift.FaceName());
            o["font"] = Font(f.aussehen.schrift);
        }
        out.append(o);
    }
    return out;
}

// "bytes" is the size of the stored bytes. It is 0 when nothing is held in the project.
QJsonObject Picture(const std::string& name, bool embedded, const std::string& bytes) {
    return QJsonObject{
        {"name", Text(name)}, {"embedded", embedded}, {"bytes", static_cast<qint64>(bytes.size())}};
}

// A placed picture with the size of the picture itself in pixels (0 x 0 when
// it cannot be loaded), so a script sees that it is there and readable.
QJsonObject PlacedPicture(const GrafikListe& g) {
    // Embedded pictures with stored bytes load from those bytes. All others, including embedded
    // pictures with no bytes, load from the file their name points to.
    QJsonObject o = Picture(g.name, g.eingebettet, g.bytes);
    std::optional<plavoro::Picture> pic = g.eingebettet && !g.bytes.empty()
                                              ? LoadPictureBytes(g.bytes)
                                              : LoadPictureFile(PathFromText(g.name));
    int w = 0, h = 0;
    if (pic) {
        // Metafile sizes are in HIMETRIC (2540 units per inch) and are converted at kPictureDpi.
        // Integer division truncates. For example, a width of 5080 gives 2 × kPictureDpi pixels.
        w = pic->isMetafile() ? static_cast<int>(pic->himetric.width() * kPictureDpi / 2540)
                              : pic->image.width();
        h = pic->isMetafile() ? static_cast<int>(pic->himetric.height() * kPictureDpi / 2540)
                              : pic->image.height();
    }
    o["pictureSize"] = QJsonArray{w, h};
    return o;
}

// Builds the full JSON view of a loaded project: header, reserve values, data sources, margins,
// field font, variables, logo, master data, then each form with its pages. The house-file entry is
// looked up in formTabelle by the form's position; at() throws std::out_of_range when the position
// lies outside the table.
QJsonObject Dump(const Projekt& p) {
    QJsonObject o;
    o["name"] = Text(p.name);
    o["state"] = Text(p.land);
    o["version"] = Text(p.version);
    o["formSetVersion"] = p.formSetVersion;
    o["created"] = Text(p.erstellt);
    o["changed"] = Text(p.geaendert);
    o["creator"] = Text(p.ersteller);
    o["editor"] = Text(p.bearbeiter);
    o["remark"] = Text(p.bemerkung);
    o["identifier"] = Text(p.kennung);
    o["templates"] = QJsonArray{Text(p.vorlagen[0]), Text(p.vorlagen[1])};
    // Only the archived and house-file entries of the reserve array are shown, each as true when
    // its value is non-zero.
    o["reserve"] = QJsonObject{{"tagesDatum", p.tagesDatum},
                               {"projektDatum", p.projektDatum},
                               {"projektDatumText", Text(p.projektDatumText)},
                               {"archived", p.reserve[kResArchived] != 0},
                               {"houseFile", p.reserve[kResHouseFile] != 0}};
    o["dataSources"] = QJsonObject{{"access", Text(p.accessDatei)},
                                   {"excel", Text(p.excelDatei)},
                                   {"ascii", Text(p.asciiDatei)}};
    o["margins"] = QJsonObject{{"left", p.randLinks},
                               {"right", p.randRechts},
                               {"top", p.randOben},
                               {"bottom", p.randUnten}};
    o["fieldFont"] =
        QJsonObject{{"face", Text(p.feldSchrift.FaceName())}, {"height", p.feldSchrift.lfHeight}};
    QJsonArray vars;
    // Taken from the process-wide list ProjectVariables returns, not from p.
    for (const std::string& v : ProjectVariables())
        vars.append(Text(v));
    o["variables"] = vars;
    // With no logo, the key is still present, with the value null.
    if (p.stempel)
        o["logo"] = QJsonObject{{"name", Text(p.stempel->name)},
                                {"bytes", static_cast<qint64>(p.stempel->bytes.size())}};
    else
        o["logo"] = QJsonValue::Null;
    QJsonObject stamm;
    // Master-data numbers run from 1 to kMaxStamm inclusive. Only non-empty values are listed,
    // keyed by their number as a string, for example "3".
    for (int n = 1; n <= kMaxStamm; ++n)
        if (!p.StammValue(n).empty())
            stamm[QString::number(n)] = Text(p.StammValue(n));
    o["stamm"] = stamm;
    QJsonArray forms;
    for (const auto& f : p.formen()) {
        const FormEintrag& e = p.formTabelle.at(static_cast<size_t>(f->position));
        QJsonObject fo{{"position", f->position},
                       {"set", f->satz},
                       {"number", f->nummer},
                       {"copy", f->kopie},
                       {"title", Text(p.FormName(f->satz, f->nummer))},
                       {"remark", Text(f->bemerkung)},
                       {"created", Text(f->daten.erstellt)},
                       {"changed", Text(f->daten.geaendert)},
                       {"creator", Text(f->daten.ersteller)},
                       {"editor", Text(f->daten.bearbeiter)},
                       {"houseFile",
                        QJsonObject{{"selected", e.hausakteAuswahl != 0},
                                    {"code", QJsonArray{e.hausakte[0], e.hausakte[1], e.hausakte[2],
                                                        e.hausakte[3], e.hausakte[4]}}}}};
        QJsonArray pages;
        // Pages are 1-based, matching the --page option of set and render.
        for (int pg = 1; pg <= f->pageCount(); ++pg) {
            const SeiteArray& s = *f->Page(pg);
            QJsonObject po{
                {"page", pg}, {"records", s.fieldCount()}, {"fields", Fields(s.felder, false)}};
            if (!s.extra.empty())
                po["extraFields"] = Fields(s.extra, true);
            if (!s.elemente.empty()) {
                QJsonArray el;
                for (const GrafikElement& g : s.elemente) {
                    // Element rectangles are left, top, right, bottom. Picture rectangles below
                    // are x, y, width, height instead.
                    QJsonObject eo{{"kind", g.art},
                                   {"kindName", Text(GrafikArtName(g.art))},
                                   {"rect", QJsonArray{g.links, g.oben, g.rechts, g.unten}}};
                    // An attribute is reported only for kinds 1 to 5. Text and font are reported
                    // only for kind 6.
                    if (g.art >= 1 && g.art <= 5)
                        eo["attribute"] = g.attribut;
                    if (g.art == 6) {
                        eo["text"] = Text(g.text);
                        eo["font"] = g.standardSchrift ? QJsonValue(QStringLiteral("standard"))
                                                       : QJsonValue(Font(g.schrift));
                    }
                    el.append(eo);
                }
                po["elements"] = el;
            }
            if (!s.grafiken.empty()) {
                QJsonArray gr;
                for (const GrafikListe& g : s.grafiken) {
                    QJsonObject go = PlacedPicture(g);
                    go["rect"] = QJsonArray{g.x, g.y, g.breite, g.hoehe};
                    gr.append(go);
                }
                po["pictures"] = gr;
            }
            if (!s.hintergrund.empty())
                po["background"] =
                    Picture(s.hintergrund, !s.hintergrundVerknuepft, s.hintergrundBytes);
            if (!s.images.empty()) {
                QJsonArray im;
                // Image entries report only their stored byte count.
                for (const ImageListe& i : s.images)
                    im.append(static_cast<qint64>(i.bytes.size()));
                po["images"] = im;
            }
            pages.append(po);
        }
        fo["pages"] = pages;
        forms.append(fo);
    }
    o["forms"] = forms;
    return o;
}

// Reads just the file's summary. Nothing is locked, no Env is built and no questions can arise.
int RunSummary(Context& ctx) {
    std::string path = OnePath(ctx, "summary FILE");
    ProjectSummary s = ReadProjectSummary(path);
    PrintJson(QJsonObject{{"isProject", s.isProject},
                          {"version", Text(s.version)},
                          {"magic", Text(s.magic)},
                          {"name", Text(s.name)},
                          {"state", Text(s.land)},
                          {"created", Text(s.erstellt)},
                          {"changed", Text(s.geaendert)},
                          {"creator", Text(s.ersteller)},
                          {"editor", Text(s.bearbeiter)},
                          {"remark", Text(s.bemerkung)},
                          {"status", s.status},
                          {"archived", s.archiviert != 0}});
    return 0;
}

// The answer for every question with choices raised while loading or saving. The default is No
// when --convert is absent. Any value other than yes or no is refused.
Answer ConvertAnswer(Context& ctx) {
    auto c = ctx.args.option("--convert");
    if (!c || *c == "no")
        return Answer::No;
    if (*c == "yes")
        return Answer::Yes;
    throw CliError("--convert takes yes or no");
}

int RunDump(Context& ctx) {
    // ConvertAnswer runs before OnePath, so a bad --convert is reported even when the file
    // argument is also wrong.
    Answer a = ConvertAnswer(ctx);
    std::string path = OnePath(ctx, "dump FILE [--convert yes|no]");
    Env env(ctx.home);
    CliPrompter pr(a);
    auto p = Load(env, path, pr);
    PrintJson(Dump(*p));
    return 0;
}

// Creates a project, or a template with --as-template, through a ProjectSession. The file is
// locked before creation, and an existing file of that name becomes the backup. The result is
// saved only if the session left it modified.
int RunNew(Context& ctx) {
    auto state = ctx.args.option("--state");
    auto name = ctx.args.option("--name");
    auto dir = ctx.args.option("--dir");
    auto tmpl = ctx.args.option("--template");
    auto remark = ctx.args.option("--remark");
    bool house = ctx.args.flag("--house-file");
    bool asTemplate = ctx.args.flag("--as-template");
    if (!state || !name || !ctx.args.positional().empty())
        throw CliError(
            "usage: new --state CODE --name NAME [--dir DIR] [--template FILE] [--house-file]");
    Env env(ctx.home);
    AppState& app = App();
    // --dir replaces the process-wide project folder, and with --as-template also the template
    // folder. The folder is created when it does not exist.
    if (dir) {
        app.projectFolder = *dir;
        if (app.projectFolder.back() != '/')
            app.projectFolder.push_back('/');
        if (!DirExists(app.projectFolder) && !MakeDirs(app.projectFolder))
            throw CliError("cannot create the folder " + *dir);
        if (asTemplate)
            app.templateFolder = app.projectFolder;
    }
    NewProjectArgs a;
    // Read as a name from the disk would be: UTF-8, or CP1252 bytes. A character
    // CP1252 lacks becomes "?", which no project name may hold.
    a.name = ModelName(*name);
    a.remark = remark ? Bytes(*remark) : std::string();
    // The state code is uppercased in CP1252, so "ab" is checked as "AB".
    a.stateCode = Cp1252Upper(Bytes(*state));
    a.asTemplate = asTemplate;
    a.withHouseFile = house;
    if (!ProjectSession::ValidProjectName(a.name))
        throw CliError(Utf8FromCp1252(opsmsg::kInvalidName));
    // A code is refused only when it is neither a state code nor has a state name.
    if (!IsStateCode(a.stateCode) && StateName(a.stateCode).empty())
        throw CliError("unknown state " + *state);
    if (tmpl) {
        // A named template file: its folder stands in for the template folder.
        std::string t = *tmpl; // a path: the disk's bytes
        if (!FileExists(t))
            throw CliError("template not found: " + *tmpl);
        // The last four characters are compared without regard to case, so "x.pjt" passes. A path
        // shorter than four characters is compared whole and fails.
        if (!Cp1252EqualNoCase(t.size() >= 4 ? t.substr(t.size() - 4) : t, ".PJT"))
            throw CliError("a template is a .PJT file: " + *tmpl);
        // A bare file name sets the template folder to "./".
        app.templateFolder = DirName(t).empty() ? std::string("./") : DirName(t);
        std::string base = ModelName(BaseName(t));
        size_t dot = base.rfind('.');
        // The template name is the file's base name without its extension; for example,
        // "vorlage.PJT" gives "vorlage".
        a.stateTemplate = dot == std::string::npos ? base : base.substr(0, dot);
    } else {
        a.stateTemplate = kTemplateStandard;
    }
    a.generalTemplate = kTemplateNone;
    // An existing file of that name becomes the backup, unless somebody has it open.
    std::string folder = asTemplate ? app.templateFolder : app.projectFolder;
    // The lock is taken on the target path before the session creates the file. It is held until
    // the command returns.
    auto lock = HoldProjectLock(ctx, DiskPathFor(folder, a.name + (asTemplate ? ".PJT" : ".PRJ")));
    CliPrompter pr(Answer::Yes);
    ProjectSession session(app, env.store, pr);
    session.lockProgram = kLockProgramCli;
    // The session takes no locks of its own; the lock held above covers the file.
    session.takeLocks = false;
    if (!session.NewProject(a) || !session.project())
        pr.Fail("cannot create the project");
    Projekt& p = *session.project();
    if (p.IsModified() && !SaveProjekt(p))
        pr.Fail("cannot write " + p.FullPath());
    PrintJson(QJsonObject{{"file", QtPath(p.FullPath())}, {"forms", p.formCount()}});
    return 0;
}

// Adds one form by set and number. The file is locked before it is loaded. A project with a
// non-zero formSetVersion is refused. For forms outside the user set, the form must be in the
// project's catalogue. The form is queued, the forms are synchronised against a scan of the
// project's form-set folder, and the project is saved. The last entry of formen() is reported as
// the new form.
int RunAddForm(Context& ctx) {
    auto set = ctx.args.option("--set");
    auto number = ctx.args.option("--number");
    Answer a = ConvertAnswer(ctx);
    std::string path = OnePath(ctx, "add-form FILE --set S --number N");
    if (!set || !number)
        throw CliError("usage: add-form FILE --set S --number N");
    int s = ToInt(*set, "set"), n = ToInt(*number, "number");
    auto lock = HoldProjectLock(ctx, path);
    Env env(ctx.home);
    CliPrompter pr(a);
    auto p = Load(env, path, pr);
    if (p->formSetVersion != 0)
        throw CliError(Utf8FromCp1252(kMsgOldProjectNoForms));
    if (s != kSetUser && !p->katalog.Find(s, n))
        throw CliError("form " + std::to_string(n) + " of set " + std::to_string(s) +
                       " is not in the form set");
    if (!p->AddPendingForm(s, n))
        pr.Fail("the form table is full");
    if (!p->SyncForms(ScanSource(p->formSetFolder, p->land, &pr)))
        pr.Fail("the form cannot be added");
    Save(*p, pr);
    const FormListe& f = *p->formen().back();
    PrintJson(QJsonObject{{"position", f.position}, {"pages", f.pageCount()}, {"copy", f.kopie}});
    return 0;
}

// Writes one value and saves. There are three modes, checked in order: --data-file, then --stamm,
// then a field given by --form, --page and --index. There are always two positional arguments: the
// file, and the value or path.
int RunSet(Context& ctx) {
    auto stamm = ctx.args.option("--stamm");
    auto form = ctx.args.option("--form");
    auto page = ctx.args.option("--page");
    auto index = ctx.args.option("--index");
    auto dataFile = ctx.args.option("--data-file");
    Answer a = ConvertAnswer(ctx);
    auto pos = ctx.args.positional();
    const char* usage =
        "set FILE (--stamm N | --form POS --page P --index I) VALUE | set FILE --data-file "
        "mdb|xls|asc PATH";
    if (pos.size() != 2 || (!stamm && !dataFile && !(form && page && index)))
        throw CliError(std::string("usage: ") + usage);
    auto lock = HoldProjectLock(ctx, pos[0]);
    Env env(ctx.home);
    CliPrompter pr(a);
    auto p = Load(env, pos[0], pr);
    // The value is turned into CP1252 bytes before it is stored or compared.
    std::string value = Bytes(pos[1]);
    if (dataFile) {
        // As the settings page "Datenquellen" does: the path as model text.
        std::string* target = *dataFile == "mdb"   ? &p->accessDatei
                              : *dataFile == "xls" ? &p->excelDatei
                              : *dataFile == "asc" ? &p->asciiDatei
                                                   : nullptr;
        if (!target)
            throw CliError("--data-file takes mdb, xls or asc");
        std::string path = pos[1];
        // A relative path is made absolute against the current folder; for example, "data/x.mdb"
        // run in /home/u becomes /home/u/data/x.mdb.
        if (!path.empty() && path[0] != '/')
            path = PathFromQt(QDir::current().absoluteFilePath(QtPath(path)));
        value = TextFromPath(path);
        // The limit is checked on the converted model text, measured in bytes.
        if (value.size() > 259)
            throw CliError("the path is longer than 259 characters");
        *target = value;
        p->MarkModified();
    } else if (stamm) {
        // SetStammValue reports false for a master-data number it does not accept.
        if (!p->SetStammValue(ToInt(*stamm, "master-data number"), value))
            throw CliError("no master-data number " + *stamm);
    } else {
        int fp = ToInt(*form, "form"), pg = ToInt(*page, "page"), ix = ToInt(*index, "index");
        const FormListe* f = p->FindForm(fp);
        const SeiteArray* sp = f ? f->Page(pg) : nullptr;
        // The index is 1-based, from 1 to fieldCount. The record used below is felder[ix - 1].
        if (!sp || ix < 1 || ix > sp->fieldCount())
            throw CliError("no field " + *index + " on page " + *page + " of form " + *form);
        // A field linked to master data shows and keeps its master datum, as
        // typing into it does; its own record is not written to the file.
        PositionFormular defs;
        // The form set's layout is read to find the field's definition. If the layout cannot be
        // read or has no such field, d stays null.
        const FeldDef* d = ReadLayout(defs, p->formSetFolder, p->land, f->satz, f->nummer,
                                      f->pageCount(), LayoutOptions(), nullptr)
                               ? defs.Find(pg, ix)
                               : nullptr;
        const FeldArray& rec = sp->felder[static_cast<size_t>(ix - 1)];
        if (d && d->stammNr > 0) {
            FieldBinding b =
                FieldBinding::ForDefinition(fp, static_cast<int>(d - defs.begin()), *d);
            // Only when the field is currently linked does the value go through StoreFieldText.
            // Otherwise it is stored as the field's own value.
            if (MasterLinked(*p, b)) {
                StoreFieldText(*p, b, value);
                p->MarkModified();
            } else {
                p->SetFieldValue(fp, pg, ix - 1, value);
            }
        } else if (rec.feldMarke > 0 && !rec.stammAus) {
            throw CliError("field " + *index + " on page " + *page + " of form " + *form +
                           " shows master data whose number is unknown (no field definitions)");
        } else {
            p->SetFieldValue(fp, pg, ix - 1, value);
        }
        // A ticked option of an official PDF form's group clears the others.
        if (!value.empty() && (value[0] == 'X' || value[0] == 'x'))
            (void)ClearOtherPdfOptions(*p, fp, pg, ix);
    }
    Save(*p, pr);
    PrintJson(QJsonObject{{"file", QtPath(p->FullPath())}, {"value", Text(value)}});
    return 0;
}

// Without -o, the file is written over itself, so it is locked before reading. With -o, only the
// output path is locked, once the load has fixed the full path. The assignment below replaces the
// empty lock.
int RunResave(Context& ctx) {
    auto out = ctx.args.option("-o");
    Answer a = ConvertAnswer(ctx);
    std::string path = OnePath(ctx, "resave FILE [-o OUT] [--convert yes|no]");
    // Written over itself, the file is held from before it is read.
    std::unique_ptr<ProjectLock> lock = out ? nullptr : HoldProjectLock(ctx, path);
    Env env(ctx.home);
    CliPrompter pr(a);
    auto p = Load(env, path, pr);
    if (out) {
        // The project's folder, name and extension are redirected to the output path, so Save
        // writes there. A name without an extension, such as "copy", becomes "copy.PRJ".
        SplitProjectPath(*out, p->ordner, p->name, p->endung);
        if (p->endung.empty())
            p->endung = ".PRJ";
        lock = HoldProjectLock(ctx, p->FullPath());
    }
    Save(*p, pr);
    PrintJson(QJsonObject{
        {"file", QtPath(p->FullPath())}, {"version", Text(p->version)}, {"forms", p->formCount()}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("summary", "summary FILE", RunSummary);
PLAVORO_CLI_COMMAND("dump", "dump FILE [--convert yes|no]", RunDump);
PLAVORO_CLI_COMMAND("new",
                    "new --state CODE --name NAME [--dir DIR] [--template FILE.PJT] [--house-file] "
                    "[--as-template] [--remark TEXT]",
                    RunNew);
PLAVORO_CLI_COMMAND("add-form", "add-form FILE --set S --number N", RunAddForm);
PLAVORO_CLI_COMMAND(
    "set",
    "set FILE (--stamm N | --form POS --page P --index I) VALUE  (I: 1-based value index) | "
    "set FILE --data-file mdb|xls|asc PATH",
    RunSet);
PLAVORO_CLI_COMMAND("resave", "resave FILE [-o OUT] [--convert yes|no]", RunResave);

} // namespace plavoro::cli
