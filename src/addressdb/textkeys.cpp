/*
 * Builds the keys under which the text tables file a stored text, one format for a form field and
 * one for a master datum, and reads the trailing number back out of such a key. TextKeyFor chooses
 * the format and KeyFieldNumber undoes its last part. GroupStamp formats the time stamp that the
 * rows of one group share.
 */
#include "addressdb/textkeys.h"

#include <cstdio>

namespace plavoro {

std::string FeldTextKey(std::string_view stateCode, int satz, int nummer, int page, int feldNr) {
    char buf[96];
    // The page is written zero-based, and %3s pads a shorter state code with leading blanks. For
    // example, state "BY", set 3, form 12, page 2 and field 7 give " BY03120107".
    std::snprintf(buf, sizeof buf, "%3s%02i%02i%02i%02i", std::string(stateCode).c_str(), satz,
                  nummer, page - 1, feldNr);
    return buf;
}

std::string StammTextKey(std::string_view stateCode, int satz, int stammNr) {
    char buf[96];
    // The two -1 arguments print as "-1-1", and the master number takes three digits. For example,
    // "BY", set 3 and master number 5 give " BY03-1-1005".
    std::snprintf(buf, sizeof buf, "%3s%02i%02i%02i%03i", std::string(stateCode).c_str(), satz, -1,
                  -1, stammNr);
    return buf;
}

TextKey TextKeyFor(std::string_view stateCode, int satz, int nummer, int page, int feldNr,
                   int stammNr) {
    // Only a positive master number selects the master-data format, so 0 and -1 both fall through
    // to a field key.
    if (stammNr > 0)
        return {"TabelleStamm", StammTextKey(stateCode, satz, stammNr)};
    return {"TabelleFeld", FeldTextKey(stateCode, satz, nummer, page, feldNr)};
}

std::optional<int> KeyFieldNumber(std::string_view key, bool stammKey) {
    // The key is read from its end: " BY03-1-1005" with stammKey yields "005", which is 5. A key
    // that is too short, or whose tail holds a non-digit, gives nullopt.
    const size_t n = stammKey ? 3 : 2;
    if (key.size() < n)
        return std::nullopt;
    int v = 0;
    for (char c : key.substr(key.size() - n)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string GroupStamp(const QDateTime& t) {
    const QDate d = t.date();
    const QTime tm = t.time();
    char buf[64];
    // Milliseconds are cut to hundredths, so 470 ms becomes "47". An hour of 9 is written as " 9",
    // with a blank.
    std::snprintf(buf, sizeof buf, "%4d%02d%02d%2d%02d%02d%02d", d.year(), d.month(), d.day(),
                  tm.hour(), tm.minute(), tm.second(), tm.msec() / 10);
    return buf;
}

} // namespace plavoro
