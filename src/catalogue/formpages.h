#pragma once
// The kinds of fields and the pages of a form, as the field-position files
// give them and the project takes them over.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plavoro {

enum FeldArtCode : uint8_t {
    kArtText = 0,
    kArtNumber = 1,
    kArtInteger = 2,
    kArtCheckbox = 3,
    kArtTagesdatum = 4,
    kArtDatum = 5,
    kArtFree = 6,
    kArtIdent = 7,
    kArtCurrency = 9,
    kArtCurrencyInt = 10,
    kArtStamp = 11,
};

// The result of the index scan for one page: value record kinds and "A" marks.
struct PageSpec {
    std::vector<uint8_t> kinds; // one per value index
    std::vector<uint8_t> marks; // 1 where the letter was "A"
};
struct FormSpec {
    std::vector<PageSpec> pages;
    bool hasIdent = false;
};
// Supplies the pages and value records of a form that is added to the project;
// nullopt refuses the form (the supplier has told the user why).
using FormSpecSource = std::function<std::optional<FormSpec>(int satz, int nummer)>;

} // namespace plavoro
