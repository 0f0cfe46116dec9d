// plavoro-formset: builds the demo form sets from their descriptions.
#include "formset.h"

#include "platform/fsutil.h"

#include <cstdio>
#include <exception>
#include <string>

// Parses "build SRC OUT [HELPDIR]"; any other shape prints the usage and exits with 2. Without
// HELPDIR, the help folder is HILFE next to OUT, taken from OUT's folder name after dropping one
// trailing slash. Build runs inside the try block. Any exception it throws is printed and exits
// with 1. On success the set, form, page and field counts are printed and the exit code is 0.
int main(int argc, char** argv) {
    std::string usage = "usage: plavoro-formset build SRC OUT [HELPDIR]\n"
                        "  SRC      folder of form descriptions (one folder per set)\n"
                        "  OUT      form folder; the version folders are written below it\n"
                        "  HELPDIR  law-text help folder (default: HILFE beside OUT)\n";
    if (argc < 4 || std::string(argv[1]) != "build" || argc > 5) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    std::string src = argv[2], out = argv[3];
    std::string help =
        argc > 4 ? std::string(argv[4])
                 : plavoro::JoinPath(
                       plavoro::DirName(out.back() == '/' ? out.substr(0, out.size() - 1) : out),
                       "HILFE");
    try {
        plavoro::formset::BuildReport r = plavoro::formset::Build(src, out, help);
        std::printf("plavoro-formset: %d sets, %d forms, %d pages, %d fields\n", r.sets, r.forms,
                    r.pages, r.fields);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plavoro-formset: %s\n", e.what());
        return 1;
    }
    return 0;
}
