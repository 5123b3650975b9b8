// Text helpers of the driver: pages read from disk as the capture should deliver them, and
// short printable descriptions of text for failure messages.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct TextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole file; throws TextError when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// UTF-8 to UTF-16 with a leading BOM dropped; throws TextError on bytes that are not UTF-8.
std::wstring DecodeUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);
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
