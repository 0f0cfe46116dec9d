// Writing the project file: the format of the program's version, every
// form, page, value and picture, saved without loss of the previous file.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/logfont.h"
#include "project/projectfile.h"
#include "project/projectfile_p.h"
#include "project/projekt.h"

namespace plavoro {

namespace {

using namespace projfile;

// ---------------------------------------------------------------- writing

struct Out {
    // The bytes built so far; the owner moves them out or appends them to another buffer's b.
    std::string b;
    // Set when a value does not fit its field; the bytes are still written, so callers must check
    // this flag once the buffer is done.
    bool overflow = false;

    // Keeps only the low byte, so 0x1FF becomes 0xFF.
    void u8(unsigned v) { b.push_back(static_cast<char>(v & 0xFF)); }
    // Big-endian, high byte first: 300 gives 0x01 0x2C; a value outside 0..0xFFFF is flagged, and
    // its low 16 bits are still written.
    void u16(long v) {
        if (v < 0 || v > 0xFFFF)
            overflow = true;
        u8(static_cast<unsigned>((v >> 8) & 0xFF));
        u8(static_cast<unsigned>(v & 0xFF));
    }
    void s16(int v) {
        // Two's complement with no range check: -1 gives 0xFF 0xFF.
        uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        u8(u >> 8);
        u8(u & 0xFF);
    }
    void raw(std::string_view s) { b.append(s); }
    // A terminated text in a field of `width` bytes, zero-padded.
    void fixed(std::string_view s, size_t width) {
        // At most width-1 characters, cut at an embedded zero, then padded with zeros to exactly
        // width bytes, so a terminator always follows: "ABCDEFG" at width 5 gives "ABCD\0".
        size_t n = std::min(s.size(), width - 1);
        n = std::min(n, s.find('\0') == std::string_view::npos ? n : s.find('\0'));
        b.append(s.substr(0, n));
        b.append(width - n, '\0');
    }
    void digits(long v, int width) {
        char buf[32];
        // Zero-padded decimal: 42 at width 5 gives "00042"; a value needing more digits prints
        // longer, and a negative one prints a minus sign, and both are flagged.
        std::snprintf(buf, sizeof buf, "%0*li", width, v);
        if (static_cast<int>(std::char_traits<char>::length(buf)) != width || v < 0)
            overflow = true;
        b.append(buf);
    }
    // Appends "%05i" and the record, noting when the record is too long for the digits.
    void record5(const std::string& rec) {
        if (rec.size() > 99999)
            overflow = true;
        // The prefix is clamped to 99999 but the whole record is still appended; the flag makes
        // the save fail instead.
        digits(static_cast<long>(std::min<size_t>(rec.size(), 99999)), 5);
        b.append(rec);
    }
};

// A field's text in a page record: the value, then its number picture in
// braces. A value that holds a brace itself always gets the braces (empty
// when there is no picture), so reading splits at the last brace and the
// whole value comes back.
std::string FieldData(const std::string& value, const std::string& picture) {
    if (picture.empty() && value.find('{') == std::string::npos)
        return value;
    return value + "{" + picture + "}";
}

void WriteFont(Out& o, const LogFont& f) {
    // A fixed two-byte marker precedes every font's own bytes.
    o.u8(0x00);
    o.u8(0x3C);
    f.AppendTo(o.b);
}

void WritePicture(Out& o, const std::string& name, bool embedded, const std::string& bytes,
                  bool allowEmbedding) {
    // Pictures are embedded only in the new layout; otherwise just the name is written, even for
    // an embedded picture.
    bool embed = embedded && allowEmbedding;
    std::string n = embed ? "#" + name : name;
    // The length counts the name plus its terminating zero: "#a.png" gives 7.
    o.u16(static_cast<long>(n.size() + 1));
    o.u8(0);
    o.raw(n);
    o.u8(0);
    if (embed) {
        // Thirteen digits of byte count, then the picture bytes themselves.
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
        // The index is the position in the whole vector, so fields using the standard font leave
        // gaps in the numbering.
        o.u16(static_cast<long>(i));
        o.u8(0);
        WriteFont(o, fields[i].aussehen.schrift);
        o.raw("#");
    }
}

void WritePage(Out& o, const Projekt& p, const FormListe& f, int pageIndex, bool newLayout) {
    // The page's main record is built in separate buffers first, because record5 needs its full
    // length before the bytes can follow it.
    const SeiteArray& s = f.seiten[static_cast<size_t>(pageIndex)];
    // With no table entry for the form's position, e stays null and the Q flag is written as "_".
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
        // Without a stored value the text is empty, but the picture is still written.
        std::string data = FieldData(ValueStored(fa) ? fa.wert : std::string(), fa.formel);
        fields.u16(static_cast<long>(i));
        fields.u16(static_cast<long>(data.size()));
        // 0xFF marks a kind that was never set.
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
    // The S flag and the [FORMSEITEFONTS] section below both depend on this one value, so flag and
    // section always agree.
    bool hasFonts = s.HasOwnFont() || s.HasOwnFontExtra();
    rec.u8(static_cast<unsigned>(f.position));
    rec.u8(static_cast<unsigned>(pageIndex));
    rec.u16(entries);
    // One flag letter per optional section; "_" means the section is absent, and "X" closes the
    // flag row.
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
    // Appending raw bytes does not carry the sub-buffers' flags, so they are merged by hand.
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
            // "D" marks a deleted slot and "M" a used one; "I" marks invisible and "V" visible.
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
        // Always exactly kTabEntries entries: a shorter order is padded with default entries and a
        // longer one is cut.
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
        // The second letter tells the reader whether a second list, for the extra fields, follows
        // the first.
        o.raw(s.extra.empty() ? "F____" : "FX___");
        WriteFontList(o, s.felder);
        if (!s.extra.empty())
            WriteFontList(o, s.extra);
    }
    if (!s.images.empty()) {
        o.raw("\n[IMAGES]\n");
        // Three digits for the count, so more than 999 images are flagged.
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
            // Kinds 1 to 5 carry one attribute byte, and kind 6 carries its text and a font flag;
            // any other kind ends after the zero byte.
            if (g.art >= 1 && g.art <= 5) {
                o.u8(g.attribut);
            } else if (g.art == 6) {
                o.u16(static_cast<long>(g.text.size()));
                o.u8(0);
                o.raw(g.text);
                o.u8(g.standardSchrift);
                // The full font follows only when the element does not use the standard font.
                if (g.standardSchrift == 0)
                    WriteFont(o, g.schrift);
            }
        }
    }
}

} // namespace

// The whole file is built in memory in a fixed order of sections; on any failure outBytes is left
// untouched and the reason goes to error when one is given.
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
    // A four-character version fills the field exactly; a shorter one such as "8.1" keeps one zero
    // byte after the pop_back.
    o.fixed(p.version, 5);
    o.b.pop_back(); // four characters, no terminator

    // [HEADER]
    Out h;
    h.raw(std::string("ORV", 3));
    h.u8(0);
    h.fixed(p.name, 265);
    h.fixed(p.land, 4);
    std::string date = p.erstellt.substr(0, 16);
    // The creation date is cut or space-padded to exactly 16 characters.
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
    // The length byte counts the remark plus the zero written after it.
    h.u8(static_cast<unsigned>(remark.size() + 1));
    h.raw(remark);
    h.u8(0);
    h.raw("\n[FORMULARE]\n");
    // The form count fits one byte because it was checked against kMaxFileForms above.
    h.u8(static_cast<unsigned>(n));
    for (const FormEintrag& e : p.formTabelle) {
        h.u16(e.satz);
        h.u16(e.nummer);
        h.u8(static_cast<unsigned>(e.seiten));
    }
    h.u8(0);
    o.raw("\n[HEADER]\n");
    // record5 only checks the record's length, so h's own overflow flag is checked separately at
    // the end.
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
    // A 16-bit length with no terminator, then the name.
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
    // Only filled slots are written, each with its index, so the reader can put every value back
    // into its own slot.
    for (int i = 0; i < kMaxStamm; ++i) {
        const std::string& v = p.stammDaten()[static_cast<size_t>(i)].wert;
        if (v.empty())
            continue;
        entries.u16(i);
        entries.u16(static_cast<long>(v.size()));
        entries.raw(v);
        ++count;
    }
    // The count is four digits, followed by fixed filler fields.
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

    // The logo section exists only in the new layout; "L" is followed by the name (its length
    // counting the terminator) and the 13-digit byte count, while "_" means no logo.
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

    // The version texts are compared as strings, character by character, so "8.10" passes and
    // "8.00" does not.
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
    // One entry for each position 0..n-1: a position with no form gets an empty FormListe, so the
    // reader always finds n entries.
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

    // Page records follow all the project-wide sections, form by form and page by page.
    for (const auto& f : p.formen())
        for (int pg = 0; pg < f->pageCount(); ++pg)
            WritePage(o, p, *f, pg, nl);

    // h's flag is checked here because its overflow was never merged into o.
    if (o.overflow || h.overflow) {
        if (error)
            *error = kRecordTooLong;
        return false;
    }
    outBytes = std::move(o.b);
    return true;
}

// Brings the reserve record in line with the project before saving; the 11-byte date area is
// cleared first, so the text of at most 10 characters always ends with a zero.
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

// Stamps the change date and user, serialises, refuses to replace a file the user may not write,
// then writes through WriteFileAtomic, keeping a backup of an existing file; every failure is
// reported through the prompter and returns false.
bool SaveProjekt(Projekt& p) {
    auto tell = [&](const std::string& caption, const std::string& text, Icon icon) {
        // Without a prompter the messages are silently dropped.
        if (p.prompter)
            p.prompter->Tell(caption, text, icon);
    };
    std::string oldDate = p.geaendert, oldUser = p.bearbeiter;
    p.geaendert = NowText();
    // Cut to 19 characters so the name fits its 20-byte field with a terminator.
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
        // A refused save puts the stamped date and user back.
        p.geaendert = oldDate;
        p.bearbeiter = oldUser;
        return false;
    }
    std::string werr;
    if (!WriteFileAtomic(target, bytes, &werr,
                         FileExists(target) ? p.BackupPath() : std::string())) {
        // The failure is sorted by the leading word of the error text: a create failure with the
        // name-too-long error, any other create failure, a write or close failure, and everything
        // else, which is reported as a rename failure.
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
    // The backup path is recorded, and the modified mark cleared, only after a successful write.
    p.backupPfad = p.BackupPath();
    p.ClearModified();
    return true;
}

} // namespace plavoro
