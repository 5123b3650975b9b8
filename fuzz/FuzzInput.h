// What the fuzz targets share: the input as UTF-16 text (each pair of bytes one code unit, low
// byte first; an odd last byte is dropped), and the stop at a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::u16string Utf16FromBytes(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return text;
}

// A broken property stops the fuzzer with the input that broke it.
inline void Require(bool holds) {
    if (!holds)
        __builtin_trap();
}
