/*
 * Checks that NormalizeToLf, working in place, makes one LF of each CR LF and lone CR: "\r\r\n\n"
 * gives three, as only its middle two join.
 */
#include "LineBreaks.h"

#include <gtest/gtest.h>

using namespace sclinux;

TEST(NormalizeToLf, Cases) {
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"", u""},
        {u"a\r\nb", u"a\nb"},
        {u"a\rb\r", u"a\nb\n"},
        {u"a\n\r\nb", u"a\n\nb"},
        {u"\r\r\n\n", u"\n\n\n"},
        {u"\u00e9\r\n\u4e2d", u"\u00e9\n\u4e2d"},
    };
    for (Case& c : cases) {
        std::u16string text = c.in;
        NormalizeToLf(text);
        EXPECT_EQ(text, c.out);
    }
}
