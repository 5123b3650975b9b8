#include "shortcut/kdSendShortCut.h"

#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

using sim::Call;

std::string Printable(std::u16string_view s) {
    std::string out = "\"";
    for (char16_t c : s) {
        // Keeps 0x20 to 0x7E; 0x7F is a control character and is escaped like those below 0x20.
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // The longest result is a backslash, the u, four hex digits and the terminator, 7
            // bytes, because a char16_t cannot exceed FFFF.
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

// A key string holds one code per char16_t, so it is shown as numbers: 0x11 and 0x55 give "{ 0x11
// 0x55 }". The width of two is only a minimum, so a wider code such as 0x1111 still prints in
// full.
std::string Codes(std::u16string_view keys) {
    std::string out = "{";
    for (char16_t c : keys) {
        char buf[12];
        std::snprintf(buf, sizeof buf, " 0x%02X", static_cast<unsigned>(c));
        out += buf;
    }
    return out + " }";
}

// Appends code by code so that 0x00 counts as an ordinary element. A string built from a bare
// character pointer would end at the first zero, and cases such as "Ctrl+$0" need that zero kept.
std::u16string Keys(std::initializer_list<unsigned> codes) {
    std::u16string keys;
    for (unsigned c : codes)
        keys.push_back(static_cast<char16_t>(c));
    return keys;
}

// The expected journal entry for a press. The last argument is 0 or 1, where 1 is the value of
// KEYEVENTF_EXTENDEDKEY.
Call Down(BYTE vk, BYTE scan, DWORD extended = 0) {
    return Call::KeyEvent(vk, scan, extended);
}
// The matching release. The flags are combined, so releasing an extended key expects 1 | 2 = 3,
// not KEYEVENTF_KEYUP alone.
Call Up(BYTE vk, BYTE scan, DWORD extended = 0) {
    return Call::KeyEvent(vk, scan, extended | KEYEVENTF_KEYUP);
}
// Expected once at the end of a playback, after the last release, however often the main key
// repeats. Playing an empty key string records no pause.
const Call kPause = Call::Pause(10);

const HKL kLayoutGerman = sim::LayoutHandle(0x04070407); // a layout the desktop does not model

class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        sim::desktop().foregroundDelay = 0; // the cases with a delayed switch set their own
    }
    std::vector<Call>& Journal() { return sim::desktop().journal; }
};

// --- key names --------------------------------------------------------------------------------

using KeyNameToVkTest = Shortcuts;

// Two values stand for "no key": 0xFFFFFFFF for an unknown name that starts with vk, and 255 for
// other text that resolves to nothing. Both can also come from a number, as "$FF" and "$FFFFFFFF"
// show, so the value alone does not tell the two apart.
struct NameCase {
    std::u16string_view name;
    uint32_t expected;
};

// Covers three forms: names, "$" followed by hex digits, and single characters. Case is ignored
// and "VK_" folds to "vk", so VK_F4 matches vkF4; later underscores stay, which is why
// VK_BROWSER_BACK does not match vkBrowserBack.
TEST_F(KeyNameToVkTest, ResolvesNamesNumbersAndCharacters) {
    // The hex limit concerns the value and not the number of digits: "$0FFFFFFFF" still fits 32
    // bits, while "$100000000" does not and gives 255. Signs, blanks, a 0x prefix or an h suffix
    // also give 255.
    const NameCase cases[] = {
        {u"vkReturn", 0x0D},
        {u"VKRETURN", 0x0D},
        {u"VK_RETURN", 0x0D},
        {u"vk_return", 0x0D},
        {u"VK_F4", 0x73},
        {u"vkF4", 0x73},
        {u"vkHangul", 0x15},
        {u"VK_HANGUL", 0x15},
        {u"vkKana", 0x15},
        {u"vkHanja", 0x19},
        {u"VK_HANJA", 0x19},
        {u"vkKanji", 0x19},
        {u"vkHangulX", 0xFFFFFFFF}, // becomes vkKanaX
        {u"VK_BROWSER_BACK", 0xFFFFFFFF},
        {u"VK_OEM_PLUS", 0xFFFFFFFF},
        {u"vkBrowserBack", 0xA6},
        {u"vkEqual", 0xBB},
        {u"vkF4 ", 0xFFFFFFFF},
        {u"vkF4x", 0xFFFFFFFF},
        {u"vk__F4", 0xFFFFFFFF},  // the "vk" put in is not searched again
        {u"vkvk_F4", 0xFFFFFFFF}, // an occurrence inside the name is folded too: vkvkF4
        {u"Vk_LWin", 0x5B},
        {u"vk_Hangul", 0x15},
        {u"not_used_x00", 255},
        {u"not_used_x07", 0x07},
        {u"NOT_USED_XE8", 0xE8},
        {u"vkNone", 255},
        {u"", 255},
        {u"$41", 0x41},
        {u"$041", 0x41},
        {u"$ff", 255},
        {u"$FF", 255},
        {u"$141", 0x141},
        {u"$0", 0},
        {u"$00000000000000000041", 0x41},
        {u"$FFFFFFFF", 0xFFFFFFFF},
        {u"$0FFFFFFFF", 0xFFFFFFFF},
        {u"$10000000", 0x10000000},
        {u"$100000000", 255},
        {u"$123456789", 255},
        {u"$G1", 255},
        {u"$-1", 255},
        {u"$+41", 255},
        {u"$4 1", 255},
        {u"$0x41", 255},
        {u"$41h", 255},
        {u"$vk_41", 255},
        {u"$$41", 255},
        {u"$", 0x34}, // one character: the layout's key for "$", shift state dropped
        {u"A", 0x41},
        {u"a", 0x41},
        {u"!", 0x31},
        {u"\r", 0x0D},
        {u"\u0444", 255}, // Cyrillic ef: no US key types it
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(KeyNameToVk(std::u16string(c.name)), c.expected) << Printable(c.name);
}

struct LayoutNameCase {
    std::u16string_view name;
    uint32_t us;
    uint32_t russian;
};

// Only single characters depend on the layout; names and "$" numbers must give the same code under
// both. For example ";" is 0xBA on the US layout but Shift+4 on the Russian one, and dropping the
// shift state leaves 0x34.
TEST_F(KeyNameToVkTest, SingleCharactersFollowTheActiveLayout) {
    const LayoutNameCase cases[] = {
        {u"A", 0x41, 255},
        {u"a", 0x41, 255},
        {u"U", 0x55, 255},
        {u"$", 0x34, 255},
        {u"\u0444", 255, 0x41}, // ф
        {u"\u0413", 255, 0x55}, // Г
        {u"\u2116", 255, 0x33}, // №
        {u";", 0xBA, 0x34},
        {u".", 0xBE, 0xBF},
        {u"/", 0xBF, 0xDC},
        {u"1", 0x31, 0x31},
        {u"+", 0xBB, 0xBB},
        {u"*", 0x38, 0x38},
        {u"vkA", 0x41, 0x41}, // names do not depend on
                              // the layout
        {u"$55", 0x55, 0x55},
    };
    for (const LayoutNameCase& c : cases) {
        // Needed for each case, because the previous pass through the loop ended on the Russian
        // layout.
        sim::desktop().SetLayout(sim::kLayoutUS);
        EXPECT_EQ(KeyNameToVk(std::u16string(c.name)), c.us) << "US " << Printable(c.name);
        sim::desktop().SetLayout(sim::kLayoutRussian);
        EXPECT_EQ(KeyNameToVk(std::u16string(c.name)), c.russian)
            << "Russian " << Printable(c.name);
    }
}

// Resolving a name must stay a pure lookup. One call goes through the layout and the other through
// the name table, so both routes are covered.
TEST_F(KeyNameToVkTest, SendsNothing) {
    KeyNameToVk(u"A");
    KeyNameToVk(u"vkReturn");
    EXPECT_TRUE(Journal().empty()) << sim::Describe(Journal());
}

// --- the parser -------------------------------------------------------------------------------

using ShortCutToKeysTest = Shortcuts;

struct ParseCase {
    std::u16string_view text;
    std::u16string keys;
};

// The layout argument is only a label for the message; the caller has to activate the layout
// beforehand. Each case gets a fresh output string, so codes cannot carry over from the one
// before.
void ExpectParses(const std::vector<ParseCase>& cases, const char* layout) {
    for (const ParseCase& c : cases) {
        std::u16string keys;
        ShortCutToKeys(std::u16string(c.text), keys);
        EXPECT_EQ(keys, c.keys) << layout << " " << Printable(c.text) << ": got " << Codes(keys)
                                << ", want " << Codes(c.keys);
    }
}

// Parsing stops at the first item that is no key and keeps what came before it: "Ctrl+Foo+A"
// yields 0x11 and never reaches A. 255 counts as no key, so "Ctrl+$FF" stops too, whereas "$100"
// is accepted and its low byte 0x00 is stored.
TEST_F(ShortCutToKeysTest, WorkedExamples) {
    ExpectParses(
        {
            {u"Ctrl + U", Keys({0x11, 0x55})},
            {u"Ctrl + A", Keys({0x11, 0x41})},
            {u"Ctrl + C", Keys({0x11, 0x43})},
            {u"Ctrl + F4", Keys({0x11, 0x73})},
            {u"Ctrl++", Keys({0x11, 0x6B})},
            {u"Ctrl + +", Keys({0x11, 0x6B})},
            {u"Alt+[+]", Keys({0x12, 0x6B})},
            {u"Shift+$41", Keys({0x10, 0x41})},
            {u"Ctrl+Shift+Esc", Keys({0x11, 0x10, 0x1B})},
            {u"Win+R", Keys({0x5B, 0x52})},
            {u"Ctrl+\u2190", Keys({0x11, 0x25})},
            {u"[Ctrl]+[U]", Keys({0x11, 0x55})},
            {u"VK_CONTROL+vk_F4", Keys({0x11, 0x73})},
            {u"+A", Keys({})},
            {u" +A", Keys({})},
            {u"Ctrl+", Keys({0x11})},
            {u"Foo+A", Keys({})},
            {u"Ctrl+Foo+A", Keys({0x11})},
            {u"A++B", Keys({0x41})},
            {u"Ctrl+$100", Keys({0x11, 0x00})},
            {u"Ctrl+$FF", Keys({0x11})},
        },
        "US");
}

// Spaces vanish even inside an item, so "[ C t r l ]" is Ctrl, but other white space is kept and
// spoils the name. Longer items get a "vk" prefix unless they have one, so "not_used_x07" fails
// here although KeyNameToVk accepts it on its own. Repeated keys are kept in order, as "Ctrl+Ctrl"
// shows.
TEST_F(ShortCutToKeysTest, BlanksCaseAndStops) {
    ExpectParses(
        {
            {u"", Keys({})},
            {u"    ", Keys({})},
            {u"\t\r\n\x01", Keys({})},
            {u" \t +Ctrl", Keys({})},
            {u"ctrl+u", Keys({0x11, 0x55})},
            {u"CTRL+U", Keys({0x11, 0x55})},
            {u"  Ctrl  +  U  ", Keys({0x11, 0x55})},
            {u"[ C t r l ]+U", Keys({0x11, 0x55})},
            {u"Ctrl\t+U", Keys({})}, // a tab is no space: vkCTRL\t names no key
            {u"Ctrl+U\t", Keys({0x11})},
            {u"Ctrl+\u00A0U", Keys({0x11})}, // nor is a no-break space
            {u"Ctrl+Page Up", Keys({0x11, 0x21})},
            {u"Ctrl+PgUp", Keys({0x11})},
            {u"Ctrl+VK_BROWSER_BACK", Keys({0x11})},
            {u"Ctrl+BrowserBack", Keys({0x11, 0xA6})},
            {u"Ctrl+Hangul", Keys({0x11, 0x15})},
            {u"Ctrl+Hanja", Keys({0x11, 0x19})},
            {u"Ctrl+not_used_x07", Keys({0x11})},
            {u"Ctrl+$0", Keys({0x11, 0x00})},
            {u"Ctrl+$", Keys({0x11, 0x34})},
            {u"Ctrl+$141", Keys({0x11, 0x41})},
            {u"Ctrl+$G", Keys({0x11})},
            {u"Ctrl+Vkf4", Keys({0x11, 0x73})}, // begins with vk already: no second prefix
            {u"Ctrl+vK_Home", Keys({0x11, 0x24})},
            {u"U+Ctrl", Keys({0x55, 0x11})},
            {u"Ctrl+Ctrl", Keys({0x11, 0x11})},
            {u"Ctrl+Alt+Del", Keys({0x11, 0x12, 0x2E})},
            {u"Ctrl+Shift+Alt+Win+F1+F2+F3+F4+F5",
             Keys({0x11, 0x10, 0x12, 0x5B, 0x70, 0x71, 0x72, 0x73, 0x74})},
        },
        "US");
}

// A plus sign can mean two keys. Doubled or in brackets it is the keypad plus, 0x6B; in quotes it
// is a plain character looked up in the layout, which gives 0xBB.
TEST_F(ShortCutToKeysTest, PlusSignsAndKeypadPlus) {
    ExpectParses(
        {
            {u"Ctrl+[+]", Keys({0x11, 0x6B})},
            {u"A+++", Keys({0x41, 0x6B})},        // A+VK_ADD+ and an empty item
            {u"A++++", Keys({0x41, 0x6B, 0x6B})}, // A+VK_ADD+VK_ADD
            {u"A+[+]+B", Keys({0x41, 0x6B, 0x42})},
            {u"[Ctrl]+[+]", Keys({0x11, 0x6B})},
            {u"A+[++]", Keys({0x41, 0xDB})}, // A+[+VK_ADD]: "[" is a key, "VK_ADD]" is none
            {u"Ctrl+\"+\"", Keys({0x11, 0xBB})},
            {u"\"+\"", Keys({0xBB})},
        },
        "US");
}

// A quotation mark is special only at the start of an item. The closing mark ends the item without
// needing a "+", so "A" in quotes followed by B+C gives three keys. Brackets are stripped after
// the quotes, which is why a quoted [Del] still works.
TEST_F(ShortCutToKeysTest, QuotedItems) {
    ExpectParses(
        {
            {u"\"Ctrl\"+U", Keys({0x11, 0x55})},
            {u"\"A\"B+C", Keys({0x41, 0x42, 0x43})},
            {u"\"Ctrl+U\"", Keys({})},               // one item: vkCTRL+U
            {u"\"\"", Keys({})},                     // one empty item
            {u"Shift+\"\"\"\"", Keys({0x10, 0xDE})}, // a doubled mark stands for one
            {u"Ctrl+\"U", Keys({0x11, 0x55})},       // no closing mark: the rest of the text
            {u"Ctrl+\"U+\"\"", Keys({0x11})},        // ...including every "+" in it
            {u"Ctrl+U\"", Keys({0x11})},             // a mark inside an item is ordinary
            {u"\"Esc\"", Keys({0x1B})},
            {u"\"[Del]\"+A", Keys({0x2E, 0x41})},
        },
        "US");
}

// Brackets go only as a pair and only once: "[[A]]" leaves "[A]", which names nothing. A lone "["
// or "]" is a single character and resolves through the layout to 0xDB or 0xDD.
TEST_F(ShortCutToKeysTest, BracketsStripOnePair) {
    ExpectParses(
        {
            {u"Ctrl+[]", Keys({0x11})},
            {u"[[A]]", Keys({})},
            {u"Ctrl+[", Keys({0x11, 0xDB})},
            {u"Ctrl+]", Keys({0x11, 0xDD})},
            {u"Ctrl+[A", Keys({0x11})},
            {u"[Esc]", Keys({0x1B})},
            {u"[$41]", Keys({0x41})},
            {u"[vk_F4]", Keys({0x73})},
        },
        "US");
}

// Everyday words and arrow characters lead to the same codes as the formal names: Enter and Return
// both give 0x0D, Esc and Escape both 0x1B. "Print Screen" needs no entry of its own, since its
// space is dropped before the lookup.
TEST_F(ShortCutToKeysTest, KeyWords) {
    ExpectParses(
        {
            {u"\u2190", Keys({0x25})},
            {u"\u2191", Keys({0x26})},
            {u"\u2192", Keys({0x27})},
            {u"\u2193", Keys({0x28})},
            {u"Enter", Keys({0x0D})},
            {u"Ctrl", Keys({0x11})},
            {u"alt", Keys({0x12})},
            {u"CapsLock", Keys({0x14})},
            {u"Esc", Keys({0x1B})},
            {u"PrtSc", Keys({0x2C})},
            {u"PrtScn", Keys({0x2C})},
            {u"PrintScreen", Keys({0x2C})},
            {u"Print Screen", Keys({0x2C})},
            {u"Ins", Keys({0x2D})},
            {u"Del", Keys({0x2E})},
            {u"PageUp", Keys({0x21})},
            {u"PageDown", Keys({0x22})},
            {u"Windows", Keys({0x5B})},
            {u"Win", Keys({0x5B})},
            {u"Shift", Keys({0x10})},
            {u"Control", Keys({0x11})},
            {u"Tab", Keys({0x09})},
            {u"Space", Keys({0x20})},
            {u"Home", Keys({0x24})},
            {u"End", Keys({0x23})},
            {u"Up", Keys({0x26})},
            {u"F24", Keys({0x87})},
            {u"Numpad5", Keys({0x65})},
            {u"Return", Keys({0x0D})},
            {u"Escape", Keys({0x1B})},
            {u"Delete", Keys({0x2E})},
            {u"ESCAPE+Ctrl", Keys({0x1B, 0x11})},
            {u"Alt+\u2192", Keys({0x12, 0x27})},
        },
        "US");
}

// Items longer than the parser's own buffer take the same road.
TEST_F(ShortCutToKeysTest, LongItems) {
    // Leading zeros add length but no value, so 200 of them before 41 must still give 0x41.
    const std::u16string zeros(200, u'0');
    // After the opening mark these 150 marks pair up into 75 literal ones, so the item never
    // closes and swallows "+U" as well. It names no key, and only Ctrl remains.
    const std::u16string quotes(150, u'"');
    ExpectParses(
        {
            {u"Ctrl+$" + zeros + u"41", Keys({0x11, 0x41})},
            {u"Ctrl+vk" + std::u16string(100, u'x'), Keys({0x11})},
            {u"Ctrl+\"" + quotes + u"+U", Keys({0x11})},
        },
        "US");
}

// The output must be cleared even when nothing is parsed; otherwise a caller that reuses a string
// would play the codes of an earlier shortcut.
TEST_F(ShortCutToKeysTest, EmptiesTheOutputFirst) {
    for (std::u16string_view text : {u"", u"   ", u"+A", u"Foo", u"\"\""}) {
        std::u16string keys = u"stale";
        ShortCutToKeys(std::u16string(text), keys);
        EXPECT_EQ(keys, u"") << Printable(text);
    }
    // The successful case matters as well: the new codes must replace the old content, not follow
    // it.
    std::u16string keys = u"stale contents";
    ShortCutToKeys(u"Ctrl+U", keys);
    EXPECT_EQ(keys, Keys({0x11, 0x55}));
}

struct LayoutParseCase {
    std::u16string_view text;
    std::u16string us;
    std::u16string russian;
};

// A character the layout cannot type ends the parse like an unknown name. Under the Russian layout
// "U+Ctrl" therefore gives nothing, as its first item already fails, while "Ctrl + U" keeps 0x11.
// "Shift+$55" avoids the lookup and is the same under both.
TEST_F(ShortCutToKeysTest, CharactersFollowTheActiveLayout) {
    const LayoutParseCase cases[] = {
        {u"Ctrl + U", Keys({0x11, 0x55}), Keys({0x11})},
        {u"Ctrl + A", Keys({0x11, 0x41}), Keys({0x11})},
        {u"U+Ctrl", Keys({0x55, 0x11}), Keys({})},
        {u"Ctrl + F4", Keys({0x11, 0x73}), Keys({0x11, 0x73})},
        {u"Ctrl++", Keys({0x11, 0x6B}), Keys({0x11, 0x6B})},
        {u"Ctrl+$", Keys({0x11, 0x34}), Keys({0x11})},
        {u"Ctrl+;", Keys({0x11, 0xBA}), Keys({0x11, 0x34})},
        {u"Ctrl+.", Keys({0x11, 0xBE}), Keys({0x11, 0xBF})},
        {u"Ctrl+\"+\"", Keys({0x11, 0xBB}), Keys({0x11, 0xBB})},
        {u"Ctrl+\u0433", Keys({0x11}), Keys({0x11, 0x55})}, // г
        {u"Ctrl+1", Keys({0x11, 0x31}), Keys({0x11, 0x31})},
        {u"Shift+$55", Keys({0x10, 0x55}), Keys({0x10, 0x55})},
    };
    for (const LayoutParseCase& c : cases) {
        sim::desktop().SetLayout(sim::kLayoutUS);
        // Passed as a list of one, because the layout has to change between the two checks of the
        // same text.
        ExpectParses({{c.text, c.us}}, "US");
        sim::desktop().SetLayout(sim::kLayoutRussian);
        ExpectParses({{c.text, c.russian}}, "Russian");
    }
}

// --- playback ---------------------------------------------------------------------------------

using PlaybackTest = Shortcuts;

// The basic pattern: the last code is the main key and is tapped, while those before it are held
// around it. The parsed codes are also the return value.
TEST_F(PlaybackTest, CtrlUOnce) {
    const std::u16string keys = SendShortCut(u"Ctrl + U", 1);
    EXPECT_EQ(keys, Keys({0x11, 0x55}));
    const std::vector<Call> expected = {Down(0x11, 0x1D), Down(0x55, 0x16), Up(0x55, 0x16),
                                        Up(0x11, 0x1D), kPause};
    EXPECT_EQ(Journal(), expected) << sim::Describe(Journal());
}

// A count of 2 repeats only the main key. Held keys go down once in order and come up once in
// reverse, so Ctrl, pressed first, is released last.
TEST_F(PlaybackTest, HeldKeysAroundARepeatedExtendedMainKey) {
    SendKeys(Keys({0x11, 0x10, 0x23}), 2);
    const std::vector<Call> expected = {
        Down(0x11, 0x1D),  Down(0x10, 0x2A),    Down(0x23, 0x4F, 1),
        Up(0x23, 0x4F, 1), Down(0x23, 0x4F, 1), Up(0x23, 0x4F, 1),
        Up(0x10, 0x2A),    Up(0x11, 0x1D),      kPause,
    };
    EXPECT_EQ(Journal(), expected) << sim::Describe(Journal());
}

struct PlayCase {
    const char* what;
    std::u16string keys;
    int32_t count;
    std::vector<Call> expected;
};

// A count of zero or less skips the main key but still presses and releases the held ones and ends
// with the pause. INT32_MIN is included because negating or decrementing it would overflow.
TEST_F(PlaybackTest, CountsAndRepeats) {
    // Codes are played by position, without removing duplicates: a key held twice goes down twice
    // and up twice. Only the low byte counts, so 0x0141 plays as 0x41, and 0x00 and 0xFF are not
    // filtered out here.
    const PlayCase cases[] = {
        {"empty string", Keys({}), 1, {}},
        {"empty string, count 5", Keys({}), 5, {}},
        {"one key, count 3",
         Keys({0x41}),
         3,
         {Down(0x41, 0x1E), Up(0x41, 0x1E), Down(0x41, 0x1E), Up(0x41, 0x1E), Down(0x41, 0x1E),
          Up(0x41, 0x1E), kPause}},
        {"Ctrl+U, count 0", Keys({0x11, 0x55}), 0, {Down(0x11, 0x1D), Up(0x11, 0x1D), kPause}},
        {"Ctrl+U, count -1", Keys({0x11, 0x55}), -1, {Down(0x11, 0x1D), Up(0x11, 0x1D), kPause}},
        {"one key, count 0", Keys({0x41}), 0, {kPause}},
        {"one key, count -7", Keys({0x41}), -7, {kPause}},
        {"one key, lowest count", Keys({0x41}), INT32_MIN, {kPause}},
        {"held key twice",
         Keys({0x11, 0x11, 0x55}),
         1,
         {Down(0x11, 0x1D), Down(0x11, 0x1D), Down(0x55, 0x16), Up(0x55, 0x16), Up(0x11, 0x1D),
          Up(0x11, 0x1D), kPause}},
        {"main key also held",
         Keys({0x55, 0x11, 0x55}),
         1,
         {Down(0x55, 0x16), Down(0x11, 0x1D), Down(0x55, 0x16), Up(0x55, 0x16), Up(0x11, 0x1D),
          Up(0x55, 0x16), kPause}},
        {"high bytes dropped",
         Keys({0x1111, 0x0141}),
         1,
         {Down(0x11, 0x1D), Down(0x41, 0x1E), Up(0x41, 0x1E), Up(0x11, 0x1D), kPause}},
        {"codes 0 and 255 play",
         Keys({0x00, 0xFF}),
         1,
         {Down(0x00, 0x00), Down(0xFF, 0x00), Up(0xFF, 0x00), Up(0x00, 0x00), kPause}},
    };
    for (const PlayCase& c : cases) {
        // SetUp runs once per test and not per case, so without this the events of earlier cases
        // would pile up in the comparison.
        sim::desktop().ClearJournal();
        SendKeys(c.keys, c.count);
        EXPECT_EQ(Journal(), c.expected) << c.what << ": got\n" << sim::Describe(Journal());
    }
}

// One key code with the scan code and the extended flag, 0 or 1, expected on both its press and
// its release.
struct KeyFlagCase {
    BYTE vk;
    BYTE scan;
    DWORD extended;
};

// The extended-key flag goes on presses and releases of the 39 codes of the four ranges, and on
// nothing else: their edges, the right-hand modifiers and keypad divide included.
TEST_F(PlaybackTest, ExtendedKeyFlagAndScanCodes) {
    // The cases sit on both sides of each boundary: 0x21 to 0x2F, 0x5B to 0x5F, 0x90 alone, and
    // 0xA6 to 0xB7. That makes 15 + 5 + 1 + 18 = 39 codes. When a range changes, move its edge
    // cases too.
    const KeyFlagCase cases[] = {
        {0x20, 0x39, 0}, {0x21, 0x49, 1}, {0x23, 0x4F, 1}, {0x25, 0x4B, 1}, {0x2C, 0x54, 1},
        {0x2D, 0x52, 1}, {0x2E, 0x53, 1}, {0x2F, 0x63, 1}, {0x30, 0x0B, 0}, {0x5A, 0x2C, 0},
        {0x5B, 0x5B, 1}, {0x5D, 0x5D, 1}, {0x5E, 0x00, 1}, {0x5F, 0x5F, 1}, {0x60, 0x52, 0},
        {0x6F, 0x35, 0}, {0x73, 0x3E, 0}, {0x8F, 0x00, 0}, {0x90, 0x45, 1}, {0x91, 0x46, 0},
        {0xA3, 0x1D, 0}, {0xA5, 0x38, 0}, {0xA6, 0x6A, 1}, {0xAD, 0x20, 1}, {0xB3, 0x22, 1},
        {0xB7, 0x21, 1}, {0xB8, 0x00, 0}, {0x10, 0x2A, 0}, {0x11, 0x1D, 0}, {0x12, 0x38, 0},
        {0x0D, 0x1C, 0}, {0x00, 0x00, 0}, {0xFF, 0x00, 0},
    };
    for (const KeyFlagCase& c : cases) {
        sim::desktop().ClearJournal();
        // A single code is the main key with nothing held, so the journal is just press, release
        // and pause.
        SendKeys(Keys({c.vk}), 1);
        const std::vector<Call> expected = {Down(c.vk, c.scan, c.extended),
                                            Up(c.vk, c.scan, c.extended), kPause};
        // The braces widen the BYTE to int; streamed as it is, it would print as a character and
        // not as a hex number.
        EXPECT_EQ(Journal(), expected) << "vk 0x" << std::hex << int{c.vk} << ": got\n"
                                       << sim::Describe(Journal());
    }
}

// The US layout cannot type this letter, so the result shows that the lookup used the active
// layout. The events equal those of Ctrl+U, because the letter sits on the same physical key.
TEST_F(PlaybackTest, ScanCodesComeFromTheActiveLayout) {
    sim::desktop().SetLayout(sim::kLayoutRussian);
    SendShortCut(u"Ctrl+\u0433", 1); // г, on the U key
    const std::vector<Call> expected = {Down(0x11, 0x1D), Down(0x55, 0x16), Up(0x55, 0x16),
                                        Up(0x11, 0x1D), kPause};
    EXPECT_EQ(Journal(), expected) << sim::Describe(Journal());
}

// --- foreground -------------------------------------------------------------------------------

using ForegroundTest = Shortcuts;

// The order is the point: keyboard events go to whichever window is in front, so the foreground
// call has to come before the first press.
TEST_F(ForegroundTest, SendShortCutToWindowBringsTheWindowUpFirst) {
    sim::Desktop& d = sim::desktop();
    const HWND browser = d.AddForeignWindow(d.AddProcess(u"C:\\Apps\\MSEdge.exe"));
    const std::u16string keys = SendShortCutToWindow(browser, u"Ctrl + F4", 1);
    EXPECT_EQ(keys, Keys({0x11, 0x73}));
    const std::vector<Call> expected = {Call::SetForeground(browser),
                                        Down(0x11, 0x1D),
                                        Down(0x73, 0x3E),
                                        Up(0x73, 0x3E),
                                        Up(0x11, 0x1D),
                                        kPause};
    EXPECT_EQ(Journal(), expected) << sim::Describe(Journal());
    // Looks at the desktop's own state, which the journal comparison does not cover.
    EXPECT_EQ(d.foreground, browser);
}

TEST_F(ForegroundTest, AHandleOfNoWindowGetsNoKey) {
    const HWND gone = sim::H(0x4242);
    const HWND other = sim::desktop().AddForeignWindow(sim::desktop().AddProcess(u"C:\\x.exe"));
    SetForegroundWindow(other);
    sim::desktop().ClearJournal();
    EXPECT_FALSE(SendKeysToWindow(gone, Keys({0x11, 0x55}), 1));
    EXPECT_EQ(Journal().front(), Call::SetForeground(gone));
    EXPECT_TRUE(sim::desktop().KeyEvents().empty()) << sim::Describe(Journal());
}

TEST_F(ForegroundTest, HandleZeroSendsNothingButStillParses) {
    EXPECT_EQ(SendShortCutToWindow(nullptr, u"Ctrl + U", 1), Keys({0x11, 0x55}));
    EXPECT_EQ(SendShortCutToWindow(nullptr, u"Foo", 1), u"");
    EXPECT_FALSE(SendKeysToWindow(nullptr, Keys({0x11, 0x55}), 1));
    EXPECT_FALSE(SendKeysToWindow(nullptr, Keys({}), 1));
    EXPECT_FALSE(SendKeysToFront(nullptr, Keys({0x11, 0x55}), 1));
    EXPECT_TRUE(Journal().empty()) << sim::Describe(Journal());
}

TEST_F(ForegroundTest, NothingToPlayStillBringsTheWindowUp) {
    const HWND h = sim::desktop().AddForeignWindow(sim::desktop().AddProcess(u"C:\\x.exe"));
    EXPECT_EQ(SendShortCutToWindow(h, u"Foo+A", 1), u"");
    EXPECT_TRUE(SendKeysToWindow(h, Keys({}), 3));
    const std::vector<Call> expected = {Call::SetForeground(h), Call::SetForeground(h)};
    EXPECT_EQ(Journal(), expected) << sim::Describe(Journal());
}

TEST_F(ForegroundTest, SendKeysToWindowPlaysStraightAfterTheForegroundCall) {
    const HWND h = sim::desktop().AddForeignWindow(sim::desktop().AddProcess(u"C:\\x.exe"));
    EXPECT_TRUE(SendKeysToWindow(h, Keys({0x2E}), 2));
    const std::vector<Call> expected = {Call::SetForeground(h), Down(0x2E, 0x53, 1),
                                        Up(0x2E, 0x53, 1),      Down(0x2E, 0x53, 1),
                                        Up(0x2E, 0x53, 1),      kPause};
    EXPECT_EQ(Journal(), expected) << sim::Describe(Journal());
}

// Wine makes the switch to another program's window a moment after the call and routes keys
// sent meanwhile to the window that was in front: the keys wait for the switch, and a switch
// that does not come sends none.
TEST_F(ForegroundTest, KeysWaitForTheSwitchAndAreDroppedWhenItDoesNotCome) {
    struct Case {
        const char* name;
        DWORD delay;
        bool refused;
        bool hung;
        bool played;
    } cases[] = {
        {"switch at once", 0, false, false, true},
        {"switch 30 ms later", 30, false, false, true},
        {"switch 240 ms later", 240, false, false, true},
        {"switch 400 ms later", 400, false, false, false},
        {"refused", 0, true, false, false},
        {"hung window", 0, false, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::Desktop& d = sim::desktop();
        const HWND before = d.AddForeignWindow(d.AddProcess(u"C:\\editor.exe"));
        SetForegroundWindow(before);
        const HWND browser = d.AddForeignWindow(d.AddProcess(u"C:\\Apps\\MSEdge.exe"));
        d.foregroundDelay = c.delay;
        d.foregroundRefused = c.refused;
        d.Get(browser).hung = c.hung;
        EXPECT_EQ(SendKeysToWindow(browser, Keys({0x11, 0x55}), 1), c.played) << c.name;
        d.Get(browser).hung = false;
        d.Advance(1000);
        EXPECT_TRUE(d.KeysDownRoutedTo(before).empty()) << c.name;
        EXPECT_EQ(d.KeysDownRoutedTo(browser).size(), c.played ? 2u : 0u) << c.name;
    }
}

// A shortcut goes to the system in one call: what our thread takes in while the keys go in
// (another program's message that brings another window forward) comes after the last key.
TEST_F(ForegroundTest, NoForegroundChangeSplitsAShortcut) {
    sim::Desktop& d = sim::desktop();
    const HWND browser = d.AddForeignWindow(d.AddProcess(u"C:\\Apps\\MSEdge.exe"));
    static HWND gOther;
    gOther = d.AddForeignWindow(d.AddProcess(u"C:\\editor.exe"));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"Ours";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER)
            SetForegroundWindow(gOther);
        return DefWindowProcW(h, m, w, l);
    };
    RegisterClassExW(&wc);
    const HWND ours =
        CreateWindowExW(0, u"Ours", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(browser);
    d.sentDuringInput = true;
    d.incoming.push_back({ours, WM_USER, 0, 0});
    EXPECT_TRUE(SendKeysToFront(browser, Keys({0x11, 0x55}), 1));
    EXPECT_EQ(GetForegroundWindow(), gOther) << "it moved after the keys";
    d.Advance(10);
    EXPECT_EQ(d.KeysDownRoutedTo(browser), (std::vector<BYTE>{0x11, 0x55}));
    EXPECT_TRUE(d.KeysDownRoutedTo(gOther).empty());
    EXPECT_FALSE(SendKeysToFront(browser, Keys({0x11, 0x41}), 1)) << "not in front: no key";
    EXPECT_TRUE(d.KeysDownRoutedTo(gOther).empty());
}

// SendShortCut is ShortCutToKeys and SendKeys: the same result, the same events, and never a
// foreground call.
TEST_F(ForegroundTest, SendShortCutMatchesParseAndPlay) {
    const HWND browser = sim::desktop().AddForeignWindow(sim::desktop().AddProcess(u"C:\\b.exe"));
    for (std::u16string_view text :
         {u"Ctrl + U", u"", u"Foo", u"Ctrl+Foo+A", u"Ctrl++", u"\"+\"", u"Ctrl+Shift+End"}) {
        std::u16string parsed;
        ShortCutToKeys(std::u16string(text), parsed);
        sim::desktop().ClearJournal();
        SendKeys(parsed, 2);
        const std::vector<Call> played = Journal();

        sim::desktop().ClearJournal();
        EXPECT_EQ(SendShortCut(std::u16string(text), 2), parsed) << Printable(text);
        EXPECT_EQ(Journal(), played) << Printable(text) << ": got\n" << sim::Describe(Journal());

        sim::desktop().ClearJournal();
        EXPECT_EQ(SendShortCutToWindow(browser, std::u16string(text), 2), parsed)
            << Printable(text);
        std::vector<Call> toWindow = {Call::SetForeground(browser)};
        toWindow.insert(toWindow.end(), played.begin(), played.end());
        EXPECT_EQ(Journal(), toWindow) << Printable(text) << ": got\n" << sim::Describe(Journal());
    }
}

// --- the simulated layouts that the cases above stand on ---------------------------------------

struct ScanCase {
    char16_t ch;
    // Answers in the form VkKeyScanExW uses: the low byte is the key, and the high byte adds 1 for
    // Shift, 2 for Ctrl and 4 for Alt. So 0x134 is Shift with 0x34, 0x638 is Ctrl+Alt with 0x38,
    // and -1 means that no key types the character.
    SHORT us;
    SHORT russian;
};

// If a case here fails, suspect the simulated tables before the parser, as the expected codes of
// the layout tests rest on them.
TEST_F(Shortcuts, SimulatedLayoutsAnswerAsWindows) {
    const ScanCase cases[] = {
        {u'\r', 0x0D, 0x0D},     {u'\t', 0x09, 0x09},     {u'\b', 0x08, 0x08},
        {u' ', 0x20, 0x20},      {u'\x1b', 0x1B, 0x1B},   {u'\n', 0x20D, 0x20D},
        {u'\x01', 0x241, 0x241}, {u'\x03', 0x03, 0x03},   {u'\x1a', 0x25A, 0x25A},
        {u'\x7f', 0x208, 0x208}, {u'\x1c', 0x2DC, 0x2DC}, {u'*', 0x138, 0x138},
        {u'+', 0x1BB, 0x1BB},    {u'7', 0x37, 0x37},      {u'a', 0x41, -1},
        {u'A', 0x141, -1},       {u'$', 0x134, -1},       {u';', 0xBA, 0x134},
        {u'.', 0xBE, 0xBF},      {u',', 0xBC, 0x1BF},     {u'/', 0xBF, 0x1DC},
        {u'\\', 0xDC, 0xDC},     {u'"', 0x1DE, 0x132},    {u'\u0444', -1, 0x41},
        {u'\u0401', -1, 0x1C0},  {u'\u2116', -1, 0x133},  {u'\u20BD', -1, 0x638},
        {u'\u00E9', -1, -1},
    };
    for (const ScanCase& c : cases) {
        // The braces build a view of length 1 over the field itself, so no terminating zero is
        // needed.
        EXPECT_EQ(VkKeyScanExW(c.ch, sim::kLayoutUS), c.us) << "US " << Printable({&c.ch, 1});
        // A layout the desktop does not model has to answer like the US one.
        EXPECT_EQ(VkKeyScanExW(c.ch, kLayoutGerman), c.us) << "other " << Printable({&c.ch, 1});
        EXPECT_EQ(VkKeyScanExW(c.ch, sim::kLayoutRussian), c.russian)
            << "Russian " << Printable({&c.ch, 1});
    }
    // Pairs of virtual key and scan code. The right Ctrl key, 0xA3, shares 0x1D with 0x11, and
    // codes without a scan code, including 0x100 beyond the byte range, give 0. UINT is used so
    // that 0x100 is not cut down to 0.
    const std::pair<UINT, UINT> scans[] = {
        {0x25, 0x4B}, {0x2E, 0x53}, {0x11, 0x1D}, {0xA3, 0x1D},  {0x73, 0x3E},
        {0x5B, 0x5B}, {0x55, 0x16}, {0x01, 0x00}, {0x100, 0x00},
    };
    // MapVirtualKeyW takes no layout argument, so the layout is activated first; the same scan
    // codes are expected under both.
    for (HKL layout : {sim::kLayoutUS, sim::kLayoutRussian}) {
        sim::desktop().SetLayout(layout);
        for (const auto& [vk, scan] : scans)
            EXPECT_EQ(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), scan) << "vk 0x" << std::hex << vk;
    }
}

} // namespace
