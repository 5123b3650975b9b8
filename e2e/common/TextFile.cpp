/*
 * Reads a file whole and converts between UTF-8 and UTF-16 through the Windows API. Both
 * conversions call the API twice, first for the size and then to fill a string of that size.
 * ReadFileBytes and DecodeUtf8 report failure as a TextFileError.
 */
#include "TextFile.h"

#include "Handles.h"

namespace e2e {

std::string ReadFileBytes(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw TextFileError("cannot open " + ToUtf8(path));
    LARGE_INTEGER size{};
    // At most 1 GiB, so the size also fits the DWORD that ReadFile takes.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x40000000)
        throw TextFileError("cannot size " + ToUtf8(path));
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // A short read counts as a failure, since the rest of the string would be zeros.
    if (!bytes.empty() &&
        (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size()))
        throw TextFileError("cannot read " + ToUtf8(path));
    return bytes;
}

std::wstring DecodeUtf8(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.starts_with(kBom))
        bytes.remove_prefix(kBom.size());
    // The API returns 0 for no input as well as for an error, so a text of nothing but a BOM must
    // end here.
    if (bytes.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
    if (size == 0)
        throw TextFileError("not UTF-8");
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        text.data(), size);
    return text;
}

std::string ToUtf8(std::wstring_view text) {
    if (text.empty())
        return {};
    // With no flags set, a lone surrogate becomes U+FFFD and is no error.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

} // namespace e2e
