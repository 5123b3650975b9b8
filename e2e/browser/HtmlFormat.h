// The "HTML Format" flavour a browser puts beside the text of a copy: a header of byte offsets
// (Version:0.9, StartHTML, EndHTML, StartFragment, EndFragment, SourceURL) followed by the
// markup, all UTF-8. A copy from a source tab holds the source view's own markup (a table, one
// row per line, with the line's number and its escaped text); a copy from the page tab holds
// the page's markup.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// The whole flavour: the header, then <html><body> around the fragment between the
// StartFragment and EndFragment comments. The offsets count bytes from the start of the header.
std::string CfHtml(std::string_view sourceUrl, std::string_view fragment);

// The source view's markup of `text` (a whole source or a prefix of it): per line
// <tr><td class="line-number" value="N"></td><td class="line-content">LINE</td></tr>, with
// &, <, > and " escaped; CR LF, LF and CR each end a line.
std::string ViewSourceMarkup(std::wstring_view text);

// Text as HTML inside an element: &, <, > and " escaped, in UTF-8.
std::string Escaped(std::wstring_view text);

} // namespace standin
