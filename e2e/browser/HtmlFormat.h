// The "HTML Format" flavour a browser puts beside the text of a copy: a header of byte offsets
// (Version:0.9, StartHTML, EndHTML, StartFragment, EndFragment, SourceURL) followed by the
// markup, all UTF-8. A copy from a source tab holds the source view's own markup
// (browsermodel's SourceViewMarkup); a copy from the page tab holds the page's markup.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// The whole flavour: the header, then <html><body> around the fragment between the
// StartFragment and EndFragment comments. The offsets count bytes from the start of the header.
std::string CfHtml(std::string_view sourceUrl, std::string_view fragment);

// Text as HTML inside an element: &, <, > and " escaped, in UTF-8.
std::string Escaped(std::wstring_view text);

} // namespace standin
