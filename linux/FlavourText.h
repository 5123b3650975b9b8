// The text of a clipboard flavour as the shell hands it on: browsers put some flavours on
// X11 as UTF-8 (Chromium's all, Firefox's text/html) and others as UTF-16 (Firefox's
// text/_moz_htmlcontext and text/x-moz-url-priv, without a byte-order mark).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sclinux {

// The bytes as UTF-8, at most `limit` bytes of it, cut before a character's start. UTF-16 is
// recognised by a byte-order mark or, without one, by a zero high byte in its first unit
// (HTML and addresses begin with ASCII); a malformed unit becomes U+FFFD.
std::string FlavourToUtf8(std::string_view bytes, std::size_t limit);

// The first line of an URL flavour (text/x-moz-url-priv carries the address, then the title).
std::string FirstLine(std::string_view text);

} // namespace sclinux
