/*
 * Builds data files for the data-link tests. MakeSqlite runs statements through a temporary Qt Sql
 * connection; WriteXlsx and WriteOds assemble XML parts as strings and pack them with WriteZip.
 * XlsBytes instead returns a legacy workbook's bytes: it lays out the BIFF8 record stream, then
 * wraps it in a compound file of one FAT sector, one directory sector and the stream's sectors.
 */
#pragma once
// Small data files for the data-link tests, made by the tests themselves: an
// SQLite database through Qt Sql, and ".xlsx" / ".ods" workbooks written with
// libzip from their XML parts.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plavoro::test {

// Runs the statements on a new SQLite file; false when one fails.
inline bool MakeSqlite(const std::string& path, const QStringList& statements) {
    // The path in the connection name keeps fixtures for different files on separate connections.
    const QString name = QStringLiteral("fixture-") + QString::fromStdString(path);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString(path));
        ok = db.open();
        for (const QString& s : statements) {
            QSqlQuery q(db);
            // After a failed open or a failed statement, ok stays false and the short-circuit
            // skips every later statement.
            ok = ok && q.exec(s);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A zip archive with the given members.
inline bool WriteZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& members) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, bytes] : members) {
        // The source points at the caller's bytes without owning them, and libzip reads sources
        // only at zip_close, so the members must outlive the close; they do for the whole call.
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// One cell of a fixture workbook: a text (shared string) or a number.
struct FixtureCell {
    std::string ref; // "B3"
    std::string text;
    bool number = false;
};

// Escapes only &, < and >, which is enough for element text such as the shared strings; quotes
// stay as they are.
inline std::string XmlEscape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '&')
            o += "&amp;";
        else if (c == '<')
            o += "&lt;";
        else if (c == '>')
            o += "&gt;";
        else
            o += c;
    }
    return o;
}

// An ".xlsx" with one worksheet (UTF-8 texts).
inline bool WriteXlsx(const std::string& path, const std::vector<FixtureCell>& cells) {
    std::string shared, sheet;
    // Text cells take shared-string indices 0, 1, 2... in input order, the same order their
    // entries go into sharedStrings.xml.
    int n = 0;
    // Keyed by row number so rows come out in ascending order; cells within a row keep input
    // order.
    std::map<int, std::string> rows;
    for (const auto& c : cells) {
        // "B3" gives d = 1 and row 3; a ref without digits makes substr throw std::out_of_range.
        size_t d = c.ref.find_first_of("0123456789");
        int row = std::stoi(c.ref.substr(d));
        if (c.number) {
            rows[row] += "<c r=\"" + c.ref + "\"><v>" + c.text + "</v></c>";
        } else {
            rows[row] += "<c r=\"" + c.ref + "\" t=\"s\"><v>" + std::to_string(n++) + "</v></c>";
            shared += "<si><t>" + XmlEscape(c.text) + "</t></si>";
        }
    }
    for (const auto& [r, xml] : rows)
        sheet += "<row r=\"" + std::to_string(r) + "\">" + xml + "</row>";
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The sheet is reached only through relationship rId7 to worksheets/daten.xml, so a reader
    // must follow the relationships file rather than assume a worksheet name.
    return WriteZip(
        path,
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
         {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" +
                                 rns +
                                 "\"><sheets><sheet name=\"Tabelle1\" sheetId=\"1\" r:id=\"rId7\"/>"
                                 "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId7\" Type=\"" +
              rns + "/worksheet\" Target=\"worksheets/daten.xml\"/></Relationships>"},
         {"xl/worksheets/daten.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns +
                                         "\"><sheetData>" + sheet + "</sheetData></worksheet>"},
         {"xl/sharedStrings.xml",
          "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\">" + shared + "</sst>"}});
}

// An ".ods" whose first table holds `contentRows` (the <table:table-row>
// elements, UTF-8).
inline bool WriteOds(const std::string& path, const std::string& contentRows) {
    // The second table holds the text falsch, so a reader that takes cells from any table but the
    // first shows up in the tests.
    return WriteZip(
        path,
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"content.xml",
          "<?xml version=\"1.0\"?><office:document-content "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
          "<office:spreadsheet><table:table table:name=\"Eins\">" +
              contentRows +
              "</table:table><table:table table:name=\"Zwei\"><table:table-row><table:table-cell>"
              "<text:p>falsch</text:p></table:table-cell></table:table-row></table:table>"
              "</office:spreadsheet></office:body></office:document-content>"}});
}

} // namespace plavoro::test

namespace plavoro::test {

// A ".xls" (BIFF8 in a compound file) with one worksheet, written by hand:
// text cells go to the shared-string table (UTF-16), numbers to NUMBER
// records and whole numbers to RK records. Enough for a reader, no formats.
struct XlsCell {
    int row, col; // from 0
    std::u16string text;
    double number = 0;
    bool isText = true;
    bool whole = false;
};

inline std::string XlsBytes(const std::vector<XlsCell>& cells) {
    auto u16 = [](std::string& o, unsigned v) {
        o.push_back(static_cast<char>(v & 0xFF));
        o.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::string& o, unsigned long v) {
        u16(o, static_cast<unsigned>(v & 0xFFFF));
        u16(o, static_cast<unsigned>((v >> 16) & 0xFFFF));
    };
    auto record = [&](std::string& o, unsigned type, const std::string& data) {
        u16(o, type);
        u16(o, static_cast<unsigned>(data.size()));
        o += data;
    };
    // The same header opens the globals (kind 0x0005) and the worksheet (kind 0x0010).
    auto bof = [&](unsigned kind) {
        std::string d;
        u16(d, 0x0600);
        u16(d, kind);
        u16(d, 0x0DBB);
        u16(d, 0x07CC);
        u32(d, 0);
        u32(d, 6);
        return d;
    };
    // Globals, with the sheet's offset filled in once known.
    std::string sst;
    unsigned long strings = 0;
    // Each text cell, in input order, adds its length in characters, a flag byte and its UTF-16
    // code units.
    for (const auto& c : cells)
        if (c.isText) {
            ++strings;
            u16(sst, static_cast<unsigned>(c.text.size()));
            sst.push_back(1); // UTF-16
            for (char16_t ch : c.text)
                u16(sst, ch);
        }
    std::string sstRecord;
    u32(sstRecord, strings);
    u32(sstRecord, strings);
    sstRecord += sst;
    std::string cp;
    u16(cp, 1200);
    const std::u16string name = u"Tabelle1";
    auto globals = [&](unsigned long sheetOffset) {
        std::string g;
        record(g, 0x0809, bof(0x0005));
        record(g, 0x0042, cp);
        std::string bs;
        u32(bs, sheetOffset);
        bs.push_back(0);
        bs.push_back(0);
        // Name length, then flag 0 for one byte per character: each UTF-16 unit is cut to its low
        // byte.
        bs.push_back(static_cast<char>(name.size()));
        bs.push_back(0);
        for (char16_t ch : name)
            bs.push_back(static_cast<char>(ch));
        record(g, 0x0085, bs);
        record(g, 0x00FC, sstRecord);
        record(g, 0x000A, std::string());
        return g;
    };
    // The globals hold the sheet's offset, which is their own size, so this first pass only
    // measures. The offset field is always four bytes, so the second pass has the same length and
    // its offset points right behind the globals.
    std::string stream = globals(0);
    stream = globals(static_cast<unsigned long>(stream.size()));
    // Cells at A1 and B3 (row 2, column 1) give rows 3 and cols 2.
    int rows = 0, cols = 0;
    for (const auto& c : cells) {
        rows = std::max(rows, c.row + 1);
        cols = std::max(cols, c.col + 1);
    }
    record(stream, 0x0809, bof(0x0010));
    std::string dim;
    u32(dim, 0);
    u32(dim, static_cast<unsigned long>(rows));
    u16(dim, 0);
    u16(dim, static_cast<unsigned>(cols));
    u16(dim, 0);
    record(stream, 0x0200, dim);
    // Walks the cells in the string table's order and counts only text cells, so the k-th text
    // cell gets index k.
    unsigned long sstIndex = 0;
    for (const auto& c : cells) {
        std::string d;
        u16(d, static_cast<unsigned>(c.row));
        u16(d, static_cast<unsigned>(c.col));
        u16(d, 15); // the default cell format
        if (c.isText) {
            u32(d, sstIndex++);
            record(stream, 0x00FD, d);
        } else if (c.whole) {
            // A whole number 7 is stored as (7 << 2) | 2 = 30.
            u32(d, (static_cast<unsigned long>(static_cast<long>(c.number)) << 2) | 2);
            record(stream, 0x027E, d);
        } else {
            std::string b(8, '\0');
            std::memcpy(b.data(), &c.number, 8);
            record(stream, 0x0203, d + b);
        }
    }
    record(stream, 0x000A, std::string());
    // Streams below 4096 bytes would live in the mini stream: pad past it.
    if (stream.size() < 4096)
        stream.resize(4096, '\0');
    // Rounds up to whole 512-byte sectors; the 4096-byte minimum gives 8.
    if (stream.size() % 512)
        stream.resize(stream.size() + 512 - stream.size() % 512, '\0');
    const unsigned long streamSectors = static_cast<unsigned long>(stream.size() / 512);

    // The compound file: header, FAT (sector 0), directory (1), stream (2...).
    std::string f;
    f += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    f += std::string(16, '\0');
    u16(f, 0x003E);
    u16(f, 0x0003);
    u16(f, 0xFFFE);
    u16(f, 9);
    u16(f, 6);
    f += std::string(6, '\0');
    u32(f, 0);          // directory sectors (version 3)
    u32(f, 1);          // FAT sectors
    u32(f, 1);          // first directory sector
    u32(f, 0);          // transaction
    u32(f, 4096);       // mini stream cut-off
    u32(f, 0xFFFFFFFE); // first mini FAT sector
    u32(f, 0);
    u32(f, 0xFFFFFFFE); // first DIFAT sector
    u32(f, 0);
    u32(f, 0); // the FAT is sector 0
    // The other 108 FAT locations stay unused; with them the header is exactly 512 bytes, so
    // sector 0 starts right after it.
    for (int i = 1; i < 109; ++i)
        u32(f, 0xFFFFFFFF);
    std::string fat;
    u32(fat, 0xFFFFFFFD);
    u32(fat, 0xFFFFFFFE);
    // Stream sector s lies in file sector s + 2, so its entry points at s + 3 and the last one
    // ends the chain. With 8 stream sectors, sectors 2 to 8 point to 3 to 9.
    for (unsigned long s = 0; s < streamSectors; ++s)
        u32(fat, s + 1 < streamSectors ? s + 3 : 0xFFFFFFFE);
    while (fat.size() < 512)
        u32(fat, 0xFFFFFFFF);
    f += fat;
    // Each entry is 128 bytes: the name in 32 UTF-16 units, its byte length with terminator (18
    // for Workbook), type, colour, links, start sector and size.
    auto entry = [&](const std::u16string& n, int type, unsigned long child, unsigned long start,
                     unsigned long size) {
        std::string e;
        for (size_t i = 0; i < 32; ++i)
            u16(e, i < n.size() ? n[i] : 0);
        u16(e, n.empty() ? 0 : static_cast<unsigned>((n.size() + 1) * 2));
        e.push_back(static_cast<char>(type));
        e.push_back(1); // black
        u32(e, 0xFFFFFFFF);
        u32(e, 0xFFFFFFFF);
        u32(e, child);
        e += std::string(16 + 4 + 16, '\0');
        u32(e, start);
        u32(e, size);
        u32(e, 0);
        return e;
    };
    // The root's child link names entry 1, the Workbook stream at sector 2; two empty entries fill
    // the directory sector to 512 bytes.
    f += entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
    f += entry(u"Workbook", 2, 0xFFFFFFFF, 2, static_cast<unsigned long>(stream.size()));
    f += entry(u"", 0, 0xFFFFFFFF, 0, 0);
    f += entry(u"", 0, 0xFFFFFFFF, 0, 0);
    f += stream;
    return f;
}

} // namespace plavoro::test
