/*
 * Converts between Windows-1252 bytes and Unicode one byte or code point at a time, and folds case
 * byte by byte. kHigh covers 0x80 to 0x9F; every other byte is its own code point. The case
 * helpers and the comparisons map both sides through LowerByte.
 */
#include "platform/cp1252.h"

#include <QList>

namespace plavoro {

namespace {
// 0x80..0x9F; zero marks the bytes the code page leaves undefined.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// 0xF7 and 0xDF lie outside the shifted ranges and stay as they are; four pairs outside those
// ranges are listed one by one.
unsigned char UpperByte(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    case 0xFF:
        return 0x9F; // ÿ
    default:
        return c;
    }
}

// The exact inverse of UpperByte, with 0xD7 excluded.
unsigned char LowerByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}
} // namespace

char32_t Cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        char16_t u = kHigh[byte - 0x80];
        // A zero entry returns the byte itself, so the undefined bytes map to themselves.
        return u ? u : byte;
    }
    return byte;
}

char UnicodeToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i) {
        // Searches all 32 entries; a zero entry matches the code point equal to its own byte, so
        // the undefined bytes convert back.
        if (kHigh[i] == cp || (kHigh[i] == 0 && cp == static_cast<char32_t>(0x80 + i)))
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

QString FromCp1252(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char c : bytes)
        out.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(c))));
    return out;
}

std::string ToCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    // toUcs4 joins surrogate pairs, so a character outside the BMP becomes a single '?'.
    for (char32_t cp : text.toUcs4())
        out.push_back(UnicodeToCp1252(cp));
    return out;
}

std::string Utf8FromCp1252(std::string_view bytes) {
    return FromCp1252(bytes).toStdString();
}

std::string Cp1252FromUtf8(std::string_view utf8) {
    return ToCp1252(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string Cp1252Upper(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
    return out;
}

std::string Cp1252Lower(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        c = static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
    return out;
}

// Compares lowered bytes as unsigned values; on an equal start, the shorter side is less: "ABc"
// against "abd" gives -1.
int Cp1252CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = LowerByte(static_cast<unsigned char>(a[i]));
        unsigned char y = LowerByte(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool Cp1252EqualNoCase(std::string_view a, std::string_view b) {
    // The length test runs first, so texts of different length are never compared byte by byte.
    return a.size() == b.size() && Cp1252CompareNoCase(a, b) == 0;
}

} // namespace plavoro
