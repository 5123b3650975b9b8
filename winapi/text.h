// Text helpers of the Windows side that need nothing of the system: the ASCII case folding
// that names, key words and file names are compared with, and decimal numbers as text. The
// capture core (standard C++ alone, shared with the Linux edition) keeps its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace winapi {

// 'a'..'z' to 'A'..'Z'; every other unit as it is.
constexpr char16_t UpperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

// 'A'..'Z' to 'a'..'z'; every other unit as it is.
constexpr char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Equal but for the case of ASCII letters.
constexpr bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

// "-12", "0", "4294967295".
inline std::u16string DecimalText(int64_t v) {
    char16_t digits[20];
    std::size_t n = 0;
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    std::u16string text = v < 0 ? u"-" : u"";
    while (n > 0)
        text += digits[--n];
    return text;
}

} // namespace winapi
