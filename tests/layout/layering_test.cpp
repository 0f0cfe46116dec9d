// The folders of src/ keep to the table in src/LAYERS: every #include "..."
// between folders runs downwards, core files include no gfx/ or ui/ header,
// gfx/ files no ui/ header, and every folder says what it holds.
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using plavoro::test::TempDir;

namespace {

// Parsed form of src/LAYERS. errors gathers every problem in the table rather than stopping at the
// first, and order keeps names in table order for the listed-before check.
struct Layers {
    std::vector<std::string> order;                    // as the table lists them
    std::map<std::string, std::set<std::string>> uses; // folder -> folders it may use
    std::set<std::string> programs;                    // "name*": not bound by the tiers
    std::vector<std::string> errors;
};

// Reads the table: "folder: used used ...", '#' starts a comment. A folder
// may use only folders named on earlier lines, so the table itself is free
// of circles.
Layers ParseLayers(const std::string& text) {
    Layers l;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Everything from '#' on is dropped before the colon is looked for, so a colon inside a
        // comment does not count.
        line = line.substr(0, line.find('#'));
        const size_t colon = line.find(':');
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (colon == std::string::npos) {
            l.errors.push_back("line without ':': " + line);
            continue;
        }
        std::string name = line.substr(0, colon);
        // Spaces inside the name are removed, so " mid :" and "mid:" name the same folder.
        name.erase(std::remove_if(name.begin(), name.end(), ::isspace), name.end());
        // A trailing '*' marks a program. It is stored without the star and is exempt from the
        // tier check, but still bound by its uses list.
        if (!name.empty() && name.back() == '*') {
            name.pop_back();
            l.programs.insert(name);
        }
        // Checked before the indexing below, because that indexing creates the entry.
        if (l.uses.count(name))
            l.errors.push_back(name + " is listed twice");
        std::set<std::string>& uses = l.uses[name];
        std::istringstream words(line.substr(colon + 1));
        for (std::string w; words >> w;) {
            // A name joins order only after its own line, so naming itself or any later folder is
            // refused. "a: b\nb: a" already fails on its first line, so no cycle can pass.
            if (std::find(l.order.begin(), l.order.end(), w) == l.order.end())
                l.errors.push_back(name + " uses " + w + ", which is not listed before it");
            uses.insert(w);
        }
        l.order.push_back(name);
    }
    return l;
}

// The tier comes from the path: 2 for ui, 1 for gfx, 0 otherwise. The match needs a slash on both
// sides, so "mid/ui/a.cpp" is tier 2, while a top-level folder named ui is tier 0.
int Tier(const std::string& path) {
    if (path.find("/ui/") != std::string::npos)
        return 2;
    if (path.find("/gfx/") != std::string::npos)
        return 1;
    return 0;
}

// Every include that breaks the table, as "file: include (reason)".
std::vector<std::string> CheckTree(const std::string& root, const Layers& l) {
    // Only quoted includes count, with any spacing around '#'; angle-bracket includes are never
    // checked.
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    static const char* const kTier[] = {"core", "gfx/", "ui/"};
    std::vector<std::string> out;
    std::set<std::string> folders;
    for (const auto& d : fs::directory_iterator(root))
        if (d.is_directory())
            folders.insert(d.path().filename().string());
    // A top-level folder absent from the table is reported once. Its includes then skip the table
    // check below, since allowed is end for it.
    for (const std::string& f : folders)
        if (!l.uses.count(f))
            out.push_back(f + "/: folder missing from the table");
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        const std::string rel = fs::relative(e.path(), root).generic_string();
        const size_t slash = rel.find('/');
        // Files directly in the root belong to no folder and are skipped.
        if (slash == std::string::npos)
            continue;
        const std::string from = rel.substr(0, slash);
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string inc = m[1];
            const size_t s = inc.find('/');
            // Only includes whose first part is an existing top-level folder are checked, so
            // "other.h" is ignored.
            if (s == std::string::npos || !folders.count(inc.substr(0, s)))
                continue;
            const std::string to = inc.substr(0, s);
            const auto allowed = l.uses.find(from);
            // Includes within the same folder skip the table, but they still face the tier check.
            if (to != from && allowed != l.uses.end() && !allowed->second.count(to))
                out.push_back(rel + ": " + inc + " (" + from + " may not use " + to + ")");
            // A program folder may include any tier; every other file may only include its own
            // tier or lower. So "mid/gfx/a.cpp" including "low/ui/w.h" is refused even though mid
            // may use low.
            if (!l.programs.count(from) && Tier(inc) > Tier(rel))
                out.push_back(rel + ": " + inc + " (a " + kTier[Tier(rel)] + " file uses " +
                              kTier[Tier(inc)] + ")");
        }
    }
    return out;
}

std::string SourceRoot() {
    return (fs::path(plavoro::test::TestDataDir()) / ".." / ".." / "src").lexically_normal();
}

std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v)
        s += "\n  " + x;
    return s;
}

} // namespace

TEST(Layering, SourcesKeepToTheTable) {
    const Layers l = ParseLayers(plavoro::test::ReadAll(SourceRoot() + "/LAYERS"));
    ASSERT_TRUE(l.errors.empty()) << Joined(l.errors);
    // Guards against a table that was read empty or cut short.
    ASSERT_GE(l.order.size(), 10u);
    const std::vector<std::string> bad = CheckTree(SourceRoot(), l);
    EXPECT_TRUE(bad.empty()) << "includes against src/LAYERS:" << Joined(bad);
}

TEST(Layering, OnlyTheProgramsUseTheMainWindowsFolder) {
    const Layers l = ParseLayers(plavoro::test::ReadAll(SourceRoot() + "/LAYERS"));
    for (const auto& [folder, uses] : l.uses) {
        // Any folder whose uses list names shell must be marked with '*' in the table.
        if (uses.count("shell")) {
            EXPECT_TRUE(l.programs.count(folder)) << folder << " uses shell/";
        }
    }
}

TEST(Layering, EveryFolderSaysWhatItHolds) {
    for (const auto& d : fs::directory_iterator(SourceRoot())) {
        if (d.is_directory()) {
            EXPECT_TRUE(fs::is_regular_file(d.path() / "README.md"))
                << d.path().filename() << " has no README.md";
        }
    }
}

// The checker itself, on small trees: each case is one file whose include
// must be refused (or kept).
TEST(Layering, CheckerFindsWhatRunsTheWrongWay) {
    // Three folders stacked upwards, with top marked as a program.
    const std::string table = "low:\nmid: low\ntop*: mid low\n";
    struct Case {
        const char* file;
        const char* text;
        const char* expect; // part of the finding, or nullptr when none
    } cases[] = {
        {"mid/a.cpp", "#include \"low/b.h\"\n", nullptr},
        {"mid/a.cpp", "#include \"top/b.h\"\n", "mid may not use top"},
        {"low/a.h", "  #  include \"mid/x/y.h\" // spaced\n", "low may not use mid"},
        {"mid/a.cpp", "#include \"low/gfx/p.h\"\n", "a core file uses gfx/"},
        {"mid/gfx/a.cpp", "#include \"low/ui/w.h\"\n", "a gfx/ file uses ui/"},
        {"mid/ui/a.cpp", "#include \"low/gfx/p.h\"\n#include \"mid/ui/w.h\"\n", nullptr},
        {"top/main.cpp", "#include \"mid/ui/w.h\"\n", nullptr},
        {"mid/a.cpp", "#include <low/b.h>\n#include \"other.h\"\n", nullptr},
        {"extra/a.cpp", "", "extra/: folder missing from the table"},
    };
    // Each case gets a fresh tree holding all three folders, so only that case's file can produce
    // a finding.
    for (const Case& c : cases) {
        TempDir t;
        for (const char* f : {"low", "mid", "top"})
            fs::create_directories(t.path() + "/" + f);
        t.write(c.file, c.text);
        const std::vector<std::string> bad = CheckTree(t.path(), ParseLayers(table));
        if (!c.expect) {
            EXPECT_TRUE(bad.empty()) << c.file << Joined(bad);
            continue;
        }
        // Exactly one finding is required, so a case that also trips a second rule fails here.
        ASSERT_EQ(bad.size(), 1u) << c.file << Joined(bad);
        EXPECT_NE(bad[0].find(c.expect), std::string::npos) << bad[0];
    }
}

TEST(Layering, TableWithACircleIsRefused) {
    EXPECT_TRUE(ParseLayers("a:\nb: a\n").errors.empty());
    EXPECT_FALSE(ParseLayers("a: b\nb: a\n").errors.empty());
    EXPECT_FALSE(ParseLayers("a:\na:\n").errors.empty());
    // A line with no colon is refused.
    EXPECT_FALSE(ParseLayers("a b\n").errors.empty());
}
