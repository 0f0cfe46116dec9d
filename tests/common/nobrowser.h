#pragma once
// A PATH for tests of the help commands on a machine without a browser: its
// xdg-open fails as the real one does when nothing is registered for an
// address (exit code 3), or there is no xdg-open at all.
#include "common/testutil.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>

namespace plavoro::test {

class NoBrowser {
public:
    explicit NoBrowser(bool openerPresent) : oldPath_(qgetenv("PATH")) {
        if (openerPresent) {
            const std::string f = dir_.write("xdg-open", "#!/bin/sh\nexit 3\n");
            ::chmod(f.c_str(), 0755);
        }
        qputenv("PATH", QByteArray::fromStdString(dir_.path()));
    }
    ~NoBrowser() { qputenv("PATH", oldPath_); }
    NoBrowser(const NoBrowser&) = delete;
    NoBrowser& operator=(const NoBrowser&) = delete;

private:
    TempDir dir_;
    QByteArray oldPath_;
};

} // namespace plavoro::test
