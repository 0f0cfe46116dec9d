#pragma once
// Windows code page 1252. Texts of the model are CP1252 bytes; they become
// Unicode only where they meet the user interface or a UTF-8 output.
#include <QString>
#include <string>
#include <string_view>

namespace plavoro {

// One CP1252 byte as a Unicode code point. The five bytes the code page leaves
// undefined map to the C1 control of the same value, so every byte survives a
// round trip.
char32_t Cp1252ToUnicode(unsigned char byte);

// A Unicode code point as CP1252, or '?' when the code page has no such character.
char UnicodeToCp1252(char32_t cp);

QString FromCp1252(std::string_view bytes);
std::string ToCp1252(const QString& text);

std::string Utf8FromCp1252(std::string_view bytes);
std::string Cp1252FromUtf8(std::string_view utf8);

// Upper case of a CP1252 text as the Windows ANSI routines do it (umlauts included,
// "ß" stays).
std::string Cp1252Upper(std::string_view bytes);
std::string Cp1252Lower(std::string_view bytes);
bool Cp1252EqualNoCase(std::string_view a, std::string_view b);
int Cp1252CompareNoCase(std::string_view a, std::string_view b);

} // namespace plavoro
