#include "SourceLoad.h"

#include <algorithm>
#include <utility>

namespace browsermodel {
namespace {

constexpr std::size_t kFirefoxFirstStep = 62;

bool HighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool LowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The UTF-8 bytes of the character at `i`, and its UTF-16 units.
std::pair<std::size_t, std::size_t> CharacterAt(std::u16string_view s, std::size_t i) {
    const char16_t c = s[i];
    if (c < 0x80)
        return {1, 1};
    if (c < 0x800)
        return {2, 1};
    if (HighSurrogate(c) && i + 1 < s.size() && LowSurrogate(s[i + 1]))
        return {4, 2};
    return {3, 1};
}

// A prefix cut that keeps a character outside the BMP whole.
std::size_t WholeCharacters(std::u16string_view s, std::size_t length) {
    if (length > 0 && length < s.size() && HighSurrogate(s[length - 1]))
        --length;
    return length;
}

std::size_t CharsetEnd(std::u16string_view source) {
    const std::size_t charset = source.find(u"charset");
    if (charset == std::u16string_view::npos)
        return kFirefoxFirstStep;
    const std::size_t end = source.find(u'>', charset);
    return end == std::u16string_view::npos ? kFirefoxFirstStep : end + 1;
}

} // namespace

std::size_t Utf8Size(std::u16string_view source) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < source.size();) {
        const auto [size, width] = CharacterAt(source, i);
        bytes += size;
        i += width;
    }
    return bytes;
}

SourceLoad::SourceLoad(std::u16string_view source, LoadSteps steps)
    : source_(source), steps_(steps) {
    for (std::size_t i = 0; i < source.size();) {
        const auto [size, width] = CharacterAt(source, i);
        // A character that would cross the next MiB ends the step before it.
        if (utf8Size_ + size > (stepEnds_.size() + 1) * kMiB)
            stepEnds_.push_back(i);
        utf8Size_ += size;
        i += width;
    }
    charsetEnd_ = CharsetEnd(source);
}

std::size_t SourceLoad::Loaded(double part, bool stalls) const {
    const std::size_t whole = source_.size();
    part = std::clamp(part, 0.0, 1.0);
    if (whole == 0 || (part >= 1.0 && !stalls))
        return whole;
    switch (steps_) {
    case LoadSteps::Even: {
        const std::size_t n = std::min(static_cast<std::size_t>(static_cast<double>(whole) * part),
                                       stalls ? whole - 1 : whole);
        return WholeCharacters(source_, n);
    }
    case LoadSteps::Chromium: {
        std::size_t step = static_cast<std::size_t>(part * static_cast<double>(utf8Size_)) / kMiB;
        // A stalled load stays at the last step before the end.
        if (stalls)
            step = std::min(step, (utf8Size_ - 1) / kMiB);
        if (step == 0)
            return 0;
        return step <= stepEnds_.size() ? stepEnds_[step - 1] : whole;
    }
    case LoadSteps::Firefox: {
        const std::size_t step =
            std::min(kFirefoxSteps - 1, static_cast<std::size_t>(part * kFirefoxSteps));
        std::size_t length = std::min(charsetEnd_, whole - 1);
        for (std::size_t k = 1; k <= step; ++k) {
            const std::size_t even = whole * k / kFirefoxSteps;
            const std::size_t jitter = (k * 7919) % (whole / (4 * kFirefoxSteps) + 1);
            length = std::max(length + 1, even > jitter ? even - jitter : 0);
        }
        return WholeCharacters(source_, std::min(length, whole - 1));
    }
    }
    return whole;
}

std::size_t LoadedUnits(std::u16string_view source, LoadSteps steps, double part, bool stalls) {
    return SourceLoad(source, steps).Loaded(part, stalls);
}

} // namespace browsermodel
