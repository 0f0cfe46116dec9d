/*
 * Backs the settings dialog. Load copies the application state, the settings store and the open
 * project (project_) into the dialog fields `v`; Save checks those fields and writes them back to
 * the same three places. The model keeps pointers, not copies, to AppState, SettingsStore and
 * Prompter, and rebind swaps them. BuildGeneralSets fills builtSets_, which Load copies and ticks
 * from the store. Save checks in a fixed order and returns false at the first failure, but the
 * steps before that failure stay applied. ConvertProjectNumbers rewrites a project's typed numbers
 * for new separators.
 */
#include "shell/setupmodel.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "catalogue/formpages.h"
#include "formfill/fieldkinds.h"
#include "formfill/validation.h"
#include "formula/numberpicture.h"
#include "formula/numbersettings.h"
#include "net/dialup.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projekt.h"

#include <cstdlib>

namespace plavoro {

// Texts Save shows through the Prompter; each refusal pairs one with an attention or error
// caption.
const char* const kMsgSameSeparators =
    "\n\nDezimaltrennzeichen und Dezimalgruppierung sind gleich !!!";
const char* const kMsgBadZoom = "\n\nUng\xFCltiger Zoomwert (Grafik)";
const char* const kMsgBadNumPicture = "\n\nUng\xFCltige Formatangabe f\xFCr num. Werte";
const char* const kMsgBadWholePicture = "\n\nUng\xFCltige Formatangabe f\xFCr Ganzzahl-Werte";
const char* const kMsgBadDate = "\n\nUng\xFCltige Datumsangabe";
const char* const kMsgNoState = "\n\nMindestens ein Bundesland muss ausgew\xE4hlt werden!";
const char* const kMsgNoHttpProxy = "Eintrag f\xFCr HTTP-Proxy erwartet!";
const char* const kMsgNoHttpPort = "Eintrag f\xFCr HTTP-Proxy-Port erwartet!";
const char* const kMsgNoFtpProxy = "Eintrag f\xFCr FTP-Proxy erwartet!";
const char* const kMsgNoFtpPort = "Eintrag f\xFCr FTP-Proxy-Port erwartet!";
const char* const kMsgNoDialUpEntry =
    "\nAuf Ihrem System ist keine DF\xDC-Verbindung eingerichtet, soll jetzt eine Verbindung "
    "erstellt werden ?";
const char* const kMsgDialUpFailed =
    "\nEine DF\xDC-Verbindung kann nicht einegreichtet werden. Stellen Sie sicher, dass ein "
    "Modem- oder ISDM-Anschluss und das DF\xDC-Netzwerk installiert ist. ";
const char* const kMsgSeparatorsChanged =
    "\nDie Trennzeichen f\xFCr Zahlen wurden ge\xE4ndert.\n\nZahlen in bestehenden Projekten "
    "werden ab jetzt mit den neuen Trennzeichen gelesen; pr\xFC"
    "fen Sie deren Werte.";
const char* const kMsgConvertProjectNumbers =
    "\nDie Trennzeichen f\xFCr Zahlen wurden ge\xE4ndert.\n\nZahlen in bestehenden Projekten "
    "werden ab jetzt mit den neuen Trennzeichen gelesen.\n\nSollen die Zahlen des "
    "ge\xF6"
    "ffneten Projekts jetzt auf die neuen Trennzeichen umgestellt werden?";

// Gives the display name of a one-character separator: "," gives "Komma". A longer text such as
// ",," or a character outside these seven gives an empty string.
std::string SeparatorName(std::string_view separator) {
    if (separator.size() != 1)
        return std::string();
    switch (separator[0]) {
    case ',':
        return "Komma";
    case '-':
        return "Bindestrich";
    case '.':
        return "Punkt";
    case '/':
        return "Schr\xE4gstrich";
    case ':':
        return "Doppelpunkt";
    case ';':
        return "Semikolon";
    case '_':
        return "Unterstrich";
    default:
        return std::string();
    }
}

SetupModel::SetupModel(AppState& app, const SettingsStore& store, Prompter& prompter)
    : app_(&app), store_(&store), prompter_(&prompter) {}

// Swaps the three pointers only; `v`, builtSets_ and the remembered date switches keep what the
// last Load read.
void SetupModel::rebind(AppState& app, const SettingsStore& store, Prompter& prompter) {
    app_ = &app;
    store_ = &store;
    prompter_ = &prompter;
}

int SetupModel::screenWidth() const {
    // A positive screenWidth_ takes the place of the application's width; zero or less falls back
    // to it. Save's zoom check uses this value.
    return screenWidth_ > 0 ? screenWidth_ : app_->screenWidth;
}

void SetupModel::BuildGeneralSets() {
    builtSets_.clear();
    Katalog k;
    k.Load(app_->formSetFolder, std::string_view());
    // Keeps each of the sets 1 to 13 that the catalogue holds, except kSetStammHouse. Each starts
    // unticked.
    for (int s = 1; s <= 13; ++s) {
        if (s == kSetStammHouse || !k.set(s).present)
            continue;
        builtSets_.push_back(GeneralSetBox{s, k.set(s).title, false});
    }
    v.generalSets = builtSets_;
}

namespace {

std::string OneChar(const std::string& s, const char* def) {
    // An empty text gives the default, and a longer one keeps only its first character: "::" gives
    // ":".
    return s.empty() ? std::string(def) : s.substr(0, 1);
}

// The leading whole number of a text, as the conversion routines of the
// dialog read it: blanks, a sign, digits; anything else ends it.
long WholeNumber(const std::string& s) {
    // "150%" gives 150 and "abc" gives 0; a 0 then fails Save's zoom check.
    return std::strtol(s.c_str(), nullptr, 10);
}

} // namespace

void SetupModel::Load() {
    AppState& app = *app_;
    const SettingsStore& st = *store_;
    Projekt* p = project_;

    // 1. The project's data sources into the process-wide buffers.
    dataSources_ = p ? std::array<std::string, 3>{p->asciiDatei, p->excelDatei, p->accessDatei}
                     : std::array<std::string, 3>{};
    v.asciiDat = dataSources_[0];
    v.excelDat = dataSources_[1];
    v.accessDat = dataSources_[2];

    // 2. Folders, prefix, re-import; database path and connection kind.
    v.prjPfad = app.projectFolder;
    v.vorlagePfad = app.templateFolder;
    v.archivPfad = app.archiveFolder;
    v.prefix = app.prefix;
    v.reimport = app.isReArchive;
    // Folders and files are disk paths here; the settings file keeps CP1252 texts.
    v.datenbank = PathFromText(st.Get(Key::PFAD_DATENBANK));
    v.dbConnect = st.Get(Key::OPTION_DBCONNECT);

    // 3. Environment constants and project variables.
    for (size_t i = 0; i < 11; ++i)
        v.envConstants[i] = app.envConstants[i + 1];
    for (size_t i = 0; i < 10; ++i)
        v.vars[i] = ProjectVariables()[i];

    // 4. Switches, zoom, pictures, project date. An open project carries its
    // own date switches and date, which stand in for the configured ones.
    v.autoDat = p ? p->tagesDatum : app.tagesDatum;
    v.prjDat = p ? p->projektDatum : app.projektDatum;
    // A set project-date switch wins: a project with both switches set loads as autoDat false and
    // prjDat true.
    if (v.prjDat)
        v.autoDat = false;
    // Remembered so that Save can tell whether the user changed the date switches.
    loadedTagesDatum_ = v.autoDat;
    loadedProjektDatum_ = v.prjDat;
    // With no project open, the text kept by the last Save (datumText_) is shown.
    v.prjDatText = p ? p->projektDatumText : datumText_;
    v.farbe = app.farbe;
    v.doEuro = app.euro;
    v.dmEuro = app.euroKonvert;
    v.runden = app.runden;
    v.nullwerte = app.nullen;
    v.zoom = std::to_string(app.zoomGrafik);
    v.formatNum = app.numerisch;
    v.formatGanz = app.ganzzahl;

    // 5. Separators.
    v.dezdel = OneChar(st.Get(Key::FORMAT_DEZIMAL), ",");
    v.taudel = OneChar(st.Get(Key::FORMAT_TAUSEND), ".");
    v.datdel = OneChar(st.Get(Key::FORMAT_DATUM), ".");

    // 6. Proxies and the update switch.
    v.proxy = st.Get(Key::INTERNET_PROXY);
    v.proxyPort = st.Get(Key::INTERNET_PORT);
    v.ftp = st.Get(Key::PLUPDATE_PROXY);
    v.ftpPort = st.Get(Key::PLUPDATE_PROXYPORT);
    v.autoUpdate = st.GetFlag(Key::PLUPDATE_AUTOUPDATE);
    v.email = st.Get(Key::INTERNET_EMAIL);
    v.mailServer = st.Get(Key::INTERNET_MAILSERVER);
    v.mailUser = st.Get(Key::INTERNET_MAILUSER);

    // 7. Dial-up entries.
    v.dialUpPresent = dialUp_ != nullptr;
    v.dialUpNames = dialUp_ ? dialUp_->Names() : std::vector<std::string>{};
    v.dfue = st.Get(Key::INTERNET_DFUE);

    // 8. Switches of the store, the states and the general sets.
    v.useIe = st.GetFlag(Key::INTERNET_USE_IE);
    v.useProxy = st.GetFlag(Key::INTERNET_USEPROXY);
    v.useDfue = st.GetFlag(Key::INTERNET_USEDFUE);
    v.autoSave = st.GetFlag(Key::OPTION_AUTOSAVEFORM);
    v.scanNetz = st.GetFlag(Key::OPTION_SCANNETWORK);
    v.states.clear();
    for (const StateEntry& s : StateTable()) {
        if (!IsStateCode(s.code))
            continue;
        // Thüringen is read as "thu"; the file's keys ignore case.
        std::string key = std::string(s.code) == "THU" ? "thu" : s.code;
        v.states.push_back(
            StateBox{s.code, s.name, st.ReadSettingFlag("LAENDER", key, "false", true)});
    }
    // Copied fresh on each Load, so the ticks come from the store and not from earlier edits in
    // the dialog.
    v.generalSets = builtSets_;
    for (GeneralSetBox& g : v.generalSets)
        g.ticked = st.ReadSettingFlag("LAENDER", SetCode(g.set), "false", true);

    // 9. Stamps. The project side names the project's stamp even when its file
    // is not on this computer: its bytes are kept in the project.
    v.projectOpen = p != nullptr;
    v.projectStamp = p && p->stempel ? PathFromText(p->stempel->name) : std::string();
    v.logoDatei = PathFromText(st.Get(Key::STEMPEL_DATEI));

    // The grey level as it is current.
    v.grauAnpassung = app.grauAnpassung;
    v.grauStufe = app.grauStufe;
    v.pdfA = app.pdfA;

    // 10.
    stampChanged = false;
}

void SetupModel::TakeTemplate(const std::string& file) {
    v.logoDatei = file;
    stampChanged = true;
}

void SetupModel::ClearTemplate() {
    // Does not set stampChanged; step 16 of Save still writes the empty name to the store.
    v.logoDatei.clear();
}

void SetupModel::TemplateToProject() {
    // A template naming no existing file leaves the project side unchanged.
    if (!v.logoDatei.empty() && FileExists(v.logoDatei)) {
        v.projectStamp = v.logoDatei;
        stampChanged = true;
    }
}

void SetupModel::TakeProjectStamp(const std::string& file) {
    v.projectStamp = file;
    stampChanged = true;
}

void SetupModel::ClearProjectStamp() {
    // Does not set stampChanged; step 15 of Save notices itself that an existing project stamp was
    // removed.
    v.projectStamp.clear();
}

bool SetupModel::Save() {
    AppState& app = *app_;
    const SettingsStore& st = *store_;
    Prompter& ask = *prompter_;
    Projekt* p = project_;
    // Shows the message with an error icon; Save returns the false directly.
    auto refuse = [&](const char* caption, const char* text) {
        ask.Tell(caption, text, Icon::Error);
        return false;
    };

    // 1. and 2. An emptied edit keeps the separator that is current; the
    // check compares what will be stored.
    char dez = v.dezdel.empty() ? app.dezimal : v.dezdel[0];
    char tau = v.taudel.empty() ? app.tausend : v.taudel[0];
    char dat = v.datdel.empty() ? app.datum : v.datdel[0];
    if (dez == tau)
        return refuse(kCaptionAttention, kMsgSameSeparators);
    // Values are stored as typed, so new separators change how every stored
    // number reads. Say so before anything is stored; the open project's
    // numbers can be rewritten at the moment the separators become current.
    const bool separatorsChanged = dez != app.dezimal || tau != app.tausend;
    bool convertProject = false;
    if (separatorsChanged) {
        if (p) {
            Answer a = ask.Ask(Message{kCaptionAttention, kMsgConvertProjectNumbers, Icon::Question,
                                       Buttons::YesNoCancel});
            // Cancel ends Save with nothing stored. Yes schedules the conversion; No keeps the
            // numbers as typed.
            if (a == Answer::Cancel)
                return false;
            convertProject = a == Answer::Yes;
        } else {
            ask.Tell(kCaptionAttention, kMsgSeparatorsChanged, Icon::Warning);
        }
    }
    // 3.
    const long w = screenWidth();
    const long z = WholeNumber(v.zoom);
    // With a width of 1024, zoom "100" gives 1024 and passes, while "30" gives 307 and is refused.
    // Only widths from 320 to 2400 pass.
    const long pageWidth = w * z / 100;
    if (!(pageWidth > 319 && pageWidth < 2401))
        return refuse(kCaptionAttention, kMsgBadZoom);
    // 4.
    NumberSettings ns = NumberSettings::FromApp(app);
    ns.dezimal = dez;
    ns.tausend = tau;
    ns.datum = dat;
    std::string out;
    if (FormatNumberPicture(1.0, v.formatNum, out, ns) != kPictureOk)
        return refuse(kCaptionAttention, kMsgBadNumPicture);
    out.clear();
    if (FormatNumberPicture(1.0, v.formatGanz, out, ns) != kPictureOk)
        return refuse(kCaptionAttention, kMsgBadWholePicture);
    // The conversion reads the old separators from app, so it must come before the three
    // assignments below. The project is marked only when at least one field changed.
    if (convertProject && ConvertProjectNumbers(*p, app.dezimal, app.tausend, dez, tau) > 0)
        p->MarkModified();
    // From here on app is changed: a later refusal (date, states, proxies) returns false with
    // these separators already current.
    app.dezimal = dez;
    app.tausend = tau;
    app.datum = dat;
    // 5.
    std::string date = v.prjDatText.substr(0, 10);
    if (!CheckFieldFormat(date, feldart::Datum, 10, ns, TodayDate()))
        return refuse(kCaptionAttention, kMsgBadDate);
    // 6.
    bool anyState = false;
    for (const StateBox& s : v.states)
        anyState = anyState || s.ticked;
    if (!anyState)
        return refuse(kCaptionAttention, kMsgNoState);

    // 7.
    for (const StateBox& s : v.states)
        st.WriteSettingFlag("LAENDER", s.code, s.ticked, true);
    for (const GeneralSetBox& g : v.generalSets)
        st.WriteSettingFlag("LAENDER", SetCode(g.set), g.ticked, true);
    // Called only after every state and set flag has been written.
    CollectOfferedCodes(app, st);

    // 8.
    bool projectChanged = false;
    for (size_t i = 0; i < 10; ++i) {
        // Each variable is cut to 255 characters; a difference counts as a project change only
        // when a project is open.
        std::string t = v.vars[i].substr(0, 255);
        if (p && ProjectVariables()[i] != t)
            projectChanged = true;
        ProjectVariables()[i] = std::move(t);
    }
    // Taken now but put into app only in step 13, after the proxy checks have passed.
    const std::string folders[3] = {v.prjPfad, v.vorlagePfad, v.archivPfad};
    const std::string prefix = v.prefix;
    const bool reimport = v.reimport;
    st.Set(Key::PFAD_DATENBANK, TextFromPath(v.datenbank));
    st.Set(Key::OPTION_DBCONNECT, v.dbConnect);
    dataSources_ = {v.asciiDat, v.excelDat, v.accessDat};

    // 9.
    st.SetFlag(Key::PLUPDATE_AUTOUPDATE, v.autoUpdate);
    st.Set(Key::INTERNET_EMAIL, v.email);
    st.Set(Key::INTERNET_MAILSERVER, v.mailServer);
    st.Set(Key::INTERNET_MAILUSER, v.mailUser);

    // 10. Each proxy value is written before it is checked.
    const bool mustName = v.useProxy && !v.useIe;
    st.Set(Key::INTERNET_PROXY, v.proxy);
    if (mustName && v.proxy.empty())
        return refuse(kCaptionError, kMsgNoHttpProxy);
    st.Set(Key::INTERNET_PORT, v.proxyPort);
    if (mustName && v.proxyPort.empty())
        return refuse(kCaptionError, kMsgNoHttpPort);
    st.Set(Key::PLUPDATE_PROXY, v.ftp);
    if (mustName && v.ftp.empty())
        return refuse(kCaptionError, kMsgNoFtpProxy);
    st.Set(Key::PLUPDATE_PROXYPORT, v.ftpPort);
    if (mustName && v.ftpPort.empty())
        return refuse(kCaptionError, kMsgNoFtpPort);
    st.SetFlag(Key::INTERNET_USEPROXY, v.useProxy);
    st.SetFlag(Key::INTERNET_USE_IE, v.useIe);

    // 11.
    if (dialUp_) {
        if (v.useDfue) {
            st.Set(Key::INTERNET_DFUE, v.dfue);
            st.SetFlag(Key::INTERNET_USEDFUE, true);
            // With no entry on the system, Save offers to create one and stores the first new
            // name. A declined or failed creation turns dial-up off.
            if (dialUp_->Names().empty()) {
                if (ask.YesNo(kCaptionAttention, kMsgNoDialUpEntry, Icon::None)) {
                    std::vector<std::string> names;
                    if (dialUp_->CreateEntry())
                        names = dialUp_->Names();
                    if (names.empty()) {
                        ask.Tell(kCaptionAttention, kMsgDialUpFailed, Icon::None);
                        st.SetFlag(Key::INTERNET_USEDFUE, false);
                    } else {
                        st.Set(Key::INTERNET_DFUE, names.front());
                    }
                } else {
                    st.SetFlag(Key::INTERNET_USEDFUE, false);
                }
            }
        } else {
            st.SetFlag(Key::INTERNET_USEDFUE, false);
        }
    }

    // 12.
    st.SetFlag(Key::OPTION_AUTOSAVEFORM, v.autoSave);
    st.SetFlag(Key::OPTION_SCANNETWORK, v.scanNetz);
    app.autoSave = v.autoSave;

    // 13.
    app.zoomGrafik = static_cast<int>(z);
    app.graphicPageWidth = static_cast<int>(pageWidth);
    // A page width of 1024 gives a height of 768.
    app.graphicPageHeight = app.graphicPageWidth * 3 / 4;
    app.numerisch = v.formatNum;
    app.ganzzahl = v.formatGanz;
    v.prjDatText = date;
    datumText_ = date;
    app.projectFolder = folders[0];
    app.templateFolder = folders[1];
    app.archiveFolder = folders[2];
    app.projectFolderNoSlash = app.projectFolder;
    // Strips trailing slashes but keeps a lone root: "/data//" becomes "/data", and "/" stays "/".
    while (app.projectFolderNoSlash.size() > 1 && app.projectFolderNoSlash.back() == '/')
        app.projectFolderNoSlash.pop_back();
    app.prefix = prefix;
    app.isReArchive = reimport;
    if (p) {
        if (p->projektDatumText != date || p->asciiDatei != dataSources_[0] ||
            p->excelDatei != dataSources_[1] || p->accessDatei != dataSources_[2])
            projectChanged = true;
        p->projektDatumText = date;
        p->asciiDatei = dataSources_[0];
        p->excelDatei = dataSources_[1];
        p->accessDatei = dataSources_[2];
    }

    // 14.
    app.runden = v.runden;
    app.nullen = v.nullwerte;
    app.farbe = v.farbe;
    app.euro = v.doEuro;
    app.euroKonvert = v.dmEuro;
    // With a project open the date boxes show the project's own switches;
    // they become the defaults of later projects only when the user changed
    // them here, not because the dialog was confirmed for something else.
    const bool tagesDatum = v.autoDat && !v.prjDat;
    const bool projektDatum = v.prjDat;
    // Example: a project is open and loaded with autoDat true and prjDat false. If the user leaves
    // both, the app's defaults stay. If the user ticks prjDat, app gets tagesDatum false and
    // projektDatum true. Without a project the switches are always taken.
    if (!p || tagesDatum != loadedTagesDatum_ || projektDatum != loadedProjektDatum_) {
        app.tagesDatum = tagesDatum;
        app.projektDatum = projektDatum;
    }
    if (p) {
        if (p->tagesDatum != tagesDatum || p->projektDatum != projektDatum)
            projectChanged = true;
        p->tagesDatum = tagesDatum;
        p->projektDatum = projektDatum;
    }
    // Writes app's values, which by now hold everything applied in the steps above.
    st.SetFlag(Key::OPTION_FARBE, app.farbe);
    st.Set(Key::PFAD_DATEN, TextFromPath(app.projectFolder));
    st.Set(Key::PFAD_VORLAGE, TextFromPath(app.templateFolder));
    st.Set(Key::PFAD_ARCHIVE, TextFromPath(app.archiveFolder));
    st.SetFlag(Key::OPTION_ISREARCHIVE, app.isReArchive);
    st.Set(Key::PFAD_PREFIX, app.prefix);
    st.Set(Key::ZOOM_GRAFIK, std::to_string(app.zoomGrafik));
    st.SetFlag(Key::FORMAT_EURO, app.euro);
    st.SetFlag(Key::FORMAT_EUROKONVERT, app.euroKonvert);
    st.SetFlag(Key::FORMAT_TAGESDATUM, app.tagesDatum);
    st.SetFlag(Key::FORMAT_PROJEKTDATUM, app.projektDatum);
    st.SetFlag(Key::FORMAT_RUNDEN, app.runden);
    st.SetFlag(Key::FORMAT_NULLEN, app.nullen);
    st.Set(Key::FORMAT_NUMERISCH, app.numerisch);
    st.Set(Key::FORMAT_GANZZAHL, app.ganzzahl);
    st.Set(Key::FORMAT_DEZIMAL, std::string(1, app.dezimal));
    st.Set(Key::FORMAT_TAUSEND, std::string(1, app.tausend));
    st.Set(Key::FORMAT_DATUM, std::string(1, app.datum));

    // 15. The project's stamp: an existing file is embedded, an empty side
    // removes it, a name of a missing file changes nothing.
    if (p) {
        if (v.projectStamp.empty()) {
            if (p->stempel) {
                p->stempel.reset();
                projectChanged = true;
            }
        } else if (FileExists(v.projectStamp)) {
            if (auto bytes = ReadFileBytes(v.projectStamp)) {
                if (!p->stempel || p->stempel->name != TextFromPath(v.projectStamp) ||
                    p->stempel->bytes != *bytes || !p->stempel->eingebettet)
                    projectChanged = true;
                if (!p->stempel)
                    p->stempel = std::make_unique<GrafikListe>();
                p->stempel->name = TextFromPath(v.projectStamp);
                p->stempel->eingebettet = true;
                p->stempel->bytes = std::move(*bytes);
            }
        }
    }

    // 16.
    st.Set(Key::STEMPEL_DATEI, TextFromPath(v.logoDatei));
    if (p && (stampChanged || projectChanged))
        p->MarkModified();

    // 17.
    app.grauAnpassung = v.grauAnpassung;
    app.grauStufe = v.grauStufe;
    st.SetFlag(Key::OPTION_GRAUANPASSUNG, app.grauAnpassung);
    st.Set(Key::OPTION_GRAUSTUFE, std::to_string(app.grauStufe));
    app.pdfA = v.pdfA;
    st.SetFlag(Key::OPTION_PDFA, app.pdfA);
    return true;
}

// Rewrites the values of number, currency and whole-number fields, in both the main and the extra
// fields of every page of every form, from the old separators to the new ones. Returns how many
// fields ConvertNumberSeparators actually changed; 0 when none did.
int ConvertProjectNumbers(Projekt& p, char fromDezimal, char fromTausend, char toDezimal,
                          char toTausend) {
    int changed = 0;
    auto convert = [&](FeldArray& f) {
        const bool decimal = f.art == kArtNumber || f.art == kArtCurrency;
        const bool whole = f.art == kArtInteger || f.art == kArtCurrencyInt;
        // A formula (":=...") keeps its text: it is no typed number.
        if (!(decimal || whole) || f.wert.rfind(":=", 0) == 0)
            return;
        if (auto t = ConvertNumberSeparators(f.wert, decimal, fromDezimal, fromTausend, toDezimal,
                                             toTausend)) {
            f.SetWert(*t);
            ++changed;
        }
    };
    for (const auto& form : p.formen())
        for (SeiteArray& page : form->seiten) {
            for (FeldArray& f : page.felder)
                convert(f);
            for (FeldArray& f : page.extra)
                convert(f);
        }
    return changed;
}

} // namespace plavoro
