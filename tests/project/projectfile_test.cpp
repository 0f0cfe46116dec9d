// The project file read and written through every version, field kind and
// damage case. It stays one file over 1,000 lines on purpose: its cases share
// one set of hand-built byte fixtures and read as one table of the format.
#include "appcore/prompt.h"
#include "catalogue/feldpos.h"
#include "common/fuzz.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/fixture.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

using namespace plavoro;
using plavoro::test::FormFolder;
using plavoro::test::TempDir;

namespace {

// Checks that a Projekt serializes to exactly the bytes assembled here, survives saving and
// loading, and is refused with the expected message when its file is damaged, foreign, archived,
// hostile or of an older format. MakeProject gives each case the same reproducible project. Add
// queues a form and syncs it against a fresh scan of the form set. The byte helpers (Z, Fixed,
// B16, D5, HeaderRecord, MiddleSections) build the expected file section by section. Most cases
// build a project, call SerializeProjekt or SaveProjekt, then LoadProjekt into a fresh Projekt
// whose LoadOptions.formFolder points at the FormFolder root, while a FixedPrompter records every
// message for counting and comparison.
std::unique_ptr<Projekt> MakeProject(const FormFolder& ff, const std::string& folder,
                                     const std::string& name) {
    auto p = NewProjekt(folder);
    p->name = name;
    // The land must match the catalogue load below and the four-byte land field that HeaderRecord
    // pads.
    p->land = "BAY";
    p->formSetFolder = ff.current();
    p->katalog.Load(p->formSetFolder, "BAY");
    // Fixed creation date and kennung keep the output reproducible; HeaderRecord and
    // MiddleSections hard-code these same two strings.
    p->erstellt = "01.02.2025 10:11";
    p->kennung = "000001700000000000";
    return p;
}

// Queues form `number` of set `set`, then syncs the project's forms against a fresh scan of its
// form set for its land. The && skips the sync when the queue refuses the form; either failure
// returns false.
bool Add(Projekt& p, int set, int number) {
    return p.AddPendingForm(set, number) &&
           p.SyncForms(ScanSource(p.formSetFolder, p.land, p.prompter));
}

// ---- hand-built bytes ----

std::string Z(size_t n) {
    // n zero bytes, used for padding and for empty fixed-size fields.
    return std::string(n, '\0');
}
std::string Fixed(const std::string& s, size_t n) {
    // Pads s with zeros to exactly n bytes, so s must not be longer than n: Fixed("BAY", 4) gives
    // B, A, Y and one zero.
    return s + Z(n - s.size());
}
std::string B16(int v) {
    // Two bytes, high byte first, of the low 16 bits of v: 300 gives 0x01 0x2C, and -5 gives 0xFF
    // 0xFB, the same as B16(0xFFFB).
    return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string Arial13() {
    // A fixed font block of 4 + 12 + 4 + 8 + 32 = 60 bytes whose last 32 bytes hold the face name
    // padded with zeros; MiddleSections places it in [SETUP].
    std::string f = std::string("\xF3\xFF\xFF\xFF", 4) + Z(12) +
                    std::string("\x90\x01\x00\x00", 4) +
                    std::string("\x00\x00\x00\x02\x03\x03\x01\x22", 8) + Fixed("Arial", 32);
    return f;
}
std::string D5(size_t n) {
    char b[16];
    // Zero-padded five-digit decimal, the length prefix written before the header and each page
    // record: 377 gives "00377".
    std::snprintf(b, sizeof b, "%05zu", n);
    return b;
}

// Everything of a version 9.83 file after the header up to the form remarks,
// for a project without master data, templates, data sources or logo.
std::string MiddleSections() {
    // Opens with the PID block, which carries the same kennung MakeProject sets, padded to 20
    // bytes.
    std::string s = std::string("\x00\x14PID", 5) + Fixed("000001700000000000", 20);
    // Each section is a newline, its bracketed tag and a newline, followed by its body; here the
    // template block is 512 zero bytes.
    s += "\n[VORLAGEN]\n" + Z(512);
    s += "\n[RESERVE]\n" + Z(256);
    s += "\n[STAMM]\n" + std::string("00048") + "0000" + Z(1) + "00000000" + std::string(20, ' ') +
         Z(5) + "0000000000";
    s += "\n[SETUP]\n" + std::string("\x12\x00", 2) + "0160007000900090" +
         std::string("\x00\x3C", 2) + Arial13();
    // A count byte of 11 followed by eleven empty three-byte entries.
    s += "\n[VARIABLEN]\n\x0B";
    for (int i = 0; i < 11; ++i)
        s += Z(3);
    // [LOGO] closes this block; the header record comes before it, and the form remarks and pages
    // come after it.
    s += "\n[LOGO]\n_";
    return s;
}

std::string HeaderRecord(const std::string& name, const std::string& remark,
                         const std::string& forms, int n) {
    // Fixed part: 3-byte magic, one zero, the name padded to 265, the land padded to 4, the
    // 16-character creation date and one byte, 290 bytes in all.
    std::string h = std::string("ORV", 3) + Z(1) + Fixed(name, 265) + Fixed("BAY", 4) +
                    "01.02.2025 10:11" + "\x01";
    // [USERNAME] holds two 20-byte fields, here both empty: 52 bytes including the tag.
    h += "\n[USERNAME]\n" + Fixed("", 20) + Fixed("", 20);
    // The length byte counts the remark plus its terminating zero, so "Hallo" is stored as 6,
    // "Hallo", 0: 20 bytes with the tag.
    h += "\n[BEMERKUNG]\n" + std::string(1, static_cast<char>(remark.size() + 1)) + remark + Z(1);
    // A one-byte form count n, the form entries, then a zero; the single count byte limits the
    // list to 255 forms.
    h += "\n[FORMULARE]\n" + std::string(1, static_cast<char>(n)) + forms + Z(1);
    return h;
}

void ResetVariables() {
    // ProjectVariables is shared by every test in the process; without this, values left by an
    // earlier test would be written into the next test's file.
    for (auto& v : ProjectVariables())
        v.clear();
}

} // namespace

TEST(ProjectFile, EmptyProjectExactBytes) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    // The folder is only stored here: this case serializes in memory and writes no file.
    auto p = MakeProject(ff, "/tmp/", "Leer");
    p->bemerkung = "Hallo";
    std::string bytes;
    ASSERT_TRUE(SerializeProjekt(*p, bytes));
    std::string h = HeaderRecord("Leer", "Hallo", "", 0);
    // 290 fixed bytes + 52 for [USERNAME] + 20 for [BEMERKUNG] with "Hallo" + 15 for the empty
    // [FORMULARE] gives 377.
    EXPECT_EQ(h.size(), 6u + 371u);
    // Without forms the file ends right after the [FORMULARE-BEMERKUNGEN] tag: it holds no
    // per-form remarks and no [FORMSEITE] record.
    std::string expect = "[VERSION]\n9.83\n[HEADER]\n" + D5(h.size()) + h + MiddleSections() +
                         "\n[FORMULARE-BEMERKUNGEN]\n";
    EXPECT_EQ(bytes, expect);
}

TEST(ProjectFile, PageRecordExactBytes) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    auto p = MakeProject(ff, "/tmp/", "Eins");
    // Form 3 of set 1 gives one page of three fields, and the entries below are built against it.
    ASSERT_TRUE(Add(*p, 1, 3));
    FormListe* f = p->FindForm(0);
    f->daten = FormDaten{"01.02.2025 10:11", "02.02.2025 11:12", "ANNA", "BERT"};
    f->bemerkung = "Teil 1";
    f->flags[0] = 7;
    auto& felder = f->seiten[0].felder;
    ASSERT_EQ(felder.size(), 3u);
    // Field 1 carries the master-data marker, which is why its value is left out of the page
    // record below.
    ASSERT_EQ(felder[1].feldMarke, 1);
    felder[0].SetWert("abc");
    felder[0].artGesetzt = 1;
    felder[0].art = 2;
    felder[1].SetWert("X"); // master-data value: not stored on the page
    felder[1].formel = "S1";
    felder[2].verschoben = 1;
    // Negative positions are written as 16-bit two's complement, so -5 appears as 0xFFFB in the
    // entry.
    felder[2].x = -5;
    felder[2].y = 300;
    p->CountPages();
    std::string bytes;
    ASSERT_TRUE(SerializeProjekt(*p, bytes));

    // The form list holds set 1 and number 3 as two big-endian words plus one byte 1, with a count
    // byte of 1.
    std::string h = HeaderRecord("Eins", "", B16(1) + B16(3) + "\x01", 1);
    // The same 377 as the empty project: 290 + 52 + 15 for an empty remark + 20 for a five-byte
    // form list.
    EXPECT_EQ(h.size(), 1u + 5u + 371u);
    // Per form: two 17-byte date fields, a [USERNAME] pair of 20-byte fields, the remark as a
    // 16-bit length and its text with no terminator, then the flag byte 7.
    std::string remarks = "\n[FORMULARE-BEMERKUNGEN]\n" + Fixed("01.02.2025 10:11", 17) +
                          Fixed("02.02.2025 11:12", 17) + "\n[USERNAME]\n" + Fixed("ANNA", 20) +
                          Fixed("BERT", 20) + B16(6) + "Teil 1" + "\x07";
    // Each entry holds the field index, the value length, a kind byte, letters and the value.
    // Field 0 carries its art 2 as the kind byte, and the others carry 0xFF. Field 1's length of 4
    // counts the braced formula "{S1}" and not "X". Field 2 has length 0 and is followed by its
    // position.
    std::string entries = B16(0) + B16(3) + "\x02" + "NS" + "abc" +  // kind override, own value
                          B16(1) + B16(4) + "\xFF" + "NS" + "{S1}" + // master link: formula only
                          B16(2) + B16(0) + "\xFF" + "M" + B16(0xFFFB) + B16(300) + "S"; // moved
    // Offsets 2 and 3 hold the entry count 3, and the entries begin at offset 2 + 2 + 9 + 2 = 15.
    // DamagedFileMessages patches bytes at exactly these offsets.
    std::string rec = std::string("\x00\x00", 2) + B16(3) + "________X" + B16(3) + entries;
    std::string expect = "[VERSION]\n9.83\n[HEADER]\n" + D5(h.size()) + h + MiddleSections() +
                         remarks + "\n[FORMSEITE]\n" + D5(rec.size()) + rec;
    EXPECT_EQ(bytes, expect);

    // And back: the master-data field keeps its formula but takes no value from the page.
    TempDir d;
    // SaveProjekt needs a real folder, so the temporary directory replaces the /tmp/ folder used
    // for the in-memory check.
    p->ordner = d.path() + "/";
    FixedPrompter pr;
    p->prompter = &pr;
    ASSERT_TRUE(SaveProjekt(*p));
    Projekt q;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = ff.root();
    // On failure, the last prompter message is printed to show why the load refused.
    ASSERT_TRUE(LoadProjekt(q, d.file("Eins.PRJ"), opt))
        << (pr.asked.empty() ? "" : pr.asked.back().text);
    const auto& g = q.FindForm(0)->seiten[0].felder;
    EXPECT_EQ(g[0].wert, "abc");
    EXPECT_EQ(g[0].artGesetzt, 1);
    EXPECT_EQ(g[0].art, 2);
    // The value "X" set before saving is gone, while the formula survives.
    EXPECT_EQ(g[1].wert, "");
    EXPECT_EQ(g[1].formel, "S1");
    EXPECT_EQ(g[2].verschoben, 1);
    EXPECT_EQ(g[2].x, -5);
    EXPECT_EQ(g[2].y, 300);
    EXPECT_EQ(q.FindForm(0)->bemerkung, "Teil 1");
    EXPECT_EQ(q.FindForm(0)->flags[0], 7);
    EXPECT_EQ(q.FindForm(0)->daten.bearbeiter, "BERT");
}

// Values may hold braces; the number picture follows in braces of its own.
TEST(ProjectFile, ValuesWithBracesComeBackWhole) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Klammer");
    FixedPrompter pr;
    p->prompter = &pr;
    ASSERT_TRUE(Add(*p, 1, 3));
    struct Case {
        std::string value, picture, stored;
    };
    // A value with an opening brace gets a brace group appended, empty when there is no picture:
    // "a{b" becomes "a{b{}" and "{" becomes "{{}". "x}y" has no opening brace and is stored as it
    // is. With the picture "-zz9" the group holds the picture.
    const std::vector<Case> cases = {
        {"a{b", "", "a{b{}"},
        {"{", "", "{{}"},
        {"x}y", "", "x}y"},
        {"Los {3}", "-zz9", "Los {3}{-zz9}"},
    };
    SeiteArray& s = p->FindForm(0)->seiten[0];
    for (size_t i = 0; i < cases.size(); ++i) {
        FeldArray x;
        // frei 0 marks the extra field as in use; FullRoundTrip shows that frei 1 fields lose
        // their value.
        x.frei = 0;
        x.SetWert(cases[i].value);
        x.formel = cases[i].picture;
        ASSERT_TRUE(s.AddExtraField(x));
    }
    // Regular fields take the same rule: a braced value without a picture must come back whole,
    // with an empty formula.
    s.felder[0].SetWert("Haus {Nord}");
    s.felder[2].SetWert("1{2");
    s.felder[2].formel = "zz9";
    std::string bytes;
    ASSERT_TRUE(SerializeProjekt(*p, bytes));
    // Only presence in the bytes is checked, not position or count.
    for (const Case& c : cases)
        EXPECT_NE(bytes.find(c.stored), std::string::npos) << c.stored;
    ASSERT_TRUE(SaveProjekt(*p));

    Projekt q;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = ff.root();
    ASSERT_TRUE(LoadProjekt(q, d.file("Klammer.PRJ"), opt));
    const SeiteArray& t = q.FindForm(0)->seiten[0];
    ASSERT_EQ(t.extra.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(t.extra[i].wert, cases[i].value);
        EXPECT_EQ(t.extra[i].formel, cases[i].picture);
    }
    EXPECT_EQ(t.felder[0].wert, "Haus {Nord}");
    EXPECT_EQ(t.felder[0].formel, "");
    EXPECT_EQ(t.felder[2].wert, "1{2");
    EXPECT_EQ(t.felder[2].formel, "zz9");
}

TEST(ProjectFile, FullRoundTrip) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Voll");
    FixedPrompter pr;
    p->prompter = &pr;
    // Form positions 0, 1 and 2 are (0, 99), (0, 12) and (8, 1), and the indices into formTabelle
    // and FindForm below follow this order.
    ASSERT_TRUE(Add(*p, 0, 99));
    ASSERT_TRUE(Add(*p, 0, 12));
    ASSERT_TRUE(Add(*p, 8, 1));
    // 254 characters is the longest remark whose length byte, text plus terminator, still fits:
    // 254 + 1 = 255.
    p->bemerkung = std::string(254, 'r');
    p->vorlagen = {"/v/BAY.PJT", "/v/ALL.PJT"};
    p->excelDatei = "/d/tab.xls";
    p->asciiDatei = "/d/a.txt";
    p->tagesDatum = true;
    p->projektDatumText = "03.04.2025";
    p->randLinks = 2.25;
    p->feldSchrift.SetFaceName("Courier New");
    p->stempel = std::make_unique<GrafikListe>();
    // A stamp with a name but no bytes; the end of this case checks how such a stamp is written.
    p->stempel->name = "stempel.bmp"; // no bytes held
    // Global variables; they are cleared before loading, so the values checked after the load can
    // only come from the file.
    ProjectVariables()[0] = "v1";
    ProjectVariables()[10] = "elf";
    p->SetStammValue(1, "Bauherr");
    // A master-data value starting with ":=" comes back flagged as a formula (istFormel 1).
    p->SetStammValue(600, ":=S1");
    p->formTabelle[2].hausakte = {1, 2, 3, 4, 0};
    p->formTabelle[1].flagQ = 1;
    SeiteArray& s = p->FindForm(1)->seiten[1];
    s.felder[6].SetWert("sieben{");
    // The second SetWert replaces the first, so the stored value ends without a stray brace.
    s.felder[6].SetWert("sieben");
    // standardSchrift 0 lets the field keep its own font, so the weight 700 must be written and
    // read back.
    s.felder[3].standardSchrift = 0;
    s.felder[3].aussehen.schrift.lfWeight = 700;
    FeldArray x;
    x.frei = 0;
    x.x = 10, x.y = 20, x.breite = 300, x.hoehe = 14, x.art = 1;
    x.SetWert("12,5");
    x.formel = "F1[2]";
    x.standardSchrift = 0;
    ASSERT_TRUE(s.AddExtraField(x));
    // A deleted extra field still keeps its slot in the list: after loading there are two extras,
    // and this one has no value.
    FeldArray gone;
    gone.frei = 1;
    gone.SetWert("weg");
    ASSERT_TRUE(s.AddExtraField(gone));
    // The picture bytes contain a zero byte, so the embedded data must be carried by its length
    // and not by a terminator.
    s.grafiken.push_back(GrafikListe{1, 2, 3, 4, "bild.png", true, std::string("PNG\0data", 8)});
    s.grafiken.push_back(GrafikListe{5, 6, 7, 8, "link.jpg", false, ""});
    s.hintergrund = "back.bmp";
    s.hintergrundVerknuepft = false;
    s.hintergrundBytes = "BMxx";
    // The tab order is filled to kTabEntries entries, and only the first one is set.
    s.tabFolge.assign(kTabEntries, TabEintrag{});
    s.tabFolge[0] = TabEintrag{5, 1, 0};
    s.images.push_back(ImageListe{"img1"});
    // An image with empty bytes still counts as an entry: two images come back.
    s.images.push_back(ImageListe{""});
    s.bildGroesser = 1;
    GrafikElement line;
    line.art = 1;
    line.links = -1, line.oben = 2, line.rechts = 300, line.unten = 4;
    line.attribut = 3;
    GrafikElement text;
    text.art = 6;
    text.text = "Notiz";
    text.standardSchrift = 0;
    text.schrift.lfItalic = 1;
    GrafikElement other;
    other.art = 9;
    // "line" has a negative left edge, "text" has its own italic font, and "other" uses art 9 with
    // defaults.
    s.elemente = {line, text, other};
    p->FindForm(1)->bemerkung = "Identifikations-Nr. 1";
    ASSERT_TRUE(SaveProjekt(*p));
    // A successful save clears the modified flag.
    EXPECT_FALSE(p->IsModified());
    std::string first = test::ReadAll(d.file("Voll.PRJ"));

    ResetVariables();
    Projekt q;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = ff.root();
    std::vector<std::pair<int, std::string>> idents;
    // Called during the load with the form position and its remark; only form 1 is expected, as
    // the only form given a remark.
    opt.identRemark = [&](int pos, const std::string& r) { idents.emplace_back(pos, r); };
    ASSERT_TRUE(LoadProjekt(q, d.file("Voll.PRJ"), opt))
        << (pr.asked.empty() ? "" : pr.asked.back().text);
    EXPECT_EQ(idents, (std::vector<std::pair<int, std::string>>{{1, "Identifikations-Nr. 1"}}));
    EXPECT_EQ(q.name, "Voll");
    // The extension is never set on p, so it comes from the loaded file name.
    EXPECT_EQ(q.endung, ".PRJ");
    EXPECT_EQ(q.bemerkung, std::string(254, 'r'));
    EXPECT_EQ(q.vorlagen[1], "/v/ALL.PJT");
    EXPECT_EQ(q.excelDatei, "/d/tab.xls");
    // No Access source was set, so it comes back empty.
    EXPECT_EQ(q.accessDatei, "");
    EXPECT_EQ(q.asciiDatei, "/d/a.txt");
    EXPECT_TRUE(q.tagesDatum);
    // Only the daily-date switch was set; projektDatum stays false while the date text is kept.
    EXPECT_FALSE(q.projektDatum);
    EXPECT_EQ(q.projektDatumText, "03.04.2025");
    EXPECT_DOUBLE_EQ(q.randLinks, 2.25);
    EXPECT_EQ(q.feldSchrift.FaceName(), "Courier New");
    ASSERT_TRUE(q.stempel);
    EXPECT_EQ(q.stempel->name, "stempel.bmp");
    EXPECT_EQ(q.stempel->bytes, "");
    EXPECT_EQ(ProjectVariables()[0], "v1");
    EXPECT_EQ(ProjectVariables()[10], "elf");
    EXPECT_EQ(q.StammValue(1), "Bauherr");
    EXPECT_EQ(q.Stamm(600)->istFormel, 1);
    ASSERT_EQ(q.formCount(), 3);
    EXPECT_EQ(q.formTabelle[2].hausakte, (std::array<uint8_t, 5>{1, 2, 3, 4, 0}));
    EXPECT_EQ(q.formTabelle[1].flagQ, 1);
    EXPECT_TRUE(q.HasHouseFile());
    const SeiteArray& t = q.FindForm(1)->seiten[1];
    EXPECT_EQ(t.felder[6].wert, "sieben");
    EXPECT_EQ(t.felder[3].standardSchrift, 0);
    EXPECT_EQ(t.felder[3].aussehen.schrift.lfWeight, 700);
    ASSERT_EQ(t.extra.size(), 2u);
    EXPECT_EQ(t.extra[0].wert, "12,5");
    EXPECT_EQ(t.extra[0].formel, "F1[2]");
    EXPECT_EQ(t.extra[0].breite, 300);
    EXPECT_EQ(t.extra[0].standardSchrift, 0);
    EXPECT_EQ(t.extra[1].frei, 1);
    EXPECT_EQ(t.extra[1].wert, ""); // a deleted extra field keeps no value
    ASSERT_EQ(t.grafiken.size(), 2u);
    EXPECT_TRUE(t.grafiken[0].eingebettet);
    EXPECT_EQ(t.grafiken[0].bytes, std::string("PNG\0data", 8));
    EXPECT_FALSE(t.grafiken[1].eingebettet);
    EXPECT_EQ(t.grafiken[1].name, "link.jpg");
    EXPECT_EQ(t.hintergrund, "back.bmp");
    EXPECT_EQ(t.hintergrundBytes, "BMxx");
    EXPECT_EQ(t.tabFolge[0].feld, 5);
    ASSERT_EQ(t.images.size(), 2u);
    EXPECT_EQ(t.images[0].bytes, "img1");
    EXPECT_EQ(t.bildGroesser, 1);
    ASSERT_EQ(t.elemente.size(), 3u);
    EXPECT_EQ(t.elemente[0].links, -1);
    EXPECT_EQ(t.elemente[0].attribut, 3);
    EXPECT_EQ(t.elemente[1].text, "Notiz");
    EXPECT_EQ(t.elemente[1].schrift.lfItalic, 1);
    EXPECT_EQ(t.elemente[2].art, 9);
    EXPECT_EQ(q.FindForm(1)->bemerkung, "Identifikations-Nr. 1");

    // Writing the read project gives the same bytes; the old file becomes the backup.
    q.ordner = d.path() + "/";
    // bearbeiter is copied from p so that the second save writes the same value as the first and
    // the bytes can match.
    q.bearbeiter = p->bearbeiter;
    ASSERT_TRUE(SaveProjekt(q));
    std::string second = test::ReadAll(d.file("Voll.PRJ"));
    // Wrapping == in EXPECT_TRUE keeps the binary contents out of the failure message.
    EXPECT_TRUE(second == first);
    // Saving over an existing .PRJ turns the previous file into the .BAK.
    EXPECT_TRUE(test::ReadAll(d.file("Voll.BAK")) == first);
    // The 254-character remark is stored with the length byte 255.
    EXPECT_NE(first.find("\n[BEMERKUNG]\n\xFF" + std::string(254, 'r') + Z(1) + "\n[FORMULARE]\n"),
              std::string::npos);
    // [IMAGES] comes before [FORMSEITEELEMENTS].
    EXPECT_LT(first.find("\n[IMAGES]\n"), first.find("\n[FORMSEITEELEMENTS]\n"));
    // The stamp picture without bytes carries the count 0000000000000.
    EXPECT_NE(first.find(std::string("stempel.bmp\0", 12) + "0000000000000"), std::string::npos);
}

TEST(ProjectFile, BackupIsReplacedByPreviousFile) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Bak");
    // The existing backup must not survive: after two saves the .BAK holds the first save's bytes.
    d.write("Bak.BAK", "old backup");
    p->bemerkung = "eins";
    ASSERT_TRUE(SaveProjekt(*p));
    std::string v1 = test::ReadAll(d.file("Bak.PRJ"));
    p->bemerkung = "zwei";
    ASSERT_TRUE(SaveProjekt(*p));
    EXPECT_EQ(test::ReadAll(d.file("Bak.BAK")), v1);
    EXPECT_NE(test::ReadAll(d.file("Bak.PRJ")), v1);
}

TEST(ProjectFile, SaveFailureIsReported) {
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    // The folder "fehlt" does not exist, so the temporary file cannot be created.
    auto p = MakeProject(ff, d.path() + "/fehlt", "Ro");
    FixedPrompter pr;
    p->prompter = &pr;
    p->MarkModified();
    EXPECT_FALSE(SaveProjekt(*p));
    // A failed save leaves the modified flag set, so the changes still count as unsaved.
    EXPECT_TRUE(p->IsModified());
    ASSERT_EQ(pr.asked.size(), 1u);
    // The message names the temporary file temp$$.PRJ in the project folder and is compared byte
    // for byte, including its non-ASCII byte.
    EXPECT_EQ(pr.asked[0].text,
              "Projektdatei " + d.path() +
                  "/fehlt/temp$$.PRJ \nkann nicht zum schreiben \nge\xF6\x66\x66net werden");
    // A folder in the place of the file: the rename fails, the folder stays.
    MakeDirs(d.path() + "/Dir.PRJ");
    auto q = MakeProject(ff, d.path(), "Dir");
    FixedPrompter pr2;
    q->prompter = &pr2;
    EXPECT_FALSE(SaveProjekt(*q));
    EXPECT_TRUE(DirExists(d.path() + "/Dir.PRJ"));
    // Exactly one message even though the save failed at a later step than in the first half.
    ASSERT_EQ(pr2.asked.size(), 1u);
}

TEST(ProjectFile, TooLongRecordIsRefused) {
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Lang");
    FixedPrompter pr;
    p->prompter = &pr;
    // 200 values of 600 characters put at least 120,000 bytes into the master data.
    for (int i = 1; i <= 200; ++i)
        p->SetStammValue(i, std::string(600, 'x'));
    EXPECT_FALSE(SaveProjekt(*p));
    // The refusal comes before anything is written: no .PRJ exists afterwards.
    EXPECT_FALSE(FileExists(d.file("Lang.PRJ")));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, "Schreibsatz > definition");
}

TEST(ProjectFile, TwoHundredFiftyFiveForms) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Viele");
    // The forms alternate between (0, 1) and (1, 3), so position 254 is form 3 of set 1.
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(p->AddPendingForm(i % 2 ? 1 : 0, i % 2 ? 3 : 1));
    // A 256th form is refused; the form count in [FORMULARE] is a single byte.
    EXPECT_FALSE(p->AddPendingForm(1, 3));
    // The scan runs without a prompter here.
    ASSERT_TRUE(p->SyncForms(ScanSource(p->formSetFolder, "BAY", nullptr)));
    p->SetFieldValue(254, 1, 0, "letzte");
    ASSERT_TRUE(SaveProjekt(*p));
    Projekt q;
    FixedPrompter pr;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = ff.root();
    ASSERT_TRUE(LoadProjekt(q, d.file("Viele.PRJ"), opt));
    EXPECT_EQ(q.formCount(), 255);
    EXPECT_EQ(q.FieldValue(254, 1, 0), "letzte");
    EXPECT_EQ(q.formTabelle[254].kopie, 128);
}

TEST(ProjectFile, WithdrawnFormIsDropped) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Weg");
    ASSERT_TRUE(Add(*p, 0, 1));
    ASSERT_TRUE(Add(*p, 0, 12));
    ASSERT_TRUE(Add(*p, 1, 3));
    p->SetFieldValue(2, 1, 0, "bleibt");
    ASSERT_TRUE(SaveProjekt(*p));
    // The next form set no longer has form 12.
    FormFolder ff2;
    ff2.AddSet("9.80", false);
    Projekt q;
    FixedPrompter pr;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = ff2.root();
    ASSERT_TRUE(LoadProjekt(q, d.file("Weg.PRJ"), opt));
    // The form at position 2 moves down to position 1 and keeps its set, its number and its field
    // value.
    ASSERT_EQ(q.formCount(), 2);
    EXPECT_EQ(q.formTabelle[1].satz, 1);
    EXPECT_EQ(q.formTabelle[1].position, 1);
    EXPECT_EQ(q.FieldValue(1, 1, 0), "bleibt");
    q.ordner = d.path() + "/";
    ASSERT_TRUE(SaveProjekt(q));
    // After resaving, the withdrawn form's set and number words no longer appear anywhere in the
    // file.
    EXPECT_EQ(test::ReadAll(d.file("Weg.PRJ")).find(B16(0) + B16(12)), std::string::npos);
}

TEST(ProjectFile, ReadOnlyFileIsRefused) {
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Nur");
    ASSERT_TRUE(SaveProjekt(*p));
    ::chmod(d.file("Nur.PRJ").c_str(), 0444);
    // The file was made read-only (mode 0444) after saving.
    Projekt q;
    FixedPrompter pr;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = ff.root();
    // Opening is refused at once, and only the first 25 characters of the attribute message are
    // compared.
    EXPECT_FALSE(LoadProjekt(q, d.file("Nur.PRJ"), opt));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text.substr(0, 25), "Attribute der Projektdate");
}

// A file the user merely cannot write (another user's project in a shared
// folder) is no read-only file: it opens, and saving it says it cannot be
// written, leaving the file as it was. Runs as another user in a child.
TEST(ProjectFile, ForeignFileOpensAndSavingItIsRefused) {
    // Switching to another user needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to switch to another user";
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Fremd");
    p->SetStammValue(1, "Kollege");
    ASSERT_TRUE(SaveProjekt(*p));
    ::chmod(d.path().c_str(), 0777); // the shared folder
    ::chmod(ff.dir.path().c_str(), 0755);
    ::chmod(d.file("Fremd.PRJ").c_str(), 0644);
    // Snapshot taken for comparison after the child's failed save.
    const std::string before = test::ReadAll(d.file("Fremd.PRJ"));
    ::fflush(nullptr);
    // Output was flushed before fork so buffered text is not written twice, once by each process.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is set before the user, because after dropping root the process could no
        // longer change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        Projekt q;
        FixedPrompter pr;
        q.prompter = &pr;
        LoadOptions opt;
        opt.formFolder = ff.root();
        // Each failure exits with its own code, which the parent decodes in its message.
        if (!LoadProjekt(q, d.file("Fremd.PRJ"), opt) || q.StammValue(1) != "Kollege")
            ::_exit(11);
        q.SetStammValue(1, "anders");
        if (SaveProjekt(q))
            ::_exit(12);
        // The refusal must be reported exactly once and must name the write failure.
        if (pr.asked.size() != 1 ||
            pr.asked[0].text.find("kann nicht zum schreiben") == std::string::npos)
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A crash or signal in the child counts as failure, not as exit code 0.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 no user switch, 11 not opened, 12 saved, 13 no message";
    // The refused save leaves the file unchanged and creates no backup.
    EXPECT_EQ(test::ReadAll(d.file("Fremd.PRJ")), before);
    EXPECT_FALSE(FileExists(d.file("Fremd.BAK")));
}

// A changed kind and a switched-off master-data link are settings of their
// own: they come back after saving even when the field holds no value.
TEST(ProjectFile, KindAndLinkSurviveWithoutValue) {
    // page is 1-based and is turned into an index below; change applies the setting and kept
    // checks it after the load.
    struct Case {
        const char* what;
        int page, field;
        void (*change)(FeldArray&);
        bool (*kept)(const FeldArray&);
    };
    const Case cases[] = {
        {"kind changed", 2, 3, [](FeldArray& f) { f.artGesetzt = 1, f.art = 5; },
         [](const FeldArray& f) { return f.artGesetzt == 1 && f.art == 5; }},
        {"link off", 2, 4, [](FeldArray& f) { f.stammAus = 1; },
         [](const FeldArray& f) { return f.stammAus == 1; }},
        {"both", 3, 0, [](FeldArray& f) { f.stammAus = 1, f.artGesetzt = 1, f.art = 2; },
         [](const FeldArray& f) { return f.stammAus == 1 && f.artGesetzt == 1 && f.art == 2; }},
    };
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Art");
    ASSERT_TRUE(Add(*p, 0, 12));
    for (const Case& c : cases) {
        FeldArray& f = p->FindForm(0)
                           ->seiten[static_cast<size_t>(c.page - 1)]
                           .felder[static_cast<size_t>(c.field)];
        // Each chosen field starts empty, so what survives cannot be carried by a value entry.
        ASSERT_FALSE(f.HasValue()) << c.what;
        c.change(f);
    }
    ASSERT_TRUE(SaveProjekt(*p));
    Projekt q;
    FixedPrompter pr;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = ff.root();
    ASSERT_TRUE(LoadProjekt(q, d.file("Art.PRJ"), opt));
    for (const Case& c : cases) {
        const FeldArray& f = q.FindForm(0)
                                 ->seiten[static_cast<size_t>(c.page - 1)]
                                 .felder[static_cast<size_t>(c.field)];
        EXPECT_TRUE(c.kept(f)) << c.what;
        EXPECT_FALSE(f.HasValue()) << c.what;
    }
    // Untouched fields still write no entry.
    EXPECT_EQ(q.FindForm(0)->seiten[1].felder[0].artGesetzt, 0);
}

// Damaged files: each reading message comes from a fixture built here.
TEST(ProjectFile, DamagedFileMessages) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Gut");
    ASSERT_TRUE(Add(*p, 1, 3));
    // The value and the element make sure [FORMSEITE] and [FORMSEITEELEMENTS] exist, so both can
    // be damaged.
    p->SetFieldValue(0, 1, 0, "wert");
    p->FindForm(0)->seiten[0].elemente.push_back(GrafikElement{});
    p->FindForm(0)->seiten[0].elemente[0].art = 1;
    ASSERT_TRUE(SaveProjekt(*p));
    const std::string good = test::ReadAll(d.file("Gut.PRJ"));
    // Replaces the first occurrence in a copy of the good file; a marker that is missing is
    // flagged, and the copy is returned unchanged.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string b = good;
        size_t at = b.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            b.replace(at, from.size(), to);
        return b;
    };
    // Start of the only page record: 13 tag characters, then the D5 length, then the record.
    size_t pageAt = good.find("\n[FORMSEITE]\n");
    // 13 for "\n[FORMSEITE]\n" + 5 for the length + 15 bytes of record prefix reaches the first
    // entry.
    size_t entryAt = pageAt + 13 + 5 + 15;
    std::string longValue = good;
    // Offset 3 of the entry is the low byte of its value length; 100 reaches past the end of the
    // record.
    longValue[entryAt + 3] = 100; // D beyond the record
    // Offset 3 of the record is the low byte of the entry count.
    std::string cutEntry = good;
    {
        // Claim two entries in a record that holds one.
        cutEntry[pageAt + 13 + 5 + 3] = 2;
    }
    // Changes the first byte 1 followed by '#' into 1 followed by '?', which this table expects to
    // be read as a damaged element.
    std::string badElement = replace(std::string("\x01#", 2), std::string("\x01?", 2));
    // Each case holds the damaged bytes, the exact expected text and the expected caption; only
    // the miscounted entry case uses a different caption.
    struct Case {
        std::string name, bytes, text, caption;
    } cases[] = {
        {"old", replace("9.83", "7.99"), projmsg::kOutdated, "F E H L E R !"},
        {"new", replace("9.83", "9.91"),
         "Falsche Versionsnummer der Projektdatei\nDatei ist mit Plavoro Version 9.91 erstellt "
         "worden!",
         "F E H L E R !"},
        {"header", replace("[HEADER]", "[HEADEX]"), projmsg::kHeader, "F E H L E R !"},
        {"short", good.substr(0, 200), projmsg::kInvalid, "F E H L E R !"},
        {"magic", replace("ORV", "XRV"), projmsg::kInvalid, "F E H L E R !"},
        {"user", replace("[USERNAME]", "[USERNAMX]"), projmsg::kUsername, "F E H L E R !"},
        {"remark", replace("[BEMERKUNG]", "[BEMERKUNX]"), projmsg::kBemerkung, "F E H L E R !"},
        {"vorlagen", replace("[VORLAGEN]", "[VORLAGEX]"), projmsg::kVorlagen, "F E H L E R !"},
        {"reserve", replace("[RESERVE]", "[RESERVX]"), projmsg::kReserve, "F E H L E R !"},
        {"stamm", replace("[STAMM]", "[STAMX]"), projmsg::kStamm, "F E H L E R !"},
        {"setup", replace("[SETUP]", "[SETUX]"), projmsg::kSetup, "F E H L E R !"},
        {"variablen", replace("[VARIABLEN]", "[VARIABLEX]"), projmsg::kVariablen, "F E H L E R !"},
        {"logo", replace("[LOGO]", "[LOGX]"), projmsg::kLogo, "F E H L E R !"},
        {"remarks", replace("[FORMULARE-BEMERKUNGEN]", "[FORMULARE-BEMERKUNGEX]"),
         projmsg::kFormBemerkung, "F E H L E R !"},
        {"page", replace("[FORMSEITE]", "[FORMSEITX]"), projmsg::kFormseite, "F E H L E R !"},
        {"pagelen", good.substr(0, good.size() - 40), projmsg::kLeseSatz, "F E H L E R !"},
        {"value", longValue, projmsg::kFelddaten, "F E H L E R !"},
        {"entry", cutEntry, projmsg::kLpSl, "A C H T U N G - F E H L E R"},
        {"element", badElement, projmsg::kElementDamaged, "F E H L E R !"},
        {"elements", replace("[FORMSEITEELEMENTS]", "[FORMSEITEELEMENTX]"), projmsg::kElements,
         "F E H L E R !"},
    };
    // Each case writes its own file and loads it with a fresh Projekt and prompter, so exactly one
    // message is recorded per case.
    for (const auto& c : cases) {
        std::string path = d.write(c.name + ".PRJ", c.bytes);
        Projekt q;
        FixedPrompter pr;
        q.prompter = &pr;
        LoadOptions opt;
        opt.formFolder = ff.root();
        EXPECT_FALSE(LoadProjekt(q, path, opt)) << c.name;
        ASSERT_EQ(pr.asked.size(), 1u) << c.name;
        EXPECT_EQ(pr.asked[0].text, c.text) << c.name;
        EXPECT_EQ(pr.asked[0].caption, c.caption) << c.name;
    }
    // A missing form list of the form set.
    FormFolder broken;
    // A form set missing one of its lists; the good project file then fails with kFkorr.
    broken.AddSet("9.80");
    ::unlink((broken.current() + "FKORRA05.SEQ").c_str());
    Projekt q;
    FixedPrompter pr;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = broken.root();
    EXPECT_FALSE(LoadProjekt(q, d.file("Gut.PRJ"), opt));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, projmsg::kFkorr);
}

TEST(ProjectFile, SummaryOfProjectAndOfOtherFiles) {
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Sum");
    p->bemerkung = "Zeile1\nZeile2";
    p->ersteller = "ANNA";
    // Marks the project as archived in its reserve bytes; the summary reports it as archiviert.
    p->reserve[kResArchived] = 1;
    std::string bytes;
    // Serialized and written directly, without SaveProjekt.
    ASSERT_TRUE(SerializeProjekt(*p, bytes));
    d.write("Sum.PRJ", bytes);
    ProjectSummary s = ReadProjectSummary(d.file("Sum.PRJ"));
    EXPECT_TRUE(s.isProject);
    EXPECT_EQ(s.version, "9.83");
    EXPECT_EQ(s.magic, "ORV");
    EXPECT_EQ(s.name, "Sum");
    EXPECT_EQ(s.land, "BAY");
    EXPECT_EQ(s.erstellt, "01.02.2025 10:11");
    EXPECT_EQ(s.ersteller, "ANNA");
    // The summary puts a space in place of the remark's line break.
    EXPECT_EQ(s.bemerkung, "Zeile1 Zeile2");
    EXPECT_EQ(s.archiviert, 1);
    // The change time has 16 characters, the same format as erstellt.
    EXPECT_EQ(s.geaendert.size(), 16u);
    // Plain text without the project layout: not a project, with a fixed remark and no name.
    d.write("x.PRJ", "Hallo Welt");
    ProjectSummary n = ReadProjectSummary(d.file("x.PRJ"));
    EXPECT_FALSE(n.isProject);
    EXPECT_EQ(n.bemerkung, " --- Keine Orv-Projektdatei ---");
    EXPECT_EQ(n.name, "");
    // A version 5 layout: nine-byte name.
    std::string rec = std::string("ORV", 3) + Z(1) + Fixed("ALT", 9) + Fixed("NRW", 4) +
                      "05.06.1999 07:08" + "\x01";
    std::string old = "[VERSION]\n5.10\n[HEADER]\n" + D5(rec.size()) + rec;
    d.write("alt.PRJ", old);
    ProjectSummary o = ReadProjectSummary(d.file("alt.PRJ"));
    EXPECT_TRUE(o.isProject);
    EXPECT_EQ(o.name, "ALT");
    EXPECT_EQ(o.land, "NRW");
    EXPECT_EQ(o.erstellt, "05.06.1999 07:08");
}

TEST(ProjectFile, HostileFilesAreListedAndRefusedWithoutEndingTheProgram) {
    // Header records too short for their fields, lengths past the end: the
    // summary calls them no project and opening reports a damaged file.
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    // A FIFO without a writer would block a plain open for reading, so this case finishes only if
    // both readers decline it without waiting.
    std::string fifo = d.file("warten.PRJ");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> files = {fifo};
    for (const char* name : {"header-3-bytes.PRJ", "header-empty.PRJ", "header-past-end.PRJ"}) {
        std::string bytes = test::ReadAll(test::TestDataDir() + "/hostile/project/" + name);
        // Guards against a missing fixture, which would otherwise pass as an empty file.
        ASSERT_FALSE(bytes.empty()) << name;
        files.push_back(d.write(name, bytes));
    }
    for (const std::string& f : files) {
        ProjectSummary s = ReadProjectSummary(f);
        EXPECT_FALSE(s.isProject) << f;
        EXPECT_EQ(s.bemerkung, kNoProjectRemark) << f;
        Projekt q;
        FixedPrompter pr;
        q.prompter = &pr;
        LoadOptions opt;
        opt.formFolder = ff.root();
        EXPECT_FALSE(LoadProjekt(q, f, opt)) << f;
        // Each refusal is reported exactly once.
        EXPECT_EQ(pr.asked.size(), 1u) << f;
    }
}

TEST(ProjectFile, ATooLongNameIsReportedAsSuch) {
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    // A name of 100,000 characters.
    auto p = MakeProject(ff, d.path(), std::string(100000, 'n'));
    FixedPrompter pr;
    p->prompter = &pr;
    EXPECT_FALSE(SaveProjekt(*p));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, projmsg::kNameTooLong);
    Projekt q;
    q.prompter = &pr;
    LoadOptions opt;
    opt.formFolder = ff.root();
    // Loading through the same path is refused with the same message; the shared prompter now
    // holds two messages.
    EXPECT_FALSE(LoadProjekt(q, p->FullPath(), opt));
    ASSERT_EQ(pr.asked.size(), 2u);
    EXPECT_EQ(pr.asked[1].text, projmsg::kNameTooLong);
}

TEST(ProjectFile, ArchivedProjectOpensItsPdf) {
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Arch");
    ASSERT_TRUE(SaveProjekt(*p));
    std::string b = test::ReadAll(d.file("Arch.PRJ"));
    // 11 is the length of "\n[RESERVE]\n", so this sets the reserve byte kResArchived.
    b[b.find("\n[RESERVE]\n") + 11 + kResArchived] = 1;
    d.write("Arch.PRJ", b);
    std::string opened;
    LoadOptions opt;
    opt.formFolder = ff.root();
    // The callback receives the path of the archive PDF; returning false means it was not opened,
    // and the load fails with kArchived.
    opt.openArchived = [&](const std::string& pdf) {
        opened = pdf;
        return false;
    };
    Projekt q;
    FixedPrompter pr;
    q.prompter = &pr;
    EXPECT_FALSE(LoadProjekt(q, d.file("Arch.PRJ"), opt));
    // The PDF path is the project folder, the name and ".PDF".
    EXPECT_EQ(opened, d.path() + "/Arch.PDF");
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, projmsg::kArchived);
    Projekt r;
    // reImport loads the archived project instead of turning to its PDF.
    opt.reImport = true;
    EXPECT_TRUE(LoadProjekt(r, d.file("Arch.PRJ"), opt));
}

// ---- older versions ----

TEST(OlderVersions, FormSetChoiceRows) {
    // Each row gives the stored version, the land, the form-set folders present, the answer given,
    // the expected kept set (0 means convert to current), the number of Yes/No questions and
    // whether loading must stop.
    struct Case {
        std::string version, land;
        std::vector<std::string> folders;
        bool convert;
        int keep;
        int questions;
        bool stop;
    } cases[] = {
        {"9.55", "BAY", {"8.00", "9.50", "9.80"}, false, 950, 1, false},
        {"9.55", "BAY", {"8.00", "9.60", "9.80"}, false, 960, 1, false},
        {"9.55", "BAY", {"8.00", "9.50", "9.80"}, true, 0, 1, false},
        {"8.20",
         "BAY",
         {"8.00", "8.50", "8.70", "9.00", "9.20", "9.30", "9.40", "9.50", "9.60", "9.70", "9.80"},
         false,
         800,
         1,
         false},
        {"8.60", "BAY", {"8.00", "8.50", "8.70", "9.80"}, false, 870, 1, false},
        {"8.60", "NRW", {"8.00", "8.50", "8.70", "9.80"}, false, 851, 1, false},
        {"8.51", "BAY", {"8.00", "8.50", "9.80"}, false, 851, 1, false},
        {"9.81", "BAY", {"9.70", "9.80"}, false, 0, 0, false},
        {"9.75", "BAY", {"9.80"}, false, 0, 0, false},
        {"9.25", "BAY", {"9.20", "9.80"}, false, 0, 0, true},
    };
    for (const auto& c : cases) {
        TempDir d;
        for (const auto& f : c.folders)
            MakeDirs(d.path() + "/" + f);
        // convert answers Yes and turns the project to the current set; No keeps an older one.
        FixedPrompter pr(c.convert ? Answer::Yes : Answer::No);
        bool stop = false;
        int keep = ChooseFormSet(c.version, c.land, d.path(), &pr, stop);
        EXPECT_EQ(keep, c.keep) << c.version << " " << c.land;
        EXPECT_EQ(stop, c.stop) << c.version;
        // Only Yes/No questions are counted, not plain messages.
        int questions = 0;
        for (const auto& m : pr.asked)
            questions += m.buttons == Buttons::YesNo;
        EXPECT_EQ(questions, c.questions) << c.version << " " << c.land;
        if (c.stop) {
            ASSERT_EQ(pr.asked.size(), 1u);
            // Only the first 40 characters of the missing-history message are compared.
            EXPECT_EQ(pr.asked[0].text.substr(0, 40),
                      std::string(projmsg::kHistoryMissing).substr(0, 40));
        }
    }
    // Kept set 851 is written as version "8.51" but read from folder 8.50; 0 writes the current
    // "9.83".
    EXPECT_EQ(WrittenVersion(851), "8.51");
    EXPECT_EQ(FormSetFolderName(851), "8.50");
    EXPECT_EQ(WrittenVersion(960), "9.60");
    EXPECT_EQ(WrittenVersion(0), "9.83");
}

TEST(OlderVersions, KeptVersionIsWrittenInItsLayout) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    ff.AddSet("8.00");
    ff.AddSet("8.50");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Alt");
    ASSERT_TRUE(Add(*p, 1, 3));
    ASSERT_TRUE(Add(*p, 8, 1));
    p->SetFieldValue(0, 1, 0, "alt");
    p->FindForm(0)->seiten[0].grafiken.push_back(GrafikListe{1, 2, 3, 4, "b.png", true, "xyz"});
    // Serializes in the 8.51 layout.
    p->version = "8.51";
    p->bemerkung = "R";
    FillReserve(*p);
    p->CountPages();
    std::string bytes;
    ASSERT_TRUE(SerializeProjekt(*p, bytes));
    // No [USERNAME], no [LOGO]; the header record is L + 5 N + 319 long.
    EXPECT_EQ(bytes.substr(0, 14), "[VERSION]\n8.51");
    // "[VERSION]\n" (10) + "8.51\n" (5) + "[HEADER]\n" (9) puts the header length at offset 24.
    EXPECT_EQ(bytes.substr(24, 5), D5(2 + 10 + 319));
    EXPECT_EQ(bytes.find("[USERNAME]"), std::string::npos);
    EXPECT_EQ(bytes.find("[LOGO]"), std::string::npos);
    // [HAUSAKTE] is written at 8.51; Version800HasNoHouseFileSection checks that 8.00 leaves it
    // out.
    EXPECT_NE(bytes.find("[HAUSAKTE]"), std::string::npos);
    // Pictures are stored as links.
    EXPECT_NE(bytes.find(std::string("b.png\0", 6)), std::string::npos);
    EXPECT_EQ(bytes.find("#b.png"), std::string::npos);
    d.write("Alt.PRJ", bytes);

    // Reading: asked once; No keeps the old set and writes "8.51" again.
    Projekt q;
    FixedPrompter no(Answer::No);
    q.prompter = &no;
    LoadOptions opt;
    opt.formFolder = ff.root();
    ASSERT_TRUE(LoadProjekt(q, d.file("Alt.PRJ"), opt))
        << (no.asked.empty() ? "" : no.asked.back().text);
    EXPECT_EQ(q.formSetVersion, 851);
    EXPECT_EQ(q.version, "8.51");
    EXPECT_EQ(q.formSetFolder, ff.root() + "8.50/");
    EXPECT_EQ(q.FieldValue(0, 1, 0), "alt");
    EXPECT_TRUE(q.HasHouseFile());
    EXPECT_EQ(q.ersteller, "");
    // The embedded picture comes back as a link.
    EXPECT_FALSE(q.FindForm(0)->seiten[0].grafiken.at(0).eingebettet);
    q.ordner = d.path() + "/";
    // Resaving a kept project writes its old version again.
    ASSERT_TRUE(SaveProjekt(q));
    EXPECT_EQ(test::ReadAll(d.file("Alt.PRJ")).substr(0, 14), "[VERSION]\n8.51");

    // Yes converts it to the current set and format.
    Projekt r;
    // Yes converts the project to the current set, folder and format.
    FixedPrompter yes(Answer::Yes);
    r.prompter = &yes;
    ASSERT_TRUE(LoadProjekt(r, d.file("Alt.PRJ"), opt));
    EXPECT_EQ(r.formSetVersion, 0);
    EXPECT_EQ(r.version, "9.83");
    EXPECT_EQ(r.formSetFolder, ff.root() + "9.80/");
}

TEST(OlderVersions, ConversionTableMovesValues) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    ff.AddSet("8.00");
    ff.AddSet("9.50");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Konv");
    ASSERT_TRUE(Add(*p, 0, 12));
    // Stored as 9.55, which with a 9.50 folder present is kept as 950 when the answer is No.
    p->version = "9.55";
    p->SetFieldValue(0, 2, 6, "wandert"); // page 2, index 7
    p->SetFieldValue(0, 2, 1, "bleibt");
    FeldArray& f = p->FindForm(0)->seiten[1].felder[6];
    f.standardSchrift = 0;
    f.aussehen.schrift.lfWeight = 900;
    p->CountPages();
    std::string bytes;
    ASSERT_TRUE(SerializeProjekt(*p, bytes));
    d.write("Konv.PRJ", bytes);
    // Page 2 index 7 -> page 3 index 1 -> page 3 index 4.
    ff.dir.write("FORMULAR/9.80/KONVTAB.FLD", "BAY0012020007030001\r\nBAY0012030001030004\r\n");
    // The conversion table is only applied after choosing to convert.
    Projekt q;
    FixedPrompter yes(Answer::Yes);
    q.prompter = &yes;
    LoadOptions opt;
    opt.formFolder = ff.root();
    ASSERT_TRUE(LoadProjekt(q, d.file("Konv.PRJ"), opt))
        << (yes.asked.empty() ? "" : yes.asked.back().text);
    // The chained rows move the value to page 3, field 3, and its weight of 900 moves with it.
    EXPECT_EQ(q.FieldValue(0, 3, 3), "wandert");
    EXPECT_EQ(q.FieldValue(0, 2, 6), "");
    EXPECT_EQ(q.FieldValue(0, 2, 1), "bleibt");
    EXPECT_EQ(q.FindForm(0)->seiten[2].felder[3].aussehen.schrift.lfWeight, 900);
    // Kept at 9.50 the table is not applied.
    Projekt r;
    FixedPrompter no(Answer::No);
    r.prompter = &no;
    ASSERT_TRUE(LoadProjekt(r, d.file("Konv.PRJ"), opt));
    EXPECT_EQ(r.version, "9.50");
    // With No the value stays on page 2, field 6.
    EXPECT_EQ(r.FieldValue(0, 2, 6), "wandert");
}

TEST(ProjectFileFuzz, ReaderNeverCrashes) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Fz");
    ASSERT_TRUE(Add(*p, 0, 99));
    ASSERT_TRUE(Add(*p, 1, 3));
    ASSERT_TRUE(Add(*p, 8, 1));
    p->SetStammValue(3, "Stamm");
    p->SetFieldValue(1, 1, 0, "v{f}");
    p->excelDatei = "x.xls";
    p->stempel = std::make_unique<GrafikListe>(GrafikListe{0, 0, 0, 0, "s.bmp", true, "BM"});
    SeiteArray& s = p->FindForm(1)->seiten[0];
    FeldArray x;
    x.frei = 0;
    x.SetWert("e");
    x.standardSchrift = 0;
    s.AddExtraField(x);
    s.grafiken.push_back(GrafikListe{1, 2, 3, 4, "g", true, "abc"});
    s.hintergrund = "h";
    s.tabFolge.assign(kTabEntries, TabEintrag{});
    s.images.push_back(ImageListe{"i"});
    GrafikElement t;
    t.art = 6;
    t.text = "t";
    t.standardSchrift = 0;
    s.elemente.push_back(t);
    ASSERT_TRUE(SaveProjekt(*p));
    // The fuzz corpus is this one valid file, which covers every section filled in above.
    std::vector<std::string> corpus = {test::ReadAll(d.file("Fz.PRJ"))};
    std::string path = d.file("fuzz.PRJ");
    LoadOptions opt;
    opt.formFolder = ff.root();
    // reImport lets files with an archived flag load instead of going to their PDF.
    opt.reImport = true;
    // The form set is scanned once; every iteration reuses the result.
    auto source = ScanSource(ff.current(), "BAY", nullptr);
    // Keys are (set, number); a missing spec is cached as an empty optional too.
    std::map<std::pair<int, int>, std::optional<FormSpec>> cache;
    opt.specSource = [&](int satz, int nummer) {
        auto key = std::make_pair(satz, nummer);
        if (!cache.count(key))
            cache[key] = source(satz, nummer);
        return cache[key];
    };
    int loaded = 0;
    // 1500 mutations of the corpus, each written to the same path and loaded.
    test::RunFuzz(corpus, 1500, [&](const std::string& data) {
        {
            // A plain write: syncing every case would make the run slow.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        Projekt q;
        FixedPrompter pr;
        q.prompter = &pr;
        // A load either succeeds or records at least one message; ParseProjectSummary is run on
        // the raw bytes as well.
        if (LoadProjekt(q, path, opt))
            ++loaded;
        else
            EXPECT_FALSE(pr.asked.empty()); // every refusal says why
        (void)ParseProjectSummary(data);
    });
    // At least one mutation must still load, so mutations are not all rejected.
    EXPECT_GT(loaded, 0);
}

TEST(OlderVersions, Version800HasNoHouseFileSection) {
    ResetVariables();
    FormFolder ff;
    ff.AddSet("9.80");
    ff.AddSet("8.00");
    TempDir d;
    auto p = MakeProject(ff, d.path(), "Acht");
    // Includes form (8, 1), the form used in other cases where HasHouseFile is true.
    ASSERT_TRUE(Add(*p, 8, 1));
    ASSERT_TRUE(Add(*p, 1, 3));
    p->SetFieldValue(1, 1, 2, "x");
    p->version = "8.00";
    FillReserve(*p);
    p->CountPages();
    std::string bytes;
    ASSERT_TRUE(SerializeProjekt(*p, bytes));
    // 8.00 writes no [HAUSAKTE] section.
    EXPECT_EQ(bytes.find("[HAUSAKTE]"), std::string::npos);
    d.write("Acht.PRJ", bytes);
    Projekt q;
    FixedPrompter no(Answer::No);
    q.prompter = &no;
    LoadOptions opt;
    opt.formFolder = ff.root();
    ASSERT_TRUE(LoadProjekt(q, d.file("Acht.PRJ"), opt))
        << (no.asked.empty() ? "" : no.asked.back().text);
    EXPECT_EQ(q.formSetVersion, 800);
    EXPECT_EQ(q.version, "8.00");
    EXPECT_EQ(q.FieldValue(1, 1, 2), "x");
    // The loaded project still reports a house file even though the file has no [HAUSAKTE]
    // section.
    EXPECT_TRUE(q.HasHouseFile());
}
