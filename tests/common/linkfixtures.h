#pragma once
// Small data files for the data-link tests, made by the tests themselves: an
// SQLite database through Qt Sql, and ".xlsx" / ".ods" workbooks written with
// libzip from their XML parts.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plavoro::test {

// Runs the statements on a new SQLite file; false when one fails.
inline bool MakeSqlite(const std::string& path, const QStringList& statements) {
    const QString name = QStringLiteral("fixture-") + QString::fromStdString(path);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString(path));
        ok = db.open();
        for (const QString& s : statements) {
            QSqlQuery q(db);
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
    int n = 0;
    std::map<int, std::string> rows;
    for (const auto& c : cells) {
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
