// Import files are outside input: mutated copies of the sample files are read
// and imported into a project; nothing may crash, hang or break the project's
// limits.
#include "common/fuzz.h"
#include "exchange/exd.h"
#include "exchange/exd_fixture.h"

#include "appcore/prompt.h"
#include "platform/fsutil.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace plavoro;

namespace {

std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    for (const char* name : {"current.EXD", "old502.EXD", "v605.EXD", "crlf.EXD"}) {
        auto b = ReadFileBytes(test::TestDataDir() + "/exd/" + name);
        if (b)
            seeds.push_back(*b);
    }
    return seeds;
}

TEST(ExdFuzz, MutatedFilesAreReadAndImportedSafely) {
    test::TempDir home;
    std::string fs = test::WriteExchangeFormSet(home);
    std::vector<std::string> seeds = Seeds();
    // All four sample files must be readable, or the fuzzing would start from fewer seeds than
    // intended.
    ASSERT_EQ(seeds.size(), 4u);
    // Long lines, many blocks and stray bytes beyond what the mutator makes.
    seeds.push_back("BAY\nVERSION 9.83\nx\nFormularanfang   0   5\n01 001 " +
                    std::string(kMaxExdValue + 10, '\x8A') + "\nFormularende\n");
    std::string many = "BAY\nVERSION 9.83\nx\n";
    for (int i = 0; i < 300; ++i)
        many += "Formularanfang   0   1\n01 001 Wei\xDF\nFormularende\n";
    seeds.push_back(many);
    // The length is given explicitly because the literal holds NUL bytes; built from a plain char
    // pointer, the string would stop at the first NUL.
    seeds.push_back(std::string("BAY\0\0\0\xFF\xFE\n\n\n\r\r", 14));

    // The form layouts are read once; the fuzzer adds many forms.
    FormSpecSource scan = ScanSource(fs, "BAY", nullptr);
    // The cache is keyed by (satz, nummer) and stores std::optional, so a layout found missing is
    // also remembered and never scanned twice.
    std::map<std::pair<int, int>, std::optional<FormSpec>> layouts;
    FormSpecSource source = [&](int satz, int nummer) {
        auto it = layouts.find({satz, nummer});
        if (it == layouts.end())
            it = layouts.emplace(std::make_pair(satz, nummer), scan(satz, nummer)).first;
        return it->second;
    };
    int imported = 0;
    test::RunFuzz(seeds, 1500, [&](const std::string& bytes) {
        ExdFile f = ReadExd(bytes);
        // Whatever the input, the reader keeps the bytes unchanged, keeps every range inside them,
        // and caps the block count and block name length.
        ASSERT_EQ(f.data, bytes);
        ASSERT_LE(f.stamm.begin, f.stamm.end);
        ASSERT_LE(f.stamm.end, f.data.size());
        ASSERT_LE(f.blocks.size(), kMaxExdBlocks);
        for (const ExdBlock& b : f.blocks) {
            ASSERT_LE(b.body.begin, b.body.end);
            ASSERT_LE(b.body.end, f.data.size());
            ASSERT_LE(b.name.size(), kMaxExdBlockName);
        }
        if (f.state != "BAY")
            return; // refused before reading, see OpenExd
        // Each input gets a fresh project holding one form 5, so no earlier input can push a later
        // one over the form limit.
        auto p = test::ExchangeProject(home.path() + "/", fs, "Fuzz", {{0, 5}});
        std::vector<int> all;
        for (size_t i = 0; i < f.blocks.size(); ++i)
            all.push_back(static_cast<int>(i));
        FixedPrompter pr;
        ImportResult r = ImportData(*p, f, f.hasStamm, all, source, &pr);
        ++imported;
        // However many blocks the file has, the project never holds more than kMaxFileForms forms,
        // and no stored value is longer than kMaxExdValue.
        ASSERT_LE(p->formCount(), kMaxFileForms);
        ASSERT_LE(pr.asked.size(), 2u);
        for (const auto& form : p->formen())
            for (const SeiteArray& s : form->seiten)
                for (const FeldArray& rec : s.felder)
                    ASSERT_LE(rec.wert.size(), kMaxExdValue);
        if (!r.complete) {
            // An import that stops early must report a line number above zero.
            ASSERT_GT(r.badLine, 0u);
        }
    });
    // Over 100 inputs must get past the state check, so the import step itself is really
    // exercised.
    EXPECT_GT(imported, 100);
}

} // namespace

namespace {

TEST(ExdFuzz, LargeFilesStayBounded) {
    // Millions of empty lines cost no memory beyond the text itself.
    ExdFile empty = ReadExd("BAY\n" + std::string(8u << 20, '\n'));
    EXPECT_TRUE(empty.blocks.empty());
    EXPECT_FALSE(empty.hasStamm);

    std::string many = "BAY\nVERSION 9.83\nx\n";
    for (size_t i = 0; i < kMaxExdBlocks + 100; ++i)
        many += "Formularanfang   0   1\n01 001 Stra\xDF"
                "e\nFormularende\n";
    ExdFile f = ReadExd(many);
    // Blocks past kMaxExdBlocks are dropped, so 100 more than the cap still yields exactly
    // kMaxExdBlocks.
    ASSERT_EQ(f.blocks.size(), kMaxExdBlocks);
    size_t lines = 0;
    ForEachLine(f, f.blocks.back().body, [&](std::string_view l, size_t n) {
        EXPECT_EQ(l, "01 001 Stra\xDF"
                     "e");
        EXPECT_EQ(n, 3 + 3 * kMaxExdBlocks - 1);
        ++lines;
        return true;
    });
    EXPECT_EQ(lines, 1u);
}

} // namespace
