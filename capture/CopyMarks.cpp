#include "CopyMarks.h"

#include <string_view>

namespace capture {

namespace {

constexpr std::u16string_view kViewSourceScheme = u"view-source:";

// The markup of the browsers' own source view, as it comes with a copy of its selection:
// Chromium and Edge lay the source out as a table of numbered lines, its cells
// "line-content"; a source of one line comes as that cell's content, the source view's
// highlighting (an HTML source) or a bare span in the cell's style (text). Firefox's selection
// context names its source view's body.
constexpr std::string_view kSourceViewMarks[] = {
    R"(class="line-content")",        R"(class="line-number")", R"(id="viewsource")",
    R"(class="html-doctype")",        R"(class="html-tag")",    R"(class="html-comment")",
    R"(class="html-attribute-name")",
};

// One line of text in Chromium's source view: the copy is a single span with the cell's
// style (monospaced, white space kept), where a page's copy is its own markup.
bool IsSourceViewLine(std::string_view html) {
    constexpr std::string_view kSpan = "<span style=\"";
    if (html.substr(0, kSpan.size()) != kSpan)
        return false;
    std::string_view tag = html.substr(0, html.find('>'));
    return tag.find("font-family: monospace") != std::string_view::npos &&
           tag.find("white-space: pre") != std::string_view::npos;
}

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
    if (IsSourceViewLine(marks.html))
        return CopyOrigin::SourceTab;
    if (marks.html.empty() && marks.sourceUrl.empty())
        return CopyOrigin::Unmarked;
    return CopyOrigin::PageTab;
}

} // namespace capture
