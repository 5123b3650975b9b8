#include "kdSendShortCut.h"

#include "kdvkEnum.h"
#include "winapi/text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kNoKey = vkNone;
constexpr uint32_t kNameNotFound = 0xFFFFFFFF;

// Key words that people write and the key names they stand for; compared with the upper-cased
// item, exactly.
struct KeyWord {
    std::u16string_view word;
    std::u16string_view name;
};
constexpr std::array<KeyWord, 18> kKeyWords = {{
    {u"\u2190", u"VK_LEFT"},
    {u"\u2191", u"VK_UP"},
    {u"\u2192", u"VK_RIGHT"},
    {u"\u2193", u"VK_DOWN"},
    {u"ENTER", u"VK_RETURN"},
    {u"CTRL", u"VK_CONTROL"},
    {u"ALT", u"VK_MENU"},
    {u"CAPSLOCK", u"VK_CAPITAL"},
    {u"ESC", u"VK_ESCAPE"},
    {u"PRTSC", u"VK_SNAPSHOT"},
    {u"PRTSCN", u"VK_SNAPSHOT"},
    {u"PRINTSCREEN", u"VK_SNAPSHOT"},
    {u"INS", u"VK_INSERT"},
    {u"DEL", u"VK_DELETE"},
    {u"PAGEUP", u"VK_PRIOR"},
    {u"PAGEDOWN", u"VK_NEXT"},
    {u"WINDOWS", u"VK_LWIN"},
    {u"WIN", u"VK_LWIN"},
}};

constexpr size_t kLongestReplacement = [] {
    size_t longest = 0;
    for (const KeyWord& k : kKeyWords) {
        longest = std::max(longest, k.name.size());
    }
    return longest;
}();

// Folding ASCII letters is all the upper-casing these patterns need: no other character
// upper-cases to one of their letters.
bool MatchesAtIgnoringCase(const char16_t* s, size_t len, size_t at, std::u16string_view pattern) {
    if (len - at < pattern.size())
        return false;
    for (size_t k = 0; k < pattern.size(); ++k)
        if (winapi::UpperAscii(s[at + k]) != winapi::UpperAscii(pattern[k]))
            return false;
    return true;
}

// Replaces every occurrence of `from` (ignoring case) by `to`, left to right and without
// overlap; `to` is never longer than `from`, so this works in place. Gives the new length.
size_t ReplaceInPlace(char16_t* s, size_t len, std::u16string_view from, std::u16string_view to) {
    size_t write = 0;
    size_t read = 0;
    while (read < len) {
        if (MatchesAtIgnoringCase(s, len, read, from)) {
            std::copy(to.begin(), to.end(), s + write);
            write += to.size();
            read += from.size();
        } else {
            s[write++] = s[read++];
        }
    }
    return write;
}

// Replaces every occurrence of `from` by the longer `to`, left to right, not searching inserted
// text again. Text without an occurrence is left alone and costs no allocation.
void ReplaceAll(std::u16string& s, std::u16string_view from, std::u16string_view to) {
    size_t found = s.find(from);
    if (found == std::u16string::npos)
        return;
    size_t occurrences = 0;
    for (size_t at = found; at != std::u16string::npos; at = s.find(from, at + from.size()))
        ++occurrences;
    std::u16string out;
    out.reserve(s.size() + occurrences * (to.size() - from.size()));
    size_t done = 0;
    while (found != std::u16string::npos) {
        out.append(s, done, found - done).append(to);
        done = found + from.size();
        found = s.find(from, done);
    }
    out.append(s, done);
    s = std::move(out);
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The hexadecimal number behind "$", all 32 bits of it; kNoKey when the text is not one.
uint32_t ParseDollarNumber(const char16_t* digits, size_t len) {
    if (len == 0)
        return kNoKey;
    uint32_t value = 0;
    for (size_t i = 0; i < len; ++i) {
        const int digit = HexDigit(digits[i]);
        if (digit < 0 || value > 0x0FFFFFFF)
            return kNoKey;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// KeyNameToVk on a name that it may rewrite in place; every rewrite shortens or keeps the
// length, so the parser can hand over its own buffer and allocate nothing.
uint32_t ResolveKeyName(char16_t* name, size_t len) {
    len = ReplaceInPlace(name, len, u"vk_", u"vk");
    if (len == 1) {
        const HKL layout = GetKeyboardLayout(0);
        const SHORT answer = VkKeyScanExW(static_cast<WCHAR>(name[0]), layout);
        return static_cast<uint8_t>(answer); // the shift state goes; -1 becomes 255
    }
    if (len == 0)
        return kNoKey;
    if (name[0] == u'$')
        return ParseDollarNumber(name + 1, len - 1);
    len = ReplaceInPlace(name, len, u"vkHangul", u"vkKana");
    len = ReplaceInPlace(name, len, u"vkHanja", u"vkKanji");
    const std::optional<TkdvkEnum> value = FindTkdvkEnum({name, len});
    if (!value)
        return kNameNotFound;
    return *value == not_used_x00 ? kNoKey : static_cast<uint32_t>(*value);
}

// Calls `onItem(text, quoted)` for each item of the shortcut text, in order, until it gives
// false. A quoted item's text still holds its doubled quotation marks.
template <class OnItem> void ForEachItem(std::u16string_view s, OnItem onItem) {
    const size_t n = s.size();
    size_t pos = 0;
    while (pos < n) {
        std::u16string_view item;
        bool quoted = false;
        if (s[pos] == u'"') {
            quoted = true;
            const size_t start = pos + 1;
            size_t q = start;
            for (;;) {
                q = s.find(u'"', q);
                if (q == std::u16string_view::npos) { // no closing mark: the rest of the text
                    item = s.substr(start);
                    pos = n;
                    break;
                }
                if (q + 1 < n && s[q + 1] == u'"') {
                    q += 2;
                    continue;
                }
                item = s.substr(start, q - start);
                pos = q + 1;
                break;
            }
        } else {
            const size_t plus = std::min(s.find(u'+', pos), n);
            item = s.substr(pos, plus - pos);
            pos = plus;
        }
        if (!onItem(item, quoted))
            return;
        if (pos < n && s[pos] == u'+') {
            if (pos == n - 1 && !onItem(std::u16string_view{}, false))
                return;
            ++pos;
        }
    }
}

// One item to its virtual-key code: brackets, key word, "vk" prefix, then the name lookup.
class ItemResolver {
public:
    uint32_t Resolve(std::u16string_view raw, bool quoted) {
        // Room for the "vk" prefix in front and for the longest key word replacement.
        const size_t room = std::max(raw.size() + 2, kLongestReplacement);
        char16_t* buf = inline_.data();
        if (room > inline_.size()) {
            heap_.resize(room);
            buf = heap_.data();
        }
        char16_t* item = buf + 2;
        size_t len = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            item[len++] = raw[i];
            if (quoted && raw[i] == u'"')
                ++i; // a pair stands for one mark
        }
        if (len >= 2 && item[0] == u'[' && item[len - 1] == u']') {
            ++item;
            len -= 2;
        }
        const bool needsPrefix = len > 1 && item[0] != u'$';
        std::transform(item, item + len, item, winapi::UpperAscii);
        const std::u16string_view word{item, len};
        for (const KeyWord& k : kKeyWords) {
            if (word == k.word) {
                std::copy(k.name.begin(), k.name.end(), buf);
                return ResolveKeyName(buf, k.name.size());
            }
        }
        if (needsPrefix && !word.starts_with(u"VK")) {
            *--item = u'k';
            *--item = u'v';
            len += 2;
        }
        return ResolveKeyName(item, len);
    }

private:
    std::array<char16_t, 64> inline_;
    std::u16string heap_;
};

constexpr bool IsExtendedKey(uint8_t vk) {
    return (vk >= vkPrior && vk <= vkHelp) || (vk >= vkLWin && vk <= vkSleep) || vk == vkNumLock ||
           (vk >= vkBrowserBack && vk <= vkLaunchApp2);
}

uint8_t LowByte(char16_t c) {
    return static_cast<uint8_t>(c & 0xFF);
}

INPUT KeyInput(uint8_t vk, uint32_t flags) {
    if (IsExtendedKey(vk))
        flags |= KEYEVENTF_EXTENDEDKEY;
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) & 0xFF);
    in.ki.dwFlags = flags;
    return in;
}

// Whether `wnd` is the foreground window, waiting up to kForegroundWait for a switch on its way.
bool InFront(HWND wnd) {
    constexpr DWORD kPoll = 10; // ms
    for (DWORD waited = 0;; waited += kPoll) {
        if (GetForegroundWindow() == wnd)
            return true;
        if (waited >= kForegroundWait)
            return false;
        Sleep(kPoll);
    }
}

} // namespace

uint32_t KeyNameToVk(std::u16string name) {
    return ResolveKeyName(name.data(), name.size());
}

void ShortCutToKeys(std::u16string text, std::u16string& keys) {
    keys.clear();
    if (text.empty())
        return;
    const auto firstNonBlank =
        std::find_if(text.begin(), text.end(), [](char16_t c) { return c > u' '; });
    if (firstNonBlank == text.end() || *firstNonBlank == u'+')
        return;
    std::erase(text, u' ');
    ReplaceAll(text, u"[+]", u"VK_ADD");
    ReplaceAll(text, u"++", u"+VK_ADD");

    std::u16string codes;
    ItemResolver resolver;
    ForEachItem(text, [&](std::u16string_view item, bool quoted) {
        const uint8_t code = static_cast<uint8_t>(resolver.Resolve(item, quoted));
        if (code == kNoKey)
            return false;
        codes.push_back(code);
        return true;
    });
    keys = std::move(codes);
}

std::u16string SendShortCutToWindow(HWND wnd, std::u16string text, int32_t count) {
    std::u16string keys;
    ShortCutToKeys(std::move(text), keys);
    SendKeysToWindow(wnd, keys, count);
    return keys;
}

std::u16string SendShortCut(std::u16string text, int32_t count) {
    std::u16string keys;
    ShortCutToKeys(std::move(text), keys);
    SendKeys(keys, count);
    return keys;
}

bool SendKeysToWindow(HWND wnd, const std::u16string& keys, int32_t count) {
    if (wnd == nullptr)
        return false;
    SetForegroundWindow(wnd);
    // Keys sent before the switch has happened would reach the window that was in front.
    if (!InFront(wnd))
        return false;
    SendKeys(keys, count);
    return true;
}

bool SendKeysToFront(HWND wnd, const std::u16string& keys, int32_t count) {
    if (wnd == nullptr || GetForegroundWindow() != wnd)
        return false;
    SendKeys(keys, count);
    return true;
}

void SendKeys(const std::u16string& keys, int32_t count) {
    const size_t n = keys.size();
    if (n == 0)
        return;
    std::vector<INPUT> events;
    events.reserve(2 * (n - 1) + 2 * static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i + 1 < n; ++i)
        events.push_back(KeyInput(LowByte(keys[i]), 0));
    const uint8_t mainKey = LowByte(keys[n - 1]);
    for (int32_t i = 0; i < count; ++i) {
        events.push_back(KeyInput(mainKey, 0));
        events.push_back(KeyInput(mainKey, KEYEVENTF_KEYUP));
    }
    for (size_t i = n - 1; i-- > 0;)
        events.push_back(KeyInput(LowByte(keys[i]), KEYEVENTF_KEYUP));
    SendInput(static_cast<UINT>(events.size()), events.data(), static_cast<int>(sizeof(INPUT)));
    Sleep(kPauseAfterKeys);
}
