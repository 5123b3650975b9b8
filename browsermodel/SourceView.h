// The two flavours of a copy from Chromium's source view (Edge's is the same), as measured:
// the plain text, whose serializer writes every no-break space as a space, and the source
// view's own markup, which keeps every character. The simulated browser, the stand-in and the
// core's fake desktop all copy through these.
#pragma once

#include <string>
#include <string_view>

namespace browsermodel {

// The plain-text flavour of a copy of `text`: each U+00A0 a U+0020, all else as it is.
std::u16string PlainTextOfCopy(std::u16string_view text);

// The markup flavour of a copy of `text` (UTF-8), in Chromium's form: a table of one
// "line-content" cell a line (CR LF, LF and CR each end one), & < > escaped and every other
// character as it is; an empty line's cell holds a <br>; an empty first line has no row, its
// line feed is a <br class="Apple-interchange-newline"> before the next line's text, and a
// text that ends with a line break has one more after the table; a text of one line is a
// single styled span, with no table.
std::string SourceViewMarkup(std::u16string_view text);

// Text as markup writes it inside an element (UTF-8): & < > escaped, a lone surrogate U+FFFD.
std::string EscapedText(std::u16string_view text);

} // namespace browsermodel
