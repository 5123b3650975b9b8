// The keyboard layouts of the simulated desktop: Windows' own US English and Russian layouts,
// as VkKeyScanExW and MapVirtualKeyW (MAPVK_VK_TO_VSC) answer for them.
#include "desktop.h"

#include <array>
#include <span>

namespace sim {
namespace {

// Shift states of VkKeyScanExW's high byte.
constexpr SHORT kShift = 1;
constexpr SHORT kCtrl = 2;
constexpr SHORT kAlt = 4;

constexpr int32_t kNo = -1; // the key types nothing in that shift state

// One key and what it types without modifiers, with Shift, Ctrl, Shift+Ctrl and AltGr
// (Ctrl+Alt). VkKeyScanExW takes the first row, in table order, that types the character.
struct CharKey {
    BYTE vk;
    int32_t plain;
    int32_t shift = kNo;
    int32_t ctrl = kNo;
    int32_t shiftCtrl = kNo;
    int32_t altGr = kNo;
};

constexpr BYTE kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkCancel = 0x03;
constexpr BYTE kVkEscape = 0x1B, kVkSpace = 0x20;
constexpr BYTE kVkOem1 = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD;
constexpr BYTE kVkOemPeriod = 0xBE, kVkOem2 = 0xBF, kVkOem3 = 0xC0, kVkOem4 = 0xDB;
constexpr BYTE kVkOem5 = 0xDC, kVkOem6 = 0xDD, kVkOem7 = 0xDE, kVkOem102 = 0xE2;

// The numeric keypad is left out: VkKeyScanExW ignores its translations, so "7" gives VK_7 and
// "*" gives Shift+8.
constexpr std::array<CharKey, 54> kUsKeys = {{
    {kVkBack, '\b', '\b', 0x7F},
    {kVkCancel, 0x03, 0x03, 0x03},
    {kVkEscape, 0x1B, 0x1B, 0x1B},
    {kVkOem4, '[', '{', 0x1B},
    {kVkOem5, '\\', '|', 0x1C},
    {kVkOem102, '\\', '|', 0x1C},
    {kVkOem6, ']', '}', 0x1D},
    {kVkReturn, '\r', '\r', '\n'},
    {kVkSpace, ' ', ' ', ' '},
    {'2', '2', '@', kNo, 0x00},
    {'6', '6', '^', kNo, 0x1E},
    {kVkOemMinus, '-', '_', kNo, 0x1F},
    {'0', '0', ')'},
    {'1', '1', '!'},
    {'3', '3', '#'},
    {'4', '4', '$'},
    {'5', '5', '%'},
    {'7', '7', '&'},
    {'8', '8', '*'},
    {'9', '9', '('},
    {'A', 'a', 'A'},
    {'B', 'b', 'B'},
    {'C', 'c', 'C'},
    {'D', 'd', 'D'},
    {'E', 'e', 'E'},
    {'F', 'f', 'F'},
    {'G', 'g', 'G'},
    {'H', 'h', 'H'},
    {'I', 'i', 'I'},
    {'J', 'j', 'J'},
    {'K', 'k', 'K'},
    {'L', 'l', 'L'},
    {'M', 'm', 'M'},
    {'N', 'n', 'N'},
    {'O', 'o', 'O'},
    {'P', 'p', 'P'},
    {'Q', 'q', 'Q'},
    {'R', 'r', 'R'},
    {'S', 's', 'S'},
    {'T', 't', 'T'},
    {'U', 'u', 'U'},
    {'V', 'v', 'V'},
    {'W', 'w', 'W'},
    {'X', 'x', 'X'},
    {'Y', 'y', 'Y'},
    {'Z', 'z', 'Z'},
    {kVkOem1, ';', ':'},
    {kVkOem2, '/', '?'},
    {kVkOem3, '`', '~'},
    {kVkOem7, '\'', '"'},
    {kVkOemComma, ',', '<'},
    {kVkOemPeriod, '.', '>'},
    {kVkOemPlus, '=', '+'},
    {kVkTab, '\t', '\t'},
}};

// Russian (ЙЦУКЕН): Cyrillic letters on the letter keys, "№ ; : ?" on the shifted digits,
// "." and "," on the slash key, and the rouble sign on AltGr+8. It types no Latin letter.
constexpr std::array<CharKey, 54> kRussianKeys = {{
    {kVkBack, '\b', '\b', 0x7F},
    {kVkCancel, 0x03, 0x03, 0x03},
    {kVkEscape, 0x1B, 0x1B, 0x1B},
    {kVkOem4, u'\u0445', u'\u0425', 0x1B}, // х Х
    {kVkOem5, '\\', '/', 0x1C},
    {kVkOem102, '\\', '/', 0x1C},
    {kVkOem6, u'\u044A', u'\u042A', 0x1D}, // ъ Ъ
    {kVkReturn, '\r', '\r', '\n'},
    {kVkSpace, ' ', ' ', ' '},
    {'2', '2', '"', kNo, 0x00},
    {'6', '6', ':', kNo, 0x1E},
    {kVkOemMinus, '-', '_', kNo, 0x1F},
    {'8', '8', '*', kNo, kNo, u'\u20BD'}, // ₽
    {'0', '0', ')'},
    {'1', '1', '!'},
    {'3', '3', u'\u2116'}, // №
    {'4', '4', ';'},
    {'5', '5', '%'},
    {'7', '7', '?'},
    {'9', '9', '('},
    {'A', u'\u0444', u'\u0424'},     // ф
    {'B', u'\u0438', u'\u0418'},     // и
    {'C', u'\u0441', u'\u0421'},     // с
    {'D', u'\u0432', u'\u0412'},     // в
    {'E', u'\u0443', u'\u0423'},     // у
    {'F', u'\u0430', u'\u0410'},     // а
    {'G', u'\u043F', u'\u041F'},     // п
    {'H', u'\u0440', u'\u0420'},     // р
    {'I', u'\u0448', u'\u0428'},     // ш
    {'J', u'\u043E', u'\u041E'},     // о
    {'K', u'\u043B', u'\u041B'},     // л
    {'L', u'\u0434', u'\u0414'},     // д
    {'M', u'\u044C', u'\u042C'},     // ь
    {'N', u'\u0442', u'\u0422'},     // т
    {'O', u'\u0449', u'\u0429'},     // щ
    {'P', u'\u0437', u'\u0417'},     // з
    {'Q', u'\u0439', u'\u0419'},     // й
    {'R', u'\u043A', u'\u041A'},     // к
    {'S', u'\u044B', u'\u042B'},     // ы
    {'T', u'\u0435', u'\u0415'},     // е
    {'U', u'\u0433', u'\u0413'},     // г
    {'V', u'\u043C', u'\u041C'},     // м
    {'W', u'\u0446', u'\u0426'},     // ц
    {'X', u'\u0447', u'\u0427'},     // ч
    {'Y', u'\u043D', u'\u041D'},     // н
    {'Z', u'\u044F', u'\u042F'},     // я
    {kVkOem1, u'\u0436', u'\u0416'}, // ж
    {kVkOem2, '.', ','},
    {kVkOem3, u'\u0451', u'\u0401'},      // ё Ё
    {kVkOem7, u'\u044D', u'\u042D'},      // э
    {kVkOemComma, u'\u0431', u'\u0411'},  // б
    {kVkOemPeriod, u'\u044E', u'\u042E'}, // ю
    {kVkOemPlus, '=', '+'},
    {kVkTab, '\t', '\t'},
}};

SHORT Answer(BYTE vk, SHORT shiftState) {
    return static_cast<SHORT>((shiftState << 8) | vk);
}

SHORT ScanKeys(std::span<const CharKey> keys, WCHAR ch) {
    const int32_t c = static_cast<uint16_t>(ch);
    for (const CharKey& k : keys) {
        if (k.plain == c)
            return Answer(k.vk, 0);
        if (k.shift == c)
            return Answer(k.vk, kShift);
        if (k.ctrl == c)
            return Answer(k.vk, kCtrl);
        if (k.shiftCtrl == c)
            return Answer(k.vk, kShift | kCtrl);
        if (k.altGr == c)
            return Answer(k.vk, kCtrl | kAlt);
    }
    // Ctrl+A to Ctrl+Z type the control codes 0x01 to 0x1A on every layout; the rows above
    // claim the ones with a key of their own (Tab, Enter, Backspace, Ctrl+Break).
    if (c >= 0x01 && c <= 0x1A)
        return Answer(static_cast<BYTE>('A' + c - 1), kCtrl);
    return -1;
}

// MAPVK_VK_TO_VSC on the US and Russian layouts, which place their keys alike: the set-1 scan
// code without its E0/E1 prefix, the left-hand key for Shift, Ctrl and Alt, 0 where none.
constexpr std::array<BYTE, 256> kScanCodes = [] {
    std::array<BYTE, 256> s{};
    const auto set = [&s](unsigned vk, BYTE scan) { s[vk] = scan; };
    set(0x03, 0x46); // VK_CANCEL (Ctrl+Break)
    set(0x08, 0x0E);
    set(0x09, 0x0F);
    set(0x0C, 0x4C); // VK_CLEAR: keypad 5 without Num Lock
    set(0x0D, 0x1C);
    set(0x10, 0x2A);
    set(0x11, 0x1D);
    set(0x12, 0x38);
    set(0x13, 0x1D); // VK_PAUSE: E1 1D
    set(0x14, 0x3A);
    set(0x1B, 0x01);
    set(0x20, 0x39);
    set(0x21, 0x49);
    set(0x22, 0x51);
    set(0x23, 0x4F);
    set(0x24, 0x47);
    set(0x25, 0x4B);
    set(0x26, 0x48);
    set(0x27, 0x4D);
    set(0x28, 0x50);
    set(0x2C, 0x54); // VK_SNAPSHOT: the SysRq code
    set(0x2D, 0x52);
    set(0x2E, 0x53);
    set(0x2F, 0x63); // VK_HELP
    constexpr BYTE digits[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    for (unsigned i = 0; i < 10; ++i) {
        set('0' + i, digits[i]);
    }
    constexpr BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (unsigned i = 0; i < 26; ++i) {
        set('A' + i, letters[i]);
    }
    set(0x5B, 0x5B);
    set(0x5C, 0x5C);
    set(0x5D, 0x5D);
    set(0x5F, 0x5F); // VK_SLEEP
    constexpr BYTE numpad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    for (unsigned i = 0; i < 10; ++i) {
        set(0x60 + i, numpad[i]);
    }
    set(0x6A, 0x37);
    set(0x6B, 0x4E);
    set(0x6D, 0x4A);
    set(0x6E, 0x53);
    set(0x6F, 0x35);
    for (unsigned i = 0; i < 10; ++i) {
        set(0x70 + i, static_cast<BYTE>(0x3B + i)); // F1 to F10
    }
    set(0x7A, 0x57);
    set(0x7B, 0x58);
    for (unsigned i = 0; i < 11; ++i) {
        set(0x7C + i, static_cast<BYTE>(0x64 + i)); // F13 to F23
    }
    set(0x87, 0x76); // F24
    set(0x90, 0x45);
    set(0x91, 0x46);
    set(0xA0, 0x2A);
    set(0xA1, 0x36);
    set(0xA2, 0x1D);
    set(0xA3, 0x1D);
    set(0xA4, 0x38);
    set(0xA5, 0x38);
    set(0xA6, 0x6A); // browser and media keys: E0 codes
    set(0xA7, 0x69);
    set(0xA8, 0x67);
    set(0xA9, 0x68);
    set(0xAA, 0x65);
    set(0xAB, 0x66);
    set(0xAC, 0x32);
    set(0xAD, 0x20);
    set(0xAE, 0x2E);
    set(0xAF, 0x30);
    set(0xB0, 0x19);
    set(0xB1, 0x10);
    set(0xB2, 0x24);
    set(0xB3, 0x22);
    set(0xB4, 0x6C);
    set(0xB5, 0x6D);
    set(0xB6, 0x6B);
    set(0xB7, 0x21);
    set(0xBA, 0x27);
    set(0xBB, 0x0D);
    set(0xBC, 0x33);
    set(0xBD, 0x0C);
    set(0xBE, 0x34);
    set(0xBF, 0x35);
    set(0xC0, 0x29);
    set(0xC1, 0x73); // VK_ABNT_C1
    set(0xC2, 0x7E); // VK_ABNT_C2
    set(0xDB, 0x1A);
    set(0xDC, 0x2B);
    set(0xDD, 0x1B);
    set(0xDE, 0x28);
    set(0xE2, 0x56);
    set(0xE9, 0x71); // VK_OEM_RESET
    set(0xEA, 0x5C); // VK_OEM_JUMP
    set(0xEB, 0x7B); // VK_OEM_PA1
    set(0xEC, 0x7F); // VK_OEM_PA2
    set(0xED, 0x6F); // VK_OEM_PA3
    set(0xEE, 0x5A); // VK_OEM_WSCTRL
    set(0xF1, 0x5B); // VK_OEM_FINISH
    set(0xF3, 0x5F); // VK_OEM_AUTO
    set(0xF5, 0x5E); // VK_OEM_BACKTAB
    set(0xF9, 0x5D); // VK_EREOF
    set(0xFB, 0x62); // VK_ZOOM
    return s;
}();

bool IsRussian(HKL hkl) {
    return hkl == kLayoutRussian;
}

} // namespace

SHORT Desktop::VkKeyScan(WCHAR ch, HKL hkl) const {
    if (IsRussian(hkl))
        return ScanKeys(kRussianKeys, ch);
    return ScanKeys(kUsKeys, ch); // the US layout also stands in for unknown layouts
}

UINT Desktop::ScanCode(UINT vk, HKL) const {
    // Both layouts place every key alike, so one table serves them.
    return vk < kScanCodes.size() ? kScanCodes[vk] : 0;
}

} // namespace sim
