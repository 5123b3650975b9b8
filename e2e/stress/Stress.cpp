/*
 * Puts the desktop into a known state for a stress case, presses SourceCapture's button and judges
 * the capture by what the browser, Memo1 and the keyboard counter show afterwards. ResetDesktop
 * belongs before a case starts its programs: it makes the two shared keyboard watchers and
 * requires that nothing of an earlier case is left. CaptureAndCheck clears the browser's record
 * and the press counter, presses, polls until the signs of a whole capture agree, then reads them
 * again for the detailed checks. WaitForMemo is the smaller wait, for text that reaches Memo1 in
 * another way.
 */
#include "Stress.h"

#include "../browser/protocol.h"
#include "../driver/CaptureRecord.h"
#include "../driver/Clipboard.h"
#include "../driver/Text.h"
#include "../driver/Wait.h"

#include <memory>

namespace stress {
namespace {

constexpr DWORD kCaptureTimeoutMs = 30000;
constexpr DWORD kMemoTimeoutMs = 10000;

// The main keys of the four shortcuts: a capture presses each once.
const std::vector<BYTE> kCaptureKeys{'U', 'A', 'C', VK_F4};

// Empty until the first call of Sentinel() or Presses(), then kept until the program ends, so
// every case shares the same two objects.
std::unique_ptr<e2e::KeySentinel> gSentinel;
std::unique_ptr<e2e::KeyPressCounter> gPresses;

} // namespace

e2e::BrowserOptions OptionsFor(const Config& config, const std::string& logName) {
    e2e::BrowserOptions options;
    options.page = config.page;
    // With no log folder, options.log keeps its default. Folder C:\logs and name "load" give
    // C:\logs\load.log.
    if (!config.logFolder.empty())
        options.log = config.logFolder + L"\\" + e2e::DecodeUtf8(logName) + L".log";
    return options;
}

void PostPress(const e2e::Product& product) {
    // The form a button's own notification has: control id in the low word, BN_CLICKED in the high
    // word, the button's handle in lParam.
    const WPARAM command = MAKEWPARAM(GetDlgCtrlID(product.Button()), BN_CLICKED);
    PostMessageW(product.Form(), WM_COMMAND, command, reinterpret_cast<LPARAM>(product.Button()));
}

void Quiesce(const e2e::Product& product) {
    // WM_NULL does nothing, so its answer only shows that the form's thread has got this far. Sent
    // messages overtake posted ones: a press from PostPress may still be queued.
    e2e::Ask(product.Form(), WM_NULL, 0, 0);
    e2e::PumpFor(e2e::kPollMs);
}

e2e::KeySentinel& Sentinel() {
    if (!gSentinel)
        gSentinel = std::make_unique<e2e::KeySentinel>();
    return *gSentinel;
}

e2e::KeyPressCounter& Presses() {
    if (!gPresses)
        gPresses = std::make_unique<e2e::KeyPressCounter>(kCaptureKeys);
    return *gPresses;
}

void ResetDesktop(CaseContext& c) {
    Sentinel();
    Presses();
    c.Require(FindWindowW(standin::kMainWindowClass, nullptr) == nullptr,
              "a stand-in browser of an earlier case is still running");
    c.Require(FindWindowW(L"TForm1", nullptr) == nullptr,
              "a SourceCapture of an earlier case is still running");
    c.Require(GetClipboardViewer() == nullptr,
              "the clipboard viewer chain is not empty: a viewer of an earlier case is in it");
    // Emptying is itself a clipboard change that a viewer would be told of, so it follows the
    // check that the chain is empty.
    c.Require(e2e::EmptyTheClipboard(), "cannot empty the clipboard");
}

std::wstring MemoTextOf(const std::wstring& page) {
    return e2e::WithCrLf(e2e::DecodeUtf8(e2e::ReadFileBytes(page)));
}

void CaptureAndCheck(CaseContext& c, e2e::Product& product, const e2e::Browser& browser,
                     const std::wstring& expected, const std::string& label,
                     CaptureTiming* timing) {
    const std::string at = label + ": ";
    browser.Reset();
    c.Require(e2e::MakeForeground(browser.Window()),
              at + "the browser did not become the foreground window");
    // Cleared only once the browser is in front, right before the press, so that the count starts
    // with this capture.
    Presses().Clear();
    const DWORD pressed = GetTickCount();
    product.Press();
    // Zero stands for "not seen yet" in the polling below, so a struct reused from an earlier
    // capture must be set back here.
    if (timing) {
        timing->pressHandled = GetTickCount() - pressed;
        timing->viewSourceSeen = 0;
    }
    // All signs must hold in the same poll, since each can be true alone while the capture is
    // still under way. Only Memo1's length is compared here; a wrong text of the right length ends
    // the wait and is found by the full comparison below. `pairs` is tested first, which makes
    // `*pairs` valid at the end.
    const bool finished = e2e::WaitUntil(
        [&] {
            if (timing && !timing->viewSourceSeen &&
                e2e::Ask(browser.Window(), standin::kMsgShortcutCount, 0, 0) > 0)
                timing->viewSourceSeen = GetTickCount() - pressed;
            const std::vector<std::string> received = browser.Shortcuts();
            const std::optional<int> pairs = e2e::WholeCapturePairs(received);
            return pairs && browser.KeyEventCount() == e2e::KeyEventsOf(received) &&
                   browser.TabCount() == 1 && !product.IsTopmost() &&
                   product.MemoLength() == expected.size() &&
                   e2e::PressedAsRecorded(Presses(), *pairs);
        },
        kCaptureTimeoutMs);
    Quiesce(product);
    // Read afresh, because a shortcut may have arrived after the last poll; the checks below then
    // see it too.
    const std::vector<std::string> received = browser.Shortcuts();
    const std::optional<int> pairs = e2e::WholeCapturePairs(received);
    c.Require(finished,
              at + "the capture did not finish: the browser got " + e2e::JoinNames(received) +
                  ", has " + std::to_string(browser.TabCount()) + " tabs, Memo1 holds " +
                  std::to_string(product.MemoLength()) + " of " + std::to_string(expected.size()) +
                  " chars" + (product.IsTopmost() ? ", the form is topmost" : "") +
                  product.Dialogs());
    const std::string difference = e2e::DescribeDifference(expected, product.MemoText());
    c.Expect(difference.empty(), at + "Memo1 is not the page source: " + difference);
    c.Expect(pairs.has_value(), at + "the browser received " + e2e::JoinNames(received) + ", not " +
                                    e2e::WholeCaptureRule());
    c.Expect(browser.KeyEventCount() == e2e::KeyEventsOf(received),
             at + "the browser got " + std::to_string(browser.KeyEventCount()) +
                 " key messages, not " + std::to_string(e2e::KeyEventsOf(received)));
    // Without a whole number of pairs the presses are held against a single pair, so this check
    // still reports what was pressed.
    c.Expect(e2e::PressedAsRecorded(Presses(), pairs.value_or(1)),
             at + "keys pressed on the desktop: " + Presses().Describe());
    c.Expect(browser.ActiveTab() == 0,
             at + "the browser's active tab is " + std::to_string(browser.ActiveTab()));
    c.Expect(product.Dialogs().empty(), at + "SourceCapture shows" + product.Dialogs());
}

void WaitForMemo(CaseContext& c, const e2e::Product& product, const std::wstring& expected,
                 const std::string& label) {
    // The text is fetched only when the length already fits. If Memo1 holds `expected` beforehand,
    // the wait ends at once, so success does not prove that a new change arrived.
    const bool shown = e2e::WaitUntil(
        [&] { return product.MemoLength() == expected.size() && product.MemoText() == expected; },
        kMemoTimeoutMs);
    c.Require(shown, label + ": Memo1 did not show " + e2e::Printable(expected) + ": " +
                         e2e::DescribeDifference(expected, product.MemoText()) + product.Dialogs());
}

} // namespace stress
