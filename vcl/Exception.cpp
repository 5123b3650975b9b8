#include "Exception.h"

#include "winapi/winapi.h"

#include <algorithm>
#include <climits>

namespace vcl {

Exception::Exception(std::u16string message)
    : Message_(std::move(message)), Utf8_(ToUtf8(Message_)) {}

std::string ToUtf8(std::u16string_view s) {
    // The system's converter: a lone surrogate becomes U+FFFD.
    if (s.empty() || s.size() > static_cast<size_t>(INT_MAX / 3))
        return {};
    const LPCWSTR wide = winapi::as_wcstr(s.data());
    const int units = static_cast<int>(s.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size <= 0 ||
        WideCharToMultiByte(CP_UTF8, 0, wide, units, out.data(), size, nullptr, nullptr) != size)
        return {};
    return out;
}

std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte announces, or -1 if it cannot start
        // a character. E2 82 AC has n = 2 and builds 0x2, 0x82, then 0x20AC.
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = n == 0 ? b : n == 1 ? b & 0x1F : n == 2 ? b & 0x0F : b & 0x07;
        bool ok = n >= 0;
        for (int k = 1; ok && k <= n; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                ok = false;
            else
                c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (!ok) {
            out += u'\uFFFD';
            // Only one byte is skipped, so a valid character right after a broken one is still
            // read.
            ++i;
            continue;
        }
        i += n + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace vcl
