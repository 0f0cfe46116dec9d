#pragma once
// Sanitizer settings of the program's own executables in the test build: leaks
// inside the system's libraries are not ours to fix. Include in exactly one
// source file of an executable.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libdbus\n"
           "leak:libglib\n";
}
#endif
