#include "vcl/LineBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Printable(std::u16string_view s) {
    std::string out = "\"";
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\n') {
            out += "\\n";
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

// The rule written out plainly, one unit at a time.
std::u16string Reference(std::u16string_view in) {
    std::u16string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u'\r' || in[i] == u'\n') {
            out += u"\r\n";
            if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n')
                ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

constexpr char16_t kGuard = 0xBEEF;
constexpr size_t kGuardUnits = 256;

// Runs the normalisation on an input of exactly its own size, into 2n units of room followed by
// a guard zone; ADD_FAILUREs when a unit past the room was written.
std::u16string Normalize(std::u16string_view text) {
    const std::vector<char16_t> in(text.begin(), text.end());
    std::vector<char16_t> out(in.size() * 2 + kGuardUnits, kGuard);
    const size_t n = vcl::NormalizeLineBreaks(in.data(), in.size(), out.data());
    EXPECT_LE(n, in.size() * 2) << "input " << Printable(text);
    for (size_t k = in.size() * 2; k < out.size(); ++k) {
        if (out[k] != kGuard) {
            ADD_FAILURE() << "wrote past the room at " << k << " for " << Printable(text);
            break;
        }
    }
    return std::u16string(out.data(), std::min(n, in.size() * 2));
}

struct Case {
    std::u16string_view in;
    std::u16string_view expected;
};

TEST(NormalizeLineBreaks, EveryBreakBecomesOneCrLf) {
    const Case cases[] = {
        {u"", u""},
        {u"a", u"a"},
        {u"\r", u"\r\n"},
        {u"\n", u"\r\n"},
        {u"\r\n", u"\r\n"},
        {u"\n\r", u"\r\n\r\n"},
        {u"\r\r\n", u"\r\n\r\n"},
        {u"\r\n\n", u"\r\n\r\n"},
        {u"\r\r", u"\r\n\r\n"},
        {u"\n\n", u"\r\n\r\n"},
        {u"\r\n\r\n", u"\r\n\r\n"},
        {u"ab\r", u"ab\r\n"},
        {u"\nab", u"\r\nab"},
        {u"a\rb\nc\r\nd", u"a\r\nb\r\nc\r\nd"},
        {u"a\n\rb", u"a\r\n\r\nb"},
        // Units that hold a break's value in one byte are no breaks.
        {u"\u0D0D\u0A0A\u0D0A\u0A0D", u"\u0D0D\u0A0A\u0D0A\u0A0D"},
        {u"\u0D00\n\u0A00", u"\u0D00\r\n\u0A00"},
        {u"\u010D\u0A01\r\uFF0A", u"\u010D\u0A01\r\n\uFF0A"},
        {u"\u0D0D\n", u"\u0D0D\r\n"},
        {u"\r\u0A00", u"\r\n\u0A00"},
        {u"\u0A0D\n\u0D0A", u"\u0A0D\r\n\u0D0A"},
        // Surrogates, paired and alone, and ones whose low byte is a break's value.
        {u"\U0001F600\n\U0001F600", u"\U0001F600\r\n\U0001F600"},
        {u"\xD80A\r\xDC0D", u"\xD80A\r\n\xDC0D"},
        {u"\xDC0A\n\xD80D\r\n", u"\xDC0A\r\n\xD80D\r\n"},
    };
    for (const Case& c : cases) {
        const std::u16string got = Normalize(c.in);
        EXPECT_EQ(got, c.expected) << "input " << Printable(c.in) << "\n  got " << Printable(got)
                                   << "\n  expected " << Printable(c.expected);
    }
}

TEST(NormalizeLineBreaks, WorstCaseFillsExactlyTheRoom) {
    for (std::u16string_view unit : {u"\n", u"\r"}) {
        for (size_t n : {size_t{1}, size_t{127}, size_t{128}, size_t{129}, size_t{1000}}) {
            std::u16string text;
            for (size_t k = 0; k < n; ++k)
                text += unit;
            const std::u16string got = Normalize(text);
            EXPECT_EQ(got.size(), 2 * n) << "input " << n << " x " << Printable(unit);
            EXPECT_EQ(got, Reference(text)) << "input " << n << " x " << Printable(unit);
        }
    }
}

// Text without breaks whose units hold a break's value in one byte or the other: only whole
// units may count as breaks.
std::u16string Filler(size_t n) {
    static const char16_t kUnits[] = {u'a',   0x0D0D, u'b',  0x0A00, 0x000D + 0x0100,
                                      0xD83D, 0xDE00, 0x0A0D};
    std::u16string text;
    for (size_t k = 0; k < n; ++k)
        text += kUnits[k % std::size(kUnits)];
    return text;
}

// One break, then two, at every place in texts long enough for the fast path, its tail and the
// seams between them: lengths on both sides of every block size a scan would use.
TEST(NormalizeLineBreaks, BreaksAtEveryPosition) {
    for (size_t n : {size_t{2}, size_t{17}, size_t{63}, size_t{64}, size_t{65}, size_t{129},
                     size_t{130}, size_t{200}, size_t{257}}) {
        for (size_t p = 0; p < n; ++p) {
            for (std::u16string_view brk : {u"\r", u"\n", u"\r\n"}) {
                if (p + brk.size() > n)
                    continue;
                std::u16string text = Filler(n);
                text.replace(p, brk.size(), brk);
                const std::u16string got = Normalize(text);
                ASSERT_EQ(got, Reference(text))
                    << "length " << n << ", break " << Printable(brk) << " at " << p;
            }
        }
    }
    const size_t n = 150;
    for (size_t p = 0; p < n; ++p) {
        for (size_t q = p + 1; q < n; ++q) {
            for (char16_t a : {u'\r', u'\n'}) {
                for (char16_t b : {u'\r', u'\n'}) {
                    std::u16string text = Filler(n);
                    text[p] = a;
                    text[q] = b;
                    const std::u16string got = Normalize(text);
                    ASSERT_EQ(got, Reference(text))
                        << "breaks at " << p << " and " << q << ": " << Printable(text);
                }
            }
        }
    }
}

TEST(NormalizeLineBreaks, MatchesTheRuleOnRandomTexts) {
    std::mt19937 random(20240611);
    static const char16_t kAlphabet[] = {u'\r',           u'\n',  u'x',   u' ',   0x0D0D, 0x0A00,
                                         0x000D + 0x0D00, 0xD83D, 0xDE00, 0xDC0A, 0xFFFF, 0x0000};
    for (int round = 0; round < 3000; ++round) {
        const size_t n = random() % 700;
        // From a break every other unit to one in a few hundred.
        const unsigned breakEvery = 2 + random() % 300;
        std::u16string text;
        for (size_t k = 0; k < n; ++k) {
            text += random() % breakEvery == 0
                        ? kAlphabet[random() % 2]
                        : kAlphabet[2 + random() % (std::size(kAlphabet) - 2)];
        }
        const std::u16string got = Normalize(text);
        ASSERT_EQ(got, Reference(text)) << "round " << round << ": " << Printable(text);
    }
}

TEST(NormalizeLineBreaks, StringFormGivesTheSameText) {
    const std::u16string text = u"<p>\n\ta\r\rb\r\n</p>" + Filler(300) + u"\n";
    const std::u16string got = vcl::NormalizeLineBreaks(text);
    EXPECT_EQ(got, Reference(text));
    EXPECT_EQ(got.size(), Reference(text).size());
}

} // namespace
