#pragma once
// Helpers shared by the fuzz harnesses: a private scratch folder for readers
// that take a path, a Qt GUI application for the drawing readers, and a
// reader that takes numbers and texts off the front of the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plavoro::fuzz {

// A folder of this process under $TMPDIR (created at the first call, removed
// when the process ends normally), with a trailing "/".
const std::string& ScratchDir();

// Writes `bytes` to `relPath` inside the scratch folder, creating folders as
// needed and replacing what was there; returns the full path.
std::string WriteScratch(std::string_view relPath, std::string_view bytes);

// Empties the scratch folder (readers that scan a folder must not see files
// of an earlier input).
void ClearScratch();

// The QGuiApplication the metafile player and the picture loader need (fonts,
// image plugins); made once, on the offscreen platform.
void EnsureGuiApplication();

// Stops the process with a message when a property of a reader fails; the
// fuzzer and the replay both see the abort.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
    if (!ok)
        Fail(what);
}

// Takes values off the front of the input; past the end every value is 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}
    uint8_t U8() { return at_ < text_.size() ? static_cast<uint8_t>(text_[at_++]) : 0; }
    int16_t I16() { return static_cast<int16_t>(U8() | (U8() << 8)); }
    // A text up to the next line feed (not included) or the end.
    std::string_view Line() {
        size_t end = text_.find('\n', at_);
        std::string_view l =
            text_.substr(at_, end == std::string_view::npos ? text_.size() - at_ : end - at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        return l;
    }
    std::string_view Rest() {
        std::string_view r = text_.substr(at_);
        at_ = text_.size();
        return r;
    }
    bool empty() const { return at_ >= text_.size(); }

private:
    std::string_view text_;
    size_t at_ = 0;
};

} // namespace plavoro::fuzz

// The fuzzer's entry, implemented by each harness.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
