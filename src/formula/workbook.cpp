/*
 * Reads the first worksheet of a spreadsheet file into a Worksheet, a sparse map from one-based
 * (row, column) pairs to cell text. xlsx and ods files are opened as zip archives in memory and
 * their XML parts parsed with QXmlStreamReader. csv text is split by a separator guessed from its
 * first line. xls files are read by a separate reader program whose tab-separated output
 * ParseXlsCells decodes, and FormatXlsCells writes that same format. Numbers become text with a
 * decimal comma, and xlsx cells take their date, time, percent or thousands shape from the
 * workbook's styles. Every reader stops at the sheet's row, column and cell limits, and
 * ReadWorkbookFile picks the reader by extension.
 */
#include "formula/workbook.h"

#include "platform/cp1252.h"
#include "platform/csv.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace plavoro {

void Worksheet::Set(int row, int col, std::string value) {
    // Coordinates outside 1..limit are dropped silently.
    if (row < 1 || col < 1 || row > kMaxSheetRows || col > kMaxSheetCols)
        return;
    // An empty value removes the cell, so Has is false for blank cells and readers can pass empty
    // text without creating entries.
    if (value.empty()) {
        cells_.erase({row, col});
        return;
    }
    // Once the map holds kMaxSheetCells entries, existing cells can still be overwritten but new
    // ones are dropped.
    if (cells_.size() >= kMaxSheetCells && !cells_.count({row, col}))
        return;
    cells_[{row, col}] = std::move(value);
}

std::string Worksheet::Cell(int row, int col) const {
    auto it = cells_.find({row, col});
    // A missing cell reads as empty text, the same as a blank one.
    return it == cells_.end() ? std::string() : it->second;
}

bool Worksheet::Has(int row, int col) const {
    return cells_.count({row, col}) != 0;
}

// "%.15g" keeps at most 15 significant digits and drops trailing zeros: 1234.5 gives "1234,5",
// 1e20 gives "1E+20". NaN and infinities become "#ZAHL!".
std::string SheetNumberText(double v) {
    if (std::isnan(v) || std::isinf(v))
        return "#ZAHL!";
    // -0 compares equal to 0, so "-0" is never produced.
    if (v == 0)
        return "0"; // also for -0
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s(buf);
    for (char& c : s) {
        if (c == '.')
            c = ',';
        else if (c == 'e')
            c = 'E';
    }
    return s;
}

namespace {

// ------------------------------------------------------------------ zip

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which suits a read-only
    // archive.
    void operator()(zip_t* z) const { zip_discard(z); }
};

class ZipArchive {
public:
    // The buffer source is created with freep 0, so libzip neither copies nor frees the bytes;
    // `bytes` must outlive this object. On success the archive owns the source, and on failure the
    // source is freed here.
    explicit ZipArchive(std::string_view bytes) {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
        if (src) {
            zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
            if (z)
                zip_.reset(z);
            else
                zip_source_free(src);
        }
        zip_error_fini(&err);
    }
    bool ok() const { return zip_ != nullptr; }
    // A member's unpacked bytes; none when missing, damaged or too large.
    std::optional<std::string> Read(const std::string& name) const {
        if (!zip_)
            return std::nullopt;
        // Member names are matched without regard to case.
        zip_int64_t i = zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_NOCASE);
        if (i < 0)
            return std::nullopt;
        zip_file_t* f = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(i), 0);
        if (!f)
            return std::nullopt;
        std::string out;
        // Reads in 64 KiB chunks. A read error or a total above kMaxWorkbookPart gives no result
        // at all rather than truncated content; the size is checked before each append.
        char buf[65536];
        bool good = true;
        while (true) {
            zip_int64_t n = zip_fread(f, buf, sizeof buf);
            if (n < 0) {
                good = false;
                break;
            }
            if (n == 0)
                break;
            if (out.size() + static_cast<size_t>(n) > kMaxWorkbookPart) {
                good = false;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        zip_fclose(f);
        if (!good)
            return std::nullopt;
        return out;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> zip_;
};

// ------------------------------------------------------------------ xml helpers

QXmlStreamReader XmlOf(std::string_view xml) {
    return QXmlStreamReader(
        QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
}

// Column letters of a cell reference ("BC12") as a number; 0 when there are none.
int ColumnOfReference(QStringView ref, int* row) {
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        char16_t c = ref[i].toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return 0;
        col = col * 26 + (c - u'A' + 1);
        if (col > kMaxSheetCols)
            return 0;
    }
    long r = 0;
    for (; i < ref.size() && ref[i].isDigit(); ++i) {
        r = r * 10 + ref[i].digitValue();
        if (r > kMaxSheetRows)
            return 0;
    }
    if (row)
        *row = static_cast<int>(r);
    return col;
}

// Collects the text of every <t> element below the current element (rich-text
// runs), leaving out phonetic hints, and returns at its end tag.
QString CollectRuns(QXmlStreamReader& x) {
    QString out;
    // depth counts open elements from the starting one, so the loop ends at its end tag. skip
    // counts open rPh elements, and any <t> inside one is ignored.
    int depth = 1, skip = 0;
    while (depth > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            ++depth;
            if (x.name() == u"rPh")
                ++skip;
            else if (x.name() == u"t" && skip == 0) {
                // readElementText consumes the <t> end tag, so depth is taken back here instead of
                // at an end element.
                out += x.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            }
        } else if (x.isEndElement()) {
            --depth;
            if (x.name() == u"rPh" && skip > 0)
                --skip;
        }
    }
    return out;
}

// toStdString yields UTF-8.
std::string Utf8(const QString& s) {
    return s.toStdString();
}

// ------------------------------------------------------------------ xlsx

std::vector<QString> SharedStrings(std::string_view xml) {
    std::vector<QString> out;
    if (xml.empty())
        return out;
    QXmlStreamReader x = XmlOf(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"si") {
            if (out.size() >= kMaxSheetCells)
                break;
            out.push_back(CollectRuns(x));
        }
    }
    return out;
}

// The archive path of the first worksheet: from the workbook's first <sheet>
// and the workbook's relations, else the usual name.
std::string FirstSheetPath(const ZipArchive& z) {
    const std::string fallback = "xl/worksheets/sheet1.xml";
    auto wb = z.Read("xl/workbook.xml");
    auto rels = z.Read("xl/_rels/workbook.xml.rels");
    if (!wb || !rels)
        return fallback;
    QString rid;
    {
        QXmlStreamReader x = XmlOf(*wb);
        while (!x.atEnd() && rid.isEmpty()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"sheet") {
                for (const auto& a : x.attributes())
                    if (a.name() == u"id")
                        rid = a.value().toString();
                // A first sheet without an id ends the search rather than falling through to a
                // later sheet.
                if (rid.isEmpty())
                    break;
            }
        }
    }
    if (rid.isEmpty())
        return fallback;
    QXmlStreamReader x = XmlOf(*rels);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"Relationship" &&
            x.attributes().value(QStringLiteral("Id")) == rid) {
            QString t = x.attributes().value(QStringLiteral("Target")).toString();
            // Empty targets, ".." and backslashes are not followed; the usual name is read
            // instead.
            if (t.isEmpty() || t.contains(u"..") || t.contains(u'\\'))
                return fallback;
            if (t.startsWith(u'/'))
                return Utf8(t.mid(1));
            return "xl/" + Utf8(t);
        }
    }
    return fallback;
}

// How a cell's number is shown, from its style's number format.
enum class NumberShape {
    General,
    Integer,
    Fixed2,
    Thousands0,
    Thousands2,
    Percent0,
    Percent2,
    Date,
    Time,
    TimeSeconds,
    DateTime
};

// Format ids not listed here, including 0, show as General.
NumberShape ShapeOfBuiltin(int id) {
    switch (id) {
    case 1:
        return NumberShape::Integer;
    case 2:
        return NumberShape::Fixed2;
    case 3:
        return NumberShape::Thousands0;
    case 4:
        return NumberShape::Thousands2;
    case 9:
        return NumberShape::Percent0;
    case 10:
        return NumberShape::Percent2;
    case 14:
    case 15:
    case 16:
    case 17:
        return NumberShape::Date;
    case 18:
    case 20:
        return NumberShape::Time;
    case 19:
    case 21:
    case 45:
    case 46:
    case 47:
        return NumberShape::TimeSeconds;
    case 22:
        return NumberShape::DateTime;
    default:
        return NumberShape::General;
    }
}

// A format code of the workbook's own: its first section, with quoted text,
// escaped characters and bracketed parts (colours, locales) left out.
NumberShape ShapeOfCode(const QString& code) {
    QString plain;
    bool quoted = false;
    int bracket = 0;
    // Backslash, underscore and asterisk skip themselves and the next character. Only the part
    // before the first semicolon outside brackets counts: "#,##0.00;[Red]-#,##0.00" leaves
    // "#,##0.00".
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            ++bracket;
        } else if (c == u']') {
            bracket = std::max(0, bracket - 1);
        } else if (c == u';' && bracket == 0) {
            break;
        } else if (bracket == 0) {
            plain += c.toLower();
        }
    }
    // Letters are lowercased first, so "DD.MM.YYYY" counts as a date. A lone 'm' is a date only
    // when no time letter or digit placeholder appears; in "mm:ss" the 's' makes it TimeSeconds.
    const bool date = plain.contains(u'y') || plain.contains(u'd') || plain.contains(u'j') ||
                      plain.contains(u't');
    const bool time = plain.contains(u'h') || plain.contains(u's');
    if (date && time)
        return NumberShape::DateTime;
    if (date || (plain.contains(u'm') && !time && !plain.contains(u'0') && !plain.contains(u'#')))
        return NumberShape::Date;
    if (time)
        return plain.contains(u's') ? NumberShape::TimeSeconds : NumberShape::Time;
    const qsizetype dot = plain.indexOf(u'.');
    // Any '0' right after the first point selects the two-decimal shapes, so "0.0" also shows two
    // decimals; "#,##0.00" becomes Thousands2.
    const bool decimals = dot >= 0 && dot + 1 < plain.size() && plain[dot + 1] == u'0';
    if (plain.contains(u'%'))
        return decimals ? NumberShape::Percent2 : NumberShape::Percent0;
    if (plain.contains(u','))
        return decimals ? NumberShape::Thousands2 : NumberShape::Thousands0;
    if (plain.contains(u'0') || plain.contains(u'#'))
        return decimals ? NumberShape::Fixed2 : NumberShape::Integer;
    return NumberShape::General;
}

// The number shape of every cell style (the index a cell's "s" names).
std::vector<NumberShape> CellShapes(std::string_view stylesXml) {
    std::vector<NumberShape> out;
    if (stylesXml.empty())
        return out;
    std::map<int, NumberShape> custom;
    QXmlStreamReader x = XmlOf(stylesXml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement() && x.name() == u"cellXfs")
            inCellXfs = false;
        if (!x.isStartElement())
            continue;
        if (x.name() == u"numFmt") {
            bool ok = false;
            const int id = x.attributes().value(QStringLiteral("numFmtId")).toInt(&ok);
            if (ok && custom.size() < 4096)
                custom[id] =
                    ShapeOfCode(x.attributes().value(QStringLiteral("formatCode")).toString());
        } else if (x.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (inCellXfs && x.name() == u"xf") {
            if (out.size() >= 65536)
                break;
            bool ok = false;
            const int id = x.attributes().value(QStringLiteral("numFmtId")).toInt(&ok);
            const auto c = ok ? custom.find(id) : custom.end();
            // A custom code wins over the built-in table for the same id; an xf without a numeric
            // id is General.
            out.push_back(c != custom.end() ? c->second
                          : ok              ? ShapeOfBuiltin(id)
                                            : NumberShape::General);
        }
    }
    return out;
}

// Digits with a decimal comma and, when asked, a point between thousands.
std::string GermanNumber(double v, int decimals, bool thousands) {
    QString t = QString::number(std::abs(v), 'f', decimals);
    QString intPart = t.section(u'.', 0, 0);
    const QString frac = t.section(u'.', 1);
    if (thousands)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, u'.');
    // No "-0,00": a sign only where a digit shows the value is not zero.
    const bool nonZero =
        std::any_of(t.begin(), t.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    QString out = (v < 0 && nonZero ? QStringLiteral("-") : QString()) + intPart;
    if (!frac.isEmpty())
        out += u',' + frac;
    return out.toStdString();
}

std::string ShapedNumber(double v, NumberShape shape, bool date1904) {
    auto dateTime = [&](const char* format) -> std::string {
        // Serial days since the epoch; 1900 counts a 29 February that never was.
        if (!std::isfinite(v) || v < 0 || v > 2958465)
            return SheetNumberText(v);
        double days = std::floor(v);
        QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        // Below 61 the epoch moves one day later. Serials 1 to 59 still name real days, and 60,
        // the day that does not exist, gives the same date as 61.
        if (!date1904 && days < 61)
            epoch = QDate(1899, 12, 31);
        const QDate d = epoch.addDays(static_cast<qint64>(days));
        // The fraction of a day is rounded to milliseconds and then cut to whole seconds: 0.5
        // gives 43200000 ms, that is 12:00:00.
        const int ms = static_cast<int>(std::llround((v - days) * 86400000.0)) / 1000 * 1000;
        const QDateTime dt = QDateTime(d, QTime(0, 0)).addMSecs(ms);
        return dt.toString(QString::fromLatin1(format)).toStdString();
    };
    switch (shape) {
    case NumberShape::Integer:
        return GermanNumber(v, 0, false);
    case NumberShape::Fixed2:
        return GermanNumber(v, 2, false);
    case NumberShape::Thousands0:
        return GermanNumber(v, 0, true);
    case NumberShape::Thousands2:
        return GermanNumber(v, 2, true);
    case NumberShape::Percent0:
        return GermanNumber(v * 100, 0, false) + " %";
    case NumberShape::Percent2:
        return GermanNumber(v * 100, 2, false) + " %";
    case NumberShape::Date:
        return dateTime("dd.MM.yyyy");
    case NumberShape::Time:
        return dateTime("hh:mm");
    case NumberShape::TimeSeconds:
        return dateTime("hh:mm:ss");
    case NumberShape::DateTime:
        return dateTime("dd.MM.yyyy hh:mm");
    case NumberShape::General:
        break;
    }
    return SheetNumberText(v);
}

// Only the first <workbookPr> counts; a missing part or attribute means the 1900 system.
bool Uses1904(std::string_view workbookXml) {
    if (workbookXml.empty())
        return false;
    QXmlStreamReader x = XmlOf(workbookXml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"workbookPr") {
            const auto v = x.attributes().value(QStringLiteral("date1904"));
            return v == u"1" || v == u"true";
        }
    }
    return false;
}

} // namespace

// Shared strings and styles are read in full first, then the sheet in one pass. A cell's text
// depends on its "t" type and, for numbers, on the shape of its "s" style.
std::optional<Worksheet> ReadXlsxSheetXml(std::string_view sheetXml,
                                          std::string_view sharedStringsXml,
                                          std::string_view stylesXml, bool date1904) {
    std::vector<QString> shared = SharedStrings(sharedStringsXml);
    const std::vector<NumberShape> shapes = CellShapes(stylesXml);
    QXmlStreamReader x = XmlOf(sheetXml);
    Worksheet ws;
    bool sawSheet = false;
    int row = 0, nextCol = 1;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"worksheet" || x.name() == u"sheetData") {
            sawSheet = true;
        } else if (x.name() == u"row") {
            bool ok = false;
            int r = x.attributes().value(QStringLiteral("r")).toInt(&ok);
            // A row's "r" attribute sets the row number; without a valid one the row follows the
            // previous one.
            row = ok && r > 0 ? r : row + 1;
            nextCol = 1;
        } else if (x.name() == u"c") {
            int r = 0;
            int col = ColumnOfReference(x.attributes().value(QStringLiteral("r")), &r);
            // A cell without a usable reference takes the column after the previous cell in its
            // row, and the current row.
            if (col == 0)
                col = nextCol;
            if (r == 0)
                r = row;
            nextCol = col + 1;
            const QString type = x.attributes().value(QStringLiteral("t")).toString();
            bool styled = false;
            const int style = x.attributes().value(QStringLiteral("s")).toInt(&styled);
            const NumberShape shape =
                styled && style >= 0 && static_cast<size_t>(style) < shapes.size()
                    ? shapes[static_cast<size_t>(style)]
                    : NumberShape::General;
            QString v;
            bool haveValue = false;
            // Reads up to the cell's end tag. <v> and <is> are read whole, which consumes their
            // end tags, while other children such as a formula only raise depth.
            int depth = 1;
            while (depth > 0 && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (x.name() == u"v") {
                        v = x.readElementText(QXmlStreamReader::IncludeChildElements);
                        haveValue = true;
                    } else if (x.name() == u"is") {
                        v = CollectRuns(x);
                        haveValue = true;
                    } else {
                        ++depth;
                    }
                } else if (x.isEndElement()) {
                    --depth;
                }
            }
            // Cells without a value are skipped, so a styled but empty cell changes nothing.
            if (!haveValue || r < 1)
                continue;
            std::string text;
            if (type == u"s") {
                bool ok = false;
                long long i = v.trimmed().toLongLong(&ok);
                // An index outside the shared strings leaves the text empty, and the cell is not
                // stored.
                if (ok && i >= 0 && static_cast<size_t>(i) < shared.size())
                    text = Utf8(shared[static_cast<size_t>(i)]);
            } else if (type == u"b") {
                text = v.trimmed() == u"1" ? "WAHR" : "FALSCH";
            } else if (type == u"str" || type == u"inlineStr" || type == u"e") {
                text = Utf8(v);
            } else {
                bool ok = false;
                double d = v.trimmed().toDouble(&ok);
                // Values that do not parse as a number are kept as they stand.
                text = ok ? ShapedNumber(d, shape, date1904) : Utf8(v);
            }
            ws.Set(r, col, std::move(text));
        }
    }
    // XML errors, or a part with neither a worksheet nor a sheetData element, give no sheet.
    if (x.hasError() || !sawSheet)
        return std::nullopt;
    return ws;
}

std::optional<Worksheet> ReadXlsx(std::string_view bytes) {
    ZipArchive z(bytes);
    if (!z.ok())
        return std::nullopt;
    // The sheet part is required. The other parts are optional, and missing ones are passed as
    // empty text, which means no shared strings, General shapes everywhere and 1900 dates.
    auto sheet = z.Read(FirstSheetPath(z));
    if (!sheet)
        return std::nullopt;
    auto shared = z.Read("xl/sharedStrings.xml");
    auto styles = z.Read("xl/styles.xml");
    auto workbook = z.Read("xl/workbook.xml");
    return ReadXlsxSheetXml(*sheet, shared ? *shared : std::string(),
                            styles ? *styles : std::string(), workbook && Uses1904(*workbook));
}

// ------------------------------------------------------------------ ods

namespace {

// Attributes are matched by local name and the last match wins. Missing, non-numeric or values
// below 1 give 1, and large counts are capped at 64 times the column limit.
int RepeatOf(const QXmlStreamReader& x, QStringView attr) {
    bool ok = false;
    long n = 0;
    // By local name: the attributes carry the table namespace's prefix.
    for (const auto& a : x.attributes())
        if (a.name() == attr)
            n = a.value().toLong(&ok);
    if (!ok || n < 1)
        return 1;
    return n > kMaxSheetCols * 64L ? kMaxSheetCols * 64 : static_cast<int>(n);
}

// The displayed text of a cell: its paragraphs joined by line breaks, with
// <text:s>, <text:tab> and <text:line-break> spelled out. Returns at the
// cell's end tag.
QString CellText(QXmlStreamReader& x) {
    QString out;
    int depth = 1;
    int paragraphs = 0;
    while (depth > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            ++depth;
            if (x.name() == u"p") {
                if (paragraphs++ > 0)
                    out += u'\n';
            } else if (x.name() == u"s") {
                int c = RepeatOf(x, u"c");
                out += QString(qMin(c, 1024), u' ');
            } else if (x.name() == u"tab") {
                out += u'\t';
            } else if (x.name() == u"line-break") {
                out += u'\n';
            } else if (x.name() == u"annotation") {
                // skipCurrentElement consumes the annotation's end tag, so depth is taken back
                // here.
                x.skipCurrentElement();
                --depth;
            }
        } else if (x.isEndElement()) {
            --depth;
        } else if (x.isCharacters() && depth >= 2 && paragraphs > 0) {
            out += x.text();
        }
        if (out.size() > 65536)
            out.truncate(65536);
    }
    return out;
}

} // namespace

// Only the first table element in a table namespace is read, and reading stops at its end tag.
// Rows are numbered from 1 and advance by each row's repeat count.
std::optional<Worksheet> ReadOdsContentXml(std::string_view contentXml) {
    QXmlStreamReader x = XmlOf(contentXml);
    Worksheet ws;
    int tables = 0;
    int row = 0, col = 1;
    bool done = false;
    while (!x.atEnd() && !done) {
        x.readNext();
        if (x.isEndElement() && x.name() == u"table" && tables == 1) {
            done = true;
            break;
        }
        if (!x.isStartElement())
            continue;
        if (x.name() == u"table" && x.namespaceUri().endsWith(u":table:1.0")) {
            ++tables;
            continue;
        }
        if (tables != 1)
            continue;
        if (x.name() == u"table-row") {
            // After row 2, a row with number-rows-repeated="3" fills rows 3 to 5, and the next row
            // starts at 6.
            int rep = RepeatOf(x, u"number-rows-repeated");
            int first = row + 1;
            // Cells of a repeated row are read once and copied below.
            std::vector<std::pair<int, std::string>> cells;
            col = 1;
            int depth = 1;
            while (depth > 0 && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (x.name() == u"table-cell" || x.name() == u"covered-table-cell") {
                        int crep = RepeatOf(x, u"number-columns-repeated");
                        std::string text = Utf8(CellText(x));
                        // Empty cells still move the column on by their repeat count but store
                        // nothing, so wide runs of empty cells cost nothing.
                        if (!text.empty())
                            for (int k = 0; k < crep && col + k <= kMaxSheetCols; ++k)
                                cells.emplace_back(col + k, text);
                        col += crep;
                        if (cells.size() > kMaxSheetCells)
                            break;
                    } else {
                        ++depth;
                    }
                } else if (x.isEndElement()) {
                    --depth;
                }
            }
            // Repeated empty rows skip the loop entirely. Copying stops before a copy that could
            // push the sheet past its cell cap.
            for (int k = 0; k < rep && first + k <= kMaxSheetRows && !cells.empty(); ++k) {
                if (ws.size() + cells.size() > kMaxSheetCells)
                    break;
                for (const auto& c : cells)
                    ws.Set(first + k, c.first, c.second);
            }
            row = first + rep - 1;
            if (row > kMaxSheetRows)
                row = kMaxSheetRows;
        }
    }
    // Without a table there is no sheet. An XML error after the first table has ended is
    // tolerated, since its rows are complete.
    if (tables == 0 || (x.hasError() && !done))
        return std::nullopt;
    return ws;
}

std::optional<Worksheet> ReadOds(std::string_view bytes) {
    ZipArchive z(bytes);
    if (!z.ok())
        return std::nullopt;
    auto content = z.Read("content.xml");
    if (!content)
        return std::nullopt;
    return ReadOdsContentXml(*content);
}

// ------------------------------------------------------------------ csv

std::optional<Worksheet> ReadCsv(std::string_view bytes) {
    // Text that is valid UTF-8 is kept; anything else is converted from the single-byte code page.
    // A UTF-8 byte-order mark is removed.
    std::string text = IsUtf8(bytes) ? std::string(bytes) : Utf8FromCp1252(bytes);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::string_view first = std::string_view(text).substr(0, text.find('\n'));
    // The first line decides the separator: ';' first, then ',', then tab, else ';'. For example,
    // "a,b;c" uses ';'.
    const char sep = first.find(';') != std::string_view::npos    ? ';'
                     : first.find(',') != std::string_view::npos  ? ','
                     : first.find('\t') != std::string_view::npos ? '\t'
                                                                  : ';';
    Worksheet ws;
    // At most kMaxSheetRows rows are asked for, and fields past the column limit are dropped.
    // Empty fields store nothing, and even empty input gives an empty sheet.
    auto rows = SplitDelimited(text, sep, static_cast<size_t>(kMaxSheetRows));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size() && c < static_cast<size_t>(kMaxSheetCols); ++c)
            ws.Set(static_cast<int>(r) + 1, static_cast<int>(c) + 1, std::move(rows[r][c]));
    return ws;
}

// ------------------------------------------------------------------ xls

namespace {

// "YYYY-MM-DD" as "DD.MM.YYYY".
std::string GermanDate(std::string_view iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-')
        return std::string(iso);
    std::string d = std::string(iso.substr(8, 2)) + "." + std::string(iso.substr(5, 2)) + "." +
                    std::string(iso.substr(0, 4));
    if (iso.size() >= 16)
        d += " " + std::string(iso.substr(11, 5));
    return d;
}

} // namespace

std::optional<Worksheet> ReadXlsFileInProcess(const std::string& diskPath) {
    const void* h = nullptr;
    // A handle left behind by a failed open is closed here; after that the guard closes it on
    // every return.
    if (freexl_open(diskPath.c_str(), &h) != FREEXL_OK) {
        if (h)
            freexl_close(h);
        return std::nullopt;
    }
    std::unique_ptr<const void, int (*)(const void*)> guard(h, freexl_close);
    unsigned int sheets = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return std::nullopt;
    // Only the first sheet is read, and every position within its reported dimensions is visited.
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK)
        return std::nullopt;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
        return std::nullopt;
    Worksheet ws;
    if (rows > static_cast<unsigned>(kMaxSheetRows))
        rows = kMaxSheetRows;
    size_t visited = 0;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            // After 4*kMaxSheetCells visits the sheet read so far is returned as it is.
            if (++visited > 4 * kMaxSheetCells)
                return ws;
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
                continue;
            std::string text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = std::to_string(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = SheetNumberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                if (v.value.text_value)
                    text = v.value.text_value;
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                if (v.value.text_value)
                    text = GermanDate(v.value.text_value);
                break;
            case FREEXL_CELL_TIME:
                if (v.value.text_value)
                    text = v.value.text_value;
                break;
            default:
                break;
            }
            // FreeXL positions start at 0 and are turned into one-based ones. Unknown cell kinds
            // give empty text, which Set ignores, as it ignores columns past the limit.
            ws.Set(static_cast<int>(r) + 1, c + 1, std::move(text));
        }
    }
    return ws;
}

// Writes one line per cell, "row<tab>column<tab>text", in map order. Backslash, tab and newline
// are escaped, so a value never breaks the line or field structure: "a<tab>b" in column 2 of row 3
// becomes 3, tab, 2, tab, a, backslash, t, b, newline.
std::string FormatXlsCells(const Worksheet& ws) {
    std::string out;
    for (const auto& [rc, text] : ws.cells()) {
        out += std::to_string(rc.first) + '\t' + std::to_string(rc.second) + '\t';
        for (char c : text) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
        out += '\n';
    }
    return out;
}

// Reverses FormatXlsCells, and any malformed line rejects the whole input. Numbers must be 1 to 8
// digits within 1..limit, escapes must be one of the three written, and more than kMaxSheetCells
// lines is refused. Empty input gives an empty sheet.
std::optional<Worksheet> ParseXlsCells(std::string_view text) {
    Worksheet ws;
    auto number = [](std::string_view s, int max) -> int {
        if (s.empty() || s.size() > 8)
            return -1;
        int v = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
        }
        return v >= 1 && v <= max ? v : -1;
    };
    size_t cells = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt; // cut off: the reader did not finish
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        size_t t1 = line.find('\t');
        size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos)
            return std::nullopt;
        int row = number(line.substr(0, t1), kMaxSheetRows);
        int col = number(line.substr(t1 + 1, t2 - t1 - 1), kMaxSheetCols);
        if (row < 0 || col < 0 || ++cells > kMaxSheetCells)
            return std::nullopt;
        std::string value;
        std::string_view raw = line.substr(t2 + 1);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                value += raw[i];
                continue;
            }
            if (++i == raw.size())
                return std::nullopt;
            switch (raw[i]) {
            case '\\':
                value += '\\';
                break;
            case 't':
                value += '\t';
                break;
            case 'n':
                value += '\n';
                break;
            default:
                return std::nullopt;
            }
        }
        ws.Set(row, col, std::move(value));
    }
    return ws;
}

namespace {

// The reader program: beside the running program, else in the program folder
// of the build (for the test programs, which live elsewhere).
std::string XlsReaderProgram() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path p = self.parent_path() / "plavoro-xlsread";
        if (std::filesystem::is_regular_file(p, ec))
            return p.string();
    }
#ifdef PLAVORO_BUILD_PROGRAM_DIR
    std::filesystem::path p = std::filesystem::path(PLAVORO_BUILD_PROGRAM_DIR) / "plavoro-xlsread";
    if (std::filesystem::is_regular_file(p, ec))
        return p.string();
#endif
    return std::string();
}

} // namespace

std::optional<Worksheet> ReadXlsFile(const std::string& diskPath) {
    const std::string program = XlsReaderProgram();
    if (program.empty())
        return std::nullopt;
    QProcess proc;
    // Standard output is kept apart from error output, and error output is thrown away so only the
    // cell lines are parsed.
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start(QtPath(program), {QtPath(diskPath)});
    // The reader gets the disk path as its only argument and must start within 5 seconds.
    if (!proc.waitForStarted(5000))
        return std::nullopt;
    // The output is bounded like the sheet: a reader that runs wild is stopped.
    QByteArray out;
    const qint64 limit = qint64(256) << 20;
    QElapsedTimer clock;
    clock.start();
    // Output is collected in steps of up to 100 ms. After 20 seconds, or past 256 MiB of output,
    // the reader is killed and nothing is returned.
    while (proc.state() != QProcess::NotRunning) {
        if (clock.elapsed() > 20000 || out.size() > limit) {
            proc.kill();
            proc.waitForFinished(2000);
            return std::nullopt;
        }
        proc.waitForReadyRead(100);
        out += proc.readAllStandardOutput();
    }
    // Output written just before the exit is collected here.
    out += proc.readAllStandardOutput();
    // A crash or a non-zero exit code gives no sheet, even if some lines were written.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0 || out.size() > limit)
        return std::nullopt;
    return ParseXlsCells(std::string_view(out.constData(), static_cast<size_t>(out.size())));
}

// ------------------------------------------------------------------ by name

bool IsWorkbookName(std::string_view name) {
    // The extension is compared in lower case, so ".XLSX" also counts.
    std::string e = LowerExtension(name);
    return e == ".xls" || e == ".xlsx" || e == ".ods" || e == ".csv";
}

std::optional<Worksheet> ReadWorkbookFile(const std::string& diskPath) {
    std::string e = LowerExtension(diskPath);
    // xls files go to the reader program by path and are never loaded here.
    if (e == ".xls")
        return ReadXlsFile(diskPath);
    if (e != ".xlsx" && e != ".ods" && e != ".csv")
        return std::nullopt;
    // The other formats are read into memory whole, up to 512 MiB.
    auto bytes = ReadFileBytes(diskPath, size_t(512) << 20);
    if (!bytes)
        return std::nullopt;
    if (e == ".xlsx")
        return ReadXlsx(*bytes);
    if (e == ".ods")
        return ReadOds(*bytes);
    return ReadCsv(*bytes);
}

} // namespace plavoro
