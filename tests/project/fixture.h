#pragma once
// A small installation of form sets for the project tests.
#include "common/testutil.h"

#include <cstdio>
#include <string>

namespace plavoro::test {

inline std::string PosLine(int form, int page, int nr, char kind, int index) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i\r\n", form, page, nr,
                  100, 100, 14, kind, 40, 0, index);
    return buf;
}

// A form folder with the current set and, optionally, older version folders.
// State BAY: form 99 (2 pages), form 1 (1 page), form 12 (3 pages, 7 fields on page 2).
// A01: form 3 (one page, fields a, A, a). A08: form 1 (house file outline).
struct FormFolder {
    TempDir dir;
    std::string root() const { return dir.path() + "/FORMULAR/"; }
    void AddSet(const std::string& version, bool withForm12 = true) {
        std::string v = "FORMULAR/" + version + "/";
        dir.write(
            v + "FKORRBAY.SEQ",
            "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n" +
                std::string(withForm12 ? "12 0 0 0 0 0 0 0 0 0 0 |Baubeschreibung|\r\n" : "") +
                "99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
        for (int s = 1; s <= 11; ++s) {
            char name[32];
            std::snprintf(name, sizeof name, "FKORRA%02i.SEQ", s);
            std::string body = "Satz\r\n";
            if (s == 1)
                body += "3 0 0 0 0 0 0 0 0 0 0 |Wohnfl\xE4\x63he|\r\n";
            if (s == 8)
                body += "1 0 0 0 0 0 1 0 0 0 1 |Hausakte|\r\n";
            dir.write(v + name, body);
        }
        std::string bay = PosLine(99, 1, 1, 'a', 1) + PosLine(99, 2, 1, 'a', 1) +
                          PosLine(1, 1, 1, 'a', 1) + PosLine(1, 1, 2, 'x', 2);
        for (int i = 1; i <= 7; ++i)
            bay += PosLine(12, 2, i, 'a', i);
        bay += PosLine(12, 1, 1, 'a', 1) + PosLine(12, 3, 1, 'a', 1) + PosLine(12, 3, 2, 'a', 2) +
               PosLine(12, 3, 3, 'a', 3) + PosLine(12, 3, 4, 'a', 4);
        dir.write(v + "FRAGEBAY.pos", bay);
        dir.write(v + "FRAGEA01.pos",
                  PosLine(3, 1, 1, 'a', 1) + PosLine(3, 1, 2, 'A', 2) + PosLine(3, 1, 3, 'a', 3));
        dir.write(v + "FRAGEA08.pos", PosLine(1, 1, 1, 'a', 1));
    }
    std::string current() const { return root() + "9.80/"; }
};

} // namespace plavoro::test
