/*
 * Gives the fuzz harnesses a private scratch folder, a Qt GUI application and one way to stop on a
 * failed property. ScratchDir makes its folder on the first call and registers its removal at
 * exit; WriteScratch and ClearScratch both work inside that folder. EnsureGuiApplication makes an
 * offscreen QGuiApplication only when none exists yet. Fail prints its message and aborts, so the
 * fuzzer and the replay runner both report the input.
 */
#include "fuzzutil.h"

#include "platform/sanitizer_defaults.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace plavoro::fuzz {

namespace fs = std::filesystem;

const std::string& ScratchDir() {
    // Never destroyed, so the exit handler that removes the folder can still name it.
    static const std::string* dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X characters in
        // place, which is why the pattern is a writable string.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plavoro-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            Fail("cannot make a scratch folder");
        auto* d = new std::string(pattern + "/");
        // This is registered inside the one-time initializer, so it runs once per process; by then
        // the static already holds the folder, so calling ScratchDir again just returns it.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(ScratchDir(), ec);
        });
        return d;
    }();
    return *dir;
}

std::string WriteScratch(std::string_view relPath, std::string_view bytes) {
    fs::path p = fs::path(ScratchDir()) / fs::path(relPath);
    std::error_code ec;
    // An error here is not checked directly; it shows up as the failed stream checked below.
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checking after close catches a failed open, a failed write and a failed flush together.
    if (!out)
        Fail("cannot write into the scratch folder");
    return p.string();
}

void ClearScratch() {
    std::error_code ec;
    // Errors are ignored, so a folder that cannot be listed leaves this loop with nothing removed.
    for (const auto& e : fs::directory_iterator(ScratchDir(), ec))
        fs::remove_all(e.path(), ec);
}

void EnsureGuiApplication() {
    // Kept until the process ends: tearing Qt down inside exit handlers gains nothing.
    static QGuiApplication* app = [] {
        // When an application already exists, none is made and app stays null.
        if (QGuiApplication::instance())
            return static_cast<QGuiApplication*>(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // These are static because QGuiApplication keeps references to argc and argv for as long
        // as it lives.
        static int argc = 1;
        static char name[] = "plavoro-fuzz";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

void Fail(const char* what) {
    std::fprintf(stderr, "reader property failed: %s\n", what);
    // abort does not flush stdio buffers, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

} // namespace plavoro::fuzz
