/*
 * Loads the page file and derives the title, the body markup and the page tab's text from it.
 * Elements are found by plain text search in a lower-cased copy, whose positions are then applied
 * to the untouched source. Plain pages skip the tag handling and take the file name as title.
 */
#include "Page.h"

#include "../common/TextFile.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace standin {
namespace {

// Counted in UTF-16 units, not bytes.
constexpr size_t kRenderedLimit = 16 * 1024;

// Maps unit by unit and so keeps the length; ElementText depends on an index into the result being
// valid in the original.
std::wstring Lowered(std::wstring_view text) {
    std::wstring lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return lower;
}

// The text between <tag ...> and </tag>, searched without regard to case.
std::wstring_view ElementText(std::wstring_view source, const std::wstring& lower,
                              std::wstring_view tag) {
    // The tag is matched without its closing bracket so that attributes may follow; the content
    // starts after the next '>'.
    const auto open = lower.find(L"<" + std::wstring(tag));
    if (open == std::wstring::npos)
        return {};
    const auto start = lower.find(L'>', open);
    const auto close = lower.find(L"</" + std::wstring(tag), start);
    if (start == std::wstring::npos || close == std::wstring::npos)
        return {};
    // For "<title>Hi</title>" start is 6 and close is 9, which gives the 2 units from 7 on.
    return source.substr(start + 1, close - start - 1);
}

// Drops tags, turns line breaks into CR LF and leaves out blank lines.
std::wstring StripTags(std::wstring_view html) {
    std::wstring text;
    std::wstring line;
    bool inTag = false;
    auto endLine = [&] {
        if (line.find_first_not_of(L" \t") != std::wstring::npos)
            text += line.substr(line.find_first_not_of(L" \t")) + L"\r\n";
        line.clear();
    };
    // The tag state is tested first, so a line break inside a tag does not end the line:
    // "a<br\n>b" becomes "ab".
    for (wchar_t c : html)
        if (inTag)
            inTag = c != L'>';
        else if (c == L'<')
            inTag = true;
        else if (c == L'\n')
            endLine();
        else if (c != L'\r')
            line += c;
    // The last line may have no line break after it and would otherwise be lost.
    endLine();
    return text;
}

} // namespace

std::wstring FileNameOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ReadPageSource(const std::wstring& path) {
    try {
        return e2e::DecodeUtf8(e2e::ReadFileBytes(path));
    } catch (const e2e::TextFileError& error) {
        throw PageError(std::string("the page file: ") + error.what());
    }
}

Page LoadPage(const std::wstring& path, bool plain) {
    Page page{ReadPageSource(path), {}, plain};
    if (plain) {
        page.title = FileNameOf(path);
        return page;
    }
    const std::wstring lower = Lowered(page.source);
    page.title = StripTags(ElementText(page.source, lower, L"title"));
    // StripTags ends its lines with CR LF, which has to come off the title.
    while (!page.title.empty() && (page.title.back() == L'\n' || page.title.back() == L'\r'))
        page.title.pop_back();
    if (page.title.empty())
        page.title = FileNameOf(path);
    return page;
}

std::wstring_view BodyMarkup(const Page& page) {
    // The lowered copy is a temporary, but the result points into page.source, so it is valid only
    // while the page lives and its source stays unchanged.
    return ElementText(page.source, Lowered(page.source), L"body");
}

std::wstring RenderPageText(const Page& page) {
    std::wstring text;
    if (page.plain) {
        // Runs until the limit is exceeded, not just reached, so that the size check below can
        // tell a longer page from one that fits exactly.
        for (size_t i = 0; i < page.source.size() && text.size() <= kRenderedLimit; ++i)
            if (page.source[i] == L'\n' || page.source[i] == L'\r') {
                text += L"\r\n";
                if (page.source[i] == L'\r' && i + 1 < page.source.size() &&
                    page.source[i + 1] == L'\n')
                    ++i;
            } else {
                text += page.source[i];
            }
    } else {
        const std::wstring lower = Lowered(page.source);
        std::wstring_view body = ElementText(page.source, lower, L"body");
        text = page.title + L"\r\n\r\n" + StripTags(body.empty() ? page.source : body);
    }
    if (text.size() > kRenderedLimit) {
        size_t cut = kRenderedLimit;
        if (IS_HIGH_SURROGATE(text[cut - 1]))
            --cut; // keep a character outside the BMP whole
        // The mark comes on top of the cut, so a shortened text has up to 16384 + 3 units.
        text = text.substr(0, cut) + L"\r\n\x2026";
    }
    return text;
}

} // namespace standin
