#include "Cases.h"

#include "CaptureRecord.h"
#include "CaseKit.h"
#include "Clipboard.h"
#include "ExeImage.h"
#include "KeyPressCounter.h"
#include "KeySentinel.h"
#include "MessageBoxes.h"
#include "Programs.h"
#include "Text.h"
#include "Wait.h"

#include "../browser/protocol.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace e2e {
namespace {

constexpr wchar_t kNoBrowserMessage[] =
    L"No browser window was found. Open the page in the browser, then try again.";

// The state the product shows before anything happens.
constexpr wchar_t kInitialMemoText[] = L"Memo1\r\n";
constexpr int kClientWidth = 1212;
constexpr int kClientHeight = 580;
// Memo1 fills the client area below this strip: at the starting size that is 0,39 1212x541, since
// 580 - 39 = 541.
constexpr int kStripHeight = 39;
// The order is left, top, right, bottom, so the button is 75 wide and 25 high, and RectText prints
// it as 10,10 75x25.
constexpr RECT kButtonBounds{10, 10, 85, 35};
// A few seconds for the copy and the tab, plus the edit controls' time for a large page.
constexpr DWORD kCaptureBaseMs = 30000;
constexpr DWORD kCaptureMsPerMegaChar = 20000;

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildBounds(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners in one call.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A client rectangle has its left and top at 0, so the callers read right and bottom as width and
// height.
RECT ClientRect(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

// Builds the string from the returned length, so a failed call, which returns 0, gives an empty
// string. A longer text is cut to 255 characters plus the terminator.
std::wstring TextOf(HWND window) {
    wchar_t text[256];
    return std::wstring(text, static_cast<size_t>(GetWindowTextW(window, text, 256)));
}

// Polls the length first and fetches the whole text only when the lengths agree, which keeps the
// wait cheap for a large memo. `expected` must already have the line ends Memo1 shows; a caller
// whose text has others passes it through WithCrLf.
void WaitForMemo(CaseContext& c, const Product& product, const std::wstring& expected) {
    const bool shown = WaitUntil(
        [&] { return product.MemoLength() == expected.size() && product.MemoText() == expected; });
    // The message is an argument and is built even after a successful wait, so Memo1 is read once
    // more either way.
    c.Require(shown, "Memo1 did not show the copied text: " +
                         DescribeDifference(expected, product.MemoText()) + product.Dialogs());
}

// Puts the sentinel in front, as another program the user works in; returns how many keys it
// had received before.
size_t SentinelInFront(CaseContext& c) {
    KeySentinel& sentinel = Sentinel();
    c.Require(MakeForeground(sentinel.Window()),
              "the driver's window did not become the foreground window");
    // Read after the window has come to the front, so keys that arrive during the switch belong to
    // the baseline and not to what the case measures.
    return sentinel.KeyCount();
}

std::vector<std::string> SentinelKeysSince(size_t count) {
    const std::vector<std::string> keys = Sentinel().Keys();
    // The min keeps the start within the list: with 5 keys and a count of 3 the last 2 are
    // returned, and a count above the size gives an empty list.
    return {keys.begin() + static_cast<std::ptrdiff_t>(std::min(count, keys.size())), keys.end()};
}

struct CaptureResult {
    bool finished = false;
    std::wstring memo;
    int pairs = 0; // the Ctrl+A, Ctrl+C pairs of a whole capture's record; 0: not of that shape
    // The machine was too busy for the capture to tell the end of the load, and it said so:
    // the characters its message named (Memo1 then holds the source or a prefix of it).
    std::optional<size_t> busy;
};

// One press with the browser in front, as a user who has just looked at the page presses:
// waits until the browser has closed the source tab again and the change handler has ended
// the topmost state, then that nothing more arrives.
CaptureResult Capture(CaseContext& c, Product& product, const Browser& browser,
                      size_t expectedChars) {
    const int tabsBefore = browser.TabCount();
    browser.Reset();
    c.Require(MakeForeground(browser.Window()), "the browser did not become the foreground window");
    if (HavePresses())
        Presses().Clear();
    product.Press();
    const DWORD timeout =
        kCaptureBaseMs + static_cast<DWORD>(expectedChars / 1000000) * kCaptureMsPerMegaChar;
    CaptureResult result;
    const auto mostPairs = [&] { return result.busy ? kBusyMachinePairs : kMostWholeCapturePairs; };
    // Done: a whole capture's record with all its keys taken in, the tab closed again.
    const auto done = [&] {
        const std::vector<std::string> received = browser.Shortcuts();
        const std::optional<int> pairs = WholeCapturePairs(received, mostPairs());
        return pairs && browser.KeyEventCount() == KeyEventsOf(received) &&
               browser.TabCount() == tabsBefore &&
               (!HavePresses() || PressedAsRecorded(Presses(), *pairs));
    };
    // A busy machine's message is read and answered with OK, as a user would.
    const auto busyBox = [&] {
        if (result.busy)
            return false;
        const MessageBoxSeen box = FindMessageBox(product.ProcessId());
        result.busy = box.dialog ? BusyMachineCharacters(box.text) : std::nullopt;
        if (result.busy)
            c.Expect(DismissMessageBox(box), "the message box stayed after OK");
        return result.busy.has_value();
    };
    result.finished = WaitUntil(
        [&] {
            busyBox();
            return done() && !product.IsTopmost();
        },
        timeout);
    Quiesce(product);
    HoldsFor(done, kNothingMoreMs);
    result.pairs = WholeCapturePairs(browser.Shortcuts(), mostPairs()).value_or(0);
    result.memo = product.MemoText();
    if (!result.finished)
        c.Expect(false, "the capture did not finish in " + std::to_string(timeout / 1000) +
                            " s (browser got " + JoinNames(browser.Shortcuts()) + ", " +
                            std::to_string(browser.TabCount()) + " tabs, form " +
                            (product.IsTopmost() ? "topmost" : "not topmost") + ", Memo1 " +
                            std::to_string(result.memo.size()) + " chars)" + product.Dialogs());
    return result;
}

// What every capture must leave: the page in Memo1, the four shortcuts in order at the browser
// with every key released, each main key pressed once on the whole desktop, the source tab
// closed, the window back to normal.
void ExpectCaptured(CaseContext& c, const Product& product, const Browser& browser,
                    const CaptureResult& result, const std::wstring& expected, int tabsLeft) {
    if (result.busy) {
        // The copies' text decided, and could not call the source whole: what Memo1 shows is
        // the source or a prefix of it.
        ExpectBusyMachinePrefix(c, *result.busy, expected, result.memo, "");
    } else {
        const std::string difference = DescribeDifference(expected, result.memo);
        c.Expect(difference.empty(), "Memo1 is not the page source: " + difference);
    }
    const std::vector<std::string> received = browser.Shortcuts();
    const std::optional<int> pairs =
        WholeCapturePairs(received, result.busy ? kBusyMachinePairs : kMostWholeCapturePairs);
    c.Expect(pairs.has_value(),
             "the browser received " + JoinNames(received) + ", not " + WholeCaptureRule());
    c.Expect(PressedAsRecorded(Presses(), pairs.value_or(1)),
             "keys pressed on the desktop: " + Presses().Describe());
    const int keyEvents = KeyEventsOf(received);
    c.Expect(browser.KeyEventCount() == keyEvents,
             "the browser got " + std::to_string(browser.KeyEventCount()) + " key messages, not " +
                 std::to_string(keyEvents));
    c.Expect(browser.TabCount() == tabsLeft, "the browser has " +
                                                 std::to_string(browser.TabCount()) +
                                                 " tabs, not " + std::to_string(tabsLeft));
    // The capture pressed with the page tab in front: closing its source tab brings it back.
    c.Expect(browser.ActiveTab() == 0,
             "the browser's active tab is " + std::to_string(browser.ActiveTab()));
    c.Expect(!product.IsTopmost(), "the form is still topmost after the capture");
}

// --- the cases -----------------------------------------------------------------------------

void WindowAtStart(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    Product product(config.product);
    HWND form = product.Form();
    c.Expect(TextOf(form) == L"Form1", "caption " + Printable(TextOf(form)));
    const RECT client = ClientRect(form);
    c.Expect(client.right == kClientWidth && client.bottom == kClientHeight,
             "client area " + RectText(client));

    RECT window{}, work{};
    GetWindowRect(form, &window);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centred on the primary screen, but never left of or above the work area. For a window 1000
    // high on a screen of 900 the centre is (900 - 1000) / 2 = -50, so the top of the work area is
    // expected instead. The line for the left edge works the same way.
    const int left = std::max<int>(
        (GetSystemMetrics(SM_CXSCREEN) - (window.right - window.left)) / 2, work.left);
    const int top =
        std::max<int>((GetSystemMetrics(SM_CYSCREEN) - (window.bottom - window.top)) / 2, work.top);
    c.Expect(window.left == left && window.top == top,
             "window at " + RectText(window) + ", centred would be " + std::to_string(left) + "," +
                 std::to_string(top));
    c.Expect(!product.IsTopmost(), "the form is topmost at start");

    c.Expect(SameRect(ChildBounds(product.Button()), kButtonBounds),
             "Button1 at " + RectText(ChildBounds(product.Button())));
    c.Expect(TextOf(product.Button()) == L"Button1",
             "Button1's caption " + Printable(TextOf(product.Button())));
    const RECT memo{0, kStripHeight, kClientWidth, kClientHeight};
    c.Expect(SameRect(ChildBounds(product.Memo()), memo),
             "Memo1 at " + RectText(ChildBounds(product.Memo())));
    c.Expect(product.MemoText() == kInitialMemoText,
             "Memo1 holds " + Printable(product.MemoText()));

    // Smaller and then larger than designed: Memo1 follows, Button1 stays.
    for (const SIZE delta : {SIZE{-400, -200}, SIZE{200, 150}}) {
        // Both steps start from the outer size measured at the beginning, so they do not add up:
        // the client area becomes 812x380 and then 1412x730. The frame keeps its size, which is
        // why the same delta applies to the window and to its client area.
        const int width = window.right - window.left + delta.cx;
        const int height = window.bottom - window.top + delta.cy;
        SetWindowPos(form, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        const RECT wanted{0, kStripHeight, kClientWidth + delta.cx, kClientHeight + delta.cy};
        // Waits for the client area as well as Memo1, so a form that refused the new size fails
        // here too.
        const bool followed = WaitUntil(
            [&] {
                const RECT now = ClientRect(form);
                return now.right == wanted.right && now.bottom == wanted.bottom &&
                       SameRect(ChildBounds(product.Memo()), wanted);
            },
            5000);
        c.Expect(followed, "after a resize to client " + RectText(ClientRect(form)) +
                               " Memo1 is at " + RectText(ChildBounds(product.Memo())));
        c.Expect(SameRect(ChildBounds(product.Button()), kButtonBounds),
                 "after a resize Button1 is at " + RectText(ChildBounds(product.Button())));
    }
    c.Expect(product.Close(), "SourceCapture did not end when its window was closed");
}

void CaptureOfPage(CaseContext& c, const Config& config, const std::wstring& page,
                   const std::string& name) {
    ResetDesktop(c);
    // The page's source is converted to CR LF before the comparison, and its converted length also
    // sets the time limit in Capture.
    const std::wstring expected = WithCrLf(PageSource(page));
    Browser browser(config.browser, OptionsFor(config, page, name));
    Product product(config.product);
    const CaptureResult result = Capture(c, product, browser, expected.size());
    ExpectCaptured(c, product, browser, result, expected, 1);
    // Each Ctrl+C must have made exactly one copy. Capture may have needed several pairs, so the
    // count is compared with the recorded pairs and not with 1.
    c.Expect(browser.CopyCount() == result.pairs,
             "the browser copied " + std::to_string(browser.CopyCount()) + " times for " +
                 std::to_string(result.pairs) + " Ctrl+C");
}

// The capture tells the user that there is no browser (it once waited silently, topmost for
// good): the message box, owned by Form1 and in front; Memo1 and the clipboard emptied by the
// press; no key anywhere; the window not topmost.
void PressWithoutBrowser(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    Product product(config.product);
    // Something to clear: a copy shown in Memo1 and left on the clipboard.
    const std::wstring before = L"Copied before the press";
    c.Require(CopyText(before), "cannot copy");
    // Memo1 must show this text before the press; otherwise an empty Memo1 afterwards would not
    // prove that the press cleared it.
    WaitForMemo(c, product, before);

    // Both baselines, the sentinel's count and the cleared counter, are taken right before the
    // press, so anything caused by switching windows stays out of them.
    const size_t keysBefore = SentinelInFront(c);
    Presses().Clear();
    product.PostPress(); // the message box holds the press until it is closed
    c.Require(WaitForMessageBox(product.ProcessId(), 10000).dialog != nullptr,
              "no message box for a press with no browser");
    // The wait above proves only that a box exists; the fields checked below come from this second
    // reading.
    const MessageBoxSeen box = PaintedMessageBox(product.ProcessId());
    c.Expect(box.text == kNoBrowserMessage, "the message box says " + Printable(box.text, 200));
    c.Expect(box.title == L"SourceCapture", "the message box is titled " + Printable(box.title));
    c.Expect(box.owner == product.Form(), "the message box is not owned by Form1");
    c.Expect(box.warningIcon, "the message box shows no warning icon");
    // This and the next three checks look at the state while the box is still open, so they have
    // to stay before the dismissal.
    c.Expect(GetForegroundWindow() == box.dialog, "the message box is not in front");
    c.Expect(!product.IsTopmost(), "the form is topmost while the message shows");
    c.Expect(product.MemoText().empty(), "Memo1 holds " + Printable(product.MemoText()));
    c.Expect(ClipboardFormatCount() == 0,
             "the clipboard still offers " + std::to_string(ClipboardFormatCount()) + " formats");
    c.Require(DismissMessageBox(box), "the message box stayed after OK");
    Quiesce(product);
    HoldsFor(
        [&] {
            return Presses().Describe() == "none" && Sentinel().KeyCount() == keysBefore &&
                   !product.IsTopmost() && !FindMessageBox(product.ProcessId()).dialog;
        },
        kNothingMoreMs);
    // Repeats the watched conditions one by one, so that a failure names what changed during the
    // hold.
    c.Expect(!product.IsTopmost(), "the form is topmost after the press");
    c.Expect(Presses().Describe() == "none", "keys were sent: " + Presses().Describe());
    c.Expect(Sentinel().KeyCount() == keysBefore,
             "keys reached the window in front: " + JoinNames(SentinelKeysSince(keysBefore)));
    c.Expect(GetForegroundWindow() == product.Form(), "Form1 is not in front after the message");
    c.Expect(product.Dialogs().empty(), "a second message box:" + product.Dialogs());
}

void CopyByAnotherProgram(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    Browser browser(config.browser, OptionsFor(config, page, "copy-by-another-program"));
    Product product(config.product);
    // Leaves the browser with two tabs and the page in front. An extra Ctrl+F4 would then cost a
    // tab that the count of 2 expects to find.
    OpenOtherTab(c, browser, true);
    const std::wstring expected = WithCrLf(PageSource(page));
    ExpectCaptured(c, product, browser, Capture(c, product, browser, expected.size()), expected, 2);

    // The browser stays in front while another program copies in the background (a
    // clipboard tool, say): a Ctrl+F4 sent anyway would reach it at once.
    browser.Reset();
    c.Require(MakeForeground(browser.Window()), "the browser did not become the foreground window");
    // Cleared after the browser has come to the front, so the counter starts at nothing for the
    // copy that follows.
    Presses().Clear();
    // Mixes a lone LF, a CR LF and a lone CR at the very end, so the wait below passes only if
    // Memo1 shows all three as WithCrLf writes them.
    const std::wstring copied = L"Copied by another program\nafter the capture\r\nthird line\r";
    c.Require(CopyText(copied), "cannot copy");
    // Seeing the text in Memo1 proves that the product reacted to the copy. Without this wait the
    // checks for no keys could pass simply because nothing had happened yet.
    WaitForMemo(c, product, WithCrLf(copied));
    Quiesce(product);
    HoldsFor(
        [&] {
            return Presses().Describe() == "none" && browser.KeyEventCount() == 0 &&
                   browser.TabCount() == 2;
        },
        kNothingMoreMs);
    c.Expect(Presses().Describe() == "none",
             "keys were sent for another program's copy: " + Presses().Describe());
    c.Expect(browser.KeyEventCount() == 0,
             "the browser received " + std::to_string(browser.KeyEventCount()) +
                 " key messages, shortcuts: " + JoinNames(browser.Shortcuts()));
    c.Expect(browser.TabCount() == 2,
             "the browser has " + std::to_string(browser.TabCount()) + " tabs, not 2");
    c.Expect(!product.IsTopmost(), "the form is topmost");
}

// The user copies from Memo1, which leaves a window of the product owning the clipboard, then
// presses again: every clipboard call that reaches that owner from elsewhere (the product's
// clipboard worker, the browser's copy) waits until the product's window thread takes in
// messages, and the press must not be held by it. The capture is whole, and the time of each
// is printed beside the first's.
void CopyFromMemoThenPress(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    Browser browser(config.browser, OptionsFor(config, page, "copy-from-memo"));
    Product product(config.product);
    const std::wstring expected = WithCrLf(PageSource(page));
    DWORD begin = GetTickCount();
    ExpectCaptured(c, product, browser, Capture(c, product, browser, expected.size()), expected, 1);
    const DWORD first = GetTickCount() - begin;

    c.Require(MakeForeground(product.Form()), "Form1 did not become the foreground window");
    SendMessageW(product.Memo(), EM_SETSEL, 0, -1);
    SendMessageW(product.Memo(), WM_COPY, 0, 0); // the user's Ctrl+C in Memo1
    c.Require(GetClipboardOwner() == product.Memo(), "Memo1's copy did not take the clipboard");
    Quiesce(product);
    c.Expect(product.MemoText() == expected, "Memo1 changed after its own copy: " +
                                                 DescribeDifference(expected, product.MemoText()));

    begin = GetTickCount();
    ExpectCaptured(c, product, browser, Capture(c, product, browser, expected.size()), expected, 1);
    Print("    captures took " + std::to_string(first) + " ms, then " +
          std::to_string(GetTickCount() - begin) + " ms after the copy from Memo1");
}

void StartUpClipboard(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring waiting = L"On the clipboard before SourceCapture starts";
    // The copy has to come before the product starts: a window that joins the clipboard viewer
    // chain is sent WM_DRAWCLIPBOARD at once, with this text still waiting. Quiesce lets that
    // message be handled before Memo1 is read.
    c.Require(CopyText(waiting), "cannot copy");
    Product product(config.product);
    Quiesce(product);
    c.Expect(product.MemoText() == kInitialMemoText,
             "Memo1 holds " + Printable(product.MemoText()) + " after the start");
    // The detector does listen: the next copy does arrive.
    const std::wstring later = L"A copy after the start";
    c.Require(CopyText(later), "cannot copy");
    WaitForMemo(c, product, later);
}

void ViewerChain(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    // The counts below hold only if the driver's viewer and the product are alone in the chain.
    c.Require(GetClipboardViewer() == nullptr, "the clipboard viewer chain is not empty");
    ClipboardViewer viewer;
    // Joining the chain can itself raise a notification, so later counts are taken relative to
    // this one.
    const int joined = viewer.Notifications();
    const std::wstring& page = config.pages.front();
    Browser browser(config.browser, OptionsFor(config, page, "viewer-chain"));
    // On the heap so that it can be destroyed in the middle of the case while the viewer and the
    // browser stay alive.
    auto product = std::make_unique<Product>(config.product);
    DWORD headPid = 0;
    // The newest viewer becomes the chain's first window. As the product starts after the driver's
    // viewer, it stands in front of it and has to pass each notification on.
    GetWindowThreadProcessId(GetClipboardViewer(), &headPid);
    c.Expect(headPid == product->ProcessId(), "SourceCapture did not join the viewer chain");

    // The press's clear and the browser's copy, then two copies by the driver.
    const std::wstring expected = WithCrLf(PageSource(page));
    const CaptureResult result = Capture(c, *product, browser, expected.size());
    ExpectCaptured(c, *product, browser, result, expected, 1);
    for (const std::wstring copied : {L"First copy by the driver", L"Second copy by the driver"}) {
        c.Require(CopyText(copied), "cannot copy");
        // Waiting for each text before the next copy keeps the two changes apart, so that each
        // counts as its own notification.
        WaitForMemo(c, *product, copied);
    }
    Quiesce(*product);
    // The press's clear, each of the browser's copies, the driver's two.
    const int whileRunning = 1 + result.pairs + 2;
    c.Expect(viewer.Notifications() - joined == whileRunning,
             "the viewer got " + std::to_string(viewer.Notifications() - joined) +
                 " notifications while SourceCapture ran, not " + std::to_string(whileRunning));

    // Closed before the object is destroyed, so the case can check that the product ended by
    // itself. The chain is looked at only after that, when the viewer should be its first window
    // again.
    c.Expect(product->Close(), "SourceCapture did not end when its window was closed");
    product.reset();
    c.Expect(GetClipboardViewer() == viewer.Window(),
             "after SourceCapture ended the viewer is not the chain's first window again");
    // A new baseline, so that notifications raised while the product was leaving the chain are not
    // counted for the last copy.
    const int beforeLast = viewer.Notifications();
    c.Require(CopyText(L"A copy after SourceCapture ended"), "cannot copy");
    c.Expect(WaitUntil([&] { return viewer.Notifications() == beforeLast + 1; }, 5000),
             "the viewer got " + std::to_string(viewer.Notifications() - beforeLast) +
                 " notifications for a copy after SourceCapture ended, not 1");
}

void DoubleCopy(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring& page = config.pages.front();
    Browser browser(config.browser, OptionsFor(config, page, "double-copy", true));
    Product product(config.product);
    // The second tab is what makes a surplus close visible: if both clipboard changes of one copy
    // closed a tab, fewer than 2 would be left.
    OpenOtherTab(c, browser, true);
    const std::wstring expected = WithCrLf(PageSource(page));
    const CaptureResult result = Capture(c, product, browser, expected.size());
    ExpectCaptured(c, product, browser, result, expected, 2);
    c.Expect(browser.CopyCount() == 2 * result.pairs,
             "the browser copied " + std::to_string(browser.CopyCount()) + " times for " +
                 std::to_string(result.pairs) + " Ctrl+C, not twice each");
}

void ExeFile(CaseContext& c, const Config& config) {
    // Reads the file only, so no desktop reset is needed. All three checks run before the loop
    // starts, and each problem they return becomes a failure of its own.
    for (const auto& problems : {CheckPeHeaders(config.product), CheckManifest(config.product),
                                 CheckVersionResource(config.product, L"SourceCapture")})
        for (const std::string& problem : problems)
            c.Expect(false, problem);
}

} // namespace

std::vector<Case> AllCases(const Config& config) {
    std::vector<Case> cases = StandInCases(config);
    cases.push_back({"window at start", [&](CaseContext& c) { WindowAtStart(c, config); }});
    for (const std::wstring& page : config.pages) {
        const std::string name = "capture " + ToUtf8(FileName(page));
        cases.push_back({name, [&config, page, name](CaseContext& c) {
                             CaptureOfPage(c, config, page, name);
                         }});
    }
    cases.push_back(
        {"press with no browser", [&](CaseContext& c) { PressWithoutBrowser(c, config); }});
    cases.push_back({"copy by another program after a capture",
                     [&](CaseContext& c) { CopyByAnotherProgram(c, config); }});
    cases.push_back({"a copy from Memo1, then a press",
                     [&](CaseContext& c) { CopyFromMemoThenPress(c, config); }});
    cases.push_back({"clipboard text at start-up stays out of Memo1",
                     [&](CaseContext& c) { StartUpClipboard(c, config); }});
    cases.push_back({"another program's clipboard viewer keeps its notifications",
                     [&](CaseContext& c) { ViewerChain(c, config); }});
    cases.push_back({"a copy that raises two changes closes one tab",
                     [&](CaseContext& c) { DoubleCopy(c, config); }});
    cases.push_back({"the exe file", [&](CaseContext& c) { ExeFile(c, config); }});
    for (Case& scenario : ScenarioCases(config))
        cases.push_back(std::move(scenario));
    return cases;
}

DemoReport RunDemo(const Config& config, const std::wstring& page,
                   const std::function<void(const DemoReport&)>& hold) {
    DemoReport report;
    CaseContext c;
    try {
        // Only the clipboard is prepared here; the sentinel and the counter are not used in the
        // demonstration.
        c.Require(EmptyTheClipboard(), "cannot empty the clipboard");
        report.pageBytes = ReadFileBytes(page).size();
        const std::wstring expected = WithCrLf(PageSource(page));
        Browser browser(config.browser, OptionsFor(config, page, "demo"));
        Product product(config.product);
        const CaptureResult result = Capture(c, product, browser, expected.size());
        report.characters = result.memo.size();
        // Counted from Memo1's text, where line ends are CR LF, so it can exceed `pageBytes` by
        // one for each lone LF in the page.
        report.utf8Bytes = ToUtf8(result.memo).size();
        report.lines = LineCount(result.memo);
        report.detail = DescribeDifference(expected, result.memo);
        // Has to come before the loop below, which adds the noted failures to `detail`; until then
        // an empty `detail` means that the texts are equal.
        report.matches = result.finished && report.detail.empty();
        for (const std::string& failure : c.Failures())
            report.detail += (report.detail.empty() ? "" : "; ") + failure;
        hold(report);
    } catch (const std::exception& error) {
        // Leaving the try block has already destroyed the product and browser objects, so `hold`
        // gets this report without the two programs beside it.
        report.matches = false;
        report.detail = error.what();
        hold(report);
    }
    return report;
}

} // namespace e2e
