// Line breaks as the text box shows them: every CR LF pair, lone CR and lone LF becomes one
// CR LF pair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl {

// Writes the normalised text of in[0, n) to out, which has room for 2 * n units, in one pass;
// returns the number of units written.
size_t NormalizeLineBreaks(const char16_t* in, size_t n, char16_t* out) noexcept;
std::u16string NormalizeLineBreaks(std::u16string_view text);

} // namespace vcl
