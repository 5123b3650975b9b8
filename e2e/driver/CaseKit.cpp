/*
 * Holds the state and steps that the driver's cases share: a key sentinel and a key press counter,
 * made on first use and kept for the rest of the run. ResetDesktop makes both before it checks the
 * desktop, so a case calls it before starting its programs. The other helpers type a shortcut into
 * the browser, wait for the product to settle and read a page as the text to expect.
 */
#include "CaseKit.h"

#include "Clipboard.h"
#include "Text.h"
#include "Wait.h"

#include "../browser/protocol.h"

#include <memory>

namespace e2e {
namespace {

std::unique_ptr<KeySentinel> gSentinel;
std::unique_ptr<KeyPressCounter> gPresses;

} // namespace

KeySentinel& Sentinel() {
    if (!gSentinel)
        gSentinel = std::make_unique<KeySentinel>();
    return *gSentinel;
}

bool HaveSentinel() {
    return gSentinel != nullptr;
}

KeyPressCounter& Presses() {
    if (!gPresses)
        gPresses = std::make_unique<KeyPressCounter>(kCaptureKeys);
    return *gPresses;
}

// Asks without creating the counter, which lets Capture skip the key checks in the demonstration.
bool HavePresses() {
    return gPresses != nullptr;
}

void ExpectBusyMachinePrefix(CaseContext& c, size_t busy, const std::wstring& source,
                             const std::wstring& shown, const std::string& label) {
    // For the source "abcd" the text "ab" passes and "abx" fails; an empty text fails too,
    // although it is a prefix of anything.
    c.Expect(busy > 0 && !shown.empty() && shown.size() <= source.size() &&
                 source.compare(0, shown.size(), shown) == 0,
             "a busy machine's capture shows no prefix of the source: " + Printable(shown));
    Print("  (" + label + "the machine was too busy to tell the end of the load; " +
          std::to_string(busy) + " characters shown with the message)");
}

void ResetDesktop(CaseContext& c) {
    Sentinel();
    Presses();
    c.Require(FindWindowW(standin::kMainWindowClass, nullptr) == nullptr,
              "a stand-in browser of an earlier case is still running");
    c.Require(EmptyTheClipboard(), "cannot empty the clipboard");
}

void Quiesce(const Product& product) {
    Ask(product.Form(), WM_NULL, 0, 0);
    PumpFor(kPollMs);
}

void OpenOtherTab(CaseContext& c, const Browser& browser, bool backToPage) {
    c.Require(MakeForeground(browser.Window()), "the browser did not become the foreground window");
    const int before = browser.TabCount();
    INPUT keys[4]{};
    // Ctrl goes down first and up last, so that U arrives as a shortcut; these are the four key
    // messages awaited below.
    const WORD sequence[4][2] = {
        {VK_CONTROL, 0}, {'U', 0}, {'U', KEYEVENTF_KEYUP}, {VK_CONTROL, KEYEVENTF_KEYUP}};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = sequence[i][0];
        keys[i].ki.dwFlags = sequence[i][1];
    }
    Presses().Clear();
    SendInput(4, keys, sizeof(INPUT));
    // The counter sees a press up to a few tens of milliseconds late: it must not count this
    // one after the capture's start.
    c.Require(WaitUntil([&] {
                  return browser.TabCount() == before + 1 && browser.KeyEventCount() == 4 &&
                         Presses().Presses('U') == 1;
              }),
              "the browser opened no tab for the driver's own Ctrl+U");
    if (backToPage)
        c.Require(browser.ActivateTab(0), "the browser did not bring its page tab forward");
    browser.Reset();
}

BrowserOptions OptionsFor(const Config& config, const std::wstring& page, const std::string& log,
                          bool doubleCopy) {
    BrowserOptions options{page, doubleCopy, {}};
    // The name can hold a page's file name in UTF-8, hence the decoding.
    if (!config.logFolder.empty())
        options.log = config.logFolder + L"\\" + DecodeUtf8(log) + L".log";
    return options;
}

std::wstring PageSource(const std::wstring& page) {
    return DecodeUtf8(ReadFileBytes(page));
}

std::wstring FileName(const std::wstring& path) {
    // Without a separator, npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.find_last_of(L"\\/") + 1);
}

} // namespace e2e
