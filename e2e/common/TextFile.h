// Files of text as our end-to-end programs read them: the bytes of a file, UTF-8 to UTF-16 with
// a leading BOM dropped, and back.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace e2e {

struct TextFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole file; throws TextFileError when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// Throws TextFileError on bytes that are not UTF-8.
std::wstring DecodeUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);

} // namespace e2e
