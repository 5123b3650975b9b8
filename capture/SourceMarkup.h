// The text of a source-view copy as the source view shows it. A browser puts two flavours of
// one copy on the clipboard: plain text, whose serializer turns every no-break space (U+00A0)
// into a plain space, and the source view's own markup, which keeps every character (Chromium
// and Edge: a table of one row a line; Firefox: a span a line with the line ends as text).
// Decoding the markup gives the source as the view holds it; it is taken only where it agrees
// with the plain text but for the characters a serializer is known to change.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace capture {

// The text of a source view's markup (UTF-8: the block between the StartFragment and
// EndFragment comments where it has them, else all of it): the character data of its rows
// with the entities resolved, the rows joined by line feeds; the mark of an empty first line
// (`<br class="Apple-interchange-newline">` before any text) is one line feed. Nothing when the
// markup is not the source view's (an element that the view never writes, text between its
// table's cells, an unknown entity, a cut tag or entity).
std::optional<std::u16string> DecodeSourceView(std::string_view markup);

// The plain text with the characters that its serializer changed put back from the decoded
// markup: the same text but where the plain text has a space and the markup a no-break space,
// and where the plain text ends a line with CR LF and the markup with LF (the plain text's
// line ends stay). Nothing when they differ anywhere else: the markup is then not of this copy,
// or not whole, and the plain text stands. `restored` counts the characters put back.
std::optional<std::u16string> RestoreFromSourceView(std::u16string_view plain,
                                                    std::u16string_view decoded,
                                                    std::size_t* restored = nullptr);

} // namespace capture
