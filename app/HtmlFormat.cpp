#include "HtmlFormat.h"

#include "vcl/Exception.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A header line's name when the line is "Name:value" (the name letters only), else nothing.
std::optional<std::string_view> NameOf(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return std::nullopt;
    std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsLetter))
        return std::nullopt;
    return name;
}

// An offset as the header writes it: decimal digits (browsers pad them with zeros), or -1
// for "none" (a block without context). Anything else is no offset.
struct Offset {
    bool none = false;
    uint64_t value = 0;
};
std::optional<Offset> OffsetOf(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (text == "-1")
        return Offset{true, 0};
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    Offset o;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        o.value = o.value * 10 + static_cast<uint64_t>(c - '0');
    }
    return o;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The markup from `from` up to `to`, cut at a NUL and at the limit (never inside a UTF-8
// character). Only the bytes it keeps are looked at: the block can hold megabytes.
std::string Markup(std::string_view block, size_t from, size_t to) {
    to = std::min(to, block.size());
    if (from >= to)
        return {};
    constexpr size_t kLimit = capture::kMarksHtmlLimit;
    std::string_view html = block.substr(from, std::min(to - from, kLimit + 1));
    html = html.substr(0, html.find('\0'));
    if (html.size() > kLimit) {
        html = html.substr(0, kLimit);
        size_t lead = html.size(); // where the last character starts
        while (lead > 0 && html.size() - lead < 4 &&
               (static_cast<unsigned char>(html[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            auto b = static_cast<unsigned char>(html[lead - 1]);
            size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (html.size() - (lead - 1) < length)
                html = html.substr(0, lead - 1);
        }
    }
    return std::string(html);
}

} // namespace

namespace {

// What the header says: where its markup lies, and the address it names.
struct Header {
    bool trusted = false; // the offsets can be believed
    size_t headerEnd = 0; // the end of the header's lines
    size_t start = 0;     // the markup, when trusted: [start, end)
    size_t end = 0;
    std::string_view sourceUrl;
};

Header ReadHeader(std::string_view block) {
    // The header: "Name:value" lines from the start, up to the first line that is not one.
    size_t headerEnd = 0;
    bool version = false;
    std::optional<Offset> startHtml, endHtml, startFragment;
    bool startHtmlBad = false, endHtmlBad = false;
    size_t startHtmlRead = 0; // the end of StartHTML's own line
    std::string_view sourceUrl;
    while (headerEnd < block.size()) {
        if (startHtml && !startHtml->none && startHtml->value >= startHtmlRead &&
            headerEnd >= startHtml->value)
            break; // the markup begins here, whatever it looks like
        size_t newline = block.find('\n', headerEnd);
        size_t next = newline == std::string_view::npos ? block.size() : newline + 1;
        std::string_view line = block.substr(headerEnd, next - headerEnd);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos)
            break;
        std::optional<std::string_view> name = NameOf(line);
        if (!name)
            break;
        std::string_view value = line.substr(name->size() + 1);
        if (SameNoCase(*name, "Version")) {
            version = true;
        } else if (SameNoCase(*name, "StartHTML") && !startHtml && !startHtmlBad) {
            startHtml = OffsetOf(value);
            startHtmlBad = !startHtml;
            startHtmlRead = next;
        } else if (SameNoCase(*name, "EndHTML") && !endHtml && !endHtmlBad) {
            endHtml = OffsetOf(value);
            endHtmlBad = !endHtml;
        } else if (SameNoCase(*name, "StartFragment") && !startFragment) {
            startFragment = OffsetOf(value);
        } else if (SameNoCase(*name, "SourceURL") && sourceUrl.empty()) {
            sourceUrl = value;
        }
        headerEnd = next;
    }

    // Where the markup starts: StartHTML, or StartFragment where StartHTML says "none".
    std::optional<uint64_t> start;
    if (startHtml && !startHtml->none)
        start = startHtml->value;
    else if (startHtml && startHtml->none && startFragment && !startFragment->none)
        start = startFragment->value;
    Header h;
    h.headerEnd = headerEnd;
    h.trusted = version && start && *start >= headerEnd && *start <= block.size() && !endHtmlBad &&
                !(endHtml && !endHtml->none && endHtml->value < *start);
    if (!h.trusted)
        return h;
    h.start = static_cast<size_t>(*start);
    h.end = block.size();
    if (endHtml && !endHtml->none && endHtml->value < h.end)
        h.end = static_cast<size_t>(endHtml->value);
    while (!sourceUrl.empty() && (sourceUrl.back() == ' ' || sourceUrl.back() == '\t'))
        sourceUrl.remove_suffix(1);
    h.sourceUrl = sourceUrl;
    return h;
}

} // namespace

capture::CopyMarks MarksOfHtmlFormat(std::string_view block) {
    const Header h = ReadHeader(block);
    capture::CopyMarks marks;
    if (!h.trusted) {
        marks.html = Markup(block, h.headerEnd, block.size());
        return marks;
    }
    marks.sourceUrl = vcl::FromUtf8(h.sourceUrl);
    marks.html = Markup(block, h.start, h.end);
    return marks;
}

std::optional<std::string> MarkupOfHtmlFormat(std::string_view block) {
    const Header h = ReadHeader(block);
    if (!h.trusted)
        return std::nullopt;
    std::string_view markup = block.substr(h.start, h.end - h.start);
    return std::string(markup.substr(0, markup.find('\0')));
}
