// The simulated system's UTF-8, as WideCharToMultiByte writes it for CP_UTF8: a surrogate pair
// is one character, a lone surrogate U+FFFD.
#pragma once

#include "browsermodel/Utf8.h"

#include <string>
#include <string_view>

namespace sim {

using browsermodel::AppendUtf8;

// The character at `i` of `s`, `i` moved past it.
inline char32_t NextCodePoint(std::u16string_view s, size_t& i) {
    char32_t c = s[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
        return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    return c >= 0xD800 && c < 0xE000 ? 0xFFFD : c; // a lone surrogate
}

inline std::string Utf8Of(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        AppendUtf8(out, NextCodePoint(s, i));
    return out;
}

} // namespace sim
