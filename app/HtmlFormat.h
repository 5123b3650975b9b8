// The clipboard's "HTML Format" as browsers put it on Windows: a header of "Name:value" lines
// (Version, StartHTML, EndHTML, StartFragment, EndFragment, SourceURL), whose offsets count
// bytes from the block's start, then the markup, UTF-8.
#pragma once

#include "capture/Port.h"

#include <optional>
#include <string>
#include <string_view>

// The marks of one "HTML Format" block (its bytes as the clipboard holds them, at most the
// memory's size): `sourceUrl` from the header, `html` the markup from StartHTML on (up to
// EndHTML, a NUL or the block's end, at most kMarksHtmlLimit bytes). A header whose offsets
// cannot be trusted gives no address and, as html, the bytes after the header.
capture::CopyMarks MarksOfHtmlFormat(std::string_view block);

// All of the block's markup, from StartHTML up to EndHTML (or a NUL, or the block's end), for
// the text the copy shows; nothing when the header's offsets cannot be trusted.
std::optional<std::string> MarkupOfHtmlFormat(std::string_view block);
