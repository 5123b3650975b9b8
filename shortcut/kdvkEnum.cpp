#include "kdvkEnum.h"

#include <algorithm>
#include <array>

namespace {

// clang-format off
constexpr std::array<std::string_view, 256> kNames = {
    "not_used_x00", "vkLButton", "vkRButton", "vkCancel", "vkMButton", "vkXButton1", "vkXButton2",
    "not_used_x07", "vkBack", "vkTab", "vkLineFeed", "not_used_x0B", "vkClear", "vkReturn",
    "not_used_x0E", "not_used_x0F", "vkShift", "vkControl", "vkMenu", "vkPause", "vkCapital",
    "vkKana", "not_used_x16", "vkJunja", "vkFinal", "vkKanji", "not_used_x1A", "vkEscape",
    "vkConvert", "vkNonConvert", "vkAccept", "vkModeChange", "vkSpace", "vkPrior", "vkNext",
    "vkEnd", "vkHome", "vkLeft", "vkUp", "vkRight", "vkDown", "vkSelect", "vkPrint", "vkExecute",
    "vkSnapshot", "vkInsert", "vkDelete", "vkHelp", "vk0", "vk1", "vk2", "vk3", "vk4", "vk5",
    "vk6", "vk7", "vk8", "vk9", "not_used_x3A", "not_used_x3B", "not_used_x3C", "not_used_x3D",
    "not_used_x3E", "not_used_x3F", "not_used_x40", "vkA", "vkB", "vkC", "vkD", "vkE", "vkF",
    "vkG", "vkH", "vkI", "vkJ", "vkK", "vkL", "vkM", "vkN", "vkO", "vkP", "vkQ", "vkR", "vkS",
    "vkT", "vkU", "vkV", "vkW", "vkX", "vkY", "vkZ", "vkLWin", "vkRWin", "vkApps", "not_used_x5E",
    "vkSleep", "vkNumpad0", "vkNumpad1", "vkNumpad2", "vkNumpad3", "vkNumpad4", "vkNumpad5",
    "vkNumpad6", "vkNumpad7", "vkNumpad8", "vkNumpad9", "vkMultiply", "vkAdd", "vkSeparator",
    "vkSubtract", "vkDecimal", "vkDivide", "vkF1", "vkF2", "vkF3", "vkF4", "vkF5", "vkF6", "vkF7",
    "vkF8", "vkF9", "vkF10", "vkF11", "vkF12", "vkF13", "vkF14", "vkF15", "vkF16", "vkF17",
    "vkF18", "vkF19", "vkF20", "vkF21", "vkF22", "vkF23", "vkF24", "vkCamera", "vkHardwareBack",
    "not_used_x8A", "not_used_x8B", "not_used_x8C", "not_used_x8D", "not_used_x8E", "not_used_x8F",
    "vkNumLock", "vkScroll", "not_used_x92", "not_used_x93", "not_used_x94", "not_used_x95",
    "not_used_x96", "not_used_x97", "not_used_x98", "not_used_x99", "not_used_x9A", "not_used_x9B",
    "not_used_x9C", "not_used_x9D", "not_used_x9E", "not_used_x9F", "vkLShift", "vkRShift",
    "vkLControl", "vkRControl", "vkLMenu", "vkRMenu", "vkBrowserBack", "vkBrowserForward",
    "vkBrowserRefresh", "vkBrowserStop", "vkBrowserSearch", "vkBrowserFavorites", "vkBrowserHome",
    "vkVolumeMute", "vkVolumeDown", "vkVolumeUp", "vkMediaNextTrack", "vkMediaPrevTrack",
    "vkMediaStop", "vkMediaPlayPause", "vkLaunchMail", "vkLaunchMediaSelect", "vkLaunchApp1",
    "vkLaunchApp2", "not_used_xB8", "not_used_xB9", "vkSemicolon", "vkEqual", "vkComma", "vkMinus",
    "vkPeriod", "vkSlash", "vkTilde", "not_used_xC1", "not_used_xC2", "not_used_xC3",
    "not_used_xC4", "not_used_xC5", "not_used_xC6", "not_used_xC7", "not_used_xC8", "not_used_xC9",
    "not_used_xCA", "not_used_xCB", "not_used_xCC", "not_used_xCD", "not_used_xCE", "not_used_xCF",
    "not_used_xD0", "not_used_xD1", "not_used_xD2", "not_used_xD3", "not_used_xD4", "not_used_xD5",
    "not_used_xD6", "not_used_xD7", "not_used_xD8", "not_used_xD9", "not_used_xDA",
    "vkLeftBracket", "vkBackslash", "vkRightBracket", "vkQuote", "vkPara", "not_used_xE0",
    "not_used_xE1", "vkOem102", "vkIcoHelp", "vkIco00", "vkProcessKey", "vkIcoClear", "vkPacket",
    "not_used_xE8", "not_used_xE9", "not_used_xEA", "not_used_xEB", "not_used_xEC", "not_used_xED",
    "not_used_xEE", "not_used_xEF", "not_used_xF0", "not_used_xF1", "not_used_xF2", "not_used_xF3",
    "not_used_xF4", "not_used_xF5", "vkAttn", "vkCrsel", "vkExsel", "vkErEof", "vkPlay", "vkZoom",
    "vkNoname", "vkPA1", "vkOemClear", "vkNone",
};
// clang-format on

constexpr char16_t FoldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

// Orders names by their ASCII-upper-cased characters; negative, zero or positive like strcmp.
constexpr int CompareFolded(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = FoldAscii(static_cast<char16_t>(static_cast<unsigned char>(a[i])));
        const char16_t y = FoldAscii(static_cast<char16_t>(static_cast<unsigned char>(b[i])));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The same order between a UTF-16 query and a name of the table.
constexpr int CompareQuery(std::u16string_view query, std::string_view name) {
    const size_t n = std::min(query.size(), name.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = FoldAscii(query[i]);
        const char16_t y = FoldAscii(static_cast<char16_t>(static_cast<unsigned char>(name[i])));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return query.size() == name.size() ? 0 : (query.size() < name.size() ? -1 : 1);
}

// The values ordered by folded name, so that a lookup is a binary search.
constexpr std::array<uint8_t, 256> kByName = [] {
    std::array<uint8_t, 256> order{};
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<uint8_t>(i);
    }
    std::sort(order.begin(), order.end(),
              [](uint8_t a, uint8_t b) { return CompareFolded(kNames[a], kNames[b]) < 0; });
    return order;
}();

// With no two names equal when case is ignored, the binary search finds the one match that a
// scan from 0 to 255 would find first.
constexpr bool NamesDistinctIgnoringCase() {
    for (size_t i = 1; i < kByName.size(); ++i) {
        if (CompareFolded(kNames[kByName[i - 1]], kNames[kByName[i]]) == 0) {
            return false;
        }
    }
    return true;
}
static_assert(NamesDistinctIgnoringCase());

constexpr size_t kLongestName = [] {
    size_t longest = 0;
    for (std::string_view name : kNames) {
        longest = std::max(longest, name.size());
    }
    return longest;
}();

} // namespace

std::optional<TkdvkEnum> FindTkdvkEnum(std::u16string_view name) {
    if (name.empty() || name.size() > kLongestName) {
        return std::nullopt;
    }
    size_t lo = 0;
    size_t hi = kByName.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = CompareQuery(name, kNames[kByName[mid]]);
        if (c == 0) {
            return static_cast<TkdvkEnum>(kByName[mid]);
        }
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return std::nullopt;
}
