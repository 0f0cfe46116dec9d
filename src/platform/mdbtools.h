#pragma once
// Runs the mdbtools programs that read Access files (mdb-tables, mdb-export,
// ...) with an argument list, bounded in time and in output: a program that
// hangs on a damaged file, or writes without end, is ended and reported, so
// nothing that waits for it (opening a form, taking over a database) freezes.
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace plavoro {

// The longest a single run may take (30 s unless changed, e.g. by tests).
int MdbToolTimeoutMs();
void SetMdbToolTimeoutMs(int ms);

// The program's standard output; none when it cannot start, fails, takes too
// long or writes too much. `error` (optional) then says which, in German.
std::optional<std::string> RunMdbTool(const QString& program, const QStringList& args,
                                      std::string* error = nullptr);

} // namespace plavoro
