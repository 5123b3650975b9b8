/*
 * Decodes clipboard bytes after guessing their encoding from the first two or three, and keeps the
 * result within a byte limit. Both the UTF-16 and the UTF-8 path end in CutUtf8, which guards the
 * last character.
 */
#include "FlavourText.h"

#include "capture/SourceText.h"

namespace sclinux {

namespace {

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return;
    // Example: 61 C3 A9 with limit 2. The byte at 2 is a continuation byte, so the cut moves back
    // to 1 and only 61 stays.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

std::string Utf16ToUtf8(std::string_view bytes, bool littleEndian, std::size_t limit) {
    std::string out;
    auto unit = [&](std::size_t i) -> char16_t {
        auto lo = static_cast<unsigned char>(bytes[littleEndian ? i : i + 1]);
        auto hi = static_cast<unsigned char>(bytes[littleEndian ? i + 1 : i]);
        return static_cast<char16_t>(hi << 8 | lo);
    };
    // The last character may overshoot the limit by up to three bytes, which CutUtf8 removes. An
    // odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size() && out.size() < limit; i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hexadecimal.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // Only the high unit is replaced; the unit after it is decoded by itself in the
                // next round.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        capture::AppendUtf8(out, c);
    }
    CutUtf8(out, limit);
    return out;
}

} // namespace

std::string FlavourToUtf8(std::string_view bytes, std::size_t limit) {
    if (bytes.size() >= 2) {
        auto b0 = static_cast<unsigned char>(bytes[0]);
        auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE)
            return Utf16ToUtf8(bytes.substr(2), true, limit);
        if (b0 == 0xFE && b1 == 0xFF)
            return Utf16ToUtf8(bytes.substr(2), false, limit);
        if (b0 != 0 && b1 == 0)
            return Utf16ToUtf8(bytes, true, limit);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // One byte past the limit tells whether the cut falls inside a character.
    std::string out(bytes.substr(0, limit + 1));
    CutUtf8(out, limit);
    return out;
}

std::string FirstLine(std::string_view text) {
    // Without a line break `end` is npos, and substr then takes the whole text.
    std::size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

} // namespace sclinux
