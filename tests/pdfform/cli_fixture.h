#pragma once
// A small installation for driving the command-line tool through an
// authority's PDF form: the Bavarian set and the general sets the project
// reader asks for.
#include "common/testutil.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace plavoro::test {

struct Installation {
    TempDir home;
    Installation() {
        const std::string v = "FORMULAR/9.80/";
        home.write(v + "FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n");
        home.write(v + "FRAGEBAY.pos", "01010001010001000014a0100000001\r\n");
        for (int s = 1; s <= 11; ++s) {
            char name[32];
            std::snprintf(name, sizeof name, "FKORRA%02d.SEQ", s);
            home.write(v + name, "Satz\r\n");
        }
        home.write("DATEN/.keep", "");
    }
    std::string forms() const { return home.file("FORMULAR/9.80"); }

    // Runs the tool; `rc` receives its exit code (expected 0 without it).
    QJsonObject Cli(std::vector<std::string> args, int* rc = nullptr,
                    std::string* err = nullptr) const {
        args.insert(args.begin(), {"--home", home.path()});
        std::string out, e;
        const int r = test::RunProgram(test::CliPath(), args, &out, &e);
        if (rc)
            *rc = r;
        else
            EXPECT_EQ(r, 0) << args[2] << ": " << e;
        if (err)
            *err = e;
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
};

} // namespace plavoro::test
