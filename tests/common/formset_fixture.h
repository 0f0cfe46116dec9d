#pragma once
// A small form set written into a test folder: state sets with the master-data
// form 99 (two pages), form 1 (one page) and form 12 (three pages), general
// set A01 with form 3, and the house-file outline A08 with one folder.
#include "common/testutil.h"

#include <cstdio>
#include <string>
#include <vector>

namespace plavoro::test {

// One line of a field-position file: form, page, number, position, kind letter, value index.
inline std::string PosLine(int form, int page, int nr, char kind, int index, int x = 100,
                           int y = 100) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i\r\n", form, page, nr, x,
                  y, 14, kind, 40, 0, index);
    return buf;
}

// The general sets A01 to A11 into the form-set folder `v` (relative to
// `dir`): A01 with form 3, A08 the house-file outline with one folder.
inline void WriteGeneralSets(const TempDir& dir, const std::string& v) {
    for (int set = 1; set <= 11; ++set) {
        char name[32];
        std::snprintf(name, sizeof name, "FKORRA%02i.SEQ", set);
        std::string body = "Satz " + std::to_string(set) + "\r\n";
        if (set == 1)
            body += "3 0 0 0 0 0 0 0 0 0 0 |Wohnfl\xE4\x63he|\r\n";
        if (set == 8)
            body += "1 0 0 0 0 0 1 0 0 0 1 |Hausakte|\r\n";
        dir.write(v + name, body);
    }
    dir.write(v + "FRAGEA01.pos", PosLine(3, 1, 1, 'a', 1) + PosLine(3, 1, 2, 'n', 2));
    dir.write(v + "FRAGEA08.pos", PosLine(1, 1, 1, 'a', 1));
}

// Writes the form set into `<root>/FORMULAR/<version>/` for the given states;
// returns that folder (with "/").
inline std::string WriteFixtureFormSet(const TempDir& dir, const std::vector<std::string>& states,
                                       const std::string& version = "9.80") {
    std::string v = "FORMULAR/" + version + "/";
    std::string pos = PosLine(99, 1, 1, 'a', 1) + PosLine(99, 1, 2, 'a', 2) +
                      PosLine(99, 2, 1, 'a', 1) + PosLine(1, 1, 1, 'a', 1) +
                      PosLine(1, 1, 2, 'x', 2) + PosLine(12, 1, 1, 'a', 1) +
                      PosLine(12, 2, 1, 'a', 1) + PosLine(12, 3, 1, 'a', 1);
    for (const auto& s : states) {
        dir.write(v + "FKORR" + s + ".SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
                                            "12 0 0 0 0 0 0 0 0 0 0 |Baubeschreibung %s|\r\n"
                                            "99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
        dir.write(v + "FRAGE" + s + ".pos", pos);
    }
    WriteGeneralSets(dir, v);
    return dir.path() + "/" + v;
}

// The smallest installation the command-line tool works in: the Bavarian set
// with form 1 (by default one text field; `positions` is its field-position
// file), the general sets without forms, and a project folder DATEN. Returns
// the form-set folder (with "/").
inline std::string
WriteSmallInstallation(const TempDir& home,
                       const std::string& positions = "01010001010001000014a0100000001\r\n") {
    const std::string v = "FORMULAR/9.80/";
    home.write(v + "FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n");
    home.write(v + "FRAGEBAY.pos", positions);
    for (int s = 1; s <= 11; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "FKORRA%02d.SEQ", s);
        home.write(v + name, "Satz\r\n");
    }
    home.write("DATEN/.keep", "");
    return home.path() + "/" + v;
}

} // namespace plavoro::test
