#pragma once
// A small mutation fuzzer for readers of outside files: it starts from given
// inputs and feeds a bounded number of mutated copies (bit flips, byte
// changes, insertions, deletions, truncations, splices of two inputs) to a
// function. The sequence is fixed by `rngSeed`, so a failure repeats.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace plavoro::test {

inline void RunFuzz(const std::vector<std::string>& seeds, int iterations,
                    const std::function<void(const std::string&)>& fn, uint64_t rngSeed = 4711) {
    std::mt19937_64 rng(rngSeed);
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : static_cast<size_t>(rng() % n); };
    std::vector<std::string> pool = seeds;
    if (pool.empty())
        pool.emplace_back();
    for (const auto& s : pool)
        fn(s);
    for (int i = 0; i < iterations; ++i) {
        std::string d = pool[pick(pool.size())];
        int edits = 1 + static_cast<int>(pick(8));
        for (int e = 0; e < edits; ++e) {
            switch (pick(7)) {
            case 0:
                if (!d.empty())
                    d[pick(d.size())] ^= static_cast<char>(1u << pick(8));
                break;
            case 1:
                if (!d.empty())
                    d[pick(d.size())] = static_cast<char>(rng());
                break;
            case 2: {
                // Interesting values: 0, 0xFF, 0x7F, 0x80 in a run of bytes.
                static const char kVals[] = {0, '\xFF', '\x7F', '\x80', '9', '|', '\n'};
                d.insert(pick(d.size() + 1), 1 + pick(4), kVals[pick(sizeof kVals)]);
                break;
            }
            case 3:
                if (!d.empty()) {
                    size_t at = pick(d.size());
                    d.erase(at, 1 + pick(std::min<size_t>(16, d.size() - at)));
                }
                break;
            case 4:
                d.resize(pick(d.size() + 1));
                break;
            case 5: {
                const std::string& o = pool[pick(pool.size())];
                if (!o.empty()) {
                    size_t from = pick(o.size());
                    d.insert(pick(d.size() + 1), o.substr(from, 1 + pick(64)));
                }
                break;
            }
            case 6:
                if (d.size() > 1) {
                    size_t a = pick(d.size()), b = pick(d.size());
                    std::swap(d[a], d[b]);
                }
                break;
            }
        }
        fn(d);
        if (pick(16) == 0 && d.size() < (1u << 20))
            pool.push_back(d);
    }
}

} // namespace plavoro::test
