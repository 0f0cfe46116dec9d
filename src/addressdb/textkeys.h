#pragma once
// Keys and stamps of the text tables: which field or master datum a stored
// text belongs to, and the time stamp shared by the rows of one group.
#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

namespace plavoro {

// "%3s%02i%02i%02i%02i": state code, set number, form number, page - 1, field number.
std::string FeldTextKey(std::string_view stateCode, int satz, int nummer, int page, int feldNr);
// "%3s%02i%02i%02i%03i" of (state code, set number, -1, -1, master-data number).
std::string StammTextKey(std::string_view stateCode, int satz, int stammNr);
// The table and key of a field: TabelleStamm for a master-data field,
// TabelleFeld otherwise.
struct TextKey {
    const char* table;
    std::string key;
};
TextKey TextKeyFor(std::string_view stateCode, int satz, int nummer, int page, int feldNr,
                   int stammNr);

// The last part of a key: the field number of a TabelleFeld key (last two
// digits), the master-data number of a TabelleStamm key (last three).
std::optional<int> KeyFieldNumber(std::string_view key, bool stammKey);

// "%4d%02d%02d%2d%02d%02d%02d": year, month, day, hour padded with a blank,
// minutes, seconds, hundredths.
std::string GroupStamp(const QDateTime& t);

} // namespace plavoro
