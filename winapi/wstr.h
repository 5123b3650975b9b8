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

} // namespace winapi
