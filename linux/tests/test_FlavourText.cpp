/*
 * Checks how clipboard bytes become UTF-8 text of limited length, and how the address is taken
 * from a URL flavour. The two helpers spell out UTF-16 byte by byte, so the input is the same
 * whatever the byte order of the machine.
 */
#include "FlavourText.h"

#include <gtest/gtest.h>

using namespace sclinux;

namespace {

// Low byte first: U+00E9 gives E9 00, and a character beyond U+FFFF gives four bytes, from its two
// surrogates.
std::string Utf16Le(std::u16string_view text, bool bom = false) {
    std::string out = bom ? std::string("\xFF\xFE") : std::string();
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// High byte first, with the mark in front, as unmarked UTF-16 in the table is low byte first.
std::string Utf16Be(std::u16string_view text) {
    std::string out = "\xFE\xFF";
    for (char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

} // namespace

TEST(FlavourToUtf8, ConvertsWhatTheBrowsersGive) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::string utf8;
    } cases[] = {
        // Firefox's context of a source tab, UTF-16 without a byte-order mark.
        {Utf16Le(u"<html><body id=\"viewsource\"></body></html>"), 100,
         "<html><body id=\"viewsource\"></body></html>"},
        {Utf16Le(u"<p>Grüße 東京 \U0001F600</p>", true), 100, "<p>Grüße 東京 😀</p>"},
        {Utf16Be(u"<b>é</b>"), 100, "<b>é</b>"},
        // Chromium's and Firefox's text/html: UTF-8, kept; a byte-order mark dropped.
        {"<table><td class=\"line-content\">é</td>", 100,
         "<table><td class=\"line-content\">é</td>"},
        {"\xEF\xBB\xBF<p>x</p>", 100, "<p>x</p>"},
        // Cut at the limit, never inside a character.
        {"<p>Grüße", 6, "<p>Gr"},
        {"<p>Grüße", 7, "<p>Grü"},
        {Utf16Le(u"<p>東京"), 5, "<p>"},
        {Utf16Le(u"<p>東京"), 6, "<p>東"},
        // A lone surrogate is no character.
        {Utf16Le(std::u16string(u"<a") + char16_t(0xD800) + u">"), 100, "<a\xEF\xBF\xBD>"},
        {"", 100, ""},
    };
    // The limit counts bytes of the UTF-8 result, not of the input: "<p>Gr" takes 5 and "ü" 2
    // more, so 6 drops it and 7 keeps it.
    for (const Case& c : cases)
        EXPECT_EQ(FlavourToUtf8(c.bytes, c.limit), c.utf8) << c.utf8;
}

TEST(FirstLine, TakesTheAddressOfAnUrlFlavour) {
    EXPECT_EQ(FirstLine("http://127.0.0.1:8000/a.html\nA page"), "http://127.0.0.1:8000/a.html");
    EXPECT_EQ(FirstLine("view-source:http://h/x\r\nt"), "view-source:http://h/x");
    EXPECT_EQ(FirstLine("http://h/"), "http://h/");
}
