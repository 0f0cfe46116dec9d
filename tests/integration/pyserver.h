#pragma once
// A test server written in Python, run with Debian's interpreter (which has
// the Debian modules the servers need). It prints "PORT <n>" when it listens
// and ends when its standard input closes.
#include "common/testutil.h"

#include <QCoreApplication>
#include <QProcess>

#include <string>

namespace plavoro::test {

inline const char* kDebianPython = "/usr/bin/python3";

inline std::string ServerScript(const std::string& name) {
    return TestDataDir() + "/../integration/net/" + name;
}

// Sockets and processes want an application object; the GoogleTest main has none.
inline void EnsureCoreApp() {
    static int argc = 1;
    static char name[] = "test_integration";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

class PythonServer {
public:
    PythonServer(const std::string& script, const QStringList& args) {
        EnsureCoreApp();
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(kDebianPython,
                    QStringList{QString::fromStdString(ServerScript(script))} + args);
        if (!proc_.waitForStarted(10000))
            return;
        while (proc_.waitForReadyRead(10000)) {
            if (proc_.canReadLine()) {
                const QByteArray line = proc_.readLine().trimmed();
                if (line.startsWith("PORT "))
                    port_ = line.mid(5).toInt();
                break;
            }
        }
    }
    ~PythonServer() {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(2000);
        }
    }
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;
    int port() const { return port_; }

private:
    QProcess proc_;
    int port_ = 0;
};

// A loopback port on which nothing listens.
inline int ClosedPort() {
    std::string out;
    RunProgram(kDebianPython,
               {"-c", "import socket;s=socket.socket();s.bind(('127.0.0.1',0));"
                      "print(s.getsockname()[1])"},
               &out);
    return std::atoi(out.c_str());
}

} // namespace plavoro::test
