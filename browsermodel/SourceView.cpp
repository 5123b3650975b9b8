/*
 * Turns UTF-16 source text into the two forms a copy carries: plain text, changed one code unit
 * for one, and UTF-8 markup built in a single pass over the lines. The markup and the escaped text
 * share one loop that both escapes and converts from UTF-16, so they write characters alike.
 */
#include "SourceView.h"

#include "Utf8.h"

#include <utility>

namespace browsermodel {

namespace {

constexpr char kInterchangeNewline[] = "<br class=\"Apple-interchange-newline\">";
constexpr char kLineSpan[] =
    "<span style=\"color: rgb(0, 0, 0); font-family: monospace; font-size: medium; "
    "white-space: pre; display: inline !important;\">";

// Text as the source view's markup writes it: the three characters of markup escaped, a lone
// surrogate as U+FFFD.
void AppendEscaped(std::string& out, std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            // U+D83D U+DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step of i
            // keeps the low half from being read again as a lone one.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        switch (c) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        default:
            AppendUtf8(out, c);
        }
    }
}

} // namespace

std::string EscapedText(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendEscaped(out, text);
    return out;
}

std::u16string PlainTextOfCopy(std::u16string_view text) {
    std::u16string plain(text);
    for (char16_t& c : plain)
        if (c == u'\u00A0')
            c = u' ';
    return plain;
}

std::string SourceViewMarkup(std::u16string_view text) {
    // The lines, and whether the text ends with a line break.
    std::string out;
    out.reserve(text.size() * 3 / 2 + 64);
    std::size_t end = text.find_first_of(u"\r\n");
    // Empty text takes this path too and gives an empty span.
    if (end == std::u16string_view::npos) {
        out += kLineSpan;
        AppendEscaped(out, text);
        return out + "</span>";
    }
    out += "<table><tbody>";
    bool mark = false; // the empty first line's mark is due before the next line's text
    bool first = true;
    bool endsWithBreak = false;
    // After a final break, at equals text.size(), which substr accepts, so one more empty line is
    // handled: "a\n" gives a row for a, a row with an empty cell, then the newline mark after the
    // table.
    for (std::size_t at = 0;;) {
        end = text.find_first_of(u"\r\n", at);
        const std::size_t lineEnd = end == std::u16string_view::npos ? text.size() : end;
        std::u16string_view line = text.substr(at, lineEnd - at);
        const bool last = end == std::u16string_view::npos;
        if (first && line.empty() && !last) {
            mark = true; // an empty first line has no row of its own
        } else {
            out += "<tr><td class=\"line-content\">";
            if (std::exchange(mark, false))
                out += kInterchangeNewline;
            if (line.empty() && !last)
                out += "<br>";
            AppendEscaped(out, line);
            out += "</td></tr>";
        }
        first = false;
        if (last) {
            endsWithBreak = line.empty();
            break;
        }
        // compare shortens its range at the end of the text, so a final lone CR is unequal and
        // steps by 1; CR LF steps by 2, or it would count as two breaks.
        at = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
    }
    out += "</tbody></table>";
    if (endsWithBreak)
        out += kInterchangeNewline;
    return out;
}

} // namespace browsermodel
