#include "common/testutil.h"

#include "platform/fsutil.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace plavoro::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "plavoro-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string p = file(name);
    MakeDirs(DirName(p));
    if (!WriteFileAtomic(p, bytes))
        throw std::runtime_error("cannot write " + p);
    return p;
}

std::string ReadAll(const std::string& path) { return ReadFileBytes(path).value_or(std::string()); }

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out,
               std::string* err, const std::vector<std::string>& env) {
    QProcess p;
    QStringList a;
    for (const auto& s : args)
        a << QString::fromStdString(s);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& kv : env) {
        size_t eq = kv.find('=');
        e.insert(QString::fromStdString(kv.substr(0, eq)), QString::fromStdString(kv.substr(eq + 1)));
    }
    p.setProcessEnvironment(e);
    p.start(QString::fromStdString(program), a);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput().toStdString();
    if (err)
        *err = p.readAllStandardError().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::string CliPath() {
    const char* p = std::getenv("PLAVORO_CLI");
    return p ? p : "plavoro-cli";
}

std::string DemoDir() {
    const char* p = std::getenv("PLAVORO_DEMO_DIR");
    return p ? p : "";
}

} // namespace plavoro::test
