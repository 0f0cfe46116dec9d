#include "project/projectfile.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "catalogue/feldpos.h"
#include "catalogue/konvtab.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/pdfformsync.h"
#include "survey/ident.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

namespace plavoro {

const char* const kNoProjectRemark = " --- Keine Orv-Projektdatei ---";

namespace projmsg {
const char* const kCannotOpenTemp =
    "Projektdatei %s \nkann nicht zum schreiben \nge\xF6\x66\x66net werden";
const char* const kWriteFailed = "Projektdatei konnte nicht\nkorrekt geschrieben werden ";
const char* const kRenameFailed = "Projektdatei konnte nicht\ngeschrieben werden";
const char* const kRecordTooLong = "Schreibsatz > definition";
const char* const kAttributes =
    "Attribute der Projektdatei sind 'Hidden', 'System' oder 'Readonly gesetzt.\nAttribute "
    "bitte erst mit Explorer zur\xFC\x63ksetzen.";
const char* const kCannotRead = "Projektdatei kann nicht\ngelesen werden";
const char* const kNameTooLong = "Der Name der Projektdatei ist zu lang.";
const char* const kOutdated =
    "Projektdatei veraltet! \nDas Projekt kann mit dieser Plavoroversion nicht mehr "
    "ge\xF6\x66\x66net werden. Bitte benutzen Sie eine Plavoroversion kleiner 9.40";
const char* const kWrongVersion =
    "Falsche Versionsnummer der Projektdatei\nDatei ist mit Plavoro Version %s erstellt worden!";
const char* const kHeader = "HEADER : Projektdatei kann nicht\ngelesen werden";
const char* const kInvalid = "Ung\xFCltige Orv-Projektdatei";
const char* const kUsername = "USERNAME : Projektdatei kann nicht\ngelesen werden";
const char* const kBemerkung = "BEMERKUNG : Projektdatei kann nicht\ngelesen werden";
const char* const kFormulare = "FORMULARE : Projektdatei kann nicht\ngelesen werden";
const char* const kFkorr = "FORMULARE : FKorrdatei kann nicht\ngelesen werden";
const char* const kVorlagen = "VORLAGEN : Projektdatei kann nicht\ngelesen werden";
const char* const kReserve = "RESERVE : Projektdatei kann nicht\ngelesen werden";
const char* const kArchived =
    "Archiviertes Projekt kann nicht angezeigt werden\nArcobat-Reader kann nicht gestartet werden.";
const char* const kStamm = "STAMM : Projektdatei kann nicht\ngelesen werden";
const char* const kStammData = "Fehler in Stammdaten : Projektdatei kann nicht\ngelesen werden";
const char* const kSetup = "SETUP : Projektdatei kann nicht\ngelesen werden";
const char* const kVariablen = "Variablen : Projektdatei kann nicht\ngelesen werden";
const char* const kLogo = "Logo : Projektdatei kann nicht\ngelesen werden";
const char* const kHausakte = "FormularHausakte : Projektdatei kann nicht\ngelesen werden";
const char* const kNewForms = "NewForms: Projektdatei kann nicht\ngelesen werden";
const char* const kFormBemerkung = "Formularbemerkung : Projektdatei kann nicht\ngelesen werden";
const char* const kFormUsername = "FORMULAR-USERNAME : Projektdatei kann nicht\ngelesen werden";
const char* const kFormRemarkRead = "Formulare: Projektdatei kann nicht\ngelesen werden";
const char* const kFormseite = "FORMSEITE : Projektdatei kann nicht gelesen werden";
const char* const kLeseSatz = "LeseSatz != sl : Projektdatei kann nicht\ngelesen werden";
const char* const kLpSl = "lp > sl :\nProjektdatei konnte nicht\nkorrekt gelesen werden ";
const char* const kFelddaten = "Fehler in Felddaten : Projektdatei kann nicht\ngelesen werden";
const char* const kFormseiteX = "FORMSEITEX : Projektdatei kann nicht\ngelesen werden";
const char* const kFormseiteG = "FORMSEITEG : Projektdatei kann nicht\ngelesen werden";
const char* const kFormseiteB = "FORMSEITEB : Projektdatei kann nicht\ngelesen werden";
const char* const kFormseiteT = "FORMSEITET : Projektdatei kann nicht\ngelesen werden";
const char* const kFonts = "PIFORMFONTS : Projektdatei kann nicht\ngelesen werden";
const char* const kImages = "PIMAGES : Projektdatei kann nicht\ngelesen werden";
const char* const kElements = "PIFORMELEMENT : Projektdatei kann nicht\ngelesen werden";
const char* const kTooManyElements =
    "Es k\xF6nnen nicht alle gespeicherten Grafikelemente wieder eingeladen werden!";
const char* const kElementDamaged = "Fehler beim Einlesen von Grafikelemete!";
const char* const kPictureDamaged = "Eingebundenen Grafik kann nicht gelesen werden";
const char* const kHistoryMissing =
    "Projektdatei wurde mit einer Plavoroversion \xE4lter 9.30 erstellt. \nDamit sie dieses "
    "Projekt \xF6\x66\x66nen "
    "k\xF6nnen, muss das Formularpacket \"Plavoro-History\" installiert sein. ";
const char* const kConvertQuestion =
    "Dieses Projekt wurde mit einer \xE4lteren Plavoro-Version erstellt. Wenn Sie das Projekt in "
    "die neue Version "
    "konvertieren, gehen u.U. einige Feldinhalte verloren.\nProjekt konvertieren?";
} // namespace projmsg

namespace {

using namespace projmsg;

constexpr const char* kCapError = "F E H L E R !";
constexpr const char* kCapAttention = "A C H T U N G !";
constexpr const char* kCapDamage = "A C H T U N G - F E H L E R";

// Where the history package is offered; a deployment setting.
constexpr const char* kHistoryAddress = "Sie finden es auf der Internetseite des Herstellers.";

// Bounds a damaged file: no project file comes near this size.
constexpr size_t kMaxProjectFile = size_t(1) << 30;

// ---------------------------------------------------------------- writing

struct Out {
    std::string b;
    bool overflow = false;

    void u8(unsigned v) { b.push_back(static_cast<char>(v & 0xFF)); }
    void u16(long v) {
        if (v < 0 || v > 0xFFFF)
            overflow = true;
        u8(static_cast<unsigned>((v >> 8) & 0xFF));
        u8(static_cast<unsigned>(v & 0xFF));
    }
    void s16(int v) {
        uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        u8(u >> 8);
        u8(u & 0xFF);
    }
    void raw(std::string_view s) { b.append(s); }
    // A terminated text in a field of `width` bytes, zero-padded.
    void fixed(std::string_view s, size_t width) {
        size_t n = std::min(s.size(), width - 1);
        n = std::min(n, s.find('\0') == std::string_view::npos ? n : s.find('\0'));
        b.append(s.substr(0, n));
        b.append(width - n, '\0');
    }
    void digits(long v, int width) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*li", width, v);
        if (static_cast<int>(std::char_traits<char>::length(buf)) != width || v < 0)
            overflow = true;
        b.append(buf);
    }
    // Appends "%05i" and the record, noting when the record is too long for the digits.
    void record5(const std::string& rec) {
        if (rec.size() > 99999)
            overflow = true;
        digits(static_cast<long>(std::min<size_t>(rec.size(), 99999)), 5);
        b.append(rec);
    }
};

bool NewLayout(const std::string& version) {
    return version >= "9.00";
}

// A field's text in a page record: the value, then its number picture in
// braces. A value that holds a brace itself always gets the braces (empty
// when there is no picture), so reading splits at the last brace and the
// whole value comes back.
std::string FieldData(const std::string& value, const std::string& picture) {
    if (picture.empty() && value.find('{') == std::string::npos)
        return value;
    return value + "{" + picture + "}";
}

// Where a field's text read from a page record splits into value and
// picture: at the last brace of a text that ends in "}" (values may hold
// braces), else at the first brace as older files have it.
size_t PictureBrace(const std::string& data) {
    if (!data.empty() && data.back() == '}')
        return data.rfind('{');
    return data.find('{');
}
std::string PictureOf(const std::string& data, size_t brace) {
    std::string fm = data.substr(brace + 1);
    if (!fm.empty() && fm.back() == '}')
        fm.pop_back();
    return fm.substr(0, kMaxFormula);
}

bool ValueStored(const FeldArray& f) {
    return f.feldMarke == 0 || (f.feldMarke > 0 && f.stammAus);
}

void WriteFont(Out& o, const LogFont& f) {
    o.u8(0x00);
    o.u8(0x3C);
    f.AppendTo(o.b);
}

void WritePicture(Out& o, const std::string& name, bool embedded, const std::string& bytes,
                  bool allowEmbedding) {
    bool embed = embedded && allowEmbedding;
    std::string n = embed ? "#" + name : name;
    o.u16(static_cast<long>(n.size() + 1));
    o.u8(0);
    o.raw(n);
    o.u8(0);
    if (embed) {
        o.digits(static_cast<long>(bytes.size()), 13);
        o.raw(bytes);
    }
}

void WriteFontList(Out& o, const std::vector<FeldArray>& fields) {
    long n = std::count_if(fields.begin(), fields.end(),
                           [](const FeldArray& f) { return f.standardSchrift == 0; });
    o.u16(n);
    o.u8(0);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].standardSchrift != 0)
            continue;
        o.raw("#");
        o.u16(static_cast<long>(i));
        o.u8(0);
        WriteFont(o, fields[i].aussehen.schrift);
        o.raw("#");
    }
}

void WritePage(Out& o, const Projekt& p, const FormListe& f, int pageIndex, bool newLayout) {
    const SeiteArray& s = f.seiten[static_cast<size_t>(pageIndex)];
    const FormEintrag* e = f.position >= 0 && f.position < p.formCount()
                               ? &p.formTabelle[static_cast<size_t>(f.position)]
                               : nullptr;
    Out rec;
    int entries = 0;
    Out fields;
    for (size_t i = 0; i < s.felder.size(); ++i) {
        const FeldArray& fa = s.felder[i];
        // A changed kind or a switched-off link is kept even without a value.
        if (!fa.HasValue() && fa.formel.empty() && !fa.verschoben && !fa.artGesetzt && !fa.stammAus)
            continue;
        std::string data = FieldData(ValueStored(fa) ? fa.wert : std::string(), fa.formel);
        fields.u16(static_cast<long>(i));
        fields.u16(static_cast<long>(data.size()));
        fields.u8(fa.artGesetzt ? fa.art : 0xFF);
        if (fa.verschoben) {
            fields.raw("M");
            fields.s16(fa.x);
            fields.s16(fa.y);
        } else {
            fields.raw("N");
        }
        fields.raw(fa.stammAus ? "F" : "S");
        fields.raw(data);
        ++entries;
    }
    bool hasFonts = s.HasOwnFont() || s.HasOwnFontExtra();
    rec.u8(static_cast<unsigned>(f.position));
    rec.u8(static_cast<unsigned>(pageIndex));
    rec.u16(entries);
    rec.raw(s.extra.empty() ? "_" : "F");
    rec.raw(s.grafiken.empty() ? "_" : "G");
    rec.raw(s.hintergrund.empty() ? "_" : "H");
    rec.raw(s.tabFolge.empty() ? "_" : "T");
    rec.raw(hasFonts ? "S" : "_");
    rec.raw(s.elemente.empty() ? "_" : "E");
    rec.raw(e && e->flagQ ? "Q" : "_");
    rec.raw(s.images.empty() ? "_" : "I");
    rec.raw("X");
    rec.u16(s.seitenWert);
    rec.raw(fields.b);
    o.overflow |= rec.overflow || fields.overflow;
    o.raw("\n[FORMSEITE]\n");
    o.record5(rec.b);

    if (!s.extra.empty()) {
        o.raw("\n[FORMSEITEX]\n");
        o.u16(static_cast<long>(s.extra.size()));
        o.u8(0);
        for (size_t i = 0; i < s.extra.size(); ++i) {
            const FeldArray& x = s.extra[i];
            // A deleted slot carries no text; its value would not come back anyway.
            std::string data = x.frei ? std::string() : FieldData(x.wert, x.formel);
            o.u16(static_cast<long>(i));
            o.u16(static_cast<long>(data.size()));
            o.u8(0);
            o.raw(x.frei ? "D" : "M");
            o.raw(x.unsichtbar ? "I" : "V");
            o.s16(x.x);
            o.s16(x.y);
            o.s16(x.breite);
            o.s16(x.hoehe);
            o.u8(x.art);
            o.u8(0);
            o.raw(data);
        }
    }
    if (!s.grafiken.empty()) {
        o.raw("\n[FORMSEITEGRAFIK]\n");
        o.u16(static_cast<long>(s.grafiken.size()));
        o.u8(0);
        for (const GrafikListe& g : s.grafiken) {
            o.s16(g.x);
            o.s16(g.y);
            o.s16(g.breite);
            o.s16(g.hoehe);
            o.u8(0);
            WritePicture(o, g.name, g.eingebettet, g.bytes, newLayout);
        }
    }
    if (!s.hintergrund.empty()) {
        o.raw("\n[HINTERGRUNDGRAFIK]\n");
        WritePicture(o, s.hintergrund, !s.hintergrundVerknuepft, s.hintergrundBytes, newLayout);
    }
    if (!s.tabFolge.empty()) {
        o.raw("\n[FORMSEITETAB]\n");
        o.u16(kTabEntries);
        o.u8(0);
        for (int i = 0; i < kTabEntries; ++i) {
            TabEintrag t = i < static_cast<int>(s.tabFolge.size())
                               ? s.tabFolge[static_cast<size_t>(i)]
                               : TabEintrag{};
            o.s16(t.feld);
            o.u8(t.flag);
            o.u8(0);
        }
    }
    if (hasFonts) {
        o.raw("\n[FORMSEITEFONTS]\n");
        o.raw(s.extra.empty() ? "F____" : "FX___");
        WriteFontList(o, s.felder);
        if (!s.extra.empty())
            WriteFontList(o, s.extra);
    }
    if (!s.images.empty()) {
        o.raw("\n[IMAGES]\n");
        o.digits(static_cast<long>(s.images.size()), 3);
        o.raw(s.bildGroesser ? "X" : "_");
        o.raw(std::string(19, ' '));
        for (const ImageListe& im : s.images) {
            o.digits(static_cast<long>(im.bytes.size()), 13);
            o.raw(im.bytes);
        }
    }
    if (!s.elemente.empty()) {
        o.raw("\n[FORMSEITEELEMENTS]\n");
        o.u16(static_cast<long>(s.elemente.size()));
        o.u8(0);
        for (const GrafikElement& g : s.elemente) {
            o.u8(g.art);
            o.raw("#");
            o.s16(g.links);
            o.s16(g.oben);
            o.s16(g.rechts);
            o.s16(g.unten);
            o.u8(0);
            if (g.art >= 1 && g.art <= 5) {
                o.u8(g.attribut);
            } else if (g.art == 6) {
                o.u16(static_cast<long>(g.text.size()));
                o.u8(0);
                o.raw(g.text);
                o.u8(g.standardSchrift);
                if (g.standardSchrift == 0)
                    WriteFont(o, g.schrift);
            }
        }
    }
}

} // namespace

bool SerializeProjekt(const Projekt& p, std::string& outBytes, std::string* error) {
    const bool nl = NewLayout(p.version);
    const int n = p.formCount();
    if (n > kMaxFileForms) {
        if (error)
            *error = "more than 255 forms";
        return false;
    }
    Out o;
    o.raw("[VERSION]\n");
    o.fixed(p.version, 5);
    o.b.pop_back(); // four characters, no terminator

    // [HEADER]
    Out h;
    h.raw(std::string("ORV", 3));
    h.u8(0);
    h.fixed(p.name, 265);
    h.fixed(p.land, 4);
    std::string date = p.erstellt.substr(0, 16);
    date.resize(16, ' ');
    h.raw(date);
    h.u8(1);
    if (nl) {
        h.raw("\n[USERNAME]\n");
        h.fixed(p.ersteller, 20);
        h.fixed(p.bearbeiter, 20);
    }
    h.raw("\n[BEMERKUNG]\n");
    std::string remark = p.bemerkung.substr(0, kMaxProjectRemark);
    remark = remark.substr(0, remark.find('\0'));
    h.u8(static_cast<unsigned>(remark.size() + 1));
    h.raw(remark);
    h.u8(0);
    h.raw("\n[FORMULARE]\n");
    h.u8(static_cast<unsigned>(n));
    for (const FormEintrag& e : p.formTabelle) {
        h.u16(e.satz);
        h.u16(e.nummer);
        h.u8(static_cast<unsigned>(e.seiten));
    }
    h.u8(0);
    o.raw("\n[HEADER]\n");
    o.record5(h.b);

    // Project identifier
    o.u8(0x00);
    o.u8(0x14);
    o.raw("PID");
    o.fixed(p.kennung, 20);

    o.raw("\n[VORLAGEN]\n");
    o.fixed(p.vorlagen[0], 256);
    o.fixed(p.vorlagen[1], 256);

    o.raw("\n[RESERVE]\n");
    // The bytes that announce optional parts always match what follows, so the
    // file reads back whatever the caller left in the record.
    std::array<uint8_t, kReserveSize> reserve = p.reserve;
    reserve[kResExcel] = p.excelDatei.empty() ? 0 : 1;
    reserve[kResAccess] = p.accessDatei.empty() ? 0 : 1;
    reserve[kResAscii] = p.asciiDatei.empty() ? 0 : 1;
    reserve[kResHouseFile] = p.HasHouseFile() ? 1 : 0;
    o.raw(std::string_view(reinterpret_cast<const char*>(reserve.data()), reserve.size()));
    auto name16 = [&](const std::string& s) {
        o.u16(static_cast<long>(s.size()));
        o.raw(s);
    };
    if (reserve[kResExcel] == 1)
        name16(p.excelDatei);
    if (reserve[kResAccess] == 1)
        name16(p.accessDatei);
    if (reserve[kResAscii] == 1)
        name16(p.asciiDatei);

    // [STAMM]
    Out st;
    int count = 0;
    Out entries;
    for (int i = 0; i < kMaxStamm; ++i) {
        const std::string& v = p.stammDaten()[static_cast<size_t>(i)].wert;
        if (v.empty())
            continue;
        entries.u16(i);
        entries.u16(static_cast<long>(v.size()));
        entries.raw(v);
        ++count;
    }
    st.digits(count, 4);
    st.u8(0);
    st.raw("00000000");
    st.raw(std::string(20, ' '));
    st.u8(0);
    st.raw(std::string(4, '\0'));
    st.raw("0000000000");
    st.raw(entries.b);
    o.overflow |= st.overflow || entries.overflow;
    o.raw("\n[STAMM]\n");
    o.record5(st.b);

    o.raw("\n[SETUP]\n");
    o.u8(0x12);
    o.u8(0x00);
    for (double m : {p.randLinks, p.randRechts, p.randOben, p.randUnten})
        o.digits(static_cast<long>((m + 0.005) * 100), 4);
    WriteFont(o, p.feldSchrift);

    o.raw("\n[VARIABLEN]\n");
    o.u8(11);
    for (const std::string& v : VariablesOf(p)) {
        o.u16(static_cast<long>(v.size()));
        o.raw(v);
        o.u8(0);
    }

    if (nl) {
        o.raw("\n[LOGO]\n");
        if (p.stempel) {
            o.raw("L");
            o.u16(static_cast<long>(p.stempel->name.size() + 1));
            o.u8(0);
            o.raw(p.stempel->name);
            o.u8(0);
            o.digits(static_cast<long>(p.stempel->bytes.size()), 13);
            o.raw(p.stempel->bytes);
        } else {
            o.raw("_");
        }
    }

    if (p.HasHouseFile() && p.version > "8.00") {
        o.raw("\n[HAUSAKTE]\n");
        for (const FormEintrag& e : p.formTabelle) {
            o.raw(e.hausakteAuswahl ? "1" : "0");
            for (uint8_t b : e.hausakte)
                o.u8(b);
            o.raw("|");
        }
    }

    o.raw("\n[FORMULARE-BEMERKUNGEN]\n");
    for (int pos = 0; pos < n; ++pos) {
        const FormListe* f = p.FindForm(pos);
        FormListe empty;
        if (!f)
            f = &empty;
        o.fixed(f->daten.erstellt, 17);
        o.fixed(f->daten.geaendert, 17);
        if (nl) {
            o.raw("\n[USERNAME]\n");
            o.fixed(f->daten.ersteller, 20);
            o.fixed(f->daten.bearbeiter, 20);
        }
        std::string r = f->bemerkung.substr(0, kMaxFormRemark);
        o.u16(static_cast<long>(r.size()));
        o.raw(r);
        o.u8(f->flags[0]);
    }

    for (const auto& f : p.formen())
        for (int pg = 0; pg < f->pageCount(); ++pg)
            WritePage(o, p, *f, pg, nl);

    if (o.overflow || h.overflow) {
        if (error)
            *error = kRecordTooLong;
        return false;
    }
    outBytes = std::move(o.b);
    return true;
}

void FillReserve(Projekt& p) {
    auto& r = p.reserve;
    r[kResValid] = 1;
    r[kResTagesdatum] = p.tagesDatum ? 1 : 0;
    r[kResProjektdatum] = p.projektDatum ? 1 : 0;
    std::fill(r.begin() + kResDate, r.begin() + kResDate + 11, 0);
    std::string d = p.projektDatumText.substr(0, 10);
    std::copy(d.begin(), d.end(), r.begin() + kResDate);
    r[kResExcel] = p.excelDatei.empty() ? 0 : 1;
    r[kResAccess] = p.accessDatei.empty() ? 0 : 1;
    r[kResAscii] = p.asciiDatei.empty() ? 0 : 1;
    r[kResZero17] = 0;
    r[kResHouseFile] = p.HasHouseFile() ? 1 : 0;
}

bool SaveProjekt(Projekt& p) {
    auto tell = [&](const std::string& caption, const std::string& text, Icon icon) {
        if (p.prompter)
            p.prompter->Tell(caption, text, icon);
    };
    std::string oldDate = p.geaendert, oldUser = p.bearbeiter;
    p.geaendert = NowText();
    p.bearbeiter = Cp1252Upper(App().user).substr(0, 19);
    FillReserve(p);
    p.CountPages();
    std::string bytes, error;
    if (!SerializeProjekt(p, bytes, &error)) {
        // A record that the format cannot carry: refuse instead of writing a damaged file.
        tell(kCapError, kRecordTooLong, Icon::Error);
        return false;
    }
    std::string target = p.FullPath();
    // Replacing needs only the folder's permission; a file this user may not
    // write (another user's project) must not be replaced behind its owner's back.
    if (FileExists(target) && ::access(target.c_str(), W_OK) != 0) {
        char msg[1400];
        std::snprintf(msg, sizeof msg, kCannotOpenTemp, target.c_str());
        tell(kCapError, msg, Icon::Warning);
        p.geaendert = oldDate;
        p.bearbeiter = oldUser;
        return false;
    }
    std::string werr;
    if (!WriteFileAtomic(target, bytes, &werr,
                         FileExists(target) ? p.BackupPath() : std::string())) {
        if (werr.rfind("create", 0) == 0 &&
            werr.find(std::strerror(ENAMETOOLONG)) != std::string::npos) {
            tell(kCapError, kNameTooLong, Icon::Warning);
        } else if (werr.rfind("create", 0) == 0) {
            char msg[1400];
            std::string tmp = p.ordner + "temp$$" + p.endung;
            std::snprintf(msg, sizeof msg, kCannotOpenTemp, TextFromPath(tmp).c_str());
            tell(kCapError, msg, Icon::Warning);
        } else if (werr.rfind("write", 0) == 0 || werr.rfind("close", 0) == 0) {
            tell(kCapDamage, kWriteFailed, Icon::Warning);
        } else {
            tell(kCapError, kRenameFailed, Icon::Error);
        }
        return false;
    }
    p.backupPfad = p.BackupPath();
    p.ClearModified();
    return true;
}

// ---------------------------------------------------------------- reading

namespace {

struct In {
    const std::string& b;
    size_t pos = 0;
    explicit In(const std::string& bytes) : b(bytes) {}
    size_t left() const { return b.size() - pos; }
    bool has(size_t n) const { return left() >= n; }
    bool marker(std::string_view m) {
        if (!has(m.size()) || std::string_view(b).substr(pos, m.size()) != m)
            return false;
        pos += m.size();
        return true;
    }
    // Every length comes from the file: reading never moves past its end,
    // missing bytes read as zero and a short take returns what is there.
    uint8_t u8() { return pos < b.size() ? static_cast<uint8_t>(b[pos++]) : 0; }
    uint16_t u16() {
        uint16_t hi = u8();
        return static_cast<uint16_t>((hi << 8) | u8());
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    std::string take(size_t n) {
        n = std::min(n, left());
        std::string s = b.substr(pos, n);
        pos += n;
        return s;
    }
    // A terminated text in a fixed field.
    std::string fixed(size_t n) {
        std::string s = take(n);
        return s.substr(0, s.find('\0'));
    }
    // Decimal digits of a fixed width; false when they are not all digits.
    bool digits(int width, long& v) {
        if (!has(static_cast<size_t>(width)))
            return false;
        v = 0;
        for (int i = 0; i < width; ++i) {
            char c = b[pos + static_cast<size_t>(i)];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        pos += static_cast<size_t>(width);
        return true;
    }
};

std::string ModTime(const std::string& path) {
    std::optional<long long> when = ModifiedTime(path);
    if (!when)
        return std::string();
    std::tm tm{};
    const auto t = static_cast<time_t>(*when);
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02i.%02i.%4i %02i:%02i", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buf;
}

struct Failure {
    const char* caption;
    std::string text;
};

// Valid form numbers of a form list (the leading number of each line).
bool ReadValidNumbers(const std::string& path, std::set<int>& out) {
    auto bytes = ReadFileBytes(path, size_t(16) << 20);
    if (!bytes)
        return false;
    for (const TextLine& l : SplitLines(*bytes, 1000)) {
        int n = 0;
        TFormName e;
        if (ParseCatalogueLine(l.text, n, e) && n >= 1 && n <= kMaxFormNumber)
            out.insert(n);
    }
    return true;
}

class Loader {
public:
    Loader(Projekt& p, const std::string& path, const LoadOptions& opt)
        : p_(p), path_(path), opt_(opt) {}
    bool Run();

private:
    bool Fail(const char* text, const char* caption = kCapError) {
        if (p_.prompter)
            p_.prompter->Tell(caption, text,
                              caption == kCapAttention ? Icon::Warning : Icon::Error);
        return false;
    }
    bool Header(In& in);
    bool CheckForms();
    bool Sections(In& in);
    bool CreateForms();
    bool FormRemarks(In& in);
    bool Pages(In& in);
    bool PageSections(In& in, const std::string& flags, SeiteArray& page, FormListe* form,
                      int pageIndex);
    bool ReadPicture(In& in, std::string& name, bool& embedded, std::string& bytes,
                     const char* msg);
    // Applies konvtab to a place of a form; page and index 0-based.
    void Convert(const FormListe& f, int& page, int& index) const {
        if (konvLoaded_)
            konv_.Convert(f.satzName, f.nummer, page, index);
    }

    Projekt& p_;
    std::string path_;
    const LoadOptions& opt_;
    std::string version_;
    bool nl_ = true;
    std::vector<int> entryPages_;
    TKonvertTab konv_;
    bool konvLoaded_ = false;
    std::array<std::string, 11> variables_;
    bool haveVariables_ = false;
};

bool Loader::Header(In& in) {
    if (!in.marker("\n[HEADER]\n"))
        return Fail(kHeader);
    long len = 0;
    if (!in.digits(5, len) || !in.has(static_cast<size_t>(len)))
        return Fail(kInvalid);
    std::string recBytes = in.take(static_cast<size_t>(len));
    In r(recBytes);
    if (!r.has(290))
        return Fail(kInvalid);
    std::string magic = r.take(4);
    r.take(265); // the name comes from the file's path
    p_.land = r.fixed(4);
    p_.erstellt = r.take(16);
    p_.zustand = r.u8();
    p_.zustand = 0;
    if (nl_) {
        if (!r.marker("\n[USERNAME]\n"))
            return Fail(kUsername);
        if (!r.has(40))
            return Fail(kInvalid);
        p_.ersteller = r.fixed(20);
        p_.bearbeiter = r.fixed(20);
    }
    if (!r.marker("\n[BEMERKUNG]\n"))
        return Fail(kBemerkung);
    if (!r.has(1))
        return Fail(kInvalid);
    size_t l = r.u8();
    if (!r.has(l))
        return Fail(kInvalid);
    p_.bemerkung = r.fixed(l);
    if (!r.marker("\n[FORMULARE]\n"))
        return Fail(kFormulare);
    if (!r.has(1))
        return Fail(kInvalid);
    size_t n = r.u8();
    if (!r.has(5 * n))
        return Fail(kInvalid);
    p_.formTabelle.clear();
    entryPages_.clear();
    for (size_t i = 0; i < n; ++i) {
        FormEintrag e;
        e.position = static_cast<int16_t>(i);
        e.satz = r.s16();
        e.nummer = r.s16();
        e.seiten = r.u8();
        p_.formTabelle.push_back(e);
        entryPages_.push_back(e.seiten);
    }
    if (magic.compare(0, 3, "ORV") != 0)
        return Fail(kInvalid);
    return true;
}

bool Loader::CheckForms() {
    const std::string& folder = p_.formSetFolder;
    std::set<int> valid[kCatalogueSets];
    bool checked[kCatalogueSets] = {};
    if (p_.land != "ALL") {
        std::string f = FindNoCase(folder, Cp1252Lower("fkorr" + p_.land + ".seq"));
        if (f.empty() || !ReadValidNumbers(f, valid[0]))
            return Fail(kFkorr);
        checked[0] = true;
    }
    int last = nl_ ? 11 : 7;
    for (int s = 1; s <= last; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "fkorra%02i.seq", s);
        std::string f = FindNoCase(folder, name);
        if (f.empty() || !ReadValidNumbers(f, valid[s]))
            return Fail(kFkorr);
        checked[s] = true;
    }
    for (FormEintrag& e : p_.formTabelle) {
        if (e.satz >= 0 && e.satz < kCatalogueSets && checked[e.satz] &&
            !valid[e.satz].count(e.nummer)) {
            e.satz = kSetWithdrawn;
            e.nummer = 1;
        }
    }
    return true;
}

bool Loader::Sections(In& in) {
    // Project identifier
    if (!in.has(5))
        return Fail(kInvalid);
    size_t idLen = in.u16();
    if (!in.marker("PID") || !in.has(idLen))
        return Fail(kInvalid);
    p_.kennung = in.fixed(idLen);

    if (!in.marker("\n[VORLAGEN]\n") || !in.has(512))
        return Fail(kVorlagen);
    p_.vorlagen[0] = in.fixed(256);
    p_.vorlagen[1] = in.fixed(256);

    p_.tagesDatum = false;
    p_.projektDatum = false;
    p_.projektDatumText = p_.erstellt.substr(0, 10);
    if (!in.marker("\n[RESERVE]\n") || !in.has(kReserveSize))
        return Fail(kReserve);
    std::string res = in.take(kReserveSize);
    std::copy(res.begin(), res.end(), p_.reserve.begin());
    p_.tagesDatum = p_.reserve[kResTagesdatum] != 0;
    p_.projektDatum = p_.reserve[kResProjektdatum] != 0;
    {
        std::string d(reinterpret_cast<const char*>(p_.reserve.data()) + kResDate, 11);
        p_.projektDatumText = d.substr(0, d.find('\0'));
    }
    auto name16 = [&](std::string& out) {
        if (!in.has(2))
            return false;
        size_t n = in.u16();
        if (!in.has(n))
            return false;
        out = in.take(n);
        return true;
    };
    if (p_.reserve[kResExcel] == 1 && !name16(p_.excelDatei))
        return Fail(kReserve);
    if (p_.reserve[kResAccess] == 1 && !name16(p_.accessDatei))
        return Fail(kReserve);
    if (p_.reserve[kResAscii] == 1 && !name16(p_.asciiDatei))
        return Fail(kReserve);

    if (p_.reserve[kResArchived] == 1 && !opt_.reImport) {
        std::string pdf = DiskPathFor(p_.ordner, p_.name + ".PDF");
        std::string found = FindNoCase(p_.ordner, p_.name + ".PDF");
        if (!found.empty())
            pdf = found;
        if (!opt_.openArchived || !opt_.openArchived(pdf))
            Fail(kArchived);
        return false;
    }

    // [STAMM]
    if (!in.marker("\n[STAMM]\n"))
        return Fail(kStamm);
    long len = 0;
    if (!in.digits(5, len) || !in.has(static_cast<size_t>(len)))
        return Fail(kStamm);
    {
        std::string recBytes = in.take(static_cast<size_t>(len));
        In r(recBytes);
        long count = 0;
        if (!r.digits(4, count) || !r.has(44))
            return Fail(kStamm);
        r.take(44);
        for (long i = 0; i < count; ++i) {
            if (!r.has(4))
                return Fail(kStammData);
            int slot = r.u16();
            size_t vl = r.u16();
            if (!r.has(vl))
                return Fail(kStammData);
            std::string v = r.take(vl);
            if (slot < kMaxStamm)
                p_.SetStammValue(slot + 1, v);
        }
    }

    // [SETUP]
    if (!in.marker("\n[SETUP]\n") || !in.has(2 + 16 + 2 + LogFont::kSize))
        return Fail(kSetup);
    in.take(2);
    double* margins[] = {&p_.randLinks, &p_.randRechts, &p_.randOben, &p_.randUnten};
    for (double* m : margins) {
        long v = 0;
        if (!in.digits(4, v))
            return Fail(kSetup);
        *m = static_cast<double>(v) / 100.0;
    }
    in.take(2);
    p_.feldSchrift = LogFont::FromBytes(in.b.data() + in.pos);
    in.pos += LogFont::kSize;

    // [VARIABLEN]
    if (!in.marker("\n[VARIABLEN]\n") || !in.has(1))
        return Fail(kVariablen);
    {
        size_t count = in.u8();
        std::array<std::string, 11> vars;
        for (size_t i = 0; i < count; ++i) {
            if (!in.has(2))
                return Fail(kVariablen);
            size_t vl = in.u16();
            if (!in.has(vl + 1))
                return Fail(kVariablen);
            std::string v = in.take(vl);
            in.take(1);
            if (i < vars.size())
                vars[i] = v;
        }
        variables_ = vars;
        haveVariables_ = true;
    }

    if (nl_) {
        if (!in.marker("\n[LOGO]\n") || !in.has(1))
            return Fail(kLogo);
        char c = static_cast<char>(in.u8());
        if (c == 'L') {
            if (!in.has(3))
                return Fail(kLogo);
            size_t nlen = in.u16();
            in.take(1);
            if (!in.has(nlen))
                return Fail(kLogo);
            auto st = std::make_unique<GrafikListe>();
            st->name = in.fixed(nlen);
            long bytes = 0;
            if (!in.digits(13, bytes) || !in.has(static_cast<size_t>(bytes)))
                return Fail(kLogo);
            st->bytes = in.take(static_cast<size_t>(bytes));
            st->eingebettet = true;
            p_.stempel = std::move(st);
        } else if (c != '_') {
            return Fail(kLogo);
        }
    }

    if (p_.reserve[kResHouseFile] && version_ >= "8.50") {
        if (!in.marker("\n[HAUSAKTE]\n") || !in.has(7 * p_.formTabelle.size()))
            return Fail(kHausakte);
        for (FormEintrag& e : p_.formTabelle) {
            e.hausakteAuswahl = in.u8() == '1' ? 1 : 0;
            for (uint8_t& b : e.hausakte)
                b = in.u8();
            if (in.u8() != '|')
                return Fail(kHausakte);
        }
    }
    return true;
}

bool Loader::CreateForms() {
    FormSpecSource source =
        opt_.specSource ? opt_.specSource : ScanSource(p_.formSetFolder, p_.land, p_.prompter);
    for (size_t i = 0; i < p_.formTabelle.size(); ++i) {
        const FormEintrag& e = p_.formTabelle[i];
        int want = entryPages_[i];
        FormSpec formSpec;
        bool scanned = e.satz != kSetWithdrawn && IndexScanApplies(e.satz, p_.land, e.nummer);
        if (scanned) {
            auto s = source(e.satz, e.nummer);
            if (!s)
                return Fail(kNewForms);
            formSpec = std::move(*s);
        } else {
            formSpec.pages.resize(static_cast<size_t>(want));
            if (e.satz == kSetWithdrawn)
                for (auto& pg : formSpec.pages)
                    pg.kinds.assign(2, kArtText), pg.marks.assign(2, 0);
        }
        auto f =
            Projekt::BuildForm(e.satz, e.nummer, formSpec, p_.SatzName(e.satz), App().fontHeight);
        f->position = static_cast<int16_t>(i);
        // Pages the user added beyond the defined ones come back empty.
        while (f->pageCount() < want && f->AddPage()) {
        }
        if (!p_.AppendForm(std::move(f)))
            return Fail(kNewForms);
    }
    return true;
}

bool Loader::FormRemarks(In& in) {
    if (!in.marker("\n[FORMULARE-BEMERKUNGEN]\n"))
        return Fail(kFormBemerkung);
    for (size_t pos = 0; pos < p_.formTabelle.size(); ++pos) {
        FormListe* f = p_.FindForm(static_cast<int>(pos));
        if (!in.has(34))
            return Fail(kFormBemerkung);
        FormDaten d;
        d.erstellt = in.fixed(17);
        d.geaendert = in.fixed(17);
        if (nl_) {
            if (!in.marker("\n[USERNAME]\n"))
                return Fail(kFormUsername);
            if (!in.has(40))
                return Fail(kFormUsername);
            d.ersteller = in.fixed(20);
            d.bearbeiter = in.fixed(20);
        }
        if (!in.has(2))
            return Fail(kFormRemarkRead);
        size_t rl = in.u16();
        if (!in.has(rl + 1))
            return Fail(kFormRemarkRead);
        std::string remark = in.take(rl);
        uint8_t flag = in.u8();
        if (f) {
            f->daten = d;
            f->bemerkung = remark.substr(0, kMaxFormRemark);
            f->flags[0] = flag;
            if (IsIdentRemark(f->bemerkung)) {
                if (opt_.identRemark)
                    opt_.identRemark(static_cast<int>(pos), f->bemerkung);
                else
                    // Every reader (printing, PDF, archive, tools) shows the
                    // number the remark holds.
                    f->wert32 = ReadIdentRemark(p_.land, f->bemerkung);
            }
        }
    }
    return true;
}

bool Loader::ReadPicture(In& in, std::string& name, bool& embedded, std::string& bytes,
                         const char* msg) {
    if (!in.has(3))
        return Fail(msg);
    size_t nlen = in.u16();
    in.take(1);
    if (!in.has(nlen))
        return Fail(msg);
    std::string n = in.fixed(nlen);
    embedded = !n.empty() && n[0] == '#';
    name = embedded ? n.substr(1) : n;
    bytes.clear();
    if (embedded) {
        long count = 0;
        if (!in.digits(13, count) || !in.has(static_cast<size_t>(count)))
            return Fail(kPictureDamaged);
        bytes = in.take(static_cast<size_t>(count));
    }
    return true;
}

bool Loader::PageSections(In& in, const std::string& flags, SeiteArray& page, FormListe* form,
                          int pageIndex) {
    auto on = [&](size_t i, char c) { return flags.size() > i && flags[i] == c; };
    if (on(0, 'F')) {
        if (!in.marker("\n[FORMSEITEX]\n") || !in.has(3))
            return Fail(kFormseiteX);
        size_t n = in.u16();
        in.take(1);
        for (size_t i = 0; i < n; ++i) {
            if (!in.has(17))
                return Fail(kFormseiteX);
            size_t idx = in.u16();
            size_t d = in.u16();
            in.take(1);
            char del = static_cast<char>(in.u8());
            char vis = static_cast<char>(in.u8());
            FeldArray x;
            x.feldMarke = -1;
            x.x = in.s16();
            x.y = in.s16();
            x.breite = in.s16();
            x.hoehe = in.s16();
            x.art = in.u8();
            in.take(1);
            if (!in.has(d))
                return Fail(kFelddaten);
            std::string data = in.take(d);
            x.frei = del == 'D' ? 1 : 0;
            x.unsichtbar = vis == 'I' ? 1 : 0;
            if (!x.frei) {
                size_t br = PictureBrace(data);
                x.SetWert(data.substr(0, br));
                if (br != std::string::npos)
                    x.formel = PictureOf(data, br);
                x.keineUmrechnung = x.wert.rfind(":=", 0) == 0 ? 1 : 0;
            }
            if (static_cast<int>(idx) < page.extraCapacity()) {
                if (page.extra.size() <= idx) {
                    FeldArray freeSlot;
                    freeSlot.feldMarke = -1;
                    page.extra.resize(idx + 1, freeSlot);
                }
                page.extra[idx] = std::move(x);
            }
        }
    }
    if (on(1, 'G')) {
        if (!in.marker("\n[FORMSEITEGRAFIK]\n") || !in.has(3))
            return Fail(kFormseiteG);
        size_t n = in.u16();
        in.take(1);
        for (size_t i = 0; i < n; ++i) {
            if (!in.has(9))
                return Fail(kFormseiteG);
            GrafikListe g;
            g.x = in.s16();
            g.y = in.s16();
            g.breite = in.s16();
            g.hoehe = in.s16();
            in.take(1);
            if (!ReadPicture(in, g.name, g.eingebettet, g.bytes, kFormseiteG))
                return false;
            page.grafiken.push_back(std::move(g));
        }
    }
    if (on(2, 'H')) {
        if (!in.marker("\n[HINTERGRUNDGRAFIK]\n"))
            return Fail(kFormseiteB);
        bool embedded = false;
        if (!ReadPicture(in, page.hintergrund, embedded, page.hintergrundBytes, kFormseiteB))
            return false;
        page.hintergrundVerknuepft = !embedded;
    }
    if (on(3, 'T')) {
        if (!in.marker("\n[FORMSEITETAB]\n") || !in.has(3))
            return Fail(kFormseiteT);
        size_t n = in.u16();
        in.take(1);
        if (!in.has(4 * n))
            return Fail(kFormseiteT);
        page.tabFolge.assign(kTabEntries, TabEintrag{});
        for (size_t i = 0; i < n; ++i) {
            TabEintrag t;
            t.feld = in.s16();
            t.flag = in.u8();
            in.take(1);
            if (i < static_cast<size_t>(kTabEntries))
                page.tabFolge[i] = t;
        }
    }
    if (on(4, 'S')) {
        if (!in.marker("\n[FORMSEITEFONTS]\n") || !in.has(5))
            return Fail(kFonts);
        std::string kind = in.take(5);
        auto list = [&](bool extra) {
            if (!in.has(3))
                return false;
            size_t n = in.u16();
            in.take(1);
            for (size_t i = 0; i < n; ++i) {
                if (!in.has(1 + 3 + 2 + LogFont::kSize + 1) || in.u8() != '#')
                    return false;
                int idx = in.u16();
                in.take(3);
                LogFont font = LogFont::FromBytes(in.b.data() + in.pos);
                in.pos += LogFont::kSize;
                if (in.u8() != '#')
                    return false;
                if (extra) {
                    if (static_cast<size_t>(idx) < page.extra.size()) {
                        page.extra[static_cast<size_t>(idx)].standardSchrift = 0;
                        page.extra[static_cast<size_t>(idx)].aussehen.schrift = font;
                    }
                    continue;
                }
                int pg = pageIndex, ix = idx;
                if (form) {
                    Convert(*form, pg, ix);
                    SeiteArray* target = form->Page(pg + 1);
                    if (target && ix >= 0 && ix < target->fieldCount()) {
                        target->felder[static_cast<size_t>(ix)].standardSchrift = 0;
                        target->felder[static_cast<size_t>(ix)].aussehen.schrift = font;
                    }
                }
            }
            return true;
        };
        if (!list(false))
            return Fail(kFonts);
        if (kind.size() > 1 && kind[1] == 'X' && !list(true))
            return Fail(kFonts);
    }
    if (on(7, 'I')) {
        if (!in.marker("\n[IMAGES]\n"))
            return Fail(kImages);
        long n = 0;
        if (!in.digits(3, n) || !in.has(20))
            return Fail(kImages);
        page.bildGroesser = in.take(20)[0] == 'X' ? 1 : 0;
        for (long i = 0; i < n; ++i) {
            long count = 0;
            if (!in.digits(13, count) || !in.has(static_cast<size_t>(count)))
                return Fail(kPictureDamaged);
            page.images.push_back(ImageListe{in.take(static_cast<size_t>(count))});
        }
    }
    if (on(5, 'E')) {
        if (!in.marker("\n[FORMSEITEELEMENTS]\n") || !in.has(3))
            return Fail(kElements);
        size_t n = in.u16();
        in.take(1);
        bool told = false;
        for (size_t i = 0; i < n; ++i) {
            if (!in.has(11))
                return Fail(kElementDamaged);
            GrafikElement g;
            g.art = in.u8();
            if (in.u8() != '#')
                return Fail(kElementDamaged);
            g.links = in.s16();
            g.oben = in.s16();
            g.rechts = in.s16();
            g.unten = in.s16();
            in.take(1);
            if (g.art >= 1 && g.art <= 5) {
                if (!in.has(1))
                    return Fail(kElementDamaged);
                g.attribut = in.u8();
            } else if (g.art == 6) {
                if (!in.has(3))
                    return Fail(kElementDamaged);
                size_t tl = in.u16();
                in.take(1);
                if (!in.has(tl + 1))
                    return Fail(kElementDamaged);
                g.text = in.take(tl);
                g.standardSchrift = in.u8();
                if (g.standardSchrift == 0) {
                    if (!in.has(2 + LogFont::kSize))
                        return Fail(kElementDamaged);
                    in.take(2);
                    g.schrift = LogFont::FromBytes(in.b.data() + in.pos);
                    in.pos += LogFont::kSize;
                }
            }
            if (!page.AddElement(g) && !told) {
                told = true;
                if (p_.prompter)
                    p_.prompter->Tell(kCapAttention, kTooManyElements, Icon::Warning);
            }
        }
    }
    return true;
}

bool Loader::Pages(In& in) {
    while (in.left() > 0) {
        if (!in.marker("\n[FORMSEITE]\n"))
            return Fail(kFormseite);
        long len = 0;
        if (!in.digits(5, len) || !in.has(static_cast<size_t>(len)) || len < 15)
            return Fail(kLeseSatz);
        std::string recBytes = in.take(static_cast<size_t>(len));
        In r(recBytes);
        int position = r.u8();
        int pageIndex = r.u8();
        size_t entries = r.u16();
        std::string flags = r.take(9);
        r.take(2); // page value, recomputed from the field count
        FormListe* form = p_.FindForm(position);
        if (form && flags[6] == 'Q' && position < p_.formCount())
            p_.formTabelle[static_cast<size_t>(position)].flagQ = 1;
        bool inRange = form && pageIndex < form->pageCount();
        bool viaTable = form && !inRange && konvLoaded_ && konv_.HasPage(form->satzName, pageIndex);
        SeiteArray scratch;
        SeiteArray& page = inRange ? form->seiten[static_cast<size_t>(pageIndex)] : scratch;
        for (size_t k = 0; k < entries; ++k) {
            if (!r.has(5)) {
                Fail(kLpSl, kCapDamage);
                return false;
            }
            int idx = r.u16();
            size_t d = r.u16();
            uint8_t art = r.u8();
            if (!r.has(2)) {
                Fail(kLpSl, kCapDamage);
                return false;
            }
            char moved = static_cast<char>(r.u8());
            int16_t mx = 0, my = 0;
            if (moved == 'M') {
                if (!r.has(5)) {
                    Fail(kLpSl, kCapDamage);
                    return false;
                }
                mx = r.s16();
                my = r.s16();
            }
            if (!r.has(1)) {
                Fail(kLpSl, kCapDamage);
                return false;
            }
            char link = static_cast<char>(r.u8());
            if (!r.has(d))
                return Fail(kFelddaten);
            std::string data = r.take(d);
            if (!form || (!inRange && !viaTable))
                continue;
            int pg = pageIndex, ix = form->satz == kSetWithdrawn ? 1 : idx;
            Convert(*form, pg, ix);
            SeiteArray* target = form->Page(pg + 1);
            if (!target || ix < 0 || ix >= target->fieldCount())
                continue;
            FeldArray& fa = target->felder[static_cast<size_t>(ix)];
            size_t br = PictureBrace(data);
            std::string value = data.substr(0, br);
            fa.stammAus = link == 'F' ? 1 : 0;
            if (art != 0xFF) {
                fa.artGesetzt = 1;
                fa.art = art;
            }
            if (moved == 'M') {
                fa.verschoben = 1;
                fa.x = mx;
                fa.y = my;
            }
            if (ValueStored(fa))
                fa.SetWert(value);
            if (br != std::string::npos)
                fa.formel = PictureOf(data, br);
            fa.keineUmrechnung = fa.wert.rfind(":=", 0) == 0 ? 1 : 0;
        }
        if (!PageSections(in, flags, page, inRange || viaTable ? form : nullptr, pageIndex))
            return false;
    }
    return true;
}

bool Loader::Run() {
    std::string base = BaseName(path_);
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        // Hidden: a name beginning with "."; read-only: no write permission bit
        // at all. A file only this user cannot write (a colleague's project, a
        // template of a shared installation) opens; saving it reports that.
        bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        if ((!base.empty() && base[0] == '.') || readOnly)
            return Fail(kAttributes);
    }
    SweepStaleTemporaries(path_);
    ReadFailure why = ReadFailure::None;
    auto bytes = ReadFileBytes(path_, kMaxProjectFile, &why);
    if (!bytes)
        return Fail(why == ReadFailure::NameTooLong ? kNameTooLong : kCannotRead);
    In in(*bytes);
    p_.ordner = DirName(path_);
    size_t dot = base.rfind('.');
    // The name on disk is UTF-8 (or CP1252 from an old medium); the model's is CP1252.
    p_.name = ModelName(dot == std::string::npos ? base : base.substr(0, dot));
    p_.endung = ModelName(dot == std::string::npos ? std::string() : base.substr(dot));
    p_.dateiName = base;
    if (!in.has(14))
        return Fail(kInvalid);
    in.take(10);
    version_ = in.take(4);
    if (version_ < "8.00")
        return Fail(kOutdated);
    if (version_.substr(0, 3) > "9.8") {
        char msg[512];
        std::snprintf(msg, sizeof msg, kWrongVersion, version_.c_str());
        if (p_.prompter)
            p_.prompter->Tell(kCapError, msg, Icon::Error);
        return false;
    }
    nl_ = NewLayout(version_);
    if (!Header(in))
        return false;

    std::string formFolder = opt_.formFolder.empty() ? App().formFolder : opt_.formFolder;
    bool stop = false;
    int fsv = ChooseFormSet(version_, p_.land, formFolder, p_.prompter, stop);
    if (stop)
        return false;
    p_.formSetVersion = fsv;
    std::string folderName = FormSetFolderName(fsv);
    std::string fsFolder = FindNoCase(formFolder, folderName);
    p_.formSetFolder = (fsFolder.empty() ? JoinPath(formFolder, folderName) : fsFolder) + "/";
    p_.version = fsv ? WrittenVersion(fsv) : kCurrentFileVersion;
    if (fsv == 0 && version_ < kFormSetVersion) {
        // Converted to the current form set: moved fields follow the conversion table.
        if (!konv_.Load(p_.formSetFolder, p_.prompter))
            return false;
        konvLoaded_ = !konv_.empty();
    }
    if (!CheckForms())
        return false;

    std::array<bool, 14> enabled{};
    auto offered = [&](const std::string& code) {
        const auto& oc = App().offeredCodes;
        return std::find(oc.begin(), oc.end(), code) != oc.end();
    };
    enabled[0] = offered(p_.land);
    for (int s = 1; s <= 13; ++s)
        enabled[static_cast<size_t>(s)] = offered(SetCode(s));
    p_.SetEnabledSets(enabled);
    p_.katalog.Load(p_.formSetFolder, p_.land);

    if (!Sections(in))
        return false;
    if (!CreateForms())
        return false;
    if (!FormRemarks(in))
        return false;
    if (!Pages(in))
        return false;
    p_.geaendert = ModTime(path_);
    if (haveVariables_) {
        p_.eigeneVariablen = variables_;
        if (opt_.adoptVariables)
            AdoptProjectVariables(p_);
    }
    p_.DropSet(kSetWithdrawn);
    p_.RebuildTable();
    p_.ClearModified();
    return true;
}

} // namespace

bool LoadProjekt(Projekt& p, const std::string& path, const LoadOptions& opt) {
    Loader l(p, path, opt);
    // A damaged file must never end the program: whatever a reader below
    // throws is reported as an unreadable project.
    try {
        if (!l.Run())
            return false;
        // Newer versions of imported PDF forms keep the project's values.
        if (p.formSetVersion == 0)
            AdaptImportedPdfForms(p);
        return true;
    } catch (const std::exception&) {
        if (p.prompter)
            p.prompter->Tell(kCapError, kInvalid, Icon::Error);
        return false;
    }
}

std::string FormSetFolderName(int v) {
    switch (v) {
    case 0:
        return kFormSetVersion;
    case 851:
        return "8.50";
    default: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%i.%02i", v / 100, v % 100);
        return buf;
    }
    }
}

std::string WrittenVersion(int v) {
    if (v == 0)
        return kCurrentFileVersion;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%i.%02i", v / 100, v % 100);
    return buf;
}

int ChooseFormSet(const std::string& fileVersion, const std::string& land,
                  const std::string& formFolder, Prompter* prompter, bool& stop) {
    stop = false;
    auto exists = [&](const char* name) {
        std::string d = FindNoCase(formFolder, name);
        return !d.empty() && DirExists(d);
    };
    if (fileVersion < "9.30" && !exists("8.00")) {
        if (prompter)
            prompter->Tell(kCapError, std::string(kHistoryMissing) + kHistoryAddress, Icon::Error);
        stop = true;
        return 0;
    }
    struct Row {
        const char* below;
        bool nrwOnly;
        const char* folder;
        int keep;
    };
    static const Row rows[] = {
        {"8.50", false, "8.00", 800}, {"8.52", false, "8.50", 851}, {"8.70", true, "8.50", 851},
        {"9.00", false, "8.70", 870}, {"9.20", false, "9.00", 900}, {"9.30", false, "9.20", 920},
        {"9.40", false, "9.30", 930}, {"9.50", false, "9.40", 940}, {"9.60", false, "9.50", 950},
        {"9.70", false, "9.60", 960}, {"9.80", false, "9.70", 970},
    };
    for (const Row& r : rows) {
        if (!(fileVersion < r.below))
            continue;
        if (r.nrwOnly && !Cp1252EqualNoCase(land, "NRW"))
            continue;
        if (!exists(r.folder))
            continue;
        bool convert = prompter && prompter->YesNo(kCapAttention, kConvertQuestion, Icon::Warning);
        return convert ? 0 : r.keep;
    }
    return 0;
}

// ---------------------------------------------------------------- summary

namespace {

ProjectSummary NotProject() {
    ProjectSummary n;
    n.bemerkung = kNoProjectRemark;
    return n;
}

ProjectSummary ParseSummary(const std::string& bytes) {
    ProjectSummary s;
    auto notProject = [] { return NotProject(); };
    In in(bytes);
    if (!in.has(14))
        return notProject();
    in.take(10);
    s.version = in.take(4);
    if (!in.has(10))
        return notProject();
    in.take(10);
    long len = 0;
    if (!in.digits(5, len) || len < 3 || !in.has(static_cast<size_t>(len)))
        return notProject();
    std::string recBytes = in.take(static_cast<size_t>(len));
    In r(recBytes);
    s.magic = r.fixed(4);
    if (s.magic != "ORV")
        return notProject();
    bool old = s.version < "6.00";
    size_t nameLen = old ? 9 : 265;
    if (!r.has(nameLen + 4 + 16 + 1))
        return notProject();
    s.name = r.fixed(nameLen);
    s.land = r.fixed(4);
    s.erstellt = r.take(16);
    s.status = r.u8();
    if (r.marker("\n[USERNAME]\n")) {
        if (!r.has(40))
            return notProject();
        s.ersteller = r.fixed(20);
        s.bearbeiter = r.fixed(20);
    }
    if (r.marker("\n[BEMERKUNG]\n") && r.has(1)) {
        size_t l = r.u8();
        if (r.has(l))
            s.bemerkung = r.fixed(l);
    }
    for (char& c : s.bemerkung)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    s.isProject = true;
    // The archived flag sits in the reserve record.
    if (s.version >= "7.00") {
        if (!in.has(2))
            return s;
        size_t idLen = in.u16();
        if (!in.has(idLen + 3))
            return s;
        in.take(idLen + 3);
    }
    if (s.version >= "5.03") {
        if (!in.marker("\n[VORLAGEN]\n") || !in.has(512))
            return s;
        in.take(512);
    }
    if (in.marker("\n[RESERVE]\n") && in.has(kReserveSize))
        s.archiviert = static_cast<uint8_t>(in.take(kReserveSize)[kResArchived]);
    return s;
}

} // namespace

ProjectSummary ParseProjectSummary(const std::string& bytes) {
    // Listing a folder must survive any file in it.
    try {
        return ParseSummary(bytes);
    } catch (const std::exception&) {
        return NotProject();
    }
}

ProjectSummary ReadProjectSummary(const std::string& path) {
    // The summary needs the first few kilobytes only; a FIFO or device named
    // like a project is not opened for reading.
    std::optional<std::string> bytes = ReadFileHead(path, 8192);
    if (!bytes)
        return NotProject();
    ProjectSummary s = ParseProjectSummary(*bytes);
    if (s.isProject)
        s.geaendert = ModTime(path);
    return s;
}

} // namespace plavoro
