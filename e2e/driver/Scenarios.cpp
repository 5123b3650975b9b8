// The cases of the capture that waits for the browser: the stand-in behaves as real browsers
// were measured to (a source tab that opens late, keys lost while it gets ready, a source that
// loads in steps, copies that land late or hold the page's rendered text, a view-source that
// never opens) and each case checks the exact text in Memo1 or the exact message, the
// shortcuts the browser received, the tabs left and the window's state at the end.
#include "Cases.h"

#include "CaptureRecord.h"
#include "CaseKit.h"
#include "Clipboard.h"
#include "MessageBoxes.h"
#include "Text.h"
#include "Wait.h"

#include "browsermodel/Scenarios.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

namespace e2e {
namespace {

constexpr wchar_t kCaption[] = L"Form1";
constexpr wchar_t kProgressPrefix[] = L"Form1 - capturing: ";
constexpr wchar_t kMessageTitle[] = L"SourceCapture";
// capture/Messages.h, word for word.
constexpr const wchar_t* kNoSourceTab = kNoSourceTabMessage;
constexpr wchar_t kNothingCopied[] = L"The browser did not copy the page source.";
constexpr wchar_t kNotInFront[] =
    L"The browser window did not come to the front, so no keys were sent to it.";
// Stands for "The page source may be incomplete: <n> characters were copied, ...", with n the
// length of the longest copy, which the stalled source tab left on the clipboard.
constexpr wchar_t kPartial[] = L"(partial)";

std::wstring PartialMessage(size_t characters) {
    return kMayBeIncompleteStart + Grouped(characters) +
           L" characters were copied, but the copy does not reach the end of the document.";
}

constexpr DWORD kEndTimeoutMs = 10000; // from the message box's OK to the window's normal state

// The stand-in's behaviours, as on its command line. Chromium as measured: the source tab
// comes 150 ms after Ctrl+U and takes keys 200 ms later; a copy lands 30 ms after Ctrl+C,
// more for a long one.
const std::vector<std::wstring> kChromiumLike{
    L"--source-delay",         L"150", L"--keys-lost", L"200", L"--copy-latency", L"30",
    L"--copy-latency-per-mib", L"400"};

std::vector<std::wstring> Joined(std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

enum class PressFrom {
    OwnWindow,   // the user clicks Button1: Form1 in front, then BM_CLICK
    Browser,     // the browser in front, the click notification posted
    OtherWindow, // another program's window (the sentinel) in front, the notification posted
};

// The shortcuts of one capture: Ctrl+U, then Ctrl+A, Ctrl+C as often as the capture needed
// (between the bounds), then Ctrl+F4 as often as the capture closed its source tab (twice when
// the first was not taken).
struct ShortcutRule {
    int minPairs = 1;
    int maxPairs = 1;
    int closes = 1;
    bool viewSource = true; // false: no shortcut at all
    int opens = 1;          // captures, each beginning with Ctrl+U (a press during one restarts it)
};
const ShortcutRule kNoShortcut{0, 0, 0, false};
// Ctrl+U alone: the source never showed, so nothing else may reach the page.
const ShortcutRule kViewSourceOnly{0, 0, 0, true};

struct Expected {
    std::optional<std::wstring> memo; // Memo1's text exactly, line breaks as CR LF
    std::wstring message;             // the message box's text; empty: none is shown
                                      // (kPartial: the longest copy's, read from the clipboard)
    ShortcutRule shortcuts;
    int tabsLeft = 1;
    bool progress = false; // the caption showed the progress while the capture ran
};

struct Scenario {
    std::string name; // the case's name; its log is named after it
    std::wstring page;
    std::vector<std::wstring> behaviour;
    PressFrom from = PressFrom::OwnWindow;
    Expected expected;
    DWORD timeoutMs = 20000;
    // What the user did in the browser before the press.
    std::function<void(CaseContext&, const Browser&)> before = nullptr;
    // The browser hands the front on as soon as it gets it, which under load can take longer
    // than the capture's wait for a switch to hold.
    bool frontHeldAMoment = false;
    // What the user does during the capture, and whether no key may reach the browser from
    // then on.
    std::function<void(CaseContext&, const Product&, const Browser&)> during = nullptr;
    bool noKeyAfterMove = false;
    bool closesTheWindow = false; // the user closes SourceCapture's window during the capture
};

// The record as a rule of ShortcutRule sees it; nullopt when it is not of that shape.
struct Record {
    int pairs = 0;
    int closes = 0;
    bool viewSource = true;
    int opens = 0;
};

// Each capture's Ctrl+U, its pairs, its Ctrl+F4s, one capture after another.
std::optional<Record> ReadRecord(const std::vector<std::string>& shortcuts) {
    if (shortcuts.empty())
        return Record{0, 0, false, 0};
    Record record;
    size_t i = 0;
    while (i < shortcuts.size()) {
        if (shortcuts[i] != "Ctrl+U")
            return std::nullopt;
        ++record.opens;
        ++i;
        while (i + 1 < shortcuts.size() && shortcuts[i] == "Ctrl+A" &&
               shortcuts[i + 1] == "Ctrl+C") {
            ++record.pairs;
            i += 2;
        }
        while (i < shortcuts.size() && shortcuts[i] == "Ctrl+F4") {
            ++record.closes;
            ++i;
        }
    }
    return record;
}

std::string RuleText(const ShortcutRule& rule) {
    if (!rule.viewSource)
        return "none";
    std::string pairs = rule.minPairs == rule.maxPairs ? std::to_string(rule.minPairs)
                                                       : std::to_string(rule.minPairs) + " to " +
                                                             std::to_string(rule.maxPairs);
    return (rule.opens > 1 ? std::to_string(rule.opens) + " x " : std::string()) + "Ctrl+U, " +
           pairs + " x (Ctrl+A, Ctrl+C)" +
           (rule.closes > 0 ? ", " + std::to_string(rule.closes) + " x Ctrl+F4" : "");
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What the driver saw of the form while it waited.
struct Watch {
    bool topmost = false;
    bool progress = false;
    std::set<std::wstring> captions;

    void Look(const Product& product) {
        topmost = topmost || product.IsTopmost();
        const std::wstring caption = product.Caption();
        progress = progress || StartsWith(caption, kProgressPrefix);
        if (captions.size() < 8)
            captions.insert(caption);
    }
    std::string Captions() const {
        std::vector<std::string> names;
        for (const std::wstring& caption : captions)
            names.push_back(Printable(caption, 80));
        return JoinNames(names);
    }
};

void PressAsTold(CaseContext& c, const Product& product, const Browser& browser, PressFrom from) {
    switch (from) {
    case PressFrom::OwnWindow:
        c.Require(product.ClickFromOwnWindow(), "Form1 did not become the foreground window");
        return;
    case PressFrom::Browser:
        c.Require(MakeForeground(browser.Window()),
                  "the browser did not become the foreground window");
        product.PostPress();
        return;
    case PressFrom::OtherWindow:
        c.Require(MakeForeground(Sentinel().Window()),
                  "the sentinel did not become the foreground window");
        product.PostPress();
        return;
    }
}

// Checks the box against the message expected and presses its OK.
void ExpectMessageBox(CaseContext& c, const Product& product, const MessageBoxSeen& box,
                      const std::wstring& message) {
    c.Expect(box.text == message, "the message box says " + Printable(box.text, 200) + ", not " +
                                      Printable(message, 200));
    c.Expect(box.title == kMessageTitle, "the message box is titled " + Printable(box.title));
    c.Expect(box.owner == product.Form(), "the message box is not owned by Form1");
    c.Expect(box.warningIcon, "the message box shows no warning icon");
    c.Require(DismissMessageBox(box), "the message box stayed after OK");
}

// A window as a failure names it: its title, class and whose it is.
std::string DescribeWindow(HWND hwnd, DWORD productPid) {
    if (!hwnd)
        return "no window";
    wchar_t title[128] = L"", cls[64] = L"";
    GetWindowTextW(hwnd, title, 128);
    GetClassNameW(hwnd, cls, 64);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return Printable(title) + " (class " + Printable(cls) + ", " +
           (pid == productPid ? std::string("SourceCapture's") : "process " + std::to_string(pid)) +
           (IsWindowVisible(hwnd) ? "" : ", hidden") + ")";
}

// After the end: nothing more reaches the browser, and the form is back to normal.
void ExpectNormalForm(CaseContext& c, const Product& product) {
    c.Expect(!product.IsTopmost(), "the form is still topmost after the capture");
    // The switch back to Form1 (after a message box's OK, its owner's) comes in its own time:
    // under load Wine has no window in front for a while.
    const bool inFront =
        WaitUntil([&] { return GetForegroundWindow() == product.Form(); }, kEndTimeoutMs);
    c.Expect(inFront, "Form1 is not in front after the capture, but " +
                          DescribeWindow(GetForegroundWindow(), product.ProcessId()));
    c.Expect(product.Caption() == kCaption,
             "the caption is " + Printable(product.Caption(), 80) + " after the capture");
    const MessageBoxSeen box = FindMessageBox(product.ProcessId());
    c.Expect(!box.dialog, "a message box is left: " + Printable(box.text, 200));
}

void ExpectKeysOfRecord(CaseContext& c, const Browser& browser,
                        const std::vector<std::string>& received) {
    // Each shortcut goes out whole, four key events; the key-ups of a Ctrl+F4 that closed its
    // tab are addressed to the tab's view and go with it (Wine queues the whole shortcut before
    // the browser takes its first key in).
    const int events = KeyEventsOf(received);
    const int closes = static_cast<int>(std::count(received.begin(), received.end(), "Ctrl+F4"));
    const int got = browser.KeyEventCount();
    c.Expect(got <= events && got >= events - 2 * closes,
             "the browser got " + std::to_string(got) + " key messages for " +
                 std::to_string(received.size()) + " shortcuts");
    // Every key the desktop saw went to the browser: none was lost or went elsewhere.
    std::vector<std::string> counts;
    for (BYTE key : kCaptureKeys) {
        const auto name = "Ctrl+" + KeyName(key);
        const LONG atBrowser =
            static_cast<LONG>(std::count(received.begin(), received.end(), name));
        if (Presses().Presses(key) != atBrowser)
            counts.push_back(KeyName(key) + " pressed " + std::to_string(Presses().Presses(key)) +
                             " times, " + std::to_string(atBrowser) + " at the browser");
    }
    c.Expect(counts.empty(), "keys on the desktop: " + JoinNames(counts));
}

void ExpectSentinelUntouched(CaseContext& c, size_t before) {
    const std::vector<std::string> keys = Sentinel().Keys();
    c.Expect(
        keys.size() == before,
        "keys reached the driver's sentinel window: " +
            JoinNames({keys.begin() + static_cast<std::ptrdiff_t>(std::min(before, keys.size())),
                       keys.end()}));
}

void RunScenario(CaseContext& c, const Config& config, const Scenario& s) {
    ResetDesktop(c);
    c.Require(!s.page.empty(), "no page for this case (--step-page)");
    const size_t sentinelBefore = Sentinel().KeyCount();
    BrowserOptions options = OptionsFor(config, s.page, s.name);
    options.behaviour = s.behaviour;
    Browser browser(config.browser, options);
    Product product(config.product);
    if (s.before)
        s.before(c, browser);
    browser.Reset();
    Presses().Clear();

    Expected e = s.expected;
    Watch watch;
    PressAsTold(c, product, browser, s.from);
    std::optional<size_t> keysAtMove;
    if (s.during) {
        s.during(c, product, browser);
        if (s.noKeyAfterMove)
            keysAtMove = browser.Shortcuts().size();
    }
    MessageBoxSeen box;
    const bool ended = WaitUntil(
        [&] {
            watch.Look(product);
            box = FindMessageBox(product.ProcessId());
            if (box.dialog)
                return true;
            return e.message.empty() && e.memo && !product.IsTopmost() &&
                   product.Caption() == kCaption && product.MemoLength() == e.memo->size() &&
                   browser.PendingCount() == 0;
        },
        s.timeoutMs);
    const std::string state = " (the browser got " + JoinNames(browser.Shortcuts()) + ", has " +
                              std::to_string(browser.TabCount()) + " tabs; Memo1 " +
                              std::to_string(product.MemoLength()) + " chars; captions " +
                              watch.Captions() + ")";
    c.Require(ended,
              "the capture did not end in " + std::to_string(s.timeoutMs / 1000) + " s" + state);
    if (e.message == kPartial) {
        // The stalled copies are all alike; the last is on the clipboard still.
        const std::wstring copy = ClipboardText();
        const std::wstring source = PageSource(s.page);
        c.Expect(!copy.empty() && copy.size() < source.size() &&
                     source.compare(0, copy.size(), copy) == 0,
                 "the clipboard holds no prefix of the source: " + Printable(copy));
        e.message = PartialMessage(copy.size());
        e.memo = WithCrLf(copy);
    }
    if (box.dialog)
        box = PaintedMessageBox(product.ProcessId());
    // On a machine with no core free the capture may not be able to tell a whole source from
    // a load that goes on: it then says so, with the longest copy, which must be the source or
    // a prefix of it. A source that needed no wait for the load (a copy with the end tag that
    // nothing could make longer) is whole all the same, with no message.
    const std::optional<size_t> busy = box.dialog ? BusyMachineCharacters(box.text) : std::nullopt;
    if (busy && (e.message.empty() || e.message.rfind(kMayBeIncompleteStart, 0) == 0)) {
        const std::wstring source = WithCrLf(PageSource(s.page));
        const std::wstring shown = product.MemoText();
        ExpectBusyMachinePrefix(c, *busy, source, shown, s.name + ": ");
        e.message = box.text;
        e.memo = shown;
        // The copies are then spaced by the time the capture has taken, until none has grown
        // for as long (8 s or more).
        e.shortcuts.maxPairs = std::max(e.shortcuts.maxPairs, kBusyMachinePairs);
    }
    if (box.dialog) {
        c.Expect(!e.message.empty(), "unexpected message box: " + Printable(box.text, 200) + state);
        ExpectMessageBox(c, product, box, e.message.empty() ? box.text : e.message);
        WaitUntil(
            [&] {
                watch.Look(product);
                return !product.IsTopmost() && product.Caption() == kCaption;
            },
            kEndTimeoutMs);
    } else {
        c.Expect(e.message.empty(), "no message box" + state);
    }
    // Copies still in flight land; then nothing more may reach the browser.
    WaitUntil([&] { return browser.PendingCount() == 0; }, s.timeoutMs);
    Quiesce(product);
    const std::vector<std::string> settled = browser.Shortcuts();
    HoldsFor([&] { return browser.Shortcuts() == settled; }, kNothingMoreMs);

    if (e.memo) {
        const std::string difference = DescribeDifference(*e.memo, product.MemoText());
        c.Expect(difference.empty(), "Memo1 is not as expected: " + difference);
    }
    const std::vector<std::string> received = browser.Shortcuts();
    const std::optional<Record> record = ReadRecord(received);
    if (s.frontHeldAMoment && received == std::vector<std::string>{"Ctrl+U"}) {
        // The browser was the foreground window long enough for Ctrl+U to go (as the product
        // may send a key only then), and handed it on before Ctrl+A: the source tab it opened
        // stays, and no key went to it.
        e.shortcuts = kViewSourceOnly;
        e.tabsLeft = 2;
    }
    const ShortcutRule& rule = e.shortcuts;
    c.Expect(record && record->viewSource == rule.viewSource && record->pairs >= rule.minPairs &&
                 record->pairs <= rule.maxPairs && record->closes == rule.closes &&
                 (!rule.viewSource || record->opens == rule.opens),
             "the browser received " + JoinNames(received) + ", not " + RuleText(rule));
    if (keysAtMove)
        c.Expect(received.size() == *keysAtMove,
                 "keys after the user's move: the browser received " + JoinNames(received));
    ExpectKeysOfRecord(c, browser, received);
    c.Expect(browser.PageTabOpen(), "the user's page tab was closed");
    c.Expect(browser.TabCount() == e.tabsLeft, "the browser has " +
                                                   std::to_string(browser.TabCount()) +
                                                   " tabs, not " + std::to_string(e.tabsLeft));
    ExpectNormalForm(c, product);
    if (e.progress) {
        c.Expect(watch.topmost, "the form was never seen topmost while capturing");
        c.Expect(watch.progress, "the caption never showed the progress: " + watch.Captions());
    }
    ExpectSentinelUntouched(c, sentinelBefore);
}

// --- the scenarios every browser double runs (browsermodel/Scenarios.h) --------------------

// Waits until a Ctrl+C of the capture's has just reached the browser's source tab: the
// capture copies, and its next pair is a while off.
void AwaitCopyKey(CaseContext& c, const Browser& browser, DWORD timeoutMs) {
    c.Require(WaitUntil(
                  [&] {
                      const std::vector<std::string> keys = browser.Shortcuts();
                      return browser.TabCount() >= 2 && !keys.empty() && keys.back() == "Ctrl+C";
                  },
                  timeoutMs),
              "no Ctrl+C reached the browser's source tab");
}

std::vector<std::wstring> BehaviourOf(const browsermodel::Scenario& row) {
    std::vector<std::wstring> args;
    auto number = [&](const wchar_t* option, int value) {
        if (value > 0) {
            args.push_back(option);
            args.push_back(std::to_wstring(value));
        }
    };
    auto flag = [&](const wchar_t* option, bool on) {
        if (on)
            args.push_back(option);
    };
    number(L"--source-delay", row.sourceTabDelay);
    number(L"--keys-lost", row.keysLost);
    number(L"--load-time", row.loadTime);
    if (row.loadTime > 0) {
        args.push_back(L"--load-steps");
        args.push_back(row.loadSteps == browsermodel::LoadSteps::Firefox ? L"firefox"
                                                                         : L"chromium");
    }
    number(L"--copy-latency", row.copyLatency);
    flag(L"--double-copy", row.doubleCopy);
    flag(L"--no-view-source", row.noViewSource);
    flag(L"--refuse-foreground", row.refusesFront);
    number(L"--close-ignored", row.closesIgnored);
    return args;
}

Scenario FromShared(const browsermodel::Scenario& row, const std::wstring& article,
                    const std::wstring& step) {
    using browsermodel::Result;
    using browsermodel::UserDoes;
    Scenario s;
    s.name = row.name;
    s.page = row.page == browsermodel::PageKind::Steps ? step : article;
    s.behaviour = BehaviourOf(row);
    s.frontHeldAMoment = row.refusesFront;
    switch (row.result) {
    case Result::Exact:
        s.expected.memo = s.page.empty() ? L"" : WithCrLf(PageSource(s.page));
        break;
    case Result::Stopped:
        break;
    case Result::NoSourceTab:
        s.expected.message = kNoSourceTab;
        break;
    case Result::NothingCopied:
        s.expected.message = kNothingCopied;
        break;
    case Result::NotInFront:
        s.expected.message = kNotInFront;
        break;
    }
    s.expected.shortcuts =
        ShortcutRule{row.minPairs, row.maxPairs, row.closes, row.opens > 0, std::max(row.opens, 1)};
    s.expected.tabsLeft = row.tabsLeft;
    s.expected.progress = row.progress;
    // Generous: with busy loops on every core a capture takes several times as long.
    s.timeoutMs = row.page == browsermodel::PageKind::Steps || row.keysLost > 0 ? 60000 : 20000;
    switch (row.user) {
    case UserDoes::Nothing:
        break;
    case UserDoes::ClosesTheWindowWithTheBrowserBehind:
        s.closesTheWindow = true;
        break;
    case UserDoes::BringsAnotherPagesSourceTab:
        s.noKeyAfterMove = true;
        s.during = [timeout = s.timeoutMs](CaseContext& c, const Product&, const Browser& browser) {
            AwaitCopyKey(c, browser, timeout);
            c.Require(browser.OpenOtherPagesSourceTab(),
                      "the browser opened no source tab of another page");
        };
        break;
    case UserDoes::PressesAgain:
        s.during = [timeout = s.timeoutMs](CaseContext& c, const Product& product,
                                           const Browser& browser) {
            AwaitCopyKey(c, browser, timeout);
            c.Require(product.ClickFromOwnWindow(), "Form1 did not become the foreground window");
        };
        break;
    }
    return s;
}

// The window closes while another program's window is in front of the browser: a Ctrl+F4
// would reach that window, so none goes and the capture's source tab is left open. Only when
// the capture had brought the browser back in front (and sent a pair of keys) may it close
// its tab on the way out.
void WindowClosedWithTheBrowserBehind(CaseContext& c, const Config& config, const Scenario& s) {
    ResetDesktop(c);
    const size_t sentinelBefore = Sentinel().KeyCount();
    BrowserOptions options = OptionsFor(config, s.page, s.name);
    options.behaviour = s.behaviour;
    Browser browser(config.browser, options);
    Product product(config.product);
    browser.Reset();
    Presses().Clear();
    PressAsTold(c, product, browser, PressFrom::OwnWindow);
    AwaitCopyKey(c, browser, s.timeoutMs);
    const std::vector<std::string> before = browser.Shortcuts();
    c.Require(MakeForeground(Sentinel().Window()),
              "the sentinel did not become the foreground window");
    c.Require(product.Close(), "SourceCapture did not end when its window closed");
    HoldsFor([&] { return browser.Shortcuts().size() == before.size(); }, 2000);
    WaitUntil([&] { return browser.PendingCount() == 0; }, s.timeoutMs);
    const std::vector<std::string> received = browser.Shortcuts();
    const std::vector<std::string> after(
        received.begin() + static_cast<std::ptrdiff_t>(std::min(before.size(), received.size())),
        received.end());
    const auto closes = std::count(after.begin(), after.end(), "Ctrl+F4");
    const bool backInFront = after.size() >= 3 && after[0] == "Ctrl+A" && after[1] == "Ctrl+C";
    c.Expect(closes == 0 || (closes == 1 && backInFront && after.back() == "Ctrl+F4"),
             "after the window closed the browser received " + JoinNames(after));
    ExpectKeysOfRecord(c, browser, received);
    c.Expect(browser.PageTabOpen(), "the user's page tab was closed");
    const int tabsLeft = s.expected.tabsLeft - static_cast<int>(closes);
    c.Expect(browser.TabCount() == tabsLeft, "the browser has " +
                                                 std::to_string(browser.TabCount()) +
                                                 " tabs, not " + std::to_string(tabsLeft));
    ExpectSentinelUntouched(c, sentinelBefore);
}

// --- a burst of presses --------------------------------------------------------------------

constexpr int kBurstPresses = 20;
constexpr DWORD kBurstSpanMs = 950;

struct BurstWatch {
    int samples = 0;
    bool closesBeyondOpens = false; // more Ctrl+F4 than Ctrl+U at some moment
    bool pageTabClosed = false;
    std::string firstBad;

    void Look(const Browser& browser) {
        ++samples;
        const std::vector<std::string> shortcuts = browser.Shortcuts();
        const auto opens = std::count(shortcuts.begin(), shortcuts.end(), "Ctrl+U");
        const auto closes = std::count(shortcuts.begin(), shortcuts.end(), "Ctrl+F4");
        if (closes > opens && !closesBeyondOpens) {
            closesBeyondOpens = true;
            firstBad = JoinNames(shortcuts);
        }
        pageTabClosed = pageTabClosed || !browser.PageTabOpen();
    }
};

void Burst(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const size_t sentinelBefore = Sentinel().KeyCount();
    const std::wstring& page = config.pages.front();
    BrowserOptions options = OptionsFor(config, page, "burst");
    options.behaviour = kChromiumLike;
    Browser browser(config.browser, options);
    Product product(config.product);
    const std::wstring expected = WithCrLf(PageSource(page));
    browser.Reset();
    Presses().Clear();

    // Twenty clicks in a second, each leaving Form1 in front as a click does.
    BurstWatch watch;
    const DWORD start = GetTickCount();
    for (int i = 0; i < kBurstPresses; ++i) {
        const DWORD due = start + static_cast<DWORD>(i) * kBurstSpanMs / (kBurstPresses - 1);
        while (static_cast<LONG>(GetTickCount() - due) < 0) {
            PumpFor(5);
            watch.Look(browser);
        }
        SetForegroundWindow(product.Form());
        PostMessageW(product.Button(), BM_CLICK, 0, 0);
    }
    const DWORD span = GetTickCount() - start;
    MessageBoxSeen box;
    const bool ended = WaitUntil([&] {
        watch.Look(browser);
        box = FindMessageBox(product.ProcessId());
        return box.dialog ||
               (!product.IsTopmost() && product.Caption() == kCaption &&
                product.MemoLength() == expected.size() && browser.PendingCount() == 0);
    });
    c.Require(ended, "the last capture did not end: the browser got " +
                         JoinNames(browser.Shortcuts()) + ", Memo1 " +
                         std::to_string(product.MemoLength()) + " chars");
    if (box.dialog) {
        c.Expect(false, "message box after the burst: " + Printable(box.text, 200));
        DismissMessageBox(box);
    }
    WaitUntil([&] { return browser.PendingCount() == 0; });
    Quiesce(product);
    HoldsFor(
        [&] {
            watch.Look(browser);
            return true;
        },
        kNothingMoreMs);
    watch.Look(browser);

    const std::vector<std::string> received = browser.Shortcuts();
    const auto opens = std::count(received.begin(), received.end(), "Ctrl+U");
    const auto closes = std::count(received.begin(), received.end(), "Ctrl+F4");
    c.Expect(span <= 1000, "the burst took " + std::to_string(span) + " ms");
    c.Expect(!watch.closesBeyondOpens,
             "more Ctrl+F4 than Ctrl+U reached the browser: " + watch.firstBad);
    c.Expect(!watch.pageTabClosed && browser.PageTabOpen(), "the user's page tab was closed");
    const std::string difference = DescribeDifference(expected, product.MemoText());
    c.Expect(difference.empty(), "Memo1 is not the page source after the burst: " + difference);
    c.Expect(!received.empty() && received.back() == "Ctrl+F4",
             "the last capture did not close its source tab: " + JoinNames(received));
    c.Expect(opens >= 1 && opens <= kBurstPresses,
             std::to_string(opens) + " Ctrl+U for " + std::to_string(kBurstPresses) + " presses");
    c.Expect(browser.TabCount() == 1,
             "the browser has " + std::to_string(browser.TabCount()) + " tabs after the burst (" +
                 std::to_string(opens) + " Ctrl+U, " + std::to_string(closes) + " Ctrl+F4, " +
                 std::to_string(browser.SourceTabsOpened()) + " source tabs opened)");
    // The clicks move the foreground to Form1 whenever they come: a shortcut played just before
    // one (the first capture's Ctrl+U, under load) can reach the browser in part, its rest going
    // to Form1, as a real click would make it. What must never reach the browser is a key
    // without Ctrl, or a key message more than the shortcuts it got.
    c.Expect(browser.MainKeyEventCount() <= static_cast<int>(received.size()) * 2,
             "the browser got " + std::to_string(browser.MainKeyEventCount()) +
                 " key messages of keys other than the modifiers for " +
                 std::to_string(received.size()) + " shortcuts");
    c.Expect(std::all_of(received.begin(), received.end(),
                         [](const std::string& s) { return s.starts_with("Ctrl+"); }),
             "a key reached the browser without Ctrl: " + JoinNames(received));
    ExpectNormalForm(c, product);
    ExpectSentinelUntouched(c, sentinelBefore);
    std::printf("  burst: %d presses in %lu ms; the browser got %d x Ctrl+U, %d x Ctrl+F4, %d "
                "shortcuts in all; %d source tabs opened, %d tabs left\n",
                kBurstPresses, static_cast<unsigned long>(span), static_cast<int>(opens),
                static_cast<int>(closes), static_cast<int>(received.size()),
                browser.SourceTabsOpened(), browser.TabCount());
    std::fflush(stdout);
}

// --- presses in any order ------------------------------------------------------------------

// A press while a capture copies, a press as soon as one has ended, and five in a row: each
// ends in a whole capture, one source tab opened and closed for each, nothing else touched.
void PressesInAnyOrder(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const size_t sentinelBefore = Sentinel().KeyCount();
    const std::wstring& page = config.pages.front();
    BrowserOptions options = OptionsFor(config, page, "press-order");
    options.behaviour =
        Joined(kChromiumLike, {L"--load-steps", L"chromium", L"--load-time", L"2000"});
    Browser browser(config.browser, options);
    Product product(config.product);
    const std::wstring expected = WithCrLf(PageSource(page));
    browser.Reset();
    Presses().Clear();
    auto count = [&](const char* shortcut) {
        const std::vector<std::string> got = browser.Shortcuts();
        return static_cast<int>(std::count(got.begin(), got.end(), shortcut));
    };
    // The capture that the press `n` (from 1) began has ended: its source tab closed, Form1
    // back to normal, every copy landed.
    auto ended = [&](int n) {
        return WaitUntil(
            [&] {
                return count("Ctrl+F4") >= n && !product.IsTopmost() &&
                       product.Caption() == kCaption && browser.PendingCount() == 0 &&
                       product.MemoLength() == expected.size();
            },
            60000);
    };
    auto expectWhole = [&](const std::string& what, int captures) {
        const std::string difference = DescribeDifference(expected, product.MemoText());
        c.Expect(difference.empty(), what + ": Memo1 is not the page source: " + difference);
        c.Expect(count("Ctrl+U") == captures && count("Ctrl+F4") == captures,
                 what + ": the browser got " + JoinNames(browser.Shortcuts()));
        c.Expect(browser.TabCount() == 1 && browser.PageTabOpen(),
                 what + ": the browser has " + std::to_string(browser.TabCount()) + " tabs");
        const MessageBoxSeen box = FindMessageBox(product.ProcessId());
        if (box.dialog) {
            c.Expect(false, what + ": message box " + Printable(box.text, 200));
            DismissMessageBox(box);
        }
    };

    c.Require(product.ClickFromOwnWindow(), "Form1 did not come to the front for the press");
    c.Require(WaitUntil([&] { return count("Ctrl+C") >= 1; }, 30000),
              "the first capture never copied: " + JoinNames(browser.Shortcuts()));
    c.Require(product.ClickFromOwnWindow(), "Form1 did not come to the front for the press");
    c.Require(ended(2), "the capture pressed during copying did not end: the browser got " +
                            JoinNames(browser.Shortcuts()));
    expectWhole("a press during copying", 2);

    c.Require(product.ClickFromOwnWindow(), "Form1 did not come to the front for the press");
    c.Require(ended(3), "the capture right after the end did not end: the browser got " +
                            JoinNames(browser.Shortcuts()));
    expectWhole("a press right after the end", 3);

    for (int i = 4; i <= 8; ++i) {
        c.Require(product.ClickFromOwnWindow(), "Form1 did not come to the front for the press");
        c.Require(ended(i), "capture " + std::to_string(i) + " did not end: the browser got " +
                                JoinNames(browser.Shortcuts()));
    }
    expectWhole("five captures in a row", 8);
    Quiesce(product);
    ExpectNormalForm(c, product);
    ExpectSentinelUntouched(c, sentinelBefore);
}

std::vector<Scenario> Scenarios(const Config& config) {
    const std::wstring& article = config.pages.front();
    const std::wstring articleText = WithCrLf(PageSource(article));
    const std::wstring& step = config.stepPage;
    const std::wstring stepSource = step.empty() ? std::wstring() : PageSource(step);
    const std::wstring stepText = WithCrLf(stepSource);

    std::vector<Scenario> list;
    // First the rows every double runs, then the cases of this double alone.
    for (const browsermodel::Scenario& row : browsermodel::Scenarios())
        list.push_back(FromShared(row, article, step));
    // A whole capture: one pair, or two when the early copy's press came before the renderer
    // was seen at work (driver/CaptureRecord.h).
    const Expected whole{articleText, L"", {1, 2, 1}, 1, false};
    list.push_back({"capture with another program's window in front",
                    article,
                    {},
                    PressFrom::OtherWindow,
                    whole});
    list.push_back({"capture with the browser in front, a Chromium-like browser", article,
                    kChromiumLike, PressFrom::Browser,
                    Expected{articleText, L"", {1, 3, 1}, 1, false}});
    // A source tab still at work when the early copy is due gets none: one copy at the idle
    // point may be all a loading source takes.
    list.push_back({"a source that loads in 1 MiB steps", step,
                    Joined(kChromiumLike, {L"--load-steps", L"chromium", L"--load-time", L"3000"}),
                    PressFrom::OwnWindow, Expected{stepText, L"", {1, 12, 1}, 1, true}, 40000});
    list.push_back({"a source that loads in arbitrary prefixes",
                    step,
                    {L"--keys-lost", L"300", L"--load-steps", L"firefox", L"--load-time", L"2500",
                     L"--copy-latency", L"20", L"--copy-latency-per-mib", L"200"},
                    PressFrom::OwnWindow,
                    Expected{stepText, L"", {1, 12, 1}, 1, true},
                    40000});
    // A copy marked as the page's proves that the keys reached the page tab: the capture ends
    // at once, with no further key (a Ctrl+F4 might close the user's tab) and the tab that
    // opened left to the user. The keys go to the page for 3 s, so that the first press lands
    // there however loaded the machine.
    const Expected pageCopy{L"", kNoSourceTab, {1, 1, 0}, 2, false};
    list.push_back({"keys that reach the page tab copy its rendered text",
                    article,
                    {L"--source-delay", L"100", L"--keys-lost", L"3000", L"--page-text"},
                    PressFrom::OwnWindow,
                    pageCopy});
    list.push_back({"keys that reach the page tab copy a given text",
                    article,
                    {L"--source-delay", L"100", L"--keys-lost", L"3000", L"--page-text-as",
                     L"<!DOCTYPE html><html><body>The page as text</body></html>"},
                    PressFrom::OwnWindow,
                    pageCopy});
    // The source tab's title shows while the focus is still in the page tab, where Ctrl+F4
    // would close the user's tab.
    list.push_back({"a focus left in the page tab after the source tab showed",
                    article,
                    {L"--focus-late", L"3000"},
                    PressFrom::OwnWindow,
                    pageCopy});
    // Edge is of the Chromium family: a title that does not begin with "view-source:" is not
    // taken for the source tab, so nothing is copied and the tab that opened stays.
    list.push_back({"Firefox's titles are not taken for a source tab",
                    article,
                    {L"--firefox", L"--firefox-title-ms", L"200"},
                    PressFrom::OwnWindow,
                    Expected{L"", kNoSourceTab, kViewSourceOnly, 2, true}});
    // Chromium opens no source of a source: the user's own source tab stays, and is not closed.
    list.push_back(
        {"a press while the user's own source tab is in front",
         article,
         {},
         PressFrom::OwnWindow,
         Expected{L"", kNoSourceTab, kViewSourceOnly, 2, true},
         20000,
         [](CaseContext& c, const Browser& browser) { OpenOtherTab(c, browser, false); }});
    // The user's own source tab of the same page is next to the capture's and comes forward
    // when the capture's closes, with the very title the capture's had: Ctrl+F4 is not sent
    // again, or the user's tab would go.
    list.push_back(
        {"a source tab of the user's with the same title comes forward after Ctrl+F4",
         article,
         {L"--close-forgets-opener"},
         PressFrom::OwnWindow,
         Expected{articleText, L"", {1, 2, 1}, 2, false},
         20000,
         [](CaseContext& c, const Browser& browser) { OpenOtherTab(c, browser, true); }});
    // The kinds of page the web serves, each whole with no warning.
    const std::wstring& plain = config.plainPage;
    list.push_back(
        {"a text/plain source", plain, Joined(kChromiumLike, {L"--not-html"}), PressFrom::OwnWindow,
         Expected{plain.empty() ? L"" : WithCrLf(PageSource(plain)), L"", {1, 3, 1}, 1, false}});
    const std::wstring json = article.substr(0, article.find_last_of(L"\\/") + 1) + L"data.json";
    list.push_back({"a JSON source",
                    json,
                    {L"--not-html"},
                    PressFrom::OwnWindow,
                    Expected{WithCrLf(PageSource(json)), L"", {1, 2, 1}, 1, false}});
    const std::wstring& noEnd = config.noEndPage;
    list.push_back(
        {"a loading source that does not end with </html>", noEnd,
         Joined(kChromiumLike, {L"--load-steps", L"chromium", L"--load-time", L"3000"}),
         PressFrom::OwnWindow,
         // Without the end tag a copy needs others made at idle points to agree with it: up
         // to 5 pairs on a quiet machine, 7 with busy loops on twice its cores.
         Expected{noEnd.empty() ? L"" : WithCrLf(PageSource(noEnd)), L"", {1, 8, 1}, 1, true},
         60000});
    // The renderer burns a core while the source loads, and every copy during the load costs
    // the load what it copies: the capture waits for the renderer to go idle, so copies are
    // few and the one it keeps is whole. Up to 4 pairs; 6 on a machine whose every core busy
    // loops hold, where the copies' text decides and spaces them by 3/4 of the time taken.
    list.push_back({"a loading source tab whose renderer works", step,
                    Joined(kChromiumLike, {L"--load-steps", L"firefox", L"--load-time", L"4000",
                                           L"--copy-latency-per-mib", L"1500"}),
                    PressFrom::OwnWindow, Expected{stepText, L"", {1, 6, 1}, 1, true}, 60000});
    const std::wstring& oneLine = config.longLinePage;
    list.push_back(
        {"a single long line that loads and copies slowly", oneLine,
         Joined(kChromiumLike, {L"--line-cost-per-mib", L"5000"}), PressFrom::OwnWindow,
         // Up to 3 pairs on a quiet machine, 5 with busy loops on twice its cores.
         Expected{oneLine.empty() ? L"" : WithCrLf(PageSource(oneLine)), L"", {1, 6, 1}, 1, true},
         90000});
    // A page whose script retitles it and keeps Ctrl+U: the title's change is no source tab.
    list.push_back({"a title changed by script on a page that keeps Ctrl+U",
                    article,
                    {L"--title-every", L"150", L"--page-keeps-ctrl-u"},
                    PressFrom::OwnWindow,
                    Expected{L"", kNoSourceTab, kViewSourceOnly, 1, true},
                    30000});
    // The stalled load leaves its renderer at work for good: the capture waits as long as it
    // allows a busy source tab (5 minutes), then shows the longest copy and says it may be
    // incomplete. The case allows 12 minutes: with busy loops on twice the machine's cores
    // the copies of 1.5 MB that close the 5 minutes and the text box's filling took more
    // than 3 minutes more.
    list.push_back({"a load that stalls before the end",
                    step,
                    {L"--load-steps", L"firefox", L"--load-time", L"1000", L"--load-stalls"},
                    PressFrom::OwnWindow,
                    Expected{std::nullopt, kPartial, {1, 30, 1}, 1, true},
                    720000});
    return list;
}

} // namespace

std::vector<Case> ScenarioCases(const Config& config) {
    std::vector<Case> cases;
    for (const Scenario& scenario : Scenarios(config)) {
        const bool closes = scenario.closesTheWindow;
        cases.push_back({scenario.name, [&config, scenario, closes](CaseContext& c) {
                             if (closes)
                                 WindowClosedWithTheBrowserBehind(c, config, scenario);
                             else
                                 RunScenario(c, config, scenario);
                         }});
    }
    cases.push_back(
        {"a burst of 20 presses in a second", [&config](CaseContext& c) { Burst(c, config); }});
    cases.push_back({"presses during a capture, right after one and five in a row",
                     [&config](CaseContext& c) { PressesInAnyOrder(c, config); }});
    return cases;
}

} // namespace e2e
