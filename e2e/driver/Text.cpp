/*
 * Compares and describes text for the tests. WithCrLf and LineCount both take CR LF, a lone CR and
 * a lone LF as one break each. DescribeDifference finds the first mismatch and hands the text
 * around it to Printable, which cuts, escapes and converts it to UTF-8. The functions share no
 * state, so they can be called in any order.
 */
#include "Text.h"

#include <windows.h>

#include <cstdio>

namespace e2e {

std::wstring WithCrLf(std::wstring_view text) {
    std::wstring result;
    result.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR writes the whole break and swallows an LF right after it, so "a\r\n\rb" gets two
        // breaks, not three.
        if (text[i] == L'\r') {
            result += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (text[i] == L'\n') {
            result += L"\r\n";
        } else {
            result += text[i];
        }
    }
    return result;
}

size_t LineCount(std::wstring_view text) {
    size_t lines = 0;
    // A CR followed by LF is left for the LF to count: "a\r\nb" has one break, plus one for the
    // unended "b", so 2.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == L'\n' ||
            (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n')))
            ++lines;
    if (!text.empty() && text.back() != L'\n' && text.back() != L'\r')
        ++lines;
    return lines;
}

std::string Printable(std::wstring_view text, size_t limit) {
    std::wstring shown;
    // The limit counts characters before escaping, so 40 tabs come out as 80 characters.
    for (wchar_t c : text.substr(0, limit))
        if (c == L'\r')
            shown += L"\\r";
        else if (c == L'\n')
            shown += L"\\n";
        else if (c == L'\t')
            shown += L"\\t";
        else if (c < 0x20) {
            wchar_t escaped[8];
            std::swprintf(escaped, 8, L"\\x%02X", static_cast<unsigned>(c));
            shown += escaped;
        } else
            shown += c;
    if (text.size() > limit)
        shown += L"...";
    std::string quoted(1, '"');
    quoted += ToUtf8(shown);
    quoted += '"';
    return quoted;
}

std::string DescribeDifference(std::wstring_view expected, std::wstring_view actual) {
    if (expected == actual)
        return {};
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    // Up to ten matching characters are kept as context: a mismatch at 25 starts both excerpts at
    // 15. `at` stops at the end of the shorter text, so neither substr can throw.
    const size_t from = at > 10 ? at - 10 : 0;
    return "expected " + std::to_string(expected.size()) + " chars, got " +
           std::to_string(actual.size()) + "; first difference at " + std::to_string(at) +
           ": expected " + Printable(expected.substr(from)) + ", got " +
           Printable(actual.substr(from));
}

} // namespace e2e

namespace e2e {

std::string KeyName(unsigned vk) {
    char name[8];
    switch (vk) {
    case VK_CONTROL:
        return "Ctrl";
    case VK_SHIFT:
        return "Shift";
    case VK_MENU:
        return "Alt";
    default:
        // Virtual key codes of digits and letters equal their ASCII codes, so they print as they
        // are.
        if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
            std::snprintf(name, sizeof(name), "%c", static_cast<char>(vk));
        else if (vk >= VK_F1 && vk <= VK_F24)
            std::snprintf(name, sizeof(name), "F%u", vk - VK_F1 + 1);
        else
            std::snprintf(name, sizeof(name), "0x%02X", vk);
        return name;
    }
}

std::string JoinNames(const std::vector<std::string>& names) {
    if (names.empty())
        return "none";
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty())
            joined += ", ";
        joined += name;
    }
    return joined;
}

} // namespace e2e
