// Any shortcut text through the parser and through playback. The first byte picks the keyboard
// layout (odd: Russian, which types no Latin letter; even: US); the rest is the UTF-16 text.
#include "FuzzInput.h"

#include "shortcut/kdSendShortCut.h"
#include "winapi/sim/desktop.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPauseAfterKeysMs = 10;

// The journal of one played key-code string with count 1: held keys down in order, the main
// key down and up, held keys up in reverse order, then the pause; nothing else.
void RequirePlayed(const std::vector<sim::Call>& journal, const std::u16string& keys) {
    const size_t n = keys.size();
    Require(journal.size() == 2 * (n - 1) + 2 + 1);
    std::map<BYTE, int> down;
    for (size_t i = 0; i + 1 < journal.size(); ++i) {
        const sim::Call& c = journal[i];
        Require(c.kind == sim::Call::Key && c.extra == 0);
        const bool release = (c.flags & KEYEVENTF_KEYUP) != 0;
        const size_t k = i < n ? i : i == n ? n - 1 : 2 * n - 1 - i;
        Require(c.vk == keys[k]);
        Require(release == (i >= n));
        if (release) {
            Require(down[c.vk] > 0);
            --down[c.vk];
        } else {
            ++down[c.vk];
        }
    }
    for (const auto& [vk, presses] : down)
        Require(presses == 0);
    Require(journal.back() == sim::Call::Pause(kPauseAfterKeysMs));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    sim::Desktop& desktop = sim::desktop();
    desktop.SetLayout(data[0] & 1 ? sim::kLayoutRussian : sim::kLayoutUS);
    desktop.ClearJournal();
    const std::u16string text = Utf16FromBytes(data + 1, size - 1);

    std::u16string keys = u"left over";
    ShortCutToKeys(text, keys);
    Require(desktop.journal.empty());
    for (char16_t c : keys)
        Require(c < 0xFF);

    Require(SendShortCut(text, 1) == keys);
    if (keys.empty())
        Require(desktop.journal.empty());
    else
        RequirePlayed(desktop.journal, keys);

    desktop.ClearJournal();
    Require(SendShortCutToWindow(nullptr, text, 1) == keys);
    Require(desktop.journal.empty());
    return 0;
}
