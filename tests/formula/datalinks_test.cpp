// Data links against real files made here: an SQLite database, workbooks and
// text files.
#include "appcore/prompt.h"
#include "common/linkfixtures.h"
#include "common/testutil.h"
#include "formula/datalinks.h"
#include "formula/dde.h"
#include "formula/workbook.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace plavoro {
namespace {

// A CP1252 model path for a disk path.
std::string Model(const std::string& disk) {
    // The test files have non-ASCII names, so links are given the CP1252 model name that
    // TextFromPath makes from the disk path.
    return TextFromPath(disk);
}

// An SQLite file with a non-ASCII name. It holds three customers, an empty table Leer and a view
// Koelner. The SQL is written in UTF-8, while the lookups expect CP1252 results such as "Wei\xDF".
struct Db {
    test::TempDir dir;
    std::string path;
    Db() {
        path = dir.path() + "/Bäume und Maß.db";
        EXPECT_TRUE(test::MakeSqlite(
            path, {"CREATE TABLE Kunden (Nr INTEGER, Name TEXT, Ort VARCHAR(40), Seit DATE)",
                   "INSERT INTO Kunden VALUES (1, 'Müller', 'Köln', '2001-02-03')",
                   "INSERT INTO Kunden VALUES (2, 'Weiß', 'Gießen', '2002-03-04')",
                   "INSERT INTO Kunden VALUES (3, 'Schulz', 'Köln', '2003-04-05')",
                   "CREATE TABLE Leer (A TEXT)",
                   "CREATE VIEW Koelner AS SELECT Nr, Name FROM Kunden WHERE Ort = 'Köln'"}));
    }
};

TEST(LinkDescriptor, ArgumentsAreReadAsTheFormulaWroteThem) {
    struct Case {
        const char* text;
        // Kind 0 marks text that must not parse as a descriptor at all.
        int kind; // 0: no descriptor
        std::vector<std::string> args;
    };
    // Kind names ignore case and surrounding spaces. MDB and XLS arguments lose their quotes, but
    // ASC arguments keep them. ASC may leave out its line. MDB with three arguments, XLS with one,
    // an unknown kind or empty text give no descriptor.
    const Case cases[] = {
        {"MDB;Kunden;Name;Nr;=2", kLinkAccess, {"Kunden", "Name", "Nr", "=2"}},
        {"  mdb ; Kunden ;\"Name\";  Nr  ;=\"M\xFCller\"",
         kLinkAccess,
         {"Kunden", "Name", "Nr",
          "=\"M\xFC"
          "ller\""}},
        {"xls;2;3", kLinkExcel, {"2", "3"}},
        {"XLS;\"2\";\"3\"", kLinkExcel, {"2", "3"}},
        {"ASC;\"2\";3", kLinkAscii, {"\"2\"", "3"}},
        {"ASC;2", kLinkAscii, {"2", ""}},
        // The last argument runs to the end: a condition may hold ";".
        {"MDB;T;D;L;=\"a;b\"", kLinkAccess, {"T", "D", "L", "=\"a;b\""}},
        {"MDB;T;D;L", 0, {}},
        {"XLS;2", 0, {}},
        {"DOC;1;2", 0, {}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        auto d = ParseLinkDescriptor(c.text);
        if (c.kind == 0) {
            EXPECT_FALSE(d.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->kind, c.kind) << c.text;
        EXPECT_EQ(d->args, c.args) << c.text;
    }
    // An argument keeps at most 259 characters.
    auto d = ParseLinkDescriptor("XLS;" + std::string(400, '7') + ";1");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->args[0].size(), kLinkArgLength);
}

TEST(LinkDescriptor, QueriesRoundTripAndRefuseWhatCannotBeQuoted) {
    // The quoted text value, even with ")" and ";" inside, is copied into the SQL. Parsing the
    // result gives back the same table, columns, operator and unquoted value, with textValue set.
    auto sql = BuildAccessQuery("Kunden", "Name", "Nr", "<=\"x));\"");
    ASSERT_TRUE(sql);
    EXPECT_EQ(*sql, "Select DISTINCTROW [Kunden].[Name],[Kunden].[Nr] FROM [Kunden] WHERE "
                    "(([Kunden].[Nr]<=\"x));\"));");
    auto q = ParseAccessQuery(*sql);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->table, "Kunden");
    EXPECT_EQ(q->display, "Name");
    EXPECT_EQ(q->link, "Nr");
    EXPECT_EQ(q->op, LinkOperator::Le);
    EXPECT_EQ(q->value, "x));");
    EXPECT_TRUE(q->textValue);

    // A table name holding "]", an operator outside the comparison set, and an empty display
    // column are all refused.
    EXPECT_FALSE(BuildAccessQuery("K]; DROP TABLE Kunden; --", "Name", "Nr", "=1"));
    EXPECT_FALSE(BuildAccessQuery("Kunden", "Name", "Nr", "LIKE 1"));
    EXPECT_FALSE(BuildAccessQuery("Kunden", "", "Nr", "=1"));
    // A query text of another shape is not taken.
    EXPECT_FALSE(ParseAccessQuery("Select * FROM [Kunden];"));
    // Only the exact shape that BuildAccessQuery writes is accepted; a field taken from another
    // table does not parse.
    EXPECT_FALSE(
        ParseAccessQuery("Select DISTINCTROW [A].[B],[C].[D] FROM [A] WHERE (([A].[D]=1));"));

    // Text and date values get quotes, while a long value stays bare.
    EXPECT_EQ(BuildCondition("=", "M\xFCller", kFieldText), "=\"M\xFCller\"");
    EXPECT_EQ(BuildCondition(">", "5", kFieldLong), ">5");
    EXPECT_EQ(BuildCondition("<>", "01.02.2003", kFieldDate), "<>\"01.02.2003\"");
}

TEST(AsciiLink, ReadsTheFieldOfTheLine) {
    test::TempDir dir;
    std::string f = dir.write("Maße.asc", "a;b;c\r\nd;e\nx;y;z\nganze Zeile ohne Trenner\n"
                                          "\xFC;\xDF\n");
    const std::string name = Model(f);
    struct Case {
        int column, line;
        std::string want;
    } cases[] = {
        {2, 3, "y"},
        {4, 3, "#Fehler: Spalte nicht vorhanden "},
        {2, 1, "b"},
        {2, 2, "e"}, // the "\r" of a Windows line is no part of the value
        {1, 4, "ganze Zeile ohne Trenner"},
        {2, 4, "#Fehler: Spalte nicht vorhanden "},
        {2, 5, "\xDF"},
        {1, 6, "#Fehler: Zeile nicht vorhanden "},
        {1, 0, "#keine Zeile"},
        {0, 1, "#keine Spalte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAscLink(f, name, c.column, c.line), c.want) << c.column << "/" << c.line;
    // The error text carries the model name passed in, not the disk path.
    EXPECT_EQ(ReadAscLink(dir.file("fehlt.asc"), "FEHLT.ASC", 1, 1), "#Dateifehler:FEHLT.ASC");
    // A folder where a file was expected gives the same file error as a missing file.
    EXPECT_EQ(ReadAscLink(dir.path(), "ORDNER", 1, 1), "#Dateifehler:ORDNER");

    // Through the link list: read on every evaluation, never cached.
    TDDEList links;
    // The fields are access, excel and ascii, in that order. The trailing spaces on the ASCII name
    // must not stop the file from being found.
    LinkFiles files{"", "", name + "  "};
    std::string v;
    ASSERT_TRUE(links.ResolveLink("ASC;2;3", files, v));
    EXPECT_EQ(v, "y");
    // Rewriting the file changes the next result at once: ASCII links are read on every call and
    // never added to the list.
    dir.write("Maße.asc", "1\n2\nneu;Wert\n");
    ASSERT_TRUE(links.ResolveLink("ASC;2;3", files, v));
    EXPECT_EQ(v, "Wert");
    // With no line given, the line is empty, and the text is "#keine Zeile".
    ASSERT_TRUE(links.ResolveLink("ASC;1", files, v));
    EXPECT_EQ(v, "#keine Zeile");
    EXPECT_EQ(links.size(), 0u);
}

TEST(DatabaseLink, LooksUpTheFirstMatchingRowAndCachesIt) {
    Db db;
    // FixedPrompter records every message box. Successful lookups must not show any.
    FixedPrompter pr;
    TDDEList links;
    links.SetPrompter(&pr);
    LinkFiles files{Model(db.path), "", ""};
    struct Case {
        const char* descriptor;
        // Each lookup returns the first matching row. "m\xFCller" finds Müller, so text matching
        // here ignores case. "<>1" gives Nr 2. A failing condition, or a value holding "OR 1=1",
        // gives #Bezug. Unlisted tables or columns, sqlite_master, a "]" in a name, and LIKE all
        // give #Request.
        std::string want;
    } cases[] = {
        {"MDB;Kunden;Name;Nr;=2", "Wei\xDF"},
        {"MDB;Kunden;Ort;Name;=\"m\xFCller\"", "K\xF6ln"},
        {"MDB;Kunden;Name;Nr;>2", "Schulz"},
        {"MDB;Kunden;Name;Nr;<>1", "Wei\xDF"},
        {"MDB;Kunden;Name;Seit;>=\"2002-01-01\"", "Wei\xDF"},
        {"MDB;Koelner;Name;Nr;>=2", "Schulz"},
        {"MDB;Kunden;Name;Nr;=9", "#Bezug"},
        // Names the database does not list, and a value that is only a value.
        {"MDB;Kunden;Passwort;Nr;=1", "#Request"},
        {"MDB;Kunden]; DROP TABLE Kunden; --;Name;Nr;=1", "#Request"},
        {"MDB;Kunden;Name;Nr;=1 OR 1=1", "#Bezug"},
        {"MDB;Kunden;Name;Nr;=\"x\" OR \"1\"=\"1\"", "#Bezug"},
        {"MDB;Kunden;Name;Nr;LIKE 1", "#Request"},
        {"MDB;sqlite_master;name;type;=\"table\"", "#Request"},
    };
    for (const auto& c : cases) {
        std::string v;
        ASSERT_TRUE(links.ResolveLink(c.descriptor, files, v)) << c.descriptor;
        EXPECT_EQ(v, c.want) << c.descriptor;
    }
    EXPECT_TRUE(pr.asked.empty());
    // The number of cached links, used to show that the next lookup adds none.
    const size_t count = links.size();

    // The same descriptor in other fields (other spelling) finds the link.
    std::string v;
    // Different case and spacing of the same descriptor map to the cached link, so the list does
    // not grow.
    ASSERT_TRUE(links.ResolveLink("mdb; kunden ;NAME;nr;=2", files, v));
    EXPECT_EQ(v, "Wei\xDF");
    EXPECT_EQ(links.size(), count);

    // The database changes: the cached value stays until the refresh.
    ASSERT_TRUE(test::MakeSqlite(db.path, {"UPDATE Kunden SET Name = 'Weiß-Neu' WHERE Nr = 2",
                                           "DELETE FROM Kunden WHERE Nr = 3"}));
    ASSERT_TRUE(links.ResolveLink("MDB;Kunden;Name;Nr;=2", files, v));
    EXPECT_EQ(v, "Wei\xDF");
    links.RefreshLinks();
    ASSERT_TRUE(links.ResolveLink("MDB;Kunden;Name;Nr;=2", files, v));
    EXPECT_EQ(v, "Wei\xDF-Neu");
    ASSERT_TRUE(links.ResolveLink("MDB;Kunden;Name;Nr;>2", files, v));
    EXPECT_EQ(v, "#Bezug");
    // Nothing the descriptors held was run: the table is whole.
    ASSERT_TRUE(links.ResolveLink("MDB;Kunden;Name;Nr;=1", files, v));
    EXPECT_EQ(v, "M\xFCller");
}

TEST(DatabaseLink, MissingAndUnknownFilesGiveTheirTexts) {
    test::TempDir dir;
    FixedPrompter pr;
    TDDEList links;
    links.SetPrompter(&pr);
    std::string v;
    // Missing files give #Database and #Tabelle, each with a "FEHLER" message box.
    LinkFiles missing{Model(dir.file("fehlt.mdb")), Model(dir.file("fehlt.xlsx")), ""};
    ASSERT_TRUE(links.ResolveLink("MDB;T;D;L;=1", missing, v));
    EXPECT_EQ(v, "#Database");
    ASSERT_TRUE(links.ResolveLink("XLS;1;1", missing, v));
    EXPECT_EQ(v, "#Tabelle");
    ASSERT_EQ(pr.asked.size(), 2u);
    EXPECT_EQ(pr.asked[0].caption, "FEHLER");
    EXPECT_EQ(pr.asked[0].text, "Access-Datei nicht vorhanden!");
    EXPECT_EQ(pr.asked[1].text,
              "Excel-Datei nicht vorhanden,\noder Datei enth\xE4lt keine Tabelle!");
    // A file type no service opens: the program cannot be "started".
    LinkFiles other{Model(dir.write("notiz.txt", "x")), Model(dir.write("bild.png", "x")), ""};
    ASSERT_TRUE(links.ResolveLink("MDB;T;D;L;=1", other, v));
    EXPECT_EQ(v, "#Appl");
    ASSERT_TRUE(links.ResolveLink("XLS;1;1", other, v));
    EXPECT_EQ(v, "#Appl");
    EXPECT_EQ(pr.asked.size(), 2u);
}

TEST(WorkbookLink, ReadsCellsOfEveryFormat) {
    test::TempDir dir;
    // The same cells are written as xlsx, ods, csv and xls. In the ods file, the first row holds
    // Fläche. The repeated row then gives rows 2 and 3, each with two empty cells, Straße in C and
    // 12.5 in D. In the csv file, row 2 has two empty fields, a quoted field holding ";" and
    // doubled quotes, and 12,5.
    std::string xlsx = dir.file("Übersicht.xlsx");
    ASSERT_TRUE(test::WriteXlsx(xlsx, {{"A1", "Fläche"},
                                       {"B3", "Straße"},
                                       {"C3", "12.5", true},
                                       {"D3", "1234567", true},
                                       {"AA10", "weit"}}));
    std::string ods = dir.file("Übersicht.ods");
    ASSERT_TRUE(test::WriteOds(
        ods, "<table:table-row><table:table-cell><text:p>Fläche</text:p></table:table-cell>"
             "</table:table-row><table:table-row table:number-rows-repeated=\"2\">"
             "<table:table-cell table:number-columns-repeated=\"2\"/><table:table-cell>"
             "<text:p>Straße</text:p></table:table-cell><table:table-cell office:value-type="
             "\"float\" office:value=\"12.5\" xmlns:office=\"urn:oasis:names:tc:opendocument:"
             "xmlns:office:1.0\"><text:p>12,50</text:p></table:table-cell></table:table-row>"));
    std::string csv = dir.write("Übersicht.csv", "Fl\xE4"
                                                 "che;x\r\n;;\"Stra\xDF"
                                                 "e;\"\"1\"\"\";12,5\r\n");

    // The row and column are counted from zero in XlsBytes, so {2,1} is column 2, row 3 in a
    // descriptor.
    std::string xls = dir.write("Übersicht.xls", test::XlsBytes({{0, 0, u"Fl\u00E4che"},
                                                                 {2, 1, u"Stra\u00DFe"},
                                                                 {2, 2, u"", 12.5, false},
                                                                 {2, 3, u"", 42, false, true}}));
    FixedPrompter pr;
    TDDEList links;
    links.SetPrompter(&pr);
    // Numbers come back with a decimal comma and no thousands separators. AA10 is column 27, row
    // 10. An unwritten cell gives an empty text and column 0 gives #Link. The ods float cell
    // yields its shown text "12,50", not its value. The csv field is unquoted with its doubled
    // quotes undone.
    struct Case {
        std::string file;
        const char* descriptor;
        std::string want;
    } cases[] = {
        {xlsx, "XLS;1;1",
         "Fl\xE4"
         "che"},
        {xlsx, "XLS;2;3",
         "Stra\xDF"
         "e"},
        {xlsx, "XLS;3;3", "12,5"},
        {xlsx, "XLS;4;3", "1234567"},
        {xlsx, "XLS;27;10", "weit"},
        {xlsx, "XLS;5;5", ""},
        {xlsx, "XLS;0;1", "#Link"},
        {ods, "XLS;1;1",
         "Fl\xE4"
         "che"},
        {ods, "XLS;3;2",
         "Stra\xDF"
         "e"},
        {ods, "XLS;4;3", "12,50"},
        {xls, "XLS;1;1",
         "Fl\xE4"
         "che"},
        {xls, "XLS;2;3",
         "Stra\xDF"
         "e"},
        {xls, "XLS;3;3", "12,5"},
        {xls, "XLS;4;3", "42"},
        {xls, "XLS;1;3", ""},
        {csv, "XLS;3;2",
         "Stra\xDF"
         "e;\"1\""},
        {csv, "XLS;4;2", "12,5"},
    };
    for (const auto& c : cases) {
        LinkFiles files{"", Model(c.file), ""};
        std::string v;
        ASSERT_TRUE(links.ResolveLink(c.descriptor, files, v)) << c.descriptor;
        EXPECT_EQ(v, c.want) << c.file << " " << c.descriptor;
    }
    EXPECT_TRUE(pr.asked.empty());
}

// RefreshLinks must not stop at the damaged first workbook: that link keeps its old result while
// the second one is updated.
TEST(WorkbookLink, RefreshGoesOnPastAFailingWorkbook) {
    test::TempDir dir;
    std::string a = dir.file("a.xlsx"), b = dir.file("b.xlsx");
    ASSERT_TRUE(test::WriteXlsx(a, {{"A1", "alt-a"}}));
    ASSERT_TRUE(test::WriteXlsx(b, {{"A1", "alt-b"}}));
    TDDEList links;
    std::string v;
    LinkFiles fa{"", Model(a), ""}, fb{"", Model(b), ""};
    ASSERT_TRUE(links.ResolveLink("XLS;1;1", fa, v));
    ASSERT_TRUE(links.ResolveLink("XLS;1;1", fb, v));
    ASSERT_EQ(links.size(), 2u);
    // The first workbook is damaged, the second changed.
    ASSERT_EQ(std::remove(a.c_str()), 0);
    dir.write("a.xlsx", "kein Archiv");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(test::WriteXlsx(b, {{"A1", "neu-b"}}));
    links.RefreshLinks();
    // at() follows the order in which the links were created.
    EXPECT_EQ(links.at(0).result, "alt-a");
    EXPECT_EQ(links.at(1).result, "neu-b");
}

TEST(LinkList, FiftyLinksAtMost) {
    test::TempDir dir;
    std::string x = dir.file("z.xlsx");
    ASSERT_TRUE(test::WriteXlsx(x, {{"A1", "1"}}));
    FixedPrompter pr;
    TDDEList links;
    links.SetPrompter(&pr);
    LinkFiles files{"", Model(x), dir.write("t.asc", "a;b\n")};
    std::string v;
    for (int i = 1; i <= kMaxLinks; ++i)
        ASSERT_TRUE(links.ResolveLink("XLS;1;" + std::to_string(i), files, v)) << i;
    // kMaxLinks distinct descriptors fill the list to 50.
    EXPECT_EQ(links.size(), 50u);
    // The 51st new descriptor yields no value; known ones and text files still do.
    EXPECT_FALSE(links.ResolveLink("XLS;1;51", files, v));
    EXPECT_TRUE(links.ResolveLink("XLS;1;1", files, v));
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(links.ResolveLink("ASC;2;1", files, v));
    EXPECT_EQ(v, "b");
    EXPECT_EQ(links.size(), 50u);

    // Creating a 51st from the formula bar shows the maximum message.
    struct NoDialogs : LinkDialogs {
        int asked = 0;
        std::optional<std::string> ChooseDataFile(int, const std::string&,
                                                  const std::string&) override {
            ++asked;
            return std::nullopt;
        }
        std::optional<std::string> ChooseAccessLink(DDEInterface&, const std::string&) override {
            ++asked;
            return std::nullopt;
        }
        std::optional<std::pair<int, int>> ChooseCell(int) override {
            ++asked;
            return std::nullopt;
        }
    } dialogs;
    EXPECT_FALSE(links.CreateLink(kLinkExcel, files, dialogs));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].caption, "A C H T U N G !");
    EXPECT_EQ(pr.asked[0].text, "Die maximale Anzahl von DDE-Verkn\xFCpfungen wurde erreicht!");
    EXPECT_EQ(dialogs.asked, 0);
}

TEST(LinkList, CreateLinkAsksForTheFileAndReadsTheNewValue) {
    test::TempDir dir;
    std::string x = dir.file("Maß.xlsx");
    ASSERT_TRUE(test::WriteXlsx(x, {{"B2", "zwei"}}));
    // Returns the chosen file, or nothing while file is empty, records each dialog title, and
    // always picks cell column 2, row 2.
    struct Dialogs : LinkDialogs {
        std::string file;
        std::vector<std::string> titles;
        std::optional<std::string> ChooseDataFile(int, const std::string& title,
                                                  const std::string&) override {
            titles.push_back(title);
            if (file.empty())
                return std::nullopt;
            return file;
        }
        std::optional<std::string> ChooseAccessLink(DDEInterface&, const std::string&) override {
            return std::nullopt;
        }
        std::optional<std::pair<int, int>> ChooseCell(int) override { return std::pair{2, 2}; }
    } dialogs;
    FixedPrompter pr;
    TDDEList links;
    links.SetPrompter(&pr);
    LinkFiles files;
    // No file chosen: the message, no link.
    EXPECT_FALSE(links.CreateLink(kLinkAscii, files, dialogs));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, "\nEs wurde keine Datei gew\xE4hlt");
    EXPECT_EQ(pr.asked[0].caption, "F E H L E R !");
    EXPECT_FALSE(links.CreateLink(kLinkAccess, files, dialogs));
    EXPECT_EQ(pr.asked.back().text, "Es wurde keine Datenbank gew\xE4hlt");
    EXPECT_EQ(dialogs.titles,
              (std::vector<std::string>{"ASCII-Datei w\xE4hlen", "Datenbank w\xE4hlen"}));
    EXPECT_EQ(links.size(), 0u);

    dialogs.file = Model(x);
    // Creating the link returns the descriptor text, writes the chosen file into files.excel and
    // reads B2 right away.
    auto d = links.CreateLink(kLinkExcel, files, dialogs);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, "@(XLS;2;2)");
    EXPECT_EQ(files.excel, Model(x));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.at(0).result, "zwei");
    // The formula that uses it finds the link made.
    std::string v;
    ASSERT_TRUE(links.ResolveLink("XLS;2;2", files, v));
    EXPECT_EQ(v, "zwei");
    EXPECT_EQ(links.size(), 1u);
}

// A service that never answers, counting what it is asked.
struct SilentService {
    int requests = 0;
    int connects = 0;
};

// A service that never answers: Request retries kRequestTries times over a single connection, then
// returns 0 with no result and no message box.
TEST(DdeClient, ARequestWithoutAnswerReturnsZeroAfterItsTries) {
    auto counts = std::make_shared<SilentService>();
    struct Conversation : DdeConversation {
        std::shared_ptr<SilentService> c;
        std::optional<std::string> Request(const std::string&) override {
            ++c->requests;
            return std::nullopt;
        }
    };
    RegisterDdeService("stumm", [counts](const std::string&) {
        ++counts->connects;
        auto conv = std::make_unique<Conversation>();
        conv->c = counts;
        return conv;
    });
    FixedPrompter pr;
    DDEInterface dde;
    dde.SetPrompter(&pr);
    dde.SetService("stumm");
    dde.SetTopic("x");
    EXPECT_EQ(dde.Request("Data"), 0);
    EXPECT_EQ(counts->requests, DDEInterface::kRequestTries);
    EXPECT_EQ(counts->connects, 1);
    EXPECT_FALSE(dde.result().has_value());
    EXPECT_EQ(dde.GetData(), 0u);
    EXPECT_TRUE(pr.asked.empty());
    EXPECT_FALSE(DDEInterface::Busy());
    // Registering nullptr removes the service, so the next Connect fails with 0 and shows no
    // message.
    RegisterDdeService("stumm", nullptr);

    // An unknown service: the connection fails silently.
    dde.Disconnect();
    dde.SetService("stumm");
    EXPECT_EQ(dde.Connect(), 0);
    EXPECT_TRUE(pr.asked.empty());
}

// Errors 0 and kDdeErrExecAckTimeout count as success. kDdeErrNotProcessed and 0x4010 fail without
// a message. A code outside the table fails and shows "Unknown case.".
TEST(DdeClient, ErrorsAreEvaluatedAsTheTableSays) {
    FixedPrompter pr;
    DDEInterface dde;
    dde.SetPrompter(&pr);
    EXPECT_TRUE(dde.EvaluateError(0));
    EXPECT_TRUE(dde.EvaluateError(kDdeErrExecAckTimeout));
    EXPECT_FALSE(dde.EvaluateError(kDdeErrNotProcessed));
    EXPECT_FALSE(dde.EvaluateError(0x4010));
    EXPECT_TRUE(pr.asked.empty());
    EXPECT_FALSE(dde.EvaluateError(0x1234));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].caption, "General Error");
    EXPECT_EQ(pr.asked[0].text, "Unknown case.");
}

TEST(DdeClient, FieldNamesSplitTheAnswer) {
    struct Conversation : DdeConversation {
        std::string answer;
        std::optional<std::string> Request(const std::string&) override { return answer; }
    };
    std::string answer;
    std::string topic;
    // RegisterDdeService returns the factory it replaces, so the built-in msaccess service can be
    // put back at the end.
    DdeServiceFactory builtIn = RegisterDdeService("msaccess", [&](const std::string& t) {
        topic = t;
        auto c = std::make_unique<Conversation>();
        c->answer = answer;
        return c;
    });
    DDEInterface dde;
    std::string names, types = "unber\xFChrt";
    answer = "A\tB";
    // Kind 1 asks for a query topic and kind 0 for a table topic. A one-line answer sets only the
    // names and leaves types as they were. A second line becomes the types.
    EXPECT_EQ(dde.FieldNames(1, "Abfrage", "db.mdb", names, types), 1);
    EXPECT_EQ(topic, "db.mdb;QUERY Abfrage");
    EXPECT_EQ(names, "A\tB");
    EXPECT_EQ(types, "unber\xFChrt");
    answer = "A\tB\r\n10\t4";
    EXPECT_EQ(dde.FieldNames(0, "Tabelle", "db.mdb", names, types), 1);
    EXPECT_EQ(topic, "db.mdb;TABLE Tabelle");
    EXPECT_EQ(types, "10\t4");
    RegisterDdeService("msaccess", builtIn);
}

// The msaccess service opens the SQLite file. Tables are listed tab-separated, and views appear in
// the query list instead.
TEST(DatabaseService, ListsTablesQueriesAndFieldTypes) {
    Db db;
    DDEInterface dde;
    dde.SetService("msaccess");
    dde.SetTopic(Model(db.path));
    ASSERT_EQ(dde.Connect(), 1);
    EXPECT_EQ(dde.TableList().value_or("-"), "Kunden\tLeer");
    EXPECT_EQ(dde.QueryList().value_or("-"), "Koelner");
    std::string names, types;
    ASSERT_EQ(dde.FieldNames(0, "Kunden", Model(db.path), names, types), 1);
    EXPECT_EQ(names, "Nr\tName\tOrt\tSeit");
    // INTEGER maps to 4, TEXT and VARCHAR to 10, and DATE to 8.
    EXPECT_EQ(types, "4\t10\t10\t8");
    // A table the file lacks gives 0.
    EXPECT_EQ(dde.FieldNames(0, "Fehlt", Model(db.path), names, types), 0);
}

// Column names are read from their brackets and types from the text after the tabs, such as "Long
// Integer" or "Memo/Hyperlink (255)".
TEST(MdbSchema, ColumnLinesGiveNamesAndTypeCodes) {
    const std::string schema = "CREATE TABLE [Kunden]\n (\n\t[Nr]\t\t\tLong Integer, \n"
                               "\t[Name]\t\t\tText (50), \n\t[Notiz]\t\t\tMemo/Hyperlink (255), \n"
                               "\t[Seit]\t\t\tDateTime, \n\t[Preis]\t\t\tCurrency\n);\n";
    auto f = ParseMdbSchema(schema);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].name, "Nr");
    EXPECT_EQ(f[0].type, kFieldLong);
    EXPECT_EQ(f[1].type, kFieldText);
    EXPECT_EQ(f[2].type, kFieldMemo);
    EXPECT_EQ(f[3].type, kFieldDate);
    EXPECT_EQ(f[4].type, kFieldCurrency);
    // Other quoting of the names, and lines that are no columns.
    f = ParseMdbSchema("-- comment\nCREATE TABLE \"A\"\n (\n\t\"Ma\xC3\x9F\"\t\t\tDouble\n);\n");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].name, "Ma\xC3\x9F");
    EXPECT_EQ(f[0].type, kFieldDouble);
}

} // namespace
} // namespace plavoro
