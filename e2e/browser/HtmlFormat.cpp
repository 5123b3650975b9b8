/*
 * Builds the clipboard's HTML flavour in one pass. CfHtml adds up the sizes of its pieces to get
 * the offsets, then joins the same pieces in the same order, so the sums and the appends must
 * change together. OffsetLine makes this possible, as the header can be measured before its
 * numbers are known. Escaped prepares plain text for use as markup; CfHtml inserts its fragment as
 * given.
 */
#include "HtmlFormat.h"

#include "EventLog.h"

#include <cstdio>

namespace standin {
namespace {

constexpr char kStartMarker[] = "<!--StartFragment-->";
constexpr char kEndMarker[] = "<!--EndFragment-->";

// A header line with a fixed-width offset, so that the header's length does not depend on the
// values written into it.
std::string OffsetLine(const char* name, size_t value) {
    char line[64];
    // Ten digits hold the largest 32-bit value, 4294967295, so "EndHTML" takes 20 bytes with 0 as
    // with 4000000000.
    std::snprintf(line, sizeof(line), "%s:%010u\r\n", name, static_cast<unsigned>(value));
    return line;
}

} // namespace

std::string Escaped(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size() + text.size() / 8);
    // One pass over the input, so the & of an entity just added is not escaped again: a<b&c gives
    // a&lt;b&amp;c.
    for (wchar_t c : text)
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        default:
            escaped += c;
        }
    return ToUtf8(escaped);
}

std::string CfHtml(std::string_view sourceUrl, std::string_view fragment) {
    const std::string version = "Version:0.9\r\n";
    const std::string urlLine = "SourceURL:" + std::string(sourceUrl) + "\r\n";
    const std::string before = std::string("<html><body>\r\n") + kStartMarker;
    const std::string after = std::string(kEndMarker) + "\r\n</body></html>";
    const size_t offsets = OffsetLine("StartHTML", 0).size() + OffsetLine("EndHTML", 0).size() +
                           OffsetLine("StartFragment", 0).size() +
                           OffsetLine("EndFragment", 0).size();
    // With an empty URL: 13 + 92 + 12 = 117; the fragment then starts at 117 + 34 = 151.
    const size_t startHtml = version.size() + offsets + urlLine.size();
    const size_t startFragment = startHtml + before.size();
    const size_t endFragment = startFragment + fragment.size();
    const size_t endHtml = endFragment + after.size();
    std::string result;
    result.reserve(endHtml + 1);
    result += version;
    result += OffsetLine("StartHTML", startHtml);
    result += OffsetLine("EndHTML", endHtml);
    result += OffsetLine("StartFragment", startFragment);
    result += OffsetLine("EndFragment", endFragment);
    result += urlLine;
    result += before;
    result += fragment;
    result += after;
    return result;
}

} // namespace standin
