#include "CopyMarks.h"

#include <string_view>

namespace capture {

namespace {

constexpr std::u16string_view kViewSourceScheme = u"view-source:";

// The markup of the browsers' own source view, as it comes with a copy of its selection:
// Chromium and Edge lay the source out as a table of numbered lines; Firefox marks its source
// view's body and lines.
constexpr std::string_view kSourceViewMarks[] = {
    R"(class="line-content")",
    R"(class="line-number")",
    R"(id="viewsource")",
};

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(s[i]) != prefix[i])
            return false;
    return true;
}

} // namespace

CopyOrigin OriginOf(const CopyMarks& marks) {
    // The address names the source view outright where the browser gives it; otherwise the
    // source view's own markup does. Marks without either come from a page.
    if (StartsWithNoCase(marks.sourceUrl, kViewSourceScheme))
        return CopyOrigin::SourceTab;
    for (std::string_view mark : kSourceViewMarks)
        if (marks.html.find(mark) != std::string::npos)
            return CopyOrigin::SourceTab;
    if (marks.html.empty() && marks.sourceUrl.empty())
        return CopyOrigin::Unmarked;
    return CopyOrigin::PageTab;
}

} // namespace capture
