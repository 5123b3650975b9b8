// Faults around a capture: the clipboard held by another program at the press and at the
// change, a browser that goes away, one that never reacts and one that copies twice.
#include "Stress.h"
#include "Viewers.h"

#include "../common/Handles.h"
#include "../driver/CaptureRecord.h"
#include "../driver/Clipboard.h"
#include "../driver/Text.h"
#include "../driver/Wait.h"

#include <algorithm>
#include <memory>

namespace stress {
namespace {

constexpr wchar_t kHeldTitle[] = L"SourceCapture";
constexpr wchar_t kHeldText[] = L"Cannot open clipboard: another program has it open.";
constexpr DWORD kBoxTimeoutMs = 10000;
// Long enough for a key already sent to reach a window that is idle in its message loop.
constexpr DWORD kNothingMoreMs = 300;
constexpr int kDoubleCopyCaptures = 3;
// A browser that does nothing with its keys gets Ctrl+U alone: the capture waits for the
// source tab's title before it sends anything more.
const std::vector<std::string> kPressShortcuts{"Ctrl+U"};
constexpr int kPressKeyEvents = 4;
// A copy held while SourceCapture hears of it is read once the holder lets go, when the read
// that the clipboard's thread began is still waiting then; otherwise it could not be read,
// and the next Ctrl+A, Ctrl+C takes it again. Either way one capture, one source tab.
const std::vector<std::string> kHeldCopyReadLate{"Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4"};
const std::vector<std::string> kHeldCopyTakenAgain{"Ctrl+U", "Ctrl+A", "Ctrl+C",
                                                   "Ctrl+A", "Ctrl+C", "Ctrl+F4"};
constexpr wchar_t kBrowserClosedText[] = L"The browser window was closed during the capture.";
// The capture gives up on the source tab 15 s after Ctrl+U; room beyond that.
constexpr DWORD kGiveUpTimeoutMs = 30000;

// Closes whatever message box SourceCapture still shows when a case ends early, so that no
// thread of ours stays blocked in a notification that the box holds up.
class BoxCloser {
public:
    explicit BoxCloser(DWORD pid) : pid_(pid) {}
    BoxCloser(const BoxCloser&) = delete;
    BoxCloser& operator=(const BoxCloser&) = delete;
    ~BoxCloser() {
        try {
            for (MessageBoxSeen box = FindMessageBox(pid_); box.dialog; box = FindMessageBox(pid_))
                if (!DismissMessageBox(box))
                    return;
        } catch (const std::exception&) {
            // SourceCapture no longer answers; ending it ends its boxes.
        }
    }

private:
    DWORD pid_;
};

// The clipboard opened by a window of ours and kept open, as another program may keep it.
class HeldClipboard : public winapi::OpenedClipboard {
public:
    HeldClipboard() : winapi::OpenedClipboard(e2e::DriverWindow()) {}
    bool IsOpen() const { return static_cast<bool>(*this); }
    void Release() { Close(); }
};

MessageBoxSeen WaitForMessageBox(DWORD pid, DWORD timeoutMs = kBoxTimeoutMs) {
    return e2e::WaitForMessageBox(pid, timeoutMs);
}

void ExpectHeldMessage(CaseContext& c, const MessageBoxSeen& box, const std::string& at) {
    c.Expect(box.title == kHeldTitle, at + ": the message box is titled " +
                                          e2e::Printable(box.title) + ", not " +
                                          e2e::Printable(kHeldTitle));
    c.Expect(box.text == kHeldText, at + ": the message box says " + e2e::Printable(box.text, 200) +
                                        ", not " + e2e::Printable(kHeldText, 200));
}

std::vector<std::string> SentinelKeysSince(size_t count) {
    const std::vector<std::string> keys = Sentinel().Keys();
    return {keys.begin() + static_cast<std::ptrdiff_t>(std::min(count, keys.size())), keys.end()};
}

// Puts the sentinel in front, as another program the user works in; returns how many keys it
// had received before.
size_t SentinelInFront(CaseContext& c) {
    c.Require(e2e::MakeForeground(Sentinel().Window()),
              "the sentinel window did not become the foreground window");
    Presses().Clear();
    return Sentinel().KeyCount();
}

// After a copy by another program: no key went out at all, to the sentinel or anywhere.
void ExpectNoKeys(CaseContext& c, size_t sentinelKeysBefore, const std::string& at) {
    c.Expect(Presses().Describe() == "none", at + ": keys were sent: " + Presses().Describe());
    c.Expect(Sentinel().KeyCount() == sentinelKeysBefore,
             at + ": keys reached the window in front: " +
                 e2e::JoinNames(SentinelKeysSince(sentinelKeysBefore)));
}

// A press to a browser that does nothing with its keys: it has received Ctrl+U, and the
// desktop has seen the key once (so it does not count against a later step).
void PressToInertBrowser(CaseContext& c, e2e::Product& product, const e2e::Browser& browser) {
    c.Require(e2e::MakeForeground(browser.Window()),
              "the browser did not become the foreground window");
    Presses().Clear();
    PostPress(product);
    const bool received = e2e::WaitUntil(
        [&] { return browser.KeyEventCount() >= kPressKeyEvents && Presses().Presses('U') == 1; });
    c.Require(received && browser.Shortcuts() == kPressShortcuts,
              "the inert browser received " + e2e::JoinNames(browser.Shortcuts()) + ", not " +
                  e2e::JoinNames(kPressShortcuts) + "; keys pressed: " + Presses().Describe());
}

void HeldAtThePress(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring expected = MemoTextOf(config.page);
    e2e::Browser browser(config.browser, OptionsFor(config, "held-at-press"));
    e2e::Product product(config.product);
    BoxCloser closer(product.ProcessId());
    // Memo1 holds a capture, so that a press that went on would show by clearing it.
    CaptureAndCheck(c, product, browser, expected, "the capture before the first round");
    for (int round = 1; round <= config.rounds; ++round) {
        const std::string at = "round " + std::to_string(round);
        browser.Reset();
        c.Require(e2e::MakeForeground(browser.Window()),
                  at + ": the browser did not become the foreground window");
        Presses().Clear();
        HeldClipboard held;
        c.Require(held.IsOpen(), at + ": cannot open the clipboard to hold it");
        PostPress(product);
        const MessageBoxSeen box = WaitForMessageBox(product.ProcessId());
        c.Require(box.dialog != nullptr, at + ": no message box for the press while the "
                                              "clipboard was held");
        ExpectHeldMessage(c, box, at);
        // The press ended at its first step: Memo1 and the style are as they were.
        c.Expect(product.MemoText() == expected, at + ": Memo1 changed at the failed press");
        c.Expect(!product.IsTopmost(), at + ": the failed press made the form topmost");
        c.Require(DismissMessageBox(box), at + ": the message box stayed after OK");
        held.Release();
        e2e::HoldsFor(
            [&] {
                return Presses().Describe() == "none" && browser.KeyEventCount() == 0 &&
                       !FindMessageBox(product.ProcessId()).dialog;
            },
            kNothingMoreMs);
        c.Expect(Presses().Describe() == "none",
                 at + ": the failed press sent keys: " + Presses().Describe());
        c.Expect(browser.KeyEventCount() == 0,
                 at + ": the browser received " + e2e::JoinNames(browser.Shortcuts()));
        c.Expect(!FindMessageBox(product.ProcessId()).dialog,
                 at + ": another message box followed:" + product.Dialogs());
        c.Expect(IsWindowEnabled(product.Form()) != FALSE,
                 at + ": Form1 is still disabled after the box closed");
        CaptureAndCheck(c, product, browser, expected, at + ", the next capture");
    }
}

// The browser's copy is held by another program when SourceCapture hears of it: the capture
// cannot read it, says nothing, and takes the copy again with its next Ctrl+A, Ctrl+C (the
// change handler once showed a message box at each such change and left Memo1 empty).
void HeldAtTheChange(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring expected = MemoTextOf(config.page);
    e2e::Browser browser(config.browser, OptionsFor(config, "held-at-change"));
    e2e::Product product(config.product);
    // Joined after SourceCapture, so first in the chain: it sees each change before
    // SourceCapture does and can take the clipboard in between.
    HoldingViewer holder;
    c.Require(GetClipboardViewer() == holder.Window(),
              "the holding viewer is not the first window of the chain");
    BoxCloser closer(product.ProcessId()); // before the holder goes: it may wait on a box
    for (int round = 1; round <= config.rounds; ++round) {
        const std::string at = "round " + std::to_string(round);
        browser.Reset();
        c.Require(e2e::MakeForeground(browser.Window()),
                  at + ": the browser did not become the foreground window");
        Presses().Clear();
        const int holdsBefore = holder.Holds();
        holder.Arm(true);
        PostPress(product);
        bool boxSeen = false;
        auto noBox = [&] {
            boxSeen = boxSeen || FindMessageBox(product.ProcessId()).dialog != nullptr;
            return !boxSeen;
        };
        // The browser's first copy is held; the holder lets go once SourceCapture has heard
        // of it, and the next copies are left alone.
        c.Require(e2e::WaitUntil([&] { return holder.Holds() > holdsBefore || !noBox(); }),
                  at + ": the browser's copy never reached the holding viewer");
        holder.Arm(false);
        c.Require(e2e::WaitUntil([&] { return !holder.Holding(); }),
                  at + ": the holding viewer never got its notification back");
        auto closed = [&] {
            const std::vector<std::string> got = browser.Shortcuts();
            return !got.empty() && got.back() == "Ctrl+F4";
        };
        const bool finished = e2e::WaitUntil([&] {
            return !noBox() || (browser.TabCount() == 1 && !product.IsTopmost() &&
                                product.MemoLength() == expected.size() && closed());
        });
        Quiesce(product);
        const int events = browser.KeyEventCount();
        e2e::HoldsFor([&] { return browser.KeyEventCount() == events && noBox(); }, kNothingMoreMs);
        c.Expect(!boxSeen, at + ": a message box for the held copy:" + product.Dialogs());
        c.Require(finished, at + ": the capture did not finish: the browser received " +
                                e2e::JoinNames(browser.Shortcuts()) + ", Memo1 holds " +
                                std::to_string(product.MemoLength()) + " chars");
        c.Expect(holder.Holds() == holdsBefore + 1,
                 at + ": the clipboard was held at " +
                     std::to_string(holder.Holds() - holdsBefore) + " changes, not 1");
        const std::vector<std::string> got = browser.Shortcuts();
        c.Expect(got == kHeldCopyReadLate || got == kHeldCopyTakenAgain,
                 at + ": the browser received " + e2e::JoinNames(got) + ", not " +
                     e2e::JoinNames(kHeldCopyReadLate) + " or " +
                     e2e::JoinNames(kHeldCopyTakenAgain));
        c.Expect(browser.KeyEventCount() == static_cast<int>(got.size()) * 4,
                 at + ": " + std::to_string(browser.KeyEventCount()) + " key events for " +
                     std::to_string(got.size()) + " shortcuts");
        c.Expect(product.MemoText() == expected,
                 at + ": Memo1 is not the page source: " +
                     e2e::DescribeDifference(expected, product.MemoText()));
        c.Expect(!product.IsTopmost(), at + ": the form is topmost after the capture");
        CaptureAndCheck(c, product, browser, expected, at + ", the next capture");
    }
}

// The browser goes away while the capture waits for its source tab: the capture says so
// (it once waited for good); a later copy by another program shows and sends no key.
void BrowserClosedBeforeTheCopy(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    e2e::BrowserOptions options = OptionsFor(config, "closed-before-copy");
    options.inert = true;
    auto browser = std::make_unique<e2e::Browser>(config.browser, options);
    e2e::Product product(config.product);
    BoxCloser closer(product.ProcessId());
    PressToInertBrowser(c, product, *browser);
    c.Require(browser->Close(), "the stand-in did not end when its window was closed");
    browser.reset();

    const MessageBoxSeen box = WaitForMessageBox(product.ProcessId());
    c.Require(box.dialog != nullptr, "no message box after the browser closed");
    const MessageBoxSeen painted = e2e::PaintedMessageBox(product.ProcessId());
    c.Expect(painted.text == kBrowserClosedText,
             "the message box says " + e2e::Printable(painted.text, 200));
    c.Expect(painted.title == kHeldTitle, "the message box is titled " + e2e::Printable(box.title));
    c.Expect(painted.warningIcon, "the message box shows no warning icon");
    c.Require(DismissMessageBox(painted), "the message box stayed after OK");
    c.Expect(product.MemoText().empty(), "Memo1 holds " + e2e::Printable(product.MemoText()));

    const size_t keysBefore = SentinelInFront(c);
    const std::wstring copied = L"Copied after the browser went away";
    c.Require(e2e::CopyText(copied), "cannot copy");
    WaitForMemo(c, product, copied, "the copy after the browser closed");
    Quiesce(product);
    e2e::HoldsFor(
        [&] { return Presses().Describe() == "none" && Sentinel().KeyCount() == keysBefore; },
        kNothingMoreMs);
    ExpectNoKeys(c, keysBefore, "the copy after the browser closed");
    c.Expect(!product.IsTopmost(), "the form is still topmost after the copy");
    c.Expect(product.Dialogs().empty(), "SourceCapture shows" + product.Dialogs());
}

// A browser that never reacts to its keys: copies by another program meanwhile show at once
// and send no key, the capture goes on (the form stays topmost) and ends by saying that no
// source tab opened, leaving the other program's copy in Memo1 (a copy once ended the
// capture's topmost state, and the capture waited for good).
void BrowserThatNeverReacts(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    e2e::BrowserOptions options = OptionsFor(config, "never-reacts");
    options.inert = true;
    e2e::Browser browser(config.browser, options);
    e2e::Product product(config.product);
    BoxCloser closer(product.ProcessId());
    PressToInertBrowser(c, product, browser);
    c.Expect(product.IsTopmost(), "the form is not topmost while the capture is pending");

    const size_t keysBefore = SentinelInFront(c);
    const std::wstring last = L"Second copy while the capture is pending";
    for (const std::wstring copied : {L"First copy while the capture is pending", last.c_str()}) {
        const std::string at = e2e::ToUtf8(copied);
        c.Require(e2e::CopyText(copied), "cannot copy");
        WaitForMemo(c, product, copied, at);
        Quiesce(product);
        e2e::HoldsFor(
            [&] {
                return Presses().Describe() == "none" && browser.KeyEventCount() == kPressKeyEvents;
            },
            kNothingMoreMs);
        ExpectNoKeys(c, keysBefore, at);
        c.Expect(browser.KeyEventCount() == kPressKeyEvents,
                 at + ": the browser received " + e2e::JoinNames(browser.Shortcuts()));
        c.Expect(product.IsTopmost(), at + ": the capture ended at another program's copy");
    }
    c.Require(WaitForMessageBox(product.ProcessId(), kGiveUpTimeoutMs).dialog != nullptr,
              "no message box when no source tab opened");
    const MessageBoxSeen box = e2e::PaintedMessageBox(product.ProcessId());
    c.Expect(box.text == e2e::kNoSourceTabMessage,
             "the message box says " + e2e::Printable(box.text, 200));
    c.Require(DismissMessageBox(box), "the message box stayed after OK");
    c.Expect(e2e::WaitUntil([&] { return !product.IsTopmost(); }, 5000),
             "the form is still topmost after the capture ended");
    c.Expect(product.MemoText() == last, "Memo1 holds " + e2e::Printable(product.MemoText()));
    c.Expect(browser.Shortcuts() == kPressShortcuts,
             "the browser received " + e2e::JoinNames(browser.Shortcuts()));
    c.Expect(browser.TabCount() == 1,
             "the inert browser has " + std::to_string(browser.TabCount()) + " tabs");
    c.Expect(product.Dialogs().empty(), "SourceCapture shows" + product.Dialogs());
}

void BrowserThatCopiesTwice(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring expected = MemoTextOf(config.page);
    e2e::BrowserOptions options = OptionsFor(config, "copies-twice");
    options.doubleCopy = true;
    e2e::Browser browser(config.browser, options);
    e2e::Product product(config.product);
    for (int i = 1; i <= kDoubleCopyCaptures; ++i) {
        const std::string at = "capture " + std::to_string(i);
        CaptureAndCheck(c, product, browser, expected, at);
        // The second change arrives after the first: wait for it, then for any late key.
        const int pairs = e2e::WholeCapturePairs(browser.Shortcuts()).value_or(1);
        c.Require(e2e::WaitUntil([&] { return browser.CopyCount() == 2 * pairs; }),
                  at + ": the browser copied " + std::to_string(browser.CopyCount()) +
                      " times for " + std::to_string(pairs) + " Ctrl+C, not twice each");
        Quiesce(product);
        e2e::HoldsFor(
            [&] {
                return browser.KeyEventCount() == e2e::KeyEventsOf(browser.Shortcuts()) &&
                       browser.TabCount() == 1;
            },
            kNothingMoreMs);
        c.Expect(e2e::IsWholeCaptureRecord(browser.Shortcuts()),
                 at + ": after both changes the browser received " +
                     e2e::JoinNames(browser.Shortcuts()));
        c.Expect(browser.TabCount() == 1,
                 at + ": the browser has " + std::to_string(browser.TabCount()) + " tabs");
        c.Expect(product.MemoText() == expected, at + ": Memo1 changed at the second change");
        c.Expect(!product.IsTopmost(), at + ": the form is topmost after the second change");
    }
}

} // namespace

std::vector<Case> FaultCases(const Config& config) {
    const std::string rounds = std::to_string(config.rounds) + " rounds";
    return {
        {"clipboard held at the press, " + rounds,
         [&](CaseContext& c) { HeldAtThePress(c, config); }},
        {"clipboard held at the change, " + rounds,
         [&](CaseContext& c) { HeldAtTheChange(c, config); }},
        {"browser closed between the press and the copy",
         [&](CaseContext& c) { BrowserClosedBeforeTheCopy(c, config); }},
        {"a browser that never reacts", [&](CaseContext& c) { BrowserThatNeverReacts(c, config); }},
        {"a browser that copies twice", [&](CaseContext& c) { BrowserThatCopiesTwice(c, config); }},
    };
}

} // namespace stress
