// The text of a copy as the source view shows it: the source view's markup decoded, the plain
// text's changed characters put back, and the marks of Chromium's repeated references.
#include "browsermodel/SourceView.h"
#include "capture/RepeatedReferences.h"
#include "capture/SourceMarkup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

using capture::DecodeSourceView;
using capture::RestoreFromSourceView;

// Binary mode keeps CR LF and lone CR bytes as they are stored, which the line-break checks depend
// on. A file that can't be opened fails the test at once but doesn't stop it: the caller goes on
// with an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(SC_FIXTURES) + "/source-view/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes well-formed UTF-8 only: continuation bytes aren't checked, and a sequence cut off at the
// end of the view would be read past it.
std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone gives the length of the sequence: 0xC2 gives 2, 0xE2 gives 3, 0xF0
        // gives 4.
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask drops the length bits of the lead byte. For C2 A0, n is 2 and the mask 0x1F,
        // which leaves 2; the loop then makes (2 << 6) | 0x20 = 0xA0.
        char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // Beyond the BMP a character takes two UTF-16 units. U+1F600 less 0x10000 is 0xF600, whose
        // upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += n;
    }
    return out;
}

// The page as its source view holds it: CR LF and a lone CR end a line as LF.
std::u16string AsViewed(std::u16string page) {
    std::u16string out;
    for (std::size_t i = 0; i < page.size(); ++i)
        if (page[i] == u'\r') {
            // The break is written at the CR, and an LF right after it is skipped, so
            // "a\r\nb\rc\n" becomes "a\nb\nc\n". The bounds check covers a CR that ends the page.
            out += u'\n';
            if (i + 1 < page.size() && page[i + 1] == u'\n')
                ++i;
        } else {
            out += page[i];
        }
    return out;
}

// --- real copies ----------------------------------------------------------------------------

struct RealCopy {
    // The stem of the fixture names: "crlf" with "firefox" reads crlf.page, crlf.firefox.txt and
    // crlf.firefox.html. The .page file is shared by the browsers.
    const char* page;
    const char* browser;
};

// gtest prints a parameter through this operator when a test fails; without it the struct would
// show as raw bytes.
std::ostream& operator<<(std::ostream& os, const RealCopy& c) {
    return os << c.page << "." << c.browser;
}

class RealSourceView : public ::testing::TestWithParam<RealCopy> {};

// The plain text of every real copy lost the page's no-break spaces; the decoded markup has
// them, and the text put together from both is the page as the view shows it.
TEST_P(RealSourceView, GivesThePageAsServed) {
    const RealCopy& c = GetParam();
    const std::u16string page = AsViewed(FromUtf8(Fixture(std::string(c.page) + ".page")));
    const std::string base = std::string(c.page) + "." + c.browser;
    const std::u16string plain = FromUtf8(Fixture(base + ".txt"));
    const std::optional<std::u16string> decoded = DecodeSourceView(Fixture(base + ".html"));
    // Has to stop the test, since the lines below dereference the result.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, page);
    std::size_t restored = 0;
    // The plain text's own line breaks survive the restoring, so this equality with a page of LF
    // breaks needs .txt fixtures that hold LF alone.
    EXPECT_EQ(RestoreFromSourceView(plain, *decoded, &restored), page);
    // One restored character is expected for each U+00A0 of the page, which holds only while the
    // plain fixture has lost all of them.
    EXPECT_EQ(restored, std::u16string_view(page).find(u'\u00A0') == std::u16string_view::npos
                            ? 0u
                            : std::size_t(std::count(page.begin(), page.end(), u'\u00A0')));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RealSourceView,
    ::testing::Values(RealCopy{"lines", "chromium"}, RealCopy{"lines", "firefox"},
                      RealCopy{"one-line", "chromium"}, RealCopy{"one-line", "firefox"},
                      RealCopy{"crlf", "chromium"}, RealCopy{"crlf", "firefox"},
                      RealCopy{"empty-lines", "chromium"}));

// --- the decoder's table --------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    std::string markup;
    std::optional<std::u16string> text; // nothing: not the source view's markup
};

std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
    return os << c.name;
}

// Each cell goes in unescaped, so a case must write its own entities and tags. The rows carry no
// line breaks: the decoder has to supply one between two rows and none after the last, so "a", "b"
// reads as "a\nb".
std::string Rows(std::initializer_list<const char*> cells) {
    std::string m = "<table><tbody>";
    for (const char* cell : cells)
        m += std::string("<tr><td class=\"line-content\">") + cell + "</td></tr>";
    return m + "</tbody></table>";
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// Comparing the optionals covers both outcomes: they are equal when both are empty or both hold
// the same text, and an empty text differs from nothing.
TEST_P(Decode, ReadsTheViewsMarkupOrNothing) {
    EXPECT_EQ(DecodeSourceView(GetParam().markup), GetParam().text);
}

// What a <br> means depends on its place. Cells "a", "<br>", "<br>", "b" make four lines and so
// three breaks: a <br> alone in its cell marks an empty line and adds no break of its own. The
// interchange <br> after the table adds nothing either, while the one before "&lt;p&gt;" inside a
// cell is a real break and gives "\n<p>". The rows that expect nothing show that one unknown piece
// rejects the whole block, with no partial text returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decode,
    ::testing::Values(
        DecodeCase{"entities", Rows({"&lt;a href=&quot;x&quot;&gt;&amp;&nbsp;&#65;&#x42;&apos;"}),
                   u"<a href=\"x\">&\u00A0AB'"},
        DecodeCase{"entities written as text stay written", Rows({"&amp;nbsp; &amp;amp;"}),
                   u"&nbsp; &amp;"},
        DecodeCase{"empty lines and a last line without a break", Rows({"a", "<br>", "<br>", "b"}),
                   u"a\n\n\nb"},
        DecodeCase{"lines of white space only, tabs", Rows({"  ", "\t", " \t "}), u"  \n\t\n \t "},
        DecodeCase{"a line that ends the text",
                   Rows({"a", ""}) + "<br class=\"Apple-interchange-newline\">", u"a\n"},
        DecodeCase{"an empty first line",
                   Rows({"<span class=\"html-tag\"><br class=\"Apple-interchange-newline\">"
                         "&lt;p&gt;</span>"}),
                   u"\n<p>"},
        DecodeCase{"characters beyond the BMP and other spaces",
                   Rows({"\xF0\x9F\x98\x80 \xE2\x80\xAF\xE3\x80\x80\xEF\xBB\xBF\xC2\xAD"}),
                   u"\U0001F600 \u202F\u3000\uFEFF\u00AD"},
        DecodeCase{"a quoted '>' in an attribute is no end of the tag",
                   "<span title=\"a > b\">x</span>", u"x"},
        DecodeCase{"Windows' document around the fragment",
                   "<html>\r\n<body>\r\n<!--StartFragment-->" + Rows({"a", "b"}) +
                       "<!--EndFragment-->\r\n</body>\r\n</html>",
                   u"a\nb"},
        DecodeCase{"a line-number cell holds no text",
                   "<table><tbody><tr><td class=\"line-number\" value=\"1\"></td>"
                   "<td class=\"line-content\">a</td></tr></tbody></table>",
                   u"a"},
        DecodeCase{"a page's markup", "<p>Article</p>", std::nullopt},
        DecodeCase{"a page's pre", "<pre>text</pre>", std::nullopt},
        DecodeCase{"text between the cells",
                   "<table><tbody><tr>x<td class=\"line-content\">a</td></tr></tbody></table>",
                   std::nullopt},
        DecodeCase{"text in a cell that is not a line's",
                   "<table><tbody><tr><td>a</td></tr></tbody></table>", std::nullopt},
        DecodeCase{"an entity no serializer writes", Rows({"&copy;"}), std::nullopt},
        DecodeCase{"an ampersand alone", Rows({"a & b"}), std::nullopt},
        DecodeCase{"a block cut inside its table",
                   "<table><tbody><tr><td class=\"line-content\">a</td></tr>", std::nullopt},
        DecodeCase{"a block cut inside a tag", "<table><tbody><tr><td cla", std::nullopt},
        DecodeCase{"a block cut inside an entity", Rows({"a"}).substr(0, 30) + "&am",
                   std::nullopt}));

// --- the rule that picks the text -----------------------------------------------------------

struct RestoreCase {
    const char* name;
    std::u16string plain, decoded;
    // Nothing when the two texts differ by more than line breaks and no-break spaces.
    std::optional<std::u16string> text;
    // Compared only when a text is expected; in the other rows the 0 is not checked.
    std::size_t restored;
};

std::ostream& operator<<(std::ostream& os, const RestoreCase& c) {
    return os << c.name;
}

class Restore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(Restore, PutsBackOnlyWhatTheSerializerChanged) {
    const RestoreCase& c = GetParam();
    // A value no row expects, so that a count left unwritten fails even the rows that expect 0.
    std::size_t restored = 99;
    EXPECT_EQ(RestoreFromSourceView(c.plain, c.decoded, &restored), c.text);
    if (c.text) {
        EXPECT_EQ(restored, c.restored);
    }
}

// The restoring works in one direction: a U+00A0 in the decoded text replaces a plain space at the
// same place, but a space there never replaces a U+00A0. In the CR LF row the plain text has six
// units and the decoded one five, so the two can't be walked by a common index: CR LF has to match
// a single LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, Restore,
    ::testing::Values(
        RestoreCase{"the same text", u"a b\nc", u"a b\nc", u"a b\nc", 0},
        RestoreCase{"no-break spaces", u"a b c ", u"a\u00A0b c\u00A0", u"a\u00A0b c\u00A0", 2},
        RestoreCase{"the plain text's CR LF stays", u"a b\r\nc", u"a\u00A0b\nc", u"a\u00A0b\r\nc",
                    1},
        RestoreCase{"another character differs", u"a b", u"a\u00A0c", std::nullopt, 0},
        RestoreCase{"another space is no no-break space", u"a b", u"a\u2007b", std::nullopt, 0},
        RestoreCase{"the markup of a shorter copy", u"abc", u"ab", std::nullopt, 0},
        RestoreCase{"the markup of a longer copy", u"ab", u"abc", std::nullopt, 0},
        RestoreCase{"a space where the plain text has none", u"a\u00A0b", u"a b", std::nullopt,
                    0}));

// The simulated browsers copy in Chromium's form: what they write decodes to the text, and
// their plain text loses the no-break spaces as Chromium's does.
TEST(SourceViewModel, CopiesAsChromiumDoes) {
    // The empty text matters here: it must decode to an empty string, not to nothing. Only the
    // third text holds a U+00A0 and so puts the plain-text check below to work.
    for (std::u16string text : {u"", u"x", u"a\u00A0b <c> & \"d\"", u"\n\nabc\n", u"a\r\nb\rc\n",
                                u"\n<!DOCTYPE html>\n<p>\U0001F600</p>", u"a\n\n \n\tb"}) {
        std::optional<std::u16string> decoded =
            DecodeSourceView(browsermodel::SourceViewMarkup(text));
        ASSERT_TRUE(decoded) << testing::PrintToString(text);
        EXPECT_EQ(*decoded, AsViewed(text));
        EXPECT_EQ(browsermodel::PlainTextOfCopy(text).find(u'\u00A0'), std::u16string::npos);
    }
    // The real copy of the same page, its table's style left out.
    std::string real = Fixture("empty-lines.chromium.html");
    // The searched text is 8 characters long, so the second find starts just inside the opening
    // quote. The erased length runs from the leading space through the closing quote, leaving the
    // tag as if it never had the attribute.
    const std::size_t style = real.find(" style=\"");
    ASSERT_NE(style, std::string::npos);
    real.erase(style, real.find('"', style + 8) + 1 - style);
    EXPECT_EQ(browsermodel::SourceViewMarkup(u"\n\nabc\n"), real);
}

// --- Chromium's repeated references ---------------------------------------------------------

struct RepeatCase {
    const char* name;
    std::u16string text;
    // Parallel lists. The first holds the index of each '&' in UTF-16 units, the second how many
    // units after it are doubled: "&nbspnbsp;" has 4, and taking out 4 leaves "&nbsp;".
    std::vector<std::size_t> at, repeat;
};

std::ostream& operator<<(std::ostream& os, const RepeatCase& c) {
    return os << c.name;
}

class Repeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(Repeats, AreFoundByTheirMark) {
    std::vector<std::size_t> at, repeat;
    for (const capture::RepeatedReference& r : capture::FindRepeatedReferences(GetParam().text)) {
        at.push_back(r.at);
        repeat.push_back(r.repeat);
    }
    EXPECT_EQ(at, GetParam().at);
    EXPECT_EQ(repeat, GetParam().repeat);
}

// "&amp;amp;" is not reported although "amp" comes twice, because the first reference already ends
// at its ';'. The last row has doubled letters but no ';' to end a reference, so it yields
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Repeats,
    ::testing::Values(RepeatCase{"each kind Chromium was seen to make",
                                 u"&llt; &ltlt; &amamp; &#1#160; &#x#xA0; &nbspnbsp;",
                                 {0, 6, 13, 21, 30, 39},
                                 {1, 2, 2, 2, 2, 4}},
                      RepeatCase{
                          "whole references and text", u"&lt; &amp;amp; a&b; &#160; &x;", {}, {}},
                      RepeatCase{"no ';' within reach", u"&llt &ltlt", {}, {}}));

// Every byte of UTF-8 before the repeat counts: é is two, 中 three.
std::u16string Filler(std::size_t bytes) {
    // Takes the widest characters first: 8 bytes become two of three bytes and one of two, three
    // units in all. Units and bytes thus differ widely, and code that counted units would miss the
    // step.
    std::u16string s;
    for (; bytes >= 3; bytes -= 3)
        s += u'\u4e2d';
    for (; bytes >= 2; bytes -= 2)
        s += u'\u00e9';
    for (; bytes >= 1; bytes -= 1)
        s += u'x';
    return s;
}

TEST(RepeatsAtLoadSteps, AreTakenOutAndTheOthersLeft) {
    // In page bytes, the first "&l" ends exactly at kStep. The whole "&lt;" ends at kStep + 2, the
    // second filler at 2 * kStep - 6 and the line feed at 2 * kStep - 5, so the five bytes of
    // "&nbsp" end at 2 * kStep. Counting the extra "l" would shift that by one and leave the
    // second repeat in place.
    constexpr std::size_t kStep = capture::kLoadStep;
    // "&l|t;" cut at the first step, "&nbsp|;" at the second (the page's bytes: the first
    // repeat's byte does not count), and one off any step, on line 2.
    std::u16string text =
        Filler(kStep - 2) + u"&llt;" + Filler(kStep - 8) + u"\n" + u"&nbspnbsp;" + u"&#1#160;";
    // Changes the text in place and returns the repeats it left.
    std::vector<capture::RepeatedReference> left = capture::RepairRepeatsAtLoadSteps(text);
    const std::u16string expected =
        Filler(kStep - 2) + u"&lt;" + Filler(kStep - 8) + u"\n" + u"&nbsp;" + u"&#1#160;";
    EXPECT_TRUE(text == expected); // megabytes: not printed
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].line, 2u);
    // The index must fit the repaired text, which is shorter than the one passed in.
    EXPECT_EQ(text.substr(left[0].at, 8), u"&#1#160;");
    EXPECT_EQ(left[0].repeat, 2u);
}

TEST(RepeatsAtLoadSteps, AreLeftOneByteOffAStep) {
    // With these lengths "&l" ends at kStep - 1 and at kStep + 1, one byte on either side of the
    // step. The reference must still be reported, with the text untouched.
    for (std::size_t before : {capture::kLoadStep - 3, capture::kLoadStep - 1}) {
        std::u16string text = Filler(before) + u"&llt;";
        // Copied beforehand because the call may change its argument.
        const std::u16string original = text;
        EXPECT_EQ(capture::RepairRepeatsAtLoadSteps(text).size(), 1u);
        EXPECT_TRUE(text == original);
    }
}

} // namespace
