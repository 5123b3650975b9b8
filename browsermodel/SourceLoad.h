// What a copy made during a source tab's load holds, by the browser's way of loading.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace browsermodel {

enum class LoadSteps {
    // The loaded part grows unit by unit with the time.
    Even,
    // Chromium's: the source comes in steps of 1 MiB of its UTF-8, the bytes as they arrive;
    // a step holds the characters that end within it, so a character that straddles the step
    // waits for the next one.
    Chromium,
    // Firefox's: plateaus, the first up to the end of the charset declaration, then twelfths of
    // the source, each a little short of its even share.
    Firefox,
};

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kFirefoxSteps = 12;

// One source's load, its steps worked out once: `source` must outlive it, unchanged.
class SourceLoad {
public:
    SourceLoad(std::u16string_view source, LoadSteps steps);
    // The UTF-16 units of the source that a copy holds `part` (0 to 1) of the way through the
    // load. A load that stalls never gets the whole source: it stays at the step before the
    // end. The part never ends in half a character.
    std::size_t Loaded(double part, bool stalls = false) const;
    // The source's UTF-16 units.
    std::size_t Whole() const { return source_.size(); }

private:
    std::u16string_view source_;
    LoadSteps steps_;
    std::size_t utf8Size_ = 0;
    std::vector<std::size_t> stepEnds_; // Chromium: the units within each whole MiB
    std::size_t charsetEnd_ = 0;        // Firefox: its first plateau
};

// The same, for one copy.
std::size_t LoadedUnits(std::u16string_view source, LoadSteps steps, double part,
                        bool stalls = false);

// The UTF-8 size of `source` (what Chromium's steps count).
std::size_t Utf8Size(std::u16string_view source);

} // namespace browsermodel
