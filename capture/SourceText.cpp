/*
 * Judges a copied UTF-16 text by its two ends, and measures and writes UTF-8. The functions share
 * no state, and the two checks only narrow views, so the text itself is never copied or changed.
 */
#include "SourceText.h"

namespace capture {

namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

std::u16string_view TrimEnd(std::u16string_view s) {
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Empty text, or text of nothing but white space, is no source.
bool LooksLikeSource(std::u16string_view text) {
    for (char16_t c : text) {
        if (IsSpace(c) || c == u'\uFEFF')
            continue;
        return c == u'<';
    }
    return false;
}

bool EndsDocument(std::u16string_view text) {
    std::u16string_view s = TrimEnd(text);
    if (s.empty() || s.back() != u'>')
        return false;
    // Trimming again after cutting the '>' lets "</html >" match.
    s = TrimEnd(s.substr(0, s.size() - 1));
    constexpr std::u16string_view kEndTag = u"</html";
    // Without this check the subtraction below would wrap around for a text shorter than the tag.
    if (s.size() < kEndTag.size())
        return false;
    std::u16string_view tail = s.substr(s.size() - kEndTag.size());
    for (size_t i = 0; i < kEndTag.size(); ++i)
        if (LowerAscii(tail[i]) != kEndTag[i])
            return false;
    return true;
}

std::size_t Utf8Length(std::u16string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                 text[i + 1] < 0xE000) {
            // A surrogate pair is one code point of four bytes, so its second half is skipped; 'a'
            // followed by a pair gives 1 + 4 = 5.
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

// The value's size alone picks the form, so the caller must pass a valid code point: U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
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

} // namespace capture
