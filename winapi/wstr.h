// Text at the Win32 boundary: portable code holds UTF-16 as char16_t; Windows wants
// WCHAR (wchar_t there, char16_t in the simulation). The casts happen here and only here.
#pragma once

#include <cstdint>
#include <string>

namespace winapi {

static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR must be a UTF-16 code unit");

inline LPCWSTR as_wcstr(const char16_t* s) {
    return reinterpret_cast<LPCWSTR>(s);
}
inline LPCWSTR as_wcstr(const std::u16string& s) {
    return reinterpret_cast<LPCWSTR>(s.c_str());
}
inline LPWSTR as_writable_wcstr(char16_t* s) {
    return reinterpret_cast<LPWSTR>(s);
}
inline const char16_t* as_u16cstr(LPCWSTR s) {
    return reinterpret_cast<const char16_t*>(s);
}
inline char16_t* as_writable_u16cstr(LPWSTR s) {
    return reinterpret_cast<char16_t*>(s);
}

// A handle's 32-bit value, as Windows guarantees for window handles across 32 and 64 bits.
inline uint32_t HandleValue(HWND h) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}
inline HWND HandleFromValue(uint32_t v) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
}

// One code point appended to UTF-8 text (the Windows side's one encoder).
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace winapi
