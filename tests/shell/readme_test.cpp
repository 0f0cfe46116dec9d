// The README's command lines run on the demo installation as they stand: each
// line of its examples that calls build/demo/plavoro-cli is run in order (later
// lines use the files earlier ones wrote), on a copy of the installation and
// with "/tmp" standing for a folder of the test's own. The two set-up
// commands ./run.sh and ./test.sh are the ones that build and run this test.
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace plavoro;
namespace fs = std::filesystem;

namespace {

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

TEST(Readme, FirstLinesNameTheProgramAndTheTwoCommands) {
    const fs::path readme = fs::path(test::TestDataDir()).parent_path().parent_path() / "README.md";
    std::istringstream in(test::ReadAll(readme.string()));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l) && lines.size() < 12;)
        if (!l.empty())
            lines.push_back(l);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "# Plavoro");
    EXPECT_EQ(lines[1].rfind("    ./run.sh", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("    ./test.sh", 0), 0u) << lines[2];
}

TEST(Readme, CommandLinesRunOnTheDemoInstallation) {
    const fs::path readme = fs::path(test::TestDataDir()).parent_path().parent_path() / "README.md";
    test::TempDir work;
    const fs::path home = fs::path(work.path()) / "installation";
    fs::copy(test::DemoDir(), home, fs::copy_options::recursive);
    fs::create_directories(fs::path(work.path()) / "tmp");
    fs::create_directories(fs::path(work.path()) / "home");

    std::istringstream in(test::ReadAll(readme.string()));
    int run = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("build/demo/plavoro-cli");
        if (at == std::string::npos || line.find_first_not_of(' ') != at)
            continue;
        // The test's folder first: the paths put in afterwards lie in /tmp too.
        std::string cmd = ReplaceAll(line.substr(at), "/tmp", work.path() + "/tmp");
        cmd = ReplaceAll(cmd, "build/demo/plavoro-cli", "'" + test::CliPath() + "'");
        std::string out, err;
        const int rc =
            test::RunProgram("/bin/sh", {"-c", cmd}, &out, &err,
                             {"HOME=" + work.path() + "/home", "PLAVORO_HOME=" + home.string()});
        EXPECT_EQ(rc, 0) << line << "\n" << err;
        ++run;
    }
    EXPECT_GE(run, 5) << "the README shows fewer command lines than expected";
}
