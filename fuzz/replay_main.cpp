// Runs a fuzz harness over saved inputs, so that the seed corpus and the
// inputs of earlier faults are checked by every test run, without a fuzzing
// compiler. Usage:
//   fuzz_<name> PATH... [--if-exists PATH...]
// Each PATH is a file or a folder (read recursively, in name order). Paths
// after --if-exists may be missing; the others must exist and together hold
// at least one input. An input that runs longer than PLAVORO_REPLAY_TIMEOUT
// seconds (default 60) ends the run with its name.
#include "fuzzutil.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

char g_current[4096];

void OnAlarm(int) {
    static const char msg[] = "replay: input runs too long: ";
    [[maybe_unused]] ssize_t n = ::write(2, msg, sizeof msg - 1);
    n = ::write(2, g_current, std::strlen(g_current));
    n = ::write(2, "\n", 1);
    ::_exit(3);
}

// Regular files of a path in name order; dot files (".gitkeep") are not inputs.
std::vector<fs::path> Inputs(const fs::path& p) {
    std::vector<fs::path> out;
    if (fs::is_regular_file(p)) {
        out.push_back(p);
        return out;
    }
    for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file() && e.path().filename().string().rfind('.', 0) != 0)
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    bool optional = false;
    size_t required = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--if-exists") {
            optional = true;
            continue;
        }
        std::error_code ec;
        if (!fs::exists(a, ec)) {
            if (optional)
                continue;
            std::fprintf(stderr, "replay: %s does not exist\n", a.c_str());
            return 2;
        }
        auto in = Inputs(a);
        if (!optional)
            required += in.size();
        files.insert(files.end(), in.begin(), in.end());
    }
    if (required == 0) {
        std::fprintf(stderr, "usage: %s CORPUS... [--if-exists PATH...] (no inputs found)\n",
                     argv[0]);
        return 2;
    }
    int seconds = 60;
    if (const char* t = std::getenv("PLAVORO_REPLAY_TIMEOUT"))
        seconds = std::max(1, std::atoi(t));
    std::signal(SIGALRM, OnAlarm);
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "replay: cannot read %s\n", f.c_str());
            return 2;
        }
        std::snprintf(g_current, sizeof g_current, "%s", f.c_str());
        std::printf("replay: %s (%zu bytes)\n", f.c_str(), bytes.size());
        std::fflush(stdout);
        ::alarm(static_cast<unsigned>(seconds));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ::alarm(0);
    }
    std::printf("replay: %zu inputs, no fault\n", files.size());
    return 0;
}
