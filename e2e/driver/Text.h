// Text helpers of the driver: pages read from disk as the capture should deliver them, and
// short printable descriptions of text for failure messages.
#pragma once

#include "../common/TextFile.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using TextError = TextFileError;
// Every CR LF, lone CR and lone LF made one CR LF, as the memo shows line breaks.
std::wstring WithCrLf(std::wstring_view text);
// The line count as an editor shows it: the breaks, plus one for a last line without a break.
size_t LineCount(std::wstring_view text);

// "" when equal, else where and how the two first differ, with both lengths.
std::string DescribeDifference(std::wstring_view expected, std::wstring_view actual);
// "Ctrl", "U", "F4", "0x2D": the name the driver prints for a virtual key.
std::string KeyName(unsigned vk);
// Joins names with ", " for a failure message; "none" when there are none.
std::string JoinNames(const std::vector<std::string>& names);
// At most `limit` characters of the text, control characters escaped, in UTF-8.
std::string Printable(std::wstring_view text, size_t limit = 40);

} // namespace e2e
