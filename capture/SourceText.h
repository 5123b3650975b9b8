// What a copy's text says about itself: whether it looks like a page's source at all, and
// whether it reaches the end of the document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace capture {

// The first character after leading white space (and a byte order mark) is '<': a page's
// rendered text, copied from the page tab, begins with text instead.
bool LooksLikeSource(std::u16string_view text);
// The text ends with the document's end tag, "</html>" in any letter case (white space allowed
// before the '>'), followed by nothing but white space. A prefix of a loading source tab does
// not.
bool EndsDocument(std::u16string_view text);
// The text's size in UTF-8 bytes, the unit browsers count their loads in (an unpaired
// surrogate counts as the three bytes of its replacement).
std::size_t Utf8Length(std::u16string_view text);
// One code point appended to UTF-8 text.
void AppendUtf8(std::string& out, char32_t c);

} // namespace capture
