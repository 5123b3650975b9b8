// The shortcut parser and the key-name lookup, per call: the shortcuts the application sends and
// every name of the key-name table.
#include "shortcut/kdSendShortCut.h"
#include "winapi/sim/desktop.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The key names in value order, as the key-name table lists them; checked against the lookup
// before the sweep is timed.
// clang-format off
constexpr std::array<std::u16string_view, 256> kNames = {
    u"not_used_x00", u"vkLButton", u"vkRButton", u"vkCancel", u"vkMButton", u"vkXButton1",
    u"vkXButton2", u"not_used_x07", u"vkBack", u"vkTab", u"vkLineFeed", u"not_used_x0B", u"vkClear",
    u"vkReturn", u"not_used_x0E", u"not_used_x0F", u"vkShift", u"vkControl", u"vkMenu", u"vkPause",
    u"vkCapital", u"vkKana", u"not_used_x16", u"vkJunja", u"vkFinal", u"vkKanji", u"not_used_x1A",
    u"vkEscape", u"vkConvert", u"vkNonConvert", u"vkAccept", u"vkModeChange", u"vkSpace",
    u"vkPrior", u"vkNext", u"vkEnd", u"vkHome", u"vkLeft", u"vkUp", u"vkRight", u"vkDown",
    u"vkSelect", u"vkPrint", u"vkExecute", u"vkSnapshot", u"vkInsert", u"vkDelete", u"vkHelp",
    u"vk0", u"vk1", u"vk2", u"vk3", u"vk4", u"vk5", u"vk6", u"vk7", u"vk8", u"vk9", u"not_used_x3A",
    u"not_used_x3B", u"not_used_x3C", u"not_used_x3D", u"not_used_x3E", u"not_used_x3F",
    u"not_used_x40", u"vkA", u"vkB", u"vkC", u"vkD", u"vkE", u"vkF", u"vkG", u"vkH", u"vkI", u"vkJ",
    u"vkK", u"vkL", u"vkM", u"vkN", u"vkO", u"vkP", u"vkQ", u"vkR", u"vkS", u"vkT", u"vkU", u"vkV",
    u"vkW", u"vkX", u"vkY", u"vkZ", u"vkLWin", u"vkRWin", u"vkApps", u"not_used_x5E", u"vkSleep",
    u"vkNumpad0", u"vkNumpad1", u"vkNumpad2", u"vkNumpad3", u"vkNumpad4", u"vkNumpad5",
    u"vkNumpad6", u"vkNumpad7", u"vkNumpad8", u"vkNumpad9", u"vkMultiply", u"vkAdd", u"vkSeparator",
    u"vkSubtract", u"vkDecimal", u"vkDivide", u"vkF1", u"vkF2", u"vkF3", u"vkF4", u"vkF5", u"vkF6",
    u"vkF7", u"vkF8", u"vkF9", u"vkF10", u"vkF11", u"vkF12", u"vkF13", u"vkF14", u"vkF15", u"vkF16",
    u"vkF17", u"vkF18", u"vkF19", u"vkF20", u"vkF21", u"vkF22", u"vkF23", u"vkF24", u"vkCamera",
    u"vkHardwareBack", u"not_used_x8A", u"not_used_x8B", u"not_used_x8C", u"not_used_x8D",
    u"not_used_x8E", u"not_used_x8F", u"vkNumLock", u"vkScroll", u"not_used_x92", u"not_used_x93",
    u"not_used_x94", u"not_used_x95", u"not_used_x96", u"not_used_x97", u"not_used_x98",
    u"not_used_x99", u"not_used_x9A", u"not_used_x9B", u"not_used_x9C", u"not_used_x9D",
    u"not_used_x9E", u"not_used_x9F", u"vkLShift", u"vkRShift", u"vkLControl", u"vkRControl",
    u"vkLMenu", u"vkRMenu", u"vkBrowserBack", u"vkBrowserForward", u"vkBrowserRefresh",
    u"vkBrowserStop", u"vkBrowserSearch", u"vkBrowserFavorites", u"vkBrowserHome", u"vkVolumeMute",
    u"vkVolumeDown", u"vkVolumeUp", u"vkMediaNextTrack", u"vkMediaPrevTrack", u"vkMediaStop",
    u"vkMediaPlayPause", u"vkLaunchMail", u"vkLaunchMediaSelect", u"vkLaunchApp1", u"vkLaunchApp2",
    u"not_used_xB8", u"not_used_xB9", u"vkSemicolon", u"vkEqual", u"vkComma", u"vkMinus",
    u"vkPeriod", u"vkSlash", u"vkTilde", u"not_used_xC1", u"not_used_xC2", u"not_used_xC3",
    u"not_used_xC4", u"not_used_xC5", u"not_used_xC6", u"not_used_xC7", u"not_used_xC8",
    u"not_used_xC9", u"not_used_xCA", u"not_used_xCB", u"not_used_xCC", u"not_used_xCD",
    u"not_used_xCE", u"not_used_xCF", u"not_used_xD0", u"not_used_xD1", u"not_used_xD2",
    u"not_used_xD3", u"not_used_xD4", u"not_used_xD5", u"not_used_xD6", u"not_used_xD7",
    u"not_used_xD8", u"not_used_xD9", u"not_used_xDA", u"vkLeftBracket", u"vkBackslash",
    u"vkRightBracket", u"vkQuote", u"vkPara", u"not_used_xE0", u"not_used_xE1", u"vkOem102",
    u"vkIcoHelp", u"vkIco00", u"vkProcessKey", u"vkIcoClear", u"vkPacket", u"not_used_xE8",
    u"not_used_xE9", u"not_used_xEA", u"not_used_xEB", u"not_used_xEC", u"not_used_xED",
    u"not_used_xEE", u"not_used_xEF", u"not_used_xF0", u"not_used_xF1", u"not_used_xF2",
    u"not_used_xF3", u"not_used_xF4", u"not_used_xF5", u"vkAttn", u"vkCrsel", u"vkExsel",
    u"vkErEof", u"vkPlay", u"vkZoom", u"vkNoname", u"vkPA1", u"vkOemClear", u"vkNone",
};
// clang-format on

void BM_ShortCutToKeys(benchmark::State& state, const char16_t* shortcut) {
    sim::Reset(); // the US layout for one-character names
    // The argument is copied into a string once, before the loop, so building it is not part of
    // the time per call.
    const std::u16string text = shortcut;
    // Declared outside the loop for two reasons: one string object serves every call, and the last
    // result is still there to be checked afterwards.
    std::u16string keys;
    for (auto _ : state) {
        ShortCutToKeys(text, keys);
        // The pointer alone would not keep the characters alive for the optimiser. Together with
        // ClobberMemory, which counts as a read of all reachable memory, it forces the output to
        // be really written in every iteration.
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
    // Checked once after the timing, so the test costs the loop nothing. A shortcut that gives no
    // keys is reported as an error instead of as a misleadingly fast parse.
    if (keys.empty())
        state.SkipWithError("the shortcut gave no keys");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Times one lookup of one name. The name goes in exactly as registered, so a one-character name
// such as "U" needs the desktop reset below for its layout, just as the shortcut benchmark does.
void BM_KeyNameToVk(benchmark::State& state, const char16_t* name) {
    sim::Reset();
    const std::u16string text = name;
    uint32_t vk = 0;
    for (auto _ : state) {
        vk = KeyNameToVk(text);
        benchmark::DoNotOptimize(vk);
    }
    // Only the low byte decides, so any higher bits in the result are ignored: 0x0FF and 0x1FF
    // both count as no key, while 0x041 passes. The sweep below is stricter and compares the whole
    // value.
    if ((vk & 0xFF) == 0xFF)
        state.SkipWithError("the name names no key");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Every name of the table through KeyNameToVk; one iteration is 256 calls.
void BM_KeyNameToVkSweep(benchmark::State& state) {
    sim::Reset();
    // The table holds views; the strings are made here so that 256 constructions stay out of the
    // timed loop.
    std::array<std::u16string, 256> names;
    // The position in kNames is the expected value, so an entry added, dropped or moved breaks the
    // check for those after it. For example, u"vkA" stands at index 65 and must resolve to 65.
    for (size_t value = 0; value < names.size(); ++value) {
        names[value] = std::u16string(kNames[value]);
        // Value 0 and vkNone both stand for no key.
        const uint32_t expected = value == 0 ? 255 : static_cast<uint32_t>(value);
        if (KeyNameToVk(names[value]) != expected) {
            // Returning here leaves before the timed loop, so a table that disagrees with the
            // lookup yields an error and no figures.
            state.SkipWithError("a name does not resolve to its value");
            return;
        }
    }
    for (auto _ : state) {
        // Adding up the results makes each call's value count, so none can be dropped as unused.
        // With the table verified above, the sum is 255 for the first name plus 1 + 2 + ... + 255
        // = 32640, that is 32895.
        uint32_t sum = 0;
        for (const std::u16string& name : names)
            sum += KeyNameToVk(name);
        benchmark::DoNotOptimize(sum);
    }
    // Counts lookups, not passes: 1000 iterations give 256000 items. The rate per item can
    // therefore be compared with that of the single-name benchmark.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(names.size()));
}

// The four shortcuts the capture sends, and the key names they resolve through.
BENCHMARK_CAPTURE(BM_ShortCutToKeys, CtrlU, u"Ctrl + U");
BENCHMARK_CAPTURE(BM_ShortCutToKeys, CtrlA, u"Ctrl + A");
BENCHMARK_CAPTURE(BM_ShortCutToKeys, CtrlC, u"Ctrl + C");
BENCHMARK_CAPTURE(BM_ShortCutToKeys, CtrlF4, u"Ctrl + F4");
// The second argument is only the label in the report, turned into text by the macro; the string
// after it is what the lookup receives.
BENCHMARK_CAPTURE(BM_KeyNameToVk, VK_CONTROL, u"VK_CONTROL");
BENCHMARK_CAPTURE(BM_KeyNameToVk, U, u"U");
BENCHMARK_CAPTURE(BM_KeyNameToVk, A, u"A");
BENCHMARK_CAPTURE(BM_KeyNameToVk, C, u"C");
// The sweep covers this name too, at index 115; here it is timed alone.
BENCHMARK_CAPTURE(BM_KeyNameToVk, vkF4, u"vkF4");
BENCHMARK(BM_KeyNameToVkSweep);

} // namespace
