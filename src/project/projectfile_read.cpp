// Reading the project file of every version the program has written, with
// the checks that refuse a damaged file before anything is taken over.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "catalogue/formpages.h"
#include "catalogue/konvtab.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/logfont.h"
#include "project/pdfformsync.h"
#include "project/projectfile.h"
#include "project/projectfile_p.h"
#include "project/projekt.h"
#include "survey/ident.h"

namespace plavoro {

// ---------------------------------------------------------------- reading

namespace {

using namespace projfile;

// Cursor over a byte string with a read position. The loader and the summary parser both walk the
// file through it, and a nested In over a taken record keeps that record's reads from running into
// the next section.
struct In {
    // Held as a reference, so the string passed in must outlive the cursor, as the local record
    // strings in the callers do.
    const std::string& b;
    size_t pos = 0;
    explicit In(const std::string& bytes) : b(bytes) {}
    size_t left() const { return b.size() - pos; }
    bool has(size_t n) const { return left() >= n; }
    // Consumes the marker only on an exact match. On a mismatch the position stays put, so callers
    // can also test for sections that may be absent, such as "\n[USERNAME]\n".
    bool marker(std::string_view m) {
        if (!has(m.size()) || std::string_view(b).substr(pos, m.size()) != m)
            return false;
        pos += m.size();
        return true;
    }
    // Every length comes from the file: reading never moves past its end,
    // missing bytes read as zero and a short take returns what is there.
    uint8_t u8() { return pos < b.size() ? static_cast<uint8_t>(b[pos++]) : 0; }
    // The high byte is read in its own statement so the two reads happen in order; bytes 0x01 0x2C
    // give 300.
    uint16_t u16() {
        uint16_t hi = u8();
        return static_cast<uint16_t>((hi << 8) | u8());
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    // Clamps n to what is left, so a length larger than the rest yields a shorter string rather
    // than an exception. Callers check has() first wherever a short take would mean damage.
    std::string take(size_t n) {
        n = std::min(n, left());
        std::string s = b.substr(pos, n);
        pos += n;
        return s;
    }
    // A terminated text in a fixed field.
    std::string fixed(size_t n) {
        // Cuts at the first NUL; with no NUL, find gives npos and the whole field is kept. The
        // position moves by the full width either way.
        std::string s = take(n);
        return s.substr(0, s.find('\0'));
    }
    // Decimal digits of a fixed width; false when they are not all digits.
    bool digits(int width, long& v) {
        // "00290" with width 5 gives 290 and moves on by 5. On a non-digit the position stays, but
        // v may already hold the digits read so far.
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

// Formats the modification time in local time as "dd.mm.yyyy hh:mm"; the text is empty when the
// time cannot be read.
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
    // Reads at most 16 MiB and returns false only when the file cannot be read. Lines that do not
    // parse, or whose number lies outside 1..kMaxFormNumber, are skipped. A list with no valid
    // line therefore gives an empty set, and every form of that set then counts as withdrawn.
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

// Reads one file in a fixed order. Run checks attributes and version, Header reads the header
// record, the form set is chosen, then CheckForms, Sections, CreateForms, FormRemarks and Pages
// run until the input ends. Header fills entryPages_ for CreateForms, Run loads konv_ for Convert,
// and the variables wait in variables_ until every section has been read.
class Loader {
public:
    Loader(Projekt& p, const std::string& path, const LoadOptions& opt)
        : p_(p), path_(path), opt_(opt) {}
    bool Run();

private:
    // Always returns false, so callers can write return Fail(...). Only the A C H T U N G !
    // caption shows a warning icon; the damage caption shows an error icon.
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
        // Without a loaded table the place is left as it was, so a form of the current set maps
        // field to field.
        if (konvLoaded_)
            konv_.Convert(f.satzName, f.nummer, page, index);
    }

    Projekt& p_;
    std::string path_;
    const LoadOptions& opt_;
    std::string version_;
    // True for version "9.00" or later. Such files carry user names in the header and per form,
    // the logo section, and set lists up to 11.
    bool nl_ = true;
    // Page counts per table entry as the header gives them, taken before CheckForms may change an
    // entry. CreateForms uses them to restore pages beyond the defined ones.
    std::vector<int> entryPages_;
    TKonvertTab konv_;
    bool konvLoaded_ = false;
    // Held apart from the project, so a file that fails in a later section changes no variables.
    std::array<std::string, 11> variables_;
    bool haveVariables_ = false;
};

// The header record's length is five decimal digits. Reads inside the record go through r, so they
// cannot pass into the next section.
bool Loader::Header(In& in) {
    if (!in.marker("\n[HEADER]\n"))
        return Fail(kHeader);
    long len = 0;
    if (!in.digits(5, len) || !in.has(static_cast<size_t>(len)))
        return Fail(kInvalid);
    std::string recBytes = in.take(static_cast<size_t>(len));
    In r(recBytes);
    // 290 is the fixed part: 4 bytes magic, 265 name, 4 land, 16 created date and 1 state byte.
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
    // The form count is a single byte, so there are at most 255 forms. Each entry takes 5 bytes
    // (set 2, number 2, page count 1), hence the check for 5 * n.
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
    // Only the first three bytes of the magic are compared, and only after the form table has been
    // read.
    if (magic.compare(0, 3, "ORV") != 0)
        return Fail(kInvalid);
    return true;
}

// For each set list read, an entry whose number is not in the list becomes form 1 of the withdrawn
// set. Entries of sets whose list was not read keep their set and number. A list that is missing
// or unreadable refuses the file.
bool Loader::CheckForms() {
    const std::string& folder = p_.formSetFolder;
    std::set<int> valid[kCatalogueSets];
    bool checked[kCatalogueSets] = {};
    // The land list (set 0) is not read for the land "ALL".
    if (p_.land != "ALL") {
        std::string f = FindNoCase(folder, Cp1252Lower("fkorr" + p_.land + ".seq"));
        if (f.empty() || !ReadValidNumbers(f, valid[0]))
            return Fail(kFkorr);
        checked[0] = true;
    }
    // Older layouts know only sets 1 to 7; s = 3 looks for "fkorra03.seq".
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

// Reads the sections between the header and the form remarks in their file order. Any missing
// marker or short length refuses the file before a single form is created.
bool Loader::Sections(In& in) {
    // Project identifier
    if (!in.has(5))
        return Fail(kInvalid);
    // has(5) covers the two length bytes and "PID"; the identifier's length comes before the
    // marker.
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
    // A default that the reserve record's own date text overwrites below.
    p_.projektDatumText = p_.erstellt.substr(0, 10);
    if (!in.marker("\n[RESERVE]\n") || !in.has(kReserveSize))
        return Fail(kReserve);
    std::string res = in.take(kReserveSize);
    std::copy(res.begin(), res.end(), p_.reserve.begin());
    p_.tagesDatum = p_.reserve[kResTagesdatum] != 0;
    p_.projektDatum = p_.reserve[kResProjektdatum] != 0;
    {
        // The date text is 11 bytes inside the reserve record, cut at its first NUL.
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
    // A data-source name follows only when its reserve byte is exactly 1, in the order Excel,
    // Access, ASCII. Each is a 16-bit length followed by that many bytes.
    if (p_.reserve[kResExcel] == 1 && !name16(p_.excelDatei))
        return Fail(kReserve);
    if (p_.reserve[kResAccess] == 1 && !name16(p_.accessDatei))
        return Fail(kReserve);
    if (p_.reserve[kResAscii] == 1 && !name16(p_.asciiDatei))
        return Fail(kReserve);

    // An archived project is not loaded here. Its PDF goes to openArchived, using the name found
    // case-insensitively in the folder or else the built path, and the load ends with false in
    // every case. The message appears only when no opener is set or the opener fails. A re-import
    // skips all of this and reads on.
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
    // A 5-digit record length. Inside the record come a 4-digit count, 44 skipped bytes, then
    // entries of a 16-bit slot and a 16-bit length. Values of slots at or past kMaxStamm are read
    // and dropped; the rest go to slot + 1, so slot 0 becomes value 1.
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
    // The size check above covers all fixed bytes, including the font's, so FromBytes reads inside
    // the buffer.
    in.take(2);
    double* margins[] = {&p_.randLinks, &p_.randRechts, &p_.randOben, &p_.randUnten};
    // The margins are four 4-digit numbers in hundredths: "0250" gives 2.5.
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
        // The count is one byte. Each variable is a 16-bit length, the text and one separator
        // byte. Only the first 11 are kept; later ones are read past.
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
        // 'L' introduces an embedded stamp picture and '_' means none; any other byte refuses the
        // file.
        char c = static_cast<char>(in.u8());
        if (c == 'L') {
            if (!in.has(3))
                return Fail(kLogo);
            // A 16-bit name length, one skipped byte and the name, then the picture's byte count
            // as 13 decimal digits.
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

    // Versions compare as text, which works for the "d.dd" form. Only "8.50" or later, with the
    // reserve's house-file byte set, carries this section.
    if (p_.reserve[kResHouseFile] && version_ >= "8.50") {
        // Seven bytes per table entry: a '1' when selected, the entry's hausakte bytes, and a '|'
        // that must close each entry.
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

// Builds one form per table entry. A form covered by the index scan takes its pages and value
// records from the spec source, and one the source cannot supply refuses the file. Any other form
// gets as many empty pages as the file names. Withdrawn forms get two text fields per page so
// Pages can put their values at index 1.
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
        // An AppendForm refusal refuses the whole file.
        if (!p_.AppendForm(std::move(f)))
            return Fail(kNewForms);
    }
    return true;
}

// One block per table entry, in table order: two 17-byte dates, a user-name block in the new
// layout, a 16-bit remark length, the remark and one flag byte. The bytes are consumed even when
// FindForm finds no form at that position.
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
            // Longer remarks are cut to kMaxFormRemark.
            f->bemerkung = remark.substr(0, kMaxFormRemark);
            f->flags[0] = flag;
            // With an identRemark callback, the remark goes there together with its position and
            // wert32 is left untouched. Without one, wert32 takes the number read from the remark.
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

// The layout is a 16-bit name length, one skipped byte, then the name. A name beginning with '#'
// marks an embedded picture, followed by a 13-digit byte count and the bytes. "#logo.bmp" gives
// the name "logo.bmp", embedded; "logo.bmp" is a linked file with no bytes.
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
    // Each letter among the page record's nine flag bytes announces one section, and a flag string
    // too short for a position counts as off. The sections come in the order F, G, H, T, S, I, E,
    // so images (flag 7) are read before elements (flag 5).
    auto on = [&](size_t i, char c) { return flags.size() > i && flags[i] == c; };
    if (on(0, 'F')) {
        if (!in.marker("\n[FORMSEITEX]\n") || !in.has(3))
            return Fail(kFormseiteX);
        size_t n = in.u16();
        in.take(1);
        for (size_t i = 0; i < n; ++i) {
            // 17 bytes: index 2, data length 2, one skipped byte, the deletion and visibility
            // bytes, four 16-bit coordinates, the type and one skipped byte.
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
            // 'D' marks a deleted slot: its data is read but used as neither value nor picture.
            x.frei = del == 'D' ? 1 : 0;
            x.unsichtbar = vis == 'I' ? 1 : 0;
            if (!x.frei) {
                size_t br = PictureBrace(data);
                x.SetWert(data.substr(0, br));
                if (br != std::string::npos)
                    x.formel = PictureOf(data, br);
                // A value beginning with ":=" is marked as not to be converted.
                x.keineUmrechnung = x.wert.rfind(":=", 0) == 0 ? 1 : 0;
            }
            // Indices at or beyond the page's extra capacity are dropped. Gaps below the index are
            // filled with free slots (feldMarke -1), so index 3 on an empty list gives four
            // entries.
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
            // 9 bytes: four coordinates and one skipped byte. ReadPicture checks the name part
            // itself.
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
        // A background whose name lacks '#' is linked, not embedded.
        page.hintergrundVerknuepft = !embedded;
    }
    if (on(3, 'T')) {
        if (!in.marker("\n[FORMSEITETAB]\n") || !in.has(3))
            return Fail(kFormseiteT);
        size_t n = in.u16();
        in.take(1);
        // Four bytes per entry: field, flag and one skipped byte. The table is reset to
        // kTabEntries empty entries, and entries beyond that count are read but dropped.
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
        // Five kind bytes. A second list, for the extra fields, follows only when the second kind
        // byte is 'X'.
        std::string kind = in.take(5);
        auto list = [&](bool extra) {
            if (!in.has(3))
                return false;
            size_t n = in.u16();
            in.take(1);
            for (size_t i = 0; i < n; ++i) {
                // Each entry is '#', a 16-bit index, 3 skipped bytes, the font and a closing '#'.
                // If either '#' is missing, the file is refused.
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
                // Fonts of defined fields go through the conversion table like the values, so a
                // moved field keeps its font. Without a form (a page not kept) the entry is only
                // read past.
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
        // A 3-digit image count and a 20-byte block whose first byte 'X' sets bildGroesser. Each
        // image then follows as a 13-digit byte count and its bytes.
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
            // 11 bytes: type, '#', four 16-bit bounds and one skipped byte. Types 1..5 add one
            // attribute byte. Type 6 adds a 16-bit text length, one skipped byte, the text and a
            // standard-font byte, and when that byte is 0, two skipped bytes and a font. Other
            // types carry nothing more.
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
            // When AddElement refuses, the warning is shown once per elements section and reading
            // goes on, so the file position stays right.
            if (!page.AddElement(g) && !told) {
                told = true;
                if (p_.prompter)
                    p_.prompter->Tell(kCapAttention, kTooManyElements, Icon::Warning);
            }
        }
    }
    return true;
}

// Reads page records until the input ends. Every record is consumed in full even when its form or
// page is not kept, so the next "\n[FORMSEITE]\n" is found.
bool Loader::Pages(In& in) {
    while (in.left() > 0) {
        if (!in.marker("\n[FORMSEITE]\n"))
            return Fail(kFormseite);
        long len = 0;
        // 15 is the fixed part: position 1, page 1, entry count 2, flags 9 and page value 2. This
        // also guarantees that flags below has nine bytes.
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
        // Flag 6 'Q' is recorded on the table entry at that position.
        if (form && flags[6] == 'Q' && position < p_.formCount())
            p_.formTabelle[static_cast<size_t>(position)].flagQ = 1;
        bool inRange = form && pageIndex < form->pageCount();
        // A page beyond the form's pages is still read when the conversion table knows that page;
        // its values then land on the page the table names.
        bool viaTable = form && !inRange && konvLoaded_ && konv_.HasPage(form->satzName, pageIndex);
        SeiteArray scratch;
        // Pages that are neither in range nor known to the table read their sections into scratch,
        // which is then dropped.
        SeiteArray& page = inRange ? form->seiten[static_cast<size_t>(pageIndex)] : scratch;
        for (size_t k = 0; k < entries; ++k) {
            // Each entry is index 2, data length 2 and type 1, then a moved byte, where 'M' adds
            // two 16-bit coordinates, then a link byte and the data. A short entry is reported
            // under the damage caption.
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
            // Entries of pages not kept are only read past.
            if (!form || (!inRange && !viaTable))
                continue;
            // A withdrawn form puts every value at index 1 of its page, the second of the two text
            // fields CreateForms gave it.
            int pg = pageIndex, ix = form->satz == kSetWithdrawn ? 1 : idx;
            Convert(*form, pg, ix);
            SeiteArray* target = form->Page(pg + 1);
            // Places that the conversion or the form does not have are dropped.
            if (!target || ix < 0 || ix >= target->fieldCount())
                continue;
            FeldArray& fa = target->felder[static_cast<size_t>(ix)];
            // "a{b}c{##}" ends in '}', so it splits at the last brace into value "a{b}c" and
            // picture "##". "x{y" splits at the first brace into value "x" and picture "y".
            size_t br = PictureBrace(data);
            std::string value = data.substr(0, br);
            // 'F' links the field to the master data.
            fa.stammAus = link == 'F' ? 1 : 0;
            // 0xFF means no type is stored for this field.
            if (art != 0xFF) {
                fa.artGesetzt = 1;
                fa.art = art;
            }
            if (moved == 'M') {
                fa.verschoben = 1;
                fa.x = mx;
                fa.y = my;
            }
            // The value is taken only where ValueStored allows: unmarked fields, or marked fields
            // with the link set just above. The picture is taken either way.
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

// Checks the file before reading it, then follows the Loader order. The project's name, folder and
// extension come from the path, never from the header.
bool Loader::Run() {
    std::string base = BaseName(path_);
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        // Hidden: a name beginning with "."; read-only: no write permission bit
        // at all. A file only this user cannot write (a colleague's project, a
        // template of a shared installation) opens; saving it reports that.
        bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        // Refused before any byte is read.
        if ((!base.empty() && base[0] == '.') || readOnly)
            return Fail(kAttributes);
    }
    SweepStaleTemporaries(path_);
    ReadFailure why = ReadFailure::None;
    // At most kMaxProjectFile (1 GiB) is read. A name longer than the system allows gets its own
    // message.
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
    // Ten bytes come before the four-character version.
    in.take(10);
    version_ = in.take(4);
    if (version_ < "8.00")
        return Fail(kOutdated);
    // Only the first three characters count. "9.85" gives "9.8" and is read; "9.90" gives "9.9"
    // and is refused with kWrongVersion, filled in with the version text.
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
    // Must come after Header, which set p_.land. When stop is set, the message has already been
    // shown.
    int fsv = ChooseFormSet(version_, p_.land, formFolder, p_.prompter, stop);
    if (stop)
        return false;
    p_.formSetVersion = fsv;
    std::string folderName = FormSetFolderName(fsv);
    std::string fsFolder = FindNoCase(formFolder, folderName);
    // The folder is found case-insensitively in the form folder, else joined to it, and always
    // ends in "/".
    p_.formSetFolder = (fsFolder.empty() ? JoinPath(formFolder, folderName) : fsFolder) + "/";
    p_.version = fsv ? WrittenVersion(fsv) : kCurrentFileVersion;
    // Only a file older than kFormSetVersion, opened with the current set, loads the conversion
    // table. An empty table leaves konvLoaded_ false, so Convert changes nothing.
    if (fsv == 0 && version_ < kFormSetVersion) {
        // Converted to the current form set: moved fields follow the conversion table.
        if (!konv_.Load(p_.formSetFolder, p_.prompter))
            return false;
        konvLoaded_ = !konv_.empty();
    }
    // Runs only once the folder is known, since the set lists are read from it.
    if (!CheckForms())
        return false;

    // Set 0 is enabled when the land code is offered, sets 1..13 when their own code is.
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
    // The changed date comes from the file's modification time, not from its contents.
    p_.geaendert = ModTime(path_);
    // The variables are taken over only here, after every section has been read. With
    // adoptVariables false they stay in the project until AdoptProjectVariables.
    if (haveVariables_) {
        p_.eigeneVariablen = variables_;
        if (opt_.adoptVariables)
            AdoptProjectVariables(p_);
    }
    // Withdrawn forms, kept until now so page reading could place their bytes, are dropped. The
    // table is then rebuilt, and the project starts unmodified.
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

// ---------------------------------------------------------------- summary

namespace {

ProjectSummary NotProject() {
    ProjectSummary n;
    n.bemerkung = kNoProjectRemark;
    return n;
}

// Reads only the header and, where present, the reserve record's archived byte. A failure before
// the magic check gives the "not a project" summary; a failure after it returns what was read so
// far, with isProject true.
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
    // These 10 bytes are the "\n[HEADER]\n" marker, skipped without a check.
    in.take(10);
    long len = 0;
    if (!in.digits(5, len) || len < 3 || !in.has(static_cast<size_t>(len)))
        return notProject();
    std::string recBytes = in.take(static_cast<size_t>(len));
    In r(recBytes);
    s.magic = r.fixed(4);
    // fixed cuts at NUL, so this matches only when the fourth byte is NUL, whereas the loader
    // compares just three bytes.
    if (s.magic != "ORV")
        return notProject();
    // Files before "6.00" keep a 9-byte name; later ones use 265 bytes.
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
        // From "7.00" on, the project identifier follows: its 16-bit length, then "PID" and the
        // text, skipped together as idLen + 3.
        if (!in.has(2))
            return s;
        size_t idLen = in.u16();
        if (!in.has(idLen + 3))
            return s;
        in.take(idLen + 3);
    }
    // The templates section, two 256-byte fields, exists from "5.03" on.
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
    // Only a project gets the file's modification time.
    if (s.isProject)
        s.geaendert = ModTime(path);
    return s;
}

} // namespace plavoro
