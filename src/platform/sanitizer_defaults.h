#pragma once
// Sanitizer settings of the program's own executables in the test build: leaks
// inside the system's libraries are not ours to fix. Include in exactly one
// source file of an executable.
#if defined(__SANITIZE_ADDRESS__)
#define PLAVORO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) // clang tells only this way
#define PLAVORO_ASAN 1
#endif
#endif
#if defined(PLAVORO_ASAN)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libdbus\n"
           "leak:libglib\nleak:libodbc\nleak:libodbcinst\nleak:libsqlite3odbc\nleak:psqlodbc\nleak:"
           "libpq\nleak:"
           "libqsqlodbc\n";
}
#endif
