// Hostile and broken programs beside SourceCapture: viewers of the chain that hang or die on
// either side of ours, a copy whose owner never renders it, a forged chain message, a flood
// of posted notifications and thousands of windows above the browser. In each case
// SourceCapture leaves its messages waiting for no more than a bound, its next capture is
// exact, and every other viewer of the chain still hears of every change.
#include "Neighbours.h"
#include "Stress.h"

#include "../driver/Clipboard.h"
#include "../driver/Text.h"
#include "../driver/Wait.h"
#include "../neighbour/protocol.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace stress {
namespace {

// SourceCapture waits at most 2 s for another program that does not answer; the bound leaves
// room for a loaded machine.
constexpr DWORD kFreezeBoundMs = 3000;
constexpr DWORD kHeardTimeoutMs = 10000;
constexpr DWORD kBoxTimeoutMs = 10000;
constexpr DWORD kJoinTimeoutMs = 10000;
// A neighbour that takes in its messages answers well within this.
constexpr DWORD kAnswerMs = 500;
// Long enough for a change, or a message box for it, to follow the event that caused it.
constexpr DWORD kNothingMoreMs = 1000;
constexpr wchar_t kUnreadableText[] =
    L"A copy could not be read from the clipboard: another program holds it, or the program "
    L"that made it does not answer.";
constexpr wchar_t kBoxTitle[] = L"SourceCapture";
constexpr int kFloodSize = 200;
constexpr int kCrowdSize = 5000;
constexpr DWORD kOwnerWakesMs = 20000;
constexpr DWORD kOwnerDiesMs = 8000;

void PrintFigure(const std::string& line) {
    std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
}

void ExpectFreezeWithin(CaseContext& c, DWORD longest, const std::string& at) {
    PrintFigure(at + ": SourceCapture left a posted message waiting " + std::to_string(longest) +
                " ms at most");
    c.Expect(longest <= kFreezeBoundMs, at + ": SourceCapture took no message for " +
                                            std::to_string(longest) + " ms, the bound is " +
                                            std::to_string(kFreezeBoundMs) + " ms");
}

// The chain's first window once SourceCapture has joined last: its detector's window.
HWND DetectorWindow(CaseContext& c, const e2e::Product& product) {
    const HWND first = GetClipboardViewer();
    DWORD pid = 0;
    c.Require(first && GetWindowThreadProcessId(first, &pid) && pid == product.ProcessId(),
              "SourceCapture's detector is not the chain's first window after it started");
    return first;
}

// A viewer of another process of ours, joined: the chain's first window now. (A viewer on
// this thread would wait in its notification for as long as SourceCapture shows a message
// box inside the one it passed on, and this thread could not close the box.)
std::unique_ptr<Neighbour> JoinViewer(CaseContext& c, const Config& config,
                                      const std::string& who) {
    auto viewer = std::make_unique<Neighbour>(config.neighbour, L"--viewer");
    c.Require(
        e2e::WaitUntil([&] { return GetClipboardViewer() == viewer->Window(); }, kJoinTimeoutMs),
        who + " did not become the chain's first window");
    return viewer;
}

// The viewers of ours that must hear of every change, each measured against the system's
// own count from a mark on.
class EveryChange {
public:
    void Add(std::string name, std::function<int()> count) {
        viewers_.push_back({std::move(name), std::move(count), 0});
    }
    int Changes() const { return changes_.Changes(); }
    // Changes that the system tells its listeners of but no viewer: not counted.
    void Discount(int changes) { changesAt_ += changes; }
    void Mark() {
        changesAt_ = changes_.Changes();
        for (Viewer& v : viewers_)
            v.at = v.count();
    }
    // Waits until every viewer has heard of every change since the mark, then checks it.
    void Expect(CaseContext& c, const std::string& at) {
        auto unheard = [&](const Viewer& v) {
            return (changes_.Changes() - changesAt_) - (v.count() - v.at);
        };
        e2e::WaitUntil(
            [&] {
                for (const Viewer& v : viewers_)
                    if (unheard(v) != 0)
                        return false;
                return true;
            },
            kHeardTimeoutMs);
        for (const Viewer& v : viewers_)
            c.Expect(unheard(v) == 0, at + ": " + v.name + " heard of " +
                                          std::to_string(v.count() - v.at) + " changes of " +
                                          std::to_string(changes_.Changes() - changesAt_));
    }

private:
    struct Viewer {
        std::string name;
        std::function<int()> count;
        int at;
    };
    ChangeCounter changes_;
    int changesAt_ = 0;
    std::vector<Viewer> viewers_;
};

// --- the viewer after ours hangs ------------------------------------------------------------

// Each notification SourceCapture passes on to a hung follower costs it a bounded wait (it
// once waited as long as the follower hung, and a press meanwhile froze with it).
void FollowerHangs(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring expected = MemoTextOf(config.page);
    const auto follower = JoinViewer(c, config, "the viewer after SourceCapture");
    e2e::Browser browser(config.browser, OptionsFor(config, "follower-hangs"));
    e2e::Product product(config.product);
    DetectorWindow(c, product);
    const auto before = JoinViewer(c, config, "the viewer before SourceCapture");
    EveryChange every;
    every.Add("the viewer before SourceCapture", [&] { return before->Notifications(); });
    CaptureAndCheck(c, product, browser, expected, "the capture before the hang");
    every.Mark();
    follower->Hang(neighbour::kForever);
    FreezeProbe probe(product.Memo());
    const std::wstring copied = L"Copied while the viewer after SourceCapture hangs";
    c.Require(e2e::CopyText(copied), "cannot copy");
    WaitForMemo(c, product, copied, "the copy while the follower hangs");
    CaptureAndCheck(c, product, browser, expected, "the capture while the follower hangs");
    ExpectFreezeWithin(c, probe.Stop(), "follower hung");
    every.Expect(c, "follower hung");
}

// --- a copy whose owner does not render it --------------------------------------------------

struct OwnerFault {
    const char* name;
    std::wstring arguments; // how the owner hangs after its copy
    // What follows once the message box is closed, before the next capture; with none the
    // next press comes at once, while the owner hangs (see PressWhileTheOwnerHangs).
    std::function<void(CaseContext&, const Neighbour&, const e2e::Product&, EveryChange&)> after;
};

// A press at once after the owner hung, before the system counts it as hung: emptying the
// clipboard would make the system send the owner WM_DESTROYCLIPBOARD and wait for it (Wine:
// up to 5 s), so SourceCapture leaves that copy where it is. The browser's own copies wait as
// long on the owner, so the capture may ask for the copy more than once; it still ends exact,
// with one Ctrl+U and one Ctrl+F4 and the page's tab alone.
void PressWhileTheOwnerHangs(CaseContext& c, e2e::Product& product, const e2e::Browser& browser,
                             const std::wstring& expected, const std::string& at) {
    constexpr DWORD kHeldCaptureMs = 60000; // each copy of the browser's waits up to 5 s
    browser.Reset();
    c.Require(e2e::MakeForeground(browser.Window()),
              at + ": the browser did not become the foreground window");
    const DWORD pressed = GetTickCount();
    product.Press();
    const DWORD handled = GetTickCount() - pressed;
    PrintFigure(at + ": the press took " + std::to_string(handled) + " ms");
    const bool finished = e2e::WaitUntil(
        [&] {
            const std::vector<std::string> got = browser.Shortcuts();
            return !got.empty() && got.back() == "Ctrl+F4" && browser.TabCount() == 1 &&
                   !product.IsTopmost() && product.MemoLength() == expected.size();
        },
        kHeldCaptureMs);
    Quiesce(product);
    const std::vector<std::string> got = browser.Shortcuts();
    c.Require(finished, at + ": the capture did not finish: the browser got " +
                            e2e::JoinNames(got) + ", has " + std::to_string(browser.TabCount()) +
                            " tabs, Memo1 holds " + std::to_string(product.MemoLength()) + " of " +
                            std::to_string(expected.size()) + " chars" + product.Dialogs());
    c.Expect(handled <= kFreezeBoundMs, at + ": the press held SourceCapture " +
                                            std::to_string(handled) + " ms, the bound is " +
                                            std::to_string(kFreezeBoundMs) + " ms");
    const std::string difference = e2e::DescribeDifference(expected, product.MemoText());
    c.Expect(difference.empty(), at + ": Memo1 is not the page source: " + difference);
    // Ctrl+U, then Ctrl+A and Ctrl+C in pairs, then Ctrl+F4.
    bool shape = got.size() >= 4 && got.size() % 2 == 0 && got.front() == "Ctrl+U" &&
                 got.back() == "Ctrl+F4";
    for (size_t i = 1; shape && i + 1 < got.size(); i += 2)
        shape = got[i] == "Ctrl+A" && got[i + 1] == "Ctrl+C";
    c.Expect(shape, at + ": the browser received " + e2e::JoinNames(got));
    c.Expect(browser.ActiveTab() == 0, at + ": the page's tab is not the one in front");
    c.Expect(!FindMessageBox(product.ProcessId()).dialog,
             at + ": SourceCapture shows" + product.Dialogs());
}

// The owner hangs on. The next press waits until the system counts the owner as hung, so
// that the system's own bounded messages to it give up at once (see PressWhileTheOwnerHangs
// for a press before that).
void OwnerCountedHung(CaseContext& c, const Neighbour& owner, const e2e::Product&, EveryChange&) {
    c.Expect(
        e2e::WaitUntil([&] { return IsHungAppWindow(owner.Window()) != FALSE; }, kBoxTimeoutMs),
        "the system never counted the owner as hung");
}

// The owner wakes up and answers again; SourceCapture read nothing meanwhile.
void OwnerWakes(CaseContext& c, const Neighbour& owner, const e2e::Product&, EveryChange&) {
    c.Expect(
        e2e::WaitUntil([&] { return owner.Answers(kAnswerMs); }, kOwnerWakesMs + kBoxTimeoutMs),
        "the owner never answered again");
}

// The owner's process ends without rendering: Memo1 keeps what it showed (such a copy once
// left it empty) and no message follows.
void OwnerDies(CaseContext& c, const Neighbour& owner, const e2e::Product& product,
               EveryChange& every) {
    const std::wstring shown = product.MemoText();
    const int changes = every.Changes();
    c.Require(e2e::WaitForObject(owner.Process(), kOwnerDiesMs + kBoxTimeoutMs),
              "the owner did not end");
    e2e::HoldsFor(
        [&] { return product.MemoText() == shown && !FindMessageBox(product.ProcessId()).dialog; },
        kNothingMoreMs);
    c.Expect(product.MemoText() == shown,
             "after the owner died Memo1 holds " + e2e::Printable(product.MemoText()));
    c.Expect(!FindMessageBox(product.ProcessId()).dialog,
             "after the owner died SourceCapture shows" + product.Dialogs());
    // Wine tells the format listeners that the dead owner's copy went, not the viewer chain:
    // the first viewer, before SourceCapture, does not hear of it either.
    every.Discount(every.Changes() - changes);
}

// A copy with delayed rendering whose owner hangs: SourceCapture asks the owner before it
// reads, says that the copy could not be read and keeps Memo1 (it once waited until the
// owner answered or died).
void OwnerDoesNotRender(CaseContext& c, const Config& config,
                        const std::vector<OwnerFault>& faults) {
    const std::wstring expected = MemoTextOf(config.page);
    for (const OwnerFault& fault : faults) {
        const std::string at = std::string("an owner that ") + fault.name;
        ResetDesktop(c);
        const auto follower = JoinViewer(c, config, at + ": the viewer after SourceCapture");
        e2e::Browser browser(config.browser, OptionsFor(config, "owner-does-not-render"));
        e2e::Product product(config.product);
        DetectorWindow(c, product);
        const auto before = JoinViewer(c, config, at + ": the viewer before SourceCapture");
        EveryChange every;
        every.Add(
            "the viewer before SourceCapture", [&] { return before->Notifications(); });
        every.Add("the viewer after SourceCapture", [&] { return follower->Notifications(); });
        CaptureAndCheck(c, product, browser, expected, at + ", the capture before");
        every.Mark();
        const Neighbour owner(config.neighbour, fault.arguments);
        FreezeProbe probe(product.Memo());
        owner.DelayedCopy();
        const MessageBoxSeen box = e2e::WaitForMessageBox(product.ProcessId(), kBoxTimeoutMs);
        c.Require(box.dialog != nullptr, at +
                                             ": no message box for the copy that could not be "
                                             "read; Memo1 holds " +
                                             e2e::Printable(product.MemoText()));
        c.Expect(box.text == kUnreadableText && box.title == kBoxTitle,
                 at + ": the message box says " + e2e::Printable(box.title) + ": " +
                     e2e::Printable(box.text, 200));
        c.Require(DismissMessageBox(box), at + ": the message box stayed after OK");
        c.Expect(product.MemoText() == expected,
                 at + ": Memo1 changed: it holds " + e2e::Printable(product.MemoText()));
        if (fault.after) {
            fault.after(c, owner, product, every);
            CaptureTiming timing;
            CaptureAndCheck(c, product, browser, expected, at + ", the next capture", &timing);
            PrintFigure(at + ": the next press took " + std::to_string(timing.pressHandled) +
                        " ms");
        } else {
            PressWhileTheOwnerHangs(c, product, browser, expected, at + ", the next capture");
        }
        ExpectFreezeWithin(c, probe.Stop(), at);
        every.Expect(c, at);
    }
}

std::wstring DelayedCopyArguments(const std::wstring& hang) {
    return L"--delayed-copy \"Promised by a program that does not render it\" --hang " + hang;
}

// --- the viewer before ours dies or hangs without leaving the chain ------------------------

struct HeadFault {
    const char* name;
    std::function<void(Neighbour&)> fault;
};

// The chain no longer brings SourceCapture any change: it finds the change at its capture's
// next look, joins the chain again without waiting on that viewer, and from then on it and
// its follower hear of every change (it once heard of nothing ever again).
void HeadDiesOrHangs(CaseContext& c, const Config& config) {
    const std::vector<HeadFault> faults{
        {"hangs", [](Neighbour& v) { v.Hang(neighbour::kForever); }},
        {"dies", [](Neighbour& v) { v.Kill(); }},
    };
    const std::wstring expected = MemoTextOf(config.page);
    for (const HeadFault& fault : faults) {
        const std::string at = std::string("the viewer before SourceCapture ") + fault.name;
        ResetDesktop(c);
        const auto follower = JoinViewer(c, config, at + ": the viewer after SourceCapture");
        e2e::Browser browser(config.browser, OptionsFor(config, "head-fails"));
        e2e::Product product(config.product);
        const HWND detector = DetectorWindow(c, product);
        const auto head = JoinViewer(c, config, at + ": the viewer before SourceCapture");
        EveryChange every;
        every.Add("the viewer after SourceCapture", [&] { return follower->Notifications(); });
        CaptureAndCheck(c, product, browser, expected, at + ", the capture before");
        const int heardBefore = follower->Notifications();
        fault.fault(*head);
        const HWND first = GetClipboardViewer();
        PrintFigure(at + ": the chain's first window is now " +
                    (first == nullptr ? std::string("none")
                     : first == head->Window()
                         ? std::string("that viewer's") + (IsWindow(first) ? "" : ", a dead window")
                         : std::string("another window")));
        FreezeProbe probe(product.Memo());
        CaptureAndCheck(c, product, browser, expected, at + ", the first capture after");
        c.Expect(GetClipboardViewer() == detector,
                 at + ": SourceCapture did not join the chain again at its head");
        // The changes made while the chain was broken reached neither SourceCapture nor its
        // follower. How many there were cannot be told (the sequence number moves more than
        // once a copy), so the follower hears of them together, when SourceCapture found
        // them: it must have heard of the clipboard as it is now.
        const bool current = e2e::WaitUntil(
            [&] { return follower->LastHeard() == GetClipboardSequenceNumber(); }, kHeardTimeoutMs);
        c.Expect(current && follower->Notifications() > heardBefore,
                 at +
                     ": the viewer after SourceCapture did not hear of the clipboard as it is "
                     "now (" +
                     std::to_string(follower->Notifications() - heardBefore) +
                     " notifications since the fault)");
        // From here on every change is notified through the mended chain.
        every.Mark();
        const std::wstring copied = L"Copied after the viewer before SourceCapture failed";
        c.Require(e2e::CopyText(copied), "cannot copy");
        WaitForMemo(c, product, copied, at + ", a copy by another program");
        CaptureAndCheck(c, product, browser, expected, at + ", the second capture after");
        ExpectFreezeWithin(c, probe.Stop(), at);
        every.Expect(c, at);
    }
}

// --- a forged chain message -----------------------------------------------------------------

// Another program sends WM_CHANGECBCHAIN (0, the detector's own window) while SourceCapture
// is the chain's last window: it does not take itself for its follower (it once sent every
// change to itself, seconds each).
void ForgedChainMessage(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring expected = MemoTextOf(config.page);
    e2e::Browser browser(config.browser, OptionsFor(config, "forged-chain-message"));
    e2e::Product product(config.product);
    const HWND detector = DetectorWindow(c, product);
    const auto before = JoinViewer(
        c, config, "the viewer before SourceCapture"); // SourceCapture is the last window now
    EveryChange every;
    every.Add("the viewer before SourceCapture", [&] { return before->Notifications(); });
    every.Mark();
    DWORD_PTR answer = 0;
    c.Require(SendMessageTimeoutW(detector, WM_CHANGECBCHAIN, 0, reinterpret_cast<LPARAM>(detector),
                                  SMTO_NORMAL, kBoxTimeoutMs, &answer) != 0,
              "the detector did not answer the forged chain message");
    FreezeProbe probe(product.Memo());
    for (int i = 1; i <= 3; ++i) {
        const std::wstring copied = L"Copy " + std::to_wstring(i) + L" after a forged message";
        c.Require(e2e::CopyText(copied), "cannot copy");
        WaitForMemo(c, product, copied, "copy " + std::to_string(i));
    }
    CaptureAndCheck(c, product, browser, expected, "the capture after the forged message");
    ExpectFreezeWithin(c, probe.Stop(), "forged chain message");
    every.Expect(c, "forged chain message");
    // SourceCapture leaves: the system hands the viewer before it SourceCapture's follower,
    // which must still be none (a detector that had taken itself for its follower hands over
    // its own window, about to go).
    c.Expect(product.Close(), "SourceCapture did not end when closed");
    c.Expect(before->Next() == nullptr,
             "after SourceCapture left, the viewer before it passes on to a window of "
             "SourceCapture's: the detector had taken itself for its follower");
}

// --- a flood of posted notifications ---------------------------------------------------------

// 200 WM_DRAWCLIPBOARD posted to the detector while text is on the clipboard are no change:
// no change handler runs (each once read the clipboard and showed it anew, bringing Form1 to
// the front).
void PostedNotificationFlood(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring expected = MemoTextOf(config.page);
    const auto follower = JoinViewer(c, config, "the viewer after SourceCapture");
    e2e::Browser browser(config.browser, OptionsFor(config, "notification-flood"));
    e2e::Product product(config.product);
    const HWND detector = DetectorWindow(c, product);
    const auto before = JoinViewer(c, config, "the viewer before SourceCapture");
    EveryChange every;
    every.Add(
        "the viewer before SourceCapture", [&] { return before->Notifications(); });
    every.Add("the viewer after SourceCapture", [&] { return follower->Notifications(); });
    CaptureAndCheck(c, product, browser, expected, "the capture before the flood");
    c.Require(IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE,
              "no text on the clipboard after the capture");
    // A change handler that ran would show the copy anew and bring Form1 to the front.
    c.Require(e2e::MakeForeground(browser.Window()),
              "the browser did not become the foreground window");
    const int passedBefore = follower->Notifications();
    Presses().Clear();
    const DWORD start = GetTickCount();
    for (int i = 0; i < kFloodSize; ++i)
        PostMessageW(detector, WM_DRAWCLIPBOARD, 0, 0);
    const DWORD waited = TimeUntilPostedHandled(product.Memo());
    const DWORD spent = GetTickCount() - start;
    ExpectFreezeWithin(c, std::max(waited, spent), "200 posted notifications");
    c.Expect(GetForegroundWindow() == browser.Window(),
             "a change handler ran: the browser is no longer the foreground window");
    c.Expect(product.MemoText() == expected, "Memo1 changed in the flood");
    c.Expect(Presses().Describe() == "none", "keys were sent: " + Presses().Describe());
    c.Expect(product.Dialogs().empty(), "SourceCapture shows" + product.Dialogs());
    PrintFigure("200 posted notifications: the viewer after SourceCapture got " +
                std::to_string(follower->Notifications() - passedBefore) + " passed on");
    every.Mark();
    CaptureAndCheck(c, product, browser, expected, "the capture after the flood");
    every.Expect(c, "after the flood");
}

// --- thousands of windows above the browser ------------------------------------------------

struct CrowdQuery {
    DWORD crowd;
    HWND browser;
    int above = 0;
    bool browserSeen = false;
};

BOOL CALLBACK CountAbove(HWND hwnd, LPARAM lParam) {
    auto& query = *reinterpret_cast<CrowdQuery*>(lParam);
    if (hwnd == query.browser) {
        query.browserSeen = true;
        return FALSE;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == query.crowd && IsWindowVisible(hwnd))
        ++query.above;
    return TRUE;
}

// 5,000 shown top-level windows of another program lie above the browser in the order the
// finder walks: the press still reaches the browser at once (the finder once opened that
// program 5,000 times, and Ctrl+U came 5.8 s after the press).
void CrowdAboveTheBrowser(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    const std::wstring expected = MemoTextOf(config.page);
    e2e::Browser browser(config.browser, OptionsFor(config, "crowd"));
    e2e::Product product(config.product);
    CaptureTiming alone;
    CaptureAndCheck(c, product, browser, expected, "the capture before the windows", &alone);
    const Neighbour crowd(config.neighbour, L"--windows " + std::to_wstring(kCrowdSize));
    c.Require(crowd.WindowCount() == kCrowdSize, "the neighbour made " +
                                                     std::to_string(crowd.WindowCount()) +
                                                     " windows, not " + std::to_string(kCrowdSize));
    CrowdQuery query{crowd.ProcessId(), browser.Window()};
    EnumWindows(CountAbove, reinterpret_cast<LPARAM>(&query));
    c.Require(query.browserSeen && query.above == kCrowdSize,
              "only " + std::to_string(query.above) + " of the neighbour's windows are above " +
                  "the browser");
    FreezeProbe probe(product.Memo());
    CaptureTiming timing;
    CaptureAndCheck(c, product, browser, expected, "the capture past 5,000 windows", &timing);
    PrintFigure("5,000 windows above the browser: the press handler returned after " +
                std::to_string(timing.pressHandled) + " ms, the browser had Ctrl+U after " +
                std::to_string(timing.viewSourceSeen) +
                " ms (without them: " + std::to_string(alone.pressHandled) + " ms and " +
                std::to_string(alone.viewSourceSeen) + " ms)");
    c.Expect(timing.viewSourceSeen <= kFreezeBoundMs,
             "Ctrl+U reached the browser " + std::to_string(timing.viewSourceSeen) +
                 " ms after the press, the bound is " + std::to_string(kFreezeBoundMs) + " ms");
    ExpectFreezeWithin(c, probe.Stop(), "5,000 windows above the browser");
}

} // namespace

std::vector<Case> NeighbourCases(const Config& config) {
    return {
        {"the viewer after SourceCapture hangs", [&](CaseContext& c) { FollowerHangs(c, config); }},
        {"a copy whose owner does not render it (never, after 20 s, dies after 8 s)",
         [&](CaseContext& c) {
             OwnerDoesNotRender(
                 c, config,
                 {{"never answers", DelayedCopyArguments(L"forever"), OwnerCountedHung},
                  {"answers after 20 s", DelayedCopyArguments(std::to_wstring(kOwnerWakesMs)),
                   OwnerWakes},
                  {"dies after 8 s",
                   DelayedCopyArguments(std::to_wstring(kOwnerDiesMs) + L" --die"), OwnerDies}});
         }},
        {"a forged WM_CHANGECBCHAIN while SourceCapture is last in the chain",
         [&](CaseContext& c) { ForgedChainMessage(c, config); }},
        {"200 posted WM_DRAWCLIPBOARD while text is on the clipboard",
         [&](CaseContext& c) { PostedNotificationFlood(c, config); }},
        {"5,000 top-level windows of another program above the browser",
         [&](CaseContext& c) { CrowdAboveTheBrowser(c, config); }},
        {"the viewer before SourceCapture dies or hangs without leaving the chain",
         [&](CaseContext& c) { HeadDiesOrHangs(c, config); }},
        {"a press while the owner of an unread delayed copy hangs",
         [&](CaseContext& c) {
             OwnerDoesNotRender(
                 c, config,
                 {{"never answers, pressed at once", DelayedCopyArguments(L"forever"), nullptr}});
         }},
    };
}

} // namespace stress
