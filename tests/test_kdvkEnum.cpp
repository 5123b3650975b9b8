/*
 * Checks that FindTkdvkEnum turns a key name into its one-byte code and finds nothing for names
 * that are slightly off. The table is indexed by code, so the position of a name is also the value
 * expected for it. Static assertions pin the enumerators at compile time, and the tests then look
 * names up at run time: the whole table in three spellings, a few names in mixed case, and a list
 * of near misses. Two helpers build the spellings and make names readable in failure messages.
 */
#include "shortcut/kdvkEnum.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The names in value order, as the key-name table of the product lists them.
constexpr std::array<std::u16string_view, 256> kExpectedNames = {
    // 0x00
    u"not_used_x00",
    u"vkLButton",
    u"vkRButton",
    u"vkCancel",
    u"vkMButton",
    u"vkXButton1",
    u"vkXButton2",
    u"not_used_x07",
    u"vkBack",
    u"vkTab",
    u"vkLineFeed",
    u"not_used_x0B",
    u"vkClear",
    u"vkReturn",
    u"not_used_x0E",
    u"not_used_x0F",
    // 0x10
    u"vkShift",
    u"vkControl",
    u"vkMenu",
    u"vkPause",
    u"vkCapital",
    u"vkKana",
    u"not_used_x16",
    u"vkJunja",
    u"vkFinal",
    u"vkKanji",
    u"not_used_x1A",
    u"vkEscape",
    u"vkConvert",
    u"vkNonConvert",
    u"vkAccept",
    u"vkModeChange",
    // 0x20
    u"vkSpace",
    u"vkPrior",
    u"vkNext",
    u"vkEnd",
    u"vkHome",
    u"vkLeft",
    u"vkUp",
    u"vkRight",
    u"vkDown",
    u"vkSelect",
    u"vkPrint",
    u"vkExecute",
    u"vkSnapshot",
    u"vkInsert",
    u"vkDelete",
    u"vkHelp",
    // 0x30
    u"vk0",
    u"vk1",
    u"vk2",
    u"vk3",
    u"vk4",
    u"vk5",
    u"vk6",
    u"vk7",
    u"vk8",
    u"vk9",
    u"not_used_x3A",
    u"not_used_x3B",
    u"not_used_x3C",
    u"not_used_x3D",
    u"not_used_x3E",
    u"not_used_x3F",
    // 0x40
    u"not_used_x40",
    u"vkA",
    u"vkB",
    u"vkC",
    u"vkD",
    u"vkE",
    u"vkF",
    u"vkG",
    u"vkH",
    u"vkI",
    u"vkJ",
    u"vkK",
    u"vkL",
    u"vkM",
    u"vkN",
    u"vkO",
    // 0x50
    u"vkP",
    u"vkQ",
    u"vkR",
    u"vkS",
    u"vkT",
    u"vkU",
    u"vkV",
    u"vkW",
    u"vkX",
    u"vkY",
    u"vkZ",
    u"vkLWin",
    u"vkRWin",
    u"vkApps",
    u"not_used_x5E",
    u"vkSleep",
    // 0x60
    u"vkNumpad0",
    u"vkNumpad1",
    u"vkNumpad2",
    u"vkNumpad3",
    u"vkNumpad4",
    u"vkNumpad5",
    u"vkNumpad6",
    u"vkNumpad7",
    u"vkNumpad8",
    u"vkNumpad9",
    u"vkMultiply",
    u"vkAdd",
    u"vkSeparator",
    u"vkSubtract",
    u"vkDecimal",
    u"vkDivide",
    // 0x70
    u"vkF1",
    u"vkF2",
    u"vkF3",
    u"vkF4",
    u"vkF5",
    u"vkF6",
    u"vkF7",
    u"vkF8",
    u"vkF9",
    u"vkF10",
    u"vkF11",
    u"vkF12",
    u"vkF13",
    u"vkF14",
    u"vkF15",
    u"vkF16",
    // 0x80
    u"vkF17",
    u"vkF18",
    u"vkF19",
    u"vkF20",
    u"vkF21",
    u"vkF22",
    u"vkF23",
    u"vkF24",
    u"vkCamera",
    u"vkHardwareBack",
    u"not_used_x8A",
    u"not_used_x8B",
    u"not_used_x8C",
    u"not_used_x8D",
    u"not_used_x8E",
    u"not_used_x8F",
    // 0x90
    u"vkNumLock",
    u"vkScroll",
    u"not_used_x92",
    u"not_used_x93",
    u"not_used_x94",
    u"not_used_x95",
    u"not_used_x96",
    u"not_used_x97",
    u"not_used_x98",
    u"not_used_x99",
    u"not_used_x9A",
    u"not_used_x9B",
    u"not_used_x9C",
    u"not_used_x9D",
    u"not_used_x9E",
    u"not_used_x9F",
    // 0xA0
    u"vkLShift",
    u"vkRShift",
    u"vkLControl",
    u"vkRControl",
    u"vkLMenu",
    u"vkRMenu",
    u"vkBrowserBack",
    u"vkBrowserForward",
    u"vkBrowserRefresh",
    u"vkBrowserStop",
    u"vkBrowserSearch",
    u"vkBrowserFavorites",
    u"vkBrowserHome",
    u"vkVolumeMute",
    u"vkVolumeDown",
    u"vkVolumeUp",
    // 0xB0
    u"vkMediaNextTrack",
    u"vkMediaPrevTrack",
    u"vkMediaStop",
    u"vkMediaPlayPause",
    u"vkLaunchMail",
    u"vkLaunchMediaSelect",
    u"vkLaunchApp1",
    u"vkLaunchApp2",
    u"not_used_xB8",
    u"not_used_xB9",
    u"vkSemicolon",
    u"vkEqual",
    u"vkComma",
    u"vkMinus",
    u"vkPeriod",
    u"vkSlash",
    // 0xC0
    u"vkTilde",
    u"not_used_xC1",
    u"not_used_xC2",
    u"not_used_xC3",
    u"not_used_xC4",
    u"not_used_xC5",
    u"not_used_xC6",
    u"not_used_xC7",
    u"not_used_xC8",
    u"not_used_xC9",
    u"not_used_xCA",
    u"not_used_xCB",
    u"not_used_xCC",
    u"not_used_xCD",
    u"not_used_xCE",
    u"not_used_xCF",
    // 0xD0
    u"not_used_xD0",
    u"not_used_xD1",
    u"not_used_xD2",
    u"not_used_xD3",
    u"not_used_xD4",
    u"not_used_xD5",
    u"not_used_xD6",
    u"not_used_xD7",
    u"not_used_xD8",
    u"not_used_xD9",
    u"not_used_xDA",
    u"vkLeftBracket",
    u"vkBackslash",
    u"vkRightBracket",
    u"vkQuote",
    u"vkPara",
    // 0xE0
    u"not_used_xE0",
    u"not_used_xE1",
    u"vkOem102",
    u"vkIcoHelp",
    u"vkIco00",
    u"vkProcessKey",
    u"vkIcoClear",
    u"vkPacket",
    u"not_used_xE8",
    u"not_used_xE9",
    u"not_used_xEA",
    u"not_used_xEB",
    u"not_used_xEC",
    u"not_used_xED",
    u"not_used_xEE",
    u"not_used_xEF",
    // 0xF0
    u"not_used_xF0",
    u"not_used_xF1",
    u"not_used_xF2",
    u"not_used_xF3",
    u"not_used_xF4",
    u"not_used_xF5",
    u"vkAttn",
    u"vkCrsel",
    u"vkExsel",
    u"vkErEof",
    u"vkPlay",
    u"vkZoom",
    u"vkNoname",
    u"vkPA1",
    u"vkOemClear",
    u"vkNone",
};

// Makes a name fit for a failure message. ASCII from space to tilde passes through, and any other
// code unit becomes an escape, so U+212A prints as a backslash, u and 212A, and a trailing NUL
// stays visible as 0000.
std::string Printable(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // A char16_t needs at most four hex digits, so the longest escape is six characters
            // and the terminating NUL, well within the buffer.
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Shifts only the 26 ASCII letters and leaves digits and underscores alone, so that the result
// does not depend on a locale. With upper set, not_used_x0B becomes NOT_USED_X0B.
std::u16string WithCase(std::u16string_view s, bool upper) {
    std::u16string out(s);
    // The loop runs by reference over the copy, so the caller's view stays untouched.
    for (char16_t& c : out)
        if (upper && c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        else if (!upper && c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// The enumerators stand at their codes: a missing or extra name shifts every later value.
static_assert(sizeof(TkdvkEnum) == 1);
static_assert(not_used_x00 == 0x00 && vkLButton == 0x01 && vkReturn == 0x0D);
// Besides both ends of the row, this pins the names on either side of the gap at 0x16 and the last
// one before the gap at 0x1A.
static_assert(vkShift == 0x10 && vkKana == 0x15 && vkKanji == 0x19 && vkModeChange == 0x1F);
static_assert(vkSpace == 0x20 && vkPrior == 0x21 && vkHelp == 0x2F);
// The digit keys have the codes of the ASCII digits, 0x30 to 0x39, and six placeholders fill the
// row up to 0x3F.
static_assert(vk0 == 0x30 && vk9 == 0x39 && not_used_x3F == 0x3F);
// The letter keys have the codes of the ASCII capitals. A is 0x41 and Z is 25 further on at 0x5A,
// so a letter left out between them would show here.
static_assert(not_used_x40 == 0x40 && vkA == 0x41 && vkZ == 0x5A && vkSleep == 0x5F);
// F1 to F24 run on across the row boundary: 0x70 + 23 = 0x87.
static_assert(vkNumpad0 == 0x60 && vkDivide == 0x6F && vkF1 == 0x70 && vkF24 == 0x87);
static_assert(vkCamera == 0x88 && vkHardwareBack == 0x89 && not_used_x8F == 0x8F);
// After vkScroll come fourteen placeholders, 0x92 to 0x9F.
static_assert(vkNumLock == 0x90 && vkScroll == 0x91 && not_used_x9F == 0x9F);
static_assert(vkLShift == 0xA0 && vkRMenu == 0xA5 && vkBrowserBack == 0xA6);
// Two placeholders, 0xB8 and 0xB9, lie between vkLaunchApp2 and vkSemicolon.
static_assert(vkLaunchApp2 == 0xB7 && vkSemicolon == 0xBA && vkSlash == 0xBF);
// The longest gap is 0xC1 to 0xDA, 26 placeholders, where a miscounted name is easy to overlook.
static_assert(vkTilde == 0xC0 && not_used_xCF == 0xCF && not_used_xDA == 0xDA);
static_assert(vkLeftBracket == 0xDB && vkPara == 0xDF && vkOem102 == 0xE2 && vkPacket == 0xE7);
// vkNone is 0xFF, the largest value one byte can hold, so the enumeration has no room for a
// further name at the end.
static_assert(not_used_xF5 == 0xF5 && vkAttn == 0xF6 && vkOemClear == 0xFE && vkNone == 0xFF);

// Every name finds its own value, written as listed, in upper case and in lower case. Were two
// names equal without regard to case, one of them would find the other's value here.
TEST(TkdvkEnumNames, EveryNameFindsItsValueInAnyCase) {
    // The index serves as the expected value, which holds only while the table keeps its order and
    // has an entry for each of the 256 codes.
    for (size_t value = 0; value < kExpectedNames.size(); ++value) {
        const std::u16string_view name = kExpectedNames[value];
        // The braced list owns the three strings until the loop ends, so the reference stays valid
        // for the whole body.
        for (const std::u16string& spelling :
             {std::u16string(name), WithCase(name, true), WithCase(name, false)}) {
            const std::optional<TkdvkEnum> found = FindTkdvkEnum(spelling);
            // An assertion that ends the test is needed here, because the next line dereferences
            // the optional.
            ASSERT_TRUE(found.has_value()) << Printable(spelling);
            // Both sides become int, so that a failure shows two plain numbers.
            EXPECT_EQ(static_cast<int>(*found), static_cast<int>(value)) << Printable(spelling);
        }
    }
}

// Covers spellings that the loop over the table does not make, with capitals and small letters
// mixed inside one name, and hex digits in a placeholder written in capitals. An optional equals a
// plain value only if it holds one, so each comparison also checks that something was found.
TEST(TkdvkEnumNames, MixedCaseFindsTheValue) {
    EXPECT_EQ(FindTkdvkEnum(u"VkReTuRn"), vkReturn);
    EXPECT_EQ(FindTkdvkEnum(u"NOT_USED_XE8"), not_used_xE8);
    EXPECT_EQ(FindTkdvkEnum(u"vkpa1"), vkPA1);
    EXPECT_EQ(FindTkdvkEnum(u"VKERE0F"), std::nullopt); // a zero for the O
}

// Only a whole name matches, and only ASCII letters fold.
TEST(TkdvkEnumNames, NearMissesFindNothing) {
    // The entries fall into groups: empty or cut-short names, stray characters before or after a
    // name, numbers out of range or wrongly padded, and letters outside ASCII. The one with the
    // NUL gives its length, 5, since a view made from the bare literal would stop at the NUL and
    // become vkF4, a real name. The Kelvin sign and the two Turkish letters would match only if
    // the lookup folded case by Unicode rules.
    const std::u16string_view misses[] = {
        u"",
        u"vk",
        u"vkAA",
        u"vkF4 ",
        u" vkF4",
        u"vkF4x",
        u"vkF25",
        u"vkNumpad",
        u"VK_F4", // the Windows spelling is folded by the key-name resolver, not here
        u"vkHangul",
        u"vkBrowserBackX",
        u"vkLaunchMediaSelectX", // one longer than the longest name
        std::u16string_view(u"vkF4\0", 5),
        u"v\u212AF4",      // Kelvin sign, whose lower case is k
        u"vkF\uFF14",      // full-width digit four
        u"vkF\u0130nal",   // dotted capital I
        u"vkCap\u0131tal", // dotless i
        u"not_used_x7",
        u"not_used_x0100",
    };
    // A miss has to be an empty optional and not vkNone, which is itself the value of a listed
    // name.
    for (std::u16string_view name : misses)
        EXPECT_EQ(FindTkdvkEnum(name), std::nullopt) << Printable(name);
}

} // namespace
