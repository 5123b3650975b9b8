#include "SourceMarkup.h"

#include <array>
#include <cstdint>

namespace capture {

namespace {

constexpr std::string_view kStartFragment = "<!--StartFragment-->";
constexpr std::string_view kEndFragment = "<!--EndFragment-->";

// The elements a source view writes into a copy of itself: Chromium's and Edge's table of
// lines (a one-line source is only its spans), the styled spans and links of the text, the
// line break marks; Firefox's charset prefix and its spans and links. Any other element is
// the markup of a page.
enum class Element { Table, Tbody, Tr, Td, Span, A, Br, Meta, Other };

Element ElementOf(std::string_view name) {
    auto is = [&](std::string_view n) {
        if (name.size() != n.size())
            return false;
        for (std::size_t i = 0; i < n.size(); ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
            if (c != n[i])
                return false;
        }
        return true;
    };
    static constexpr std::array<std::pair<std::string_view, Element>, 8> kNames{{
        {"table", Element::Table},
        {"tbody", Element::Tbody},
        {"tr", Element::Tr},
        {"td", Element::Td},
        {"span", Element::Span},
        {"a", Element::A},
        {"br", Element::Br},
        {"meta", Element::Meta},
    }};
    for (const auto& [n, e] : kNames)
        if (is(n))
            return e;
    return Element::Other;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/';
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// One tag from `at` (the '<'): its element, whether it closes one, its class attribute, and
// where it ends (past the '>'); nothing when it does not end.
struct Tag {
    Element element = Element::Other;
    bool closing = false;
    std::string_view classes;
    std::size_t end = 0;
};
std::optional<Tag> ReadTag(std::string_view m, std::size_t at) {
    Tag tag;
    std::size_t i = at + 1;
    if (i < m.size() && m[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const std::size_t nameStart = i;
    while (i < m.size() && IsNameChar(m[i]))
        ++i;
    if (i == nameStart)
        return std::nullopt;
    tag.element = ElementOf(m.substr(nameStart, i - nameStart));
    // Attributes: name, optionally = and a value, quoted or not; a '>' inside quotes is text.
    while (i < m.size()) {
        while (i < m.size() && IsTagSpace(m[i]))
            ++i;
        if (i >= m.size())
            return std::nullopt;
        if (m[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        const std::size_t attrStart = i;
        while (i < m.size() && !IsTagSpace(m[i]) && m[i] != '=' && m[i] != '>')
            ++i;
        std::string_view attr = m.substr(attrStart, i - attrStart);
        if (i < m.size() && m[i] == '=') {
            ++i;
            std::size_t valueStart = i, valueEnd = i;
            if (i < m.size() && (m[i] == '"' || m[i] == '\'')) {
                const char quote = m[i];
                valueStart = i + 1;
                valueEnd = m.find(quote, valueStart);
                if (valueEnd == std::string_view::npos)
                    return std::nullopt;
                i = valueEnd + 1;
            } else {
                while (i < m.size() && !IsTagSpace(m[i]) && m[i] != '>')
                    ++i;
                valueEnd = i;
            }
            if (attr == "class")
                tag.classes = m.substr(valueStart, valueEnd - valueStart);
        }
    }
    return std::nullopt;
}

bool HasClass(std::string_view classes, std::string_view name) {
    std::size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && classes[i] == ' ')
            ++i;
        std::size_t end = classes.find(' ', i);
        if (end == std::string_view::npos)
            end = classes.size();
        if (classes.substr(i, end - i) == name)
            return true;
        i = end;
    }
    return false;
}

// The character of an entity that starts at `at` (the '&'), and where it ends (past the ';'):
// the ones a serializer writes, named or by number. Nothing for any other.
std::optional<std::pair<char32_t, std::size_t>> ReadEntity(std::string_view m, std::size_t at) {
    const std::size_t semicolon = m.find(';', at + 1);
    if (semicolon == std::string_view::npos || semicolon - at > 12)
        return std::nullopt;
    std::string_view body = m.substr(at + 1, semicolon - at - 1);
    const std::size_t end = semicolon + 1;
    static constexpr std::array<std::pair<std::string_view, char32_t>, 6> kNamed{{
        {"amp", U'&'},
        {"lt", U'<'},
        {"gt", U'>'},
        {"quot", U'"'},
        {"apos", U'\''},
        {"nbsp", U'\u00A0'},
    }};
    for (const auto& [name, c] : kNamed)
        if (body == name)
            return std::pair{c, end};
    if (body.size() < 2 || body[0] != '#')
        return std::nullopt;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (d < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (value == 0 || (value >= 0xD800 && value < 0xE000))
        return std::nullopt;
    return std::pair{static_cast<char32_t>(value), end};
}

// One UTF-8 character from `at`, and its length; a malformed one is U+FFFD of one byte.
std::pair<char32_t, std::size_t> ReadUtf8(std::string_view m, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(m[at]);
    std::size_t length = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (b0 < 0x80)
        return {b0, 1};
    if (length == 0 || at + length > m.size())
        return {U'\uFFFD', 1};
    char32_t c = b0 & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(m[at + k]);
        if ((b & 0xC0) != 0x80)
            return {U'\uFFFD', 1};
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return {U'\uFFFD', 1};
    return {c, length};
}

} // namespace

std::optional<std::u16string> DecodeSourceView(std::string_view m) {
    // Windows' "HTML Format" wraps the copy in a document of its own; the copy is its fragment.
    if (std::size_t start = m.find(kStartFragment); start != std::string_view::npos) {
        m.remove_prefix(start + kStartFragment.size());
        m = m.substr(0, m.find(kEndFragment));
    }
    std::u16string text;
    text.reserve(m.size() / 4);
    int tables = 0;      // open tables
    bool inLine = false; // inside a line-content cell, whose text is the line's
    int rows = 0;
    for (std::size_t i = 0; i < m.size();) {
        const char c = m[i];
        if (c == '<') {
            if (m.substr(i, 4) == "<!--") {
                std::size_t end = m.find("-->", i + 4);
                if (end == std::string_view::npos)
                    return std::nullopt;
                i = end + 3;
                continue;
            }
            std::optional<Tag> tag = ReadTag(m, i);
            if (!tag || tag->element == Element::Other)
                return std::nullopt;
            i = tag->end;
            switch (tag->element) {
            case Element::Table:
                tables += tag->closing ? -1 : 1;
                if (tables < 0 || tables > 1)
                    return std::nullopt;
                break;
            case Element::Tr:
                if (!tag->closing && rows++ > 0)
                    text += u'\n';
                break;
            case Element::Td:
                inLine = !tag->closing && HasClass(tag->classes, "line-content");
                break;
            case Element::Br:
                // An empty line's cell holds a <br>; the mark of an empty first line, before any
                // text, is the line feed it stands for (after the text it ends the copy and adds
                // nothing).
                if (text.empty() && HasClass(tag->classes, "Apple-interchange-newline"))
                    text += u'\n';
                break;
            default:
                break;
            }
            continue;
        }
        // Character data: a line's text; inside the table but outside its lines' cells the
        // view writes none.
        if (tables > 0 && !inLine)
            return std::nullopt;
        if (c == '&') {
            auto entity = ReadEntity(m, i);
            if (!entity)
                return std::nullopt;
            AppendUtf16(text, entity->first);
            i = entity->second;
            continue;
        }
        if (c == '>')
            return std::nullopt; // a serializer escapes it in text; this is no markup of its
        // Most of a source is ASCII: a run of it goes over at once.
        std::size_t run = i;
        while (run < m.size() && static_cast<unsigned char>(m[run]) < 0x80 && m[run] != '<' &&
               m[run] != '&' && m[run] != '>')
            ++run;
        if (run > i) {
            text.append(m.begin() + static_cast<std::ptrdiff_t>(i),
                        m.begin() + static_cast<std::ptrdiff_t>(run));
            i = run;
            continue;
        }
        auto [ch, length] = ReadUtf8(m, i);
        AppendUtf16(text, ch);
        i += length;
    }
    if (tables != 0)
        return std::nullopt; // cut before the table's end: not the whole copy
    return text;
}

std::optional<std::u16string> RestoreFromSourceView(std::u16string_view plain,
                                                    std::u16string_view decoded,
                                                    std::size_t* restored) {
    std::u16string out;
    out.reserve(plain.size());
    std::size_t changed = 0;
    std::size_t i = 0, j = 0;
    while (i < plain.size() && j < decoded.size()) {
        const char16_t p = plain[i], d = decoded[j];
        if (p == d) {
            out += p;
            ++i;
            ++j;
        } else if (p == u' ' && d == u'\u00A0') {
            out += d;
            ++changed;
            ++i;
            ++j;
        } else if (p == u'\r' && d == u'\n' && i + 1 < plain.size() && plain[i + 1] == u'\n') {
            out += u"\r\n";
            i += 2;
            ++j;
        } else {
            return std::nullopt;
        }
    }
    if (i != plain.size() || j != decoded.size())
        return std::nullopt;
    if (restored)
        *restored = changed;
    return out;
}

} // namespace capture
