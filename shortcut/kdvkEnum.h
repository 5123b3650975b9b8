// Names for every Windows virtual-key code, 0 to 255, and the lookup of a value by its name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Each value is the virtual-key code of the same number; vkNone (255) means no key.
enum TkdvkEnum : uint8_t {
    // clang-format off
    not_used_x00, vkLButton, vkRButton, vkCancel, vkMButton, vkXButton1, vkXButton2, not_used_x07,
    vkBack, vkTab, vkLineFeed, not_used_x0B, vkClear, vkReturn, not_used_x0E, not_used_x0F,
    vkShift, vkControl, vkMenu, vkPause, vkCapital, vkKana, not_used_x16, vkJunja, vkFinal,
    vkKanji, not_used_x1A, vkEscape, vkConvert, vkNonConvert, vkAccept, vkModeChange, vkSpace,
    vkPrior, vkNext, vkEnd, vkHome, vkLeft, vkUp, vkRight, vkDown, vkSelect, vkPrint, vkExecute,
    vkSnapshot, vkInsert, vkDelete, vkHelp, vk0, vk1, vk2, vk3, vk4, vk5, vk6, vk7, vk8, vk9,
    not_used_x3A, not_used_x3B, not_used_x3C, not_used_x3D, not_used_x3E, not_used_x3F,
    not_used_x40, vkA, vkB, vkC, vkD, vkE, vkF, vkG, vkH, vkI, vkJ, vkK, vkL, vkM, vkN, vkO, vkP,
    vkQ, vkR, vkS, vkT, vkU, vkV, vkW, vkX, vkY, vkZ, vkLWin, vkRWin, vkApps, not_used_x5E,
    vkSleep, vkNumpad0, vkNumpad1, vkNumpad2, vkNumpad3, vkNumpad4, vkNumpad5, vkNumpad6,
    vkNumpad7, vkNumpad8, vkNumpad9, vkMultiply, vkAdd, vkSeparator, vkSubtract, vkDecimal,
    vkDivide, vkF1, vkF2, vkF3, vkF4, vkF5, vkF6, vkF7, vkF8, vkF9, vkF10, vkF11, vkF12, vkF13,
    vkF14, vkF15, vkF16, vkF17, vkF18, vkF19, vkF20, vkF21, vkF22, vkF23, vkF24, vkCamera,
    vkHardwareBack, not_used_x8A, not_used_x8B, not_used_x8C, not_used_x8D, not_used_x8E,
    not_used_x8F, vkNumLock, vkScroll, not_used_x92, not_used_x93, not_used_x94, not_used_x95,
    not_used_x96, not_used_x97, not_used_x98, not_used_x99, not_used_x9A, not_used_x9B,
    not_used_x9C, not_used_x9D, not_used_x9E, not_used_x9F, vkLShift, vkRShift, vkLControl,
    vkRControl, vkLMenu, vkRMenu, vkBrowserBack, vkBrowserForward, vkBrowserRefresh, vkBrowserStop,
    vkBrowserSearch, vkBrowserFavorites, vkBrowserHome, vkVolumeMute, vkVolumeDown, vkVolumeUp,
    vkMediaNextTrack, vkMediaPrevTrack, vkMediaStop, vkMediaPlayPause, vkLaunchMail,
    vkLaunchMediaSelect, vkLaunchApp1, vkLaunchApp2, not_used_xB8, not_used_xB9, vkSemicolon,
    vkEqual, vkComma, vkMinus, vkPeriod, vkSlash, vkTilde, not_used_xC1, not_used_xC2,
    not_used_xC3, not_used_xC4, not_used_xC5, not_used_xC6, not_used_xC7, not_used_xC8,
    not_used_xC9, not_used_xCA, not_used_xCB, not_used_xCC, not_used_xCD, not_used_xCE,
    not_used_xCF, not_used_xD0, not_used_xD1, not_used_xD2, not_used_xD3, not_used_xD4,
    not_used_xD5, not_used_xD6, not_used_xD7, not_used_xD8, not_used_xD9, not_used_xDA,
    vkLeftBracket, vkBackslash, vkRightBracket, vkQuote, vkPara, not_used_xE0, not_used_xE1,
    vkOem102, vkIcoHelp, vkIco00, vkProcessKey, vkIcoClear, vkPacket, not_used_xE8, not_used_xE9,
    not_used_xEA, not_used_xEB, not_used_xEC, not_used_xED, not_used_xEE, not_used_xEF,
    not_used_xF0, not_used_xF1, not_used_xF2, not_used_xF3, not_used_xF4, not_used_xF5, vkAttn,
    vkCrsel, vkExsel, vkErEof, vkPlay, vkZoom, vkNoname, vkPA1, vkOemClear, vkNone
    // clang-format on
};

// The value whose name equals `name` as a whole, ignoring the case of ASCII letters; none when
// no name matches. Allocates nothing.
std::optional<TkdvkEnum> FindTkdvkEnum(std::u16string_view name);
