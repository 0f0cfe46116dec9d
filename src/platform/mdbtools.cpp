/*
 * Runs one external program per call and collects its standard output under a shared time limit
 * and an output cap. The limit is kept in an atomic, so SetMdbToolTimeoutMs can change it while
 * RunMdbTool reads it on another thread. Each run reads the value once into a deadline that covers
 * both starting the program and reading from it.
 */
#include "platform/mdbtools.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <atomic>

namespace plavoro {

namespace {

std::atomic<int> g_timeoutMs{30000};
// Standard output may reach 256 MiB before the run is ended; the error text keeps only its last
// 4096 bytes.
constexpr qsizetype kMaxOutput = qsizetype(256) << 20;
constexpr qsizetype kMaxErrorText = 4096;

} // namespace

int MdbToolTimeoutMs() {
    return g_timeoutMs;
}

void SetMdbToolTimeoutMs(int ms) {
    // Zero or negative values become 1 ms, because a negative QDeadlineTimer would never expire.
    g_timeoutMs = ms > 0 ? ms : 1;
}

std::optional<std::string> RunMdbTool(const QString& program, const QStringList& args,
                                      std::string* error) {
    auto fail = [&](const QString& why) -> std::optional<std::string> {
        if (error)
            *error = why.toStdString();
        return std::nullopt;
    };
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QDeadlineTimer deadline(MdbToolTimeoutMs());
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
        return fail(QStringLiteral("%1 kann nicht gestartet werden.").arg(program));
    QByteArray out, err;
    auto stop = [&p] {
        p.kill();
        p.waitForFinished(1000);
    };
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            stop();
            return fail(QStringLiteral("%1 hat nach %2 s nicht geantwortet und wurde beendet.")
                            .arg(program)
                            .arg(MdbToolTimeoutMs() / 1000.0));
        }
        // Waits at most 200 ms per round, so the deadline is checked often. The +1 keeps the wait
        // at 1 ms or more once the deadline has just run out.
        p.waitForReadyRead(static_cast<int>(std::min<qint64>(200, deadline.remainingTime() + 1)));
        out += p.readAllStandardOutput();
        // Read the errors as well: a full pipe would stop the program.
        err += p.readAllStandardError();
        // Keeps the tail of the error text, e.g. 5000 collected bytes shrink to the last 4096.
        if (err.size() > kMaxErrorText)
            err = err.right(kMaxErrorText);
        if (out.size() > kMaxOutput) {
            stop();
            return fail(QStringLiteral("%1: die Ausgabe ist zu gro\u00DF.").arg(program));
        }
    }
    // Collects what arrived between the last read and the end of the process.
    out += p.readAllStandardOutput();
    err += p.readAllStandardError();
    // A crash or any non-zero exit code counts as failure, with the kept error text as the reason.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return fail(QStringLiteral("%1 ist fehlgeschlagen: %2")
                        .arg(program, QString::fromLocal8Bit(err.left(kMaxErrorText)).trimmed()));
    return out.toStdString();
}

} // namespace plavoro
