// The page the stand-in browser serves: its source, exactly as the file's bytes decode, and
// the plain text that the page tab shows.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace standin {

struct Page {
    std::wstring source; // the file decoded from UTF-8, BOM dropped, line breaks untouched
    std::wstring title;  // the <title> text, or the file name when there is none
    bool plain = false;  // text/plain or JSON, not HTML: shown as it is, titled by its file name
};

struct PageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws PageError when the file cannot be read or is not UTF-8. A plain page is not HTML.
Page LoadPage(const std::wstring& path, bool plain);

// The markup inside the page's <body> element; empty when it has none.
std::wstring_view BodyMarkup(const Page& page);

// A plain-text view of the page for the page tab: the title, then the body without tags (a
// plain page: its text), with CR LF line breaks and cut to a short, fixed length.
std::wstring RenderPageText(const Page& page);

std::wstring FileNameOf(const std::wstring& path);

} // namespace standin
