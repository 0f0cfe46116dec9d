#pragma once
// A small installation for driving the command-line tool through an
// authority's PDF form: the Bavarian set and the general sets the project
// reader asks for.
#include "common/formset_fixture.h"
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
    Installation() { test::WriteSmallInstallation(home); }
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
