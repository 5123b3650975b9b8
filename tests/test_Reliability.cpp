// Faults and load in the simulated desktop: a clipboard that another program holds, browsers
// that misbehave, viewers that come and go around ours, huge and odd clipboard texts, and
// thousands of captures in a row without growth.
#include "CaptureFixture.h"
#include "app/Unit1.h"
#include "capture/Messages.h"
#include "vcl/TApplication.h"
#include "vcl/TClipboard.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

// Every allocation of this program through operator new (each plain, array and nothrow form;
// the over-aligned forms keep the library's own pairs), counted with its size in a header in
// front of the block.
namespace {
std::atomic<size_t> gLiveBytes{0};
constexpr size_t kHeader = alignof(std::max_align_t);
size_t LiveBytes() {
    return gLiveBytes.load();
}
} // namespace

void* operator new(size_t n) {
    auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = n;
    gLiveBytes += n;
    return block + kHeader;
}
void* operator new[](size_t n) {
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return operator new(n, std::nothrow);
}
void operator delete(void* p) noexcept {
    if (!p)
        return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    gLiveBytes -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}

namespace {

using sim::desktop;

constexpr char16_t kPage[] = u"<html>\n<body>page</body>\n</html>\n";
constexpr char16_t kPageShown[] = u"<html>\r\n<body>page</body>\r\n</html>\r\n";

class ReliabilityTest : public CaptureFixture {
protected:
    size_t F4Count(const sim::SimBrowser& b) {
        return static_cast<size_t>(std::count(b.shortcuts.begin(), b.shortcuts.end(), "Ctrl+F4"));
    }
};

TEST_F(ReliabilityTest, AHeldClipboardIsShownEachTimeAndTheNextCaptureWorks) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram holder;
    Start();
    auto& shown = desktop().messageBoxes;
    for (int round = 1; round <= 20; ++round) {
        // Held at the press: the press ends at once.
        desktop().HoldClipboard(holder.hwnd());
        ASSERT_TRUE(Capture());
        desktop().ReleaseClipboard();
        ASSERT_EQ(shown.size(), static_cast<size_t>(round)) << "round " << round;
        ASSERT_TRUE(browser.shortcuts.empty()) << "no key after a failed press";
        // Held when the copy lands: the capture copies again once it is free.
        bool held = false;
        browser.onShortcut = [&](const std::string& s) {
            if (s == "Ctrl+C" && !std::exchange(held, true)) {
                desktop().HoldClipboard(holder.hwnd());
                desktop().After(300, [] { desktop().ReleaseClipboard(); });
            }
        };
        ASSERT_TRUE(Capture());
        browser.onShortcut = nullptr;
        ASSERT_EQ(MemoText(), kPageShown) << "round " << round;
        ASSERT_EQ(browser.tabs.size(), 1u) << "round " << round;
        ASSERT_EQ(shown.size(), static_cast<size_t>(round));
        ASSERT_EQ(F4Count(browser), 1u);
        browser.shortcuts.clear();
    }
    for (const sim::MessageBoxShown& box : shown)
        EXPECT_NE(box.text.find(u"clipboard"), std::u16string::npos);
    EXPECT_EQ(desktop().OpenProcessHandles(), 0);
}

TEST_F(ReliabilityTest, ABrowserThatNeverCopiesSendsNothingMore) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram editor;
    browser.inert = true;
    Start();
    ASSERT_TRUE(Capture());
    desktop().foreground = editor.hwnd(); // the user went on in another program
    desktop().ClearJournal();
    editor.Copy(u"x");
    desktop().RunFor(1000);
    EXPECT_TRUE(desktop().KeyEvents().empty());
    EXPECT_TRUE(editor.keysDown.empty());
    EXPECT_EQ(MemoText(), u"x");
}

TEST_F(ReliabilityTest, ABrowserThatCopiesTwiceClosesOnlyItsSourceTab) {
    sim::SimBrowser browser(kPage);
    browser.copiesPerCopy = 2;
    Start();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Capture());
        ASSERT_EQ(F4Count(browser), static_cast<size_t>(i + 1));
        ASSERT_EQ(browser.tabs.size(), 1u);
    }
}

// Viewers of other programs join and leave before, after and around ours, in every order;
// after each step every viewer still in the chain receives every change.
// After the user copies from our text box, a window of our thread owns the clipboard, and
// Wine makes the calls that reach the owner from elsewhere (our clipboard worker's clear, the
// browser's copy) wait until our thread takes in messages. The next capture must wait for
// neither: it takes as long as one after no such copy, and our thread is never held.
TEST_F(ReliabilityTest, ACopyFromOurTextBoxHoldsNeitherOurThreadNorTheNextCapture) {
    DWORD plain = 0; // the second capture's time without the copy
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied from the text box" : "no copy");
        TearDown();
        SetUp();
        sim::SimBrowser browser(kPage);
        Start();
        ASSERT_TRUE(Capture());
        ASSERT_EQ(MemoText(), kPageShown);

        HWND memo = Form1->Memo1->Handle();
        desktop().longestBlock = 0;
        if (copy) {
            SendMessageW(memo, EM_SETSEL, 0, -1);
            SendMessageW(memo, WM_COPY, 0, 0); // the user's Ctrl+C in the text box
            ASSERT_EQ(GetClipboardOwner(), memo);
        }
        desktop().RunFor(1000);
        EXPECT_EQ(desktop().ClipboardText(), copy ? kPageShown : kPage);
        EXPECT_EQ(MemoText(), kPageShown);

        browser.source = u"<p>second</p>\n";
        const DWORD begin = desktop().now;
        ASSERT_TRUE(Capture());
        const DWORD took = desktop().now - begin;
        EXPECT_EQ(MemoText(), u"<p>second</p>\r\n");
        EXPECT_EQ(F4Count(browser), 2u);
        EXPECT_LT(desktop().longestBlock, 100u);
        if (copy)
            EXPECT_LE(took, plain + 20) << "without the copy " << plain << " ms, with it " << took;
        else
            plain = took;
    }
}

TEST_F(ReliabilityTest, TheViewerChainStaysWholeInEveryOrder) {
    enum Step { JoinA, JoinB, LeaveA, LeaveB, StartUs, StopUs };
    std::vector<Step> steps = {JoinA, JoinB, LeaveA, LeaveB, StartUs, StopUs};
    std::sort(steps.begin(), steps.end());
    int orders = 0;
    do {
        auto pos = [&](Step s) { return std::find(steps.begin(), steps.end(), s) - steps.begin(); };
        if (pos(JoinA) > pos(LeaveA) || pos(JoinB) > pos(LeaveB) || pos(StartUs) > pos(StopUs))
            continue;
        ++orders;
        SetUp();
        sim::ForeignViewer a, b;
        sim::OtherProgram editor;
        bool usIn = false;
        for (Step s : steps) {
            switch (s) {
            case JoinA:
                a.Join();
                break;
            case JoinB:
                b.Join();
                break;
            case LeaveA:
                a.Leave();
                break;
            case LeaveB:
                b.Leave();
                break;
            case StartUs:
                Start();
                usIn = true;
                break;
            case StopUs:
                delete Form1;
                Form1 = nullptr;
                usIn = false;
                break;
            }
            Pump();
            int da = a.drawCount, db = b.drawCount;
            if (usIn)
                Form1->Memo1->Lines().SetText(u"-");
            editor.Copy(u"change");
            Pump();
            ASSERT_EQ(a.drawCount, da + (a.joined() ? 1 : 0)) << "order " << orders;
            ASSERT_EQ(b.drawCount, db + (b.joined() ? 1 : 0)) << "order " << orders;
            ASSERT_TRUE(!usIn || MemoText() == u"change") << "order " << orders;
        }
        delete Form1;
        Form1 = nullptr;
    } while (std::next_permutation(steps.begin(), steps.end()));
    EXPECT_EQ(orders, 90);
}

TEST_F(ReliabilityTest, AViewerLeavingDuringOurNotificationKeepsTheChainWhole) {
    sim::ForeignViewer after, before;
    sim::OtherProgram editor;
    after.Join(); // after ours in the chain
    Start();
    before.Join(); // before ours
    sim::ForeignViewer* leaving = &after;
    bool left = false;
    // The viewer after ours leaves while our handler runs (it runs before the notification
    // goes on), and then a viewer before ours leaves too.
    Form1->Memo1->Lines().SetText(u"-");
    desktop().Get(Form1->Handle()); // the form exists
    before.onDraw = [&] {
        if (!left) {
            left = true;
            leaving->Leave();
        }
    };
    editor.Copy(u"one");
    Pump();
    EXPECT_EQ(MemoText(), u"one");
    before.onDraw = nullptr;
    before.Leave();
    sim::ForeignViewer last;
    last.Join();
    int drawn = last.drawCount;
    editor.Copy(u"two");
    Pump();
    EXPECT_EQ(MemoText(), u"two");
    EXPECT_EQ(last.drawCount, drawn + 1);
    EXPECT_EQ(after.drawCount, 1) << "only its own join, before it left";
}

TEST_F(ReliabilityTest, HugeAndOddClipboardTextsLandWholeUpToTheirFirstNul) {
    sim::OtherProgram editor;
    Start();
    std::u16string huge(32u * 1024 * 1024, u'x'); // 64 MiB of UTF-16
    for (size_t i = 100; i < huge.size(); i += 100)
        huge[i] = u'\n';
    editor.Copy(huge);
    Pump();
    std::u16string shown = MemoText();
    auto breaks = static_cast<size_t>(std::count(huge.begin(), huge.end(), u'\n'));
    EXPECT_EQ(shown.size(), huge.size() + breaks);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), u'\r'), static_cast<std::ptrdiff_t>(breaks));
    EXPECT_TRUE(desktop().messageBoxes.empty());

    std::u16string withNul = u"before";
    withNul += u'\0';
    withNul += u"after";
    editor.Copy(withNul);
    Pump();
    EXPECT_EQ(MemoText(), u"before");
}

// Bytes that this test program holds through operator new now, for a bound on growth. The
// program counts them itself (operator new below), so large blocks and sanitizer builds are
// counted like any other.
size_t HeapInUse() {
    return LiveBytes();
}

TEST_F(ReliabilityTest, TenThousandCapturesInARowDoNotGrow) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram editor;
    Start();
    auto capture = [&](int i) {
        ASSERT_TRUE(Capture());
        if (i % 2)
            editor.Copy(u"other program's text"); // a change outside the capture
        Pump();
        desktop().ClearJournal();
        browser.shortcuts.clear();
        browser.toPageTab.clear();
    };
    for (int i = 0; i < 100; ++i)
        capture(i); // warm up: everything made once is made
    size_t windows = desktop().WindowCount(sim::kOurPid);
    size_t fonts = desktop().fonts.size();
    int globals = desktop().liveGlobals;
    size_t heap = HeapInUse();
    for (int i = 0; i < 10000; ++i) {
        capture(i);
        ASSERT_TRUE(i % 2 || MemoText() == kPageShown) << "capture " << i;
    }
    EXPECT_EQ(desktop().WindowCount(sim::kOurPid), windows);
    EXPECT_EQ(desktop().fonts.size(), fonts);
    EXPECT_EQ(desktop().liveGlobals, globals);
    EXPECT_EQ(desktop().OpenProcessHandles(), 0);
    EXPECT_EQ(desktop().OpenSnapshotHandles(), 0);
    EXPECT_EQ(browser.tabs.size(), 1u);
    EXPECT_EQ(browser.tabsClosed, 10100);
    // Bound: 64 KiB of heap growth over ten thousand captures, that is nothing per capture.
    EXPECT_LT(HeapInUse(), heap + 64 * 1024);
    EXPECT_TRUE(desktop().messageBoxes.empty());
}

// --- neighbours that hang, die or flood us -------------------------------------------------

// Other programs' viewers on both sides of ours, each of which must hear of every change.
class NeighboursTest : public ReliabilityTest {
protected:
    // Our viewer joins between `after` (joined before us) and `before` (joined after us).
    void StartBetween(sim::ForeignViewer& after, sim::ForeignViewer& before) {
        after.Join();
        Start();
        before.Join();
        Pump();
        changes = desktop().clipChanges;
        afterDraws = after.drawCount;
        beforeDraws = before.drawCount;
    }
    // The changes since StartBetween that `viewer` has not heard of.
    int Unheard(const sim::ForeignViewer& viewer, int draws) const {
        return desktop().clipChanges - changes - (viewer.drawCount - draws);
    }
    // A fresh desktop and no form, for the next case of a table.
    void Again() {
        TearDown();
        SetUp();
    }
    int changes = 0, afterDraws = 0, beforeDraws = 0;
};

// A copy with delayed rendering whose owner does not answer: SourceCapture asks the owner
// first and does not read a copy that it would have to wait for, whether it waits for the
// next copy or is inside a capture. Memo1 keeps what it showed; the next capture is exact.
TEST_F(NeighboursTest, ACopyWhoseOwnerDoesNotRenderHoldsUsAtMostTwoSeconds) {
    struct Case {
        const char* name;
        std::function<void(sim::DelayedRenderer&)> fault;
    } cases[] = {
        {"never answers", [](sim::DelayedRenderer& r) { r.Hang(); }},
        {"answers after 20 s", [](sim::DelayedRenderer& r) { r.Hang(20000); }},
        {"killed after 8 s",
         [](sim::DelayedRenderer& r) {
             r.Hang();
             r.DieAfter(8000);
         }},
        {"renders nothing", [](sim::DelayedRenderer& r) { r.renders = false; }},
    };
    for (const Case& c : cases) {
        for (bool duringCapture : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (duringCapture ? ", during a capture" : ", idle"));
            Again();
            sim::SimBrowser browser(kPage);
            sim::ForeignViewer after, before;
            StartBetween(after, before);
            ASSERT_TRUE(Capture());
            ASSERT_EQ(MemoText(), kPageShown);
            sim::DelayedRenderer remote;
            desktop().longestBlock = 0;
            if (duringCapture) {
                // The copy lands while the capture waits for the source tab.
                browser.onShortcut = [&](const std::string& s) {
                    if (s == "Ctrl+U" && remote.Copy(u"remote"))
                        c.fault(remote);
                };
                browser.source = u"<html>second</html>";
                ASSERT_TRUE(Capture());
                browser.onShortcut = nullptr;
                EXPECT_EQ(MemoText(), u"<html>second</html>");
                EXPECT_TRUE(desktop().messageBoxes.empty());
            } else {
                // The viewer after ours hears of the change before the user has read the box.
                int unheardAtBox = -1;
                desktop().onMessageBox = [&] { unheardAtBox = Unheard(after, afterDraws); };
                ASSERT_TRUE(remote.Copy(u"remote"));
                c.fault(remote);
                // The read goes on off the window's thread: its clipboard calls wait for the
                // hung owner (5 s), then for its answer before reading (2 s).
                desktop().RunFor(8000);
                desktop().onMessageBox = nullptr;
                EXPECT_EQ(MemoText(), kPageShown) << "Memo1 keeps what it showed";
                ASSERT_EQ(desktop().messageBoxes.size(), 1u);
                EXPECT_EQ(desktop().messageBoxes[0].text, capture::kUnreadable);
                EXPECT_EQ(unheardAtBox, 0);
            }
            EXPECT_EQ(browser.tabs.size(), 1u);

            // The next press comes while the owner may still hang: emptying the clipboard
            // would make us wait for its answer.
            desktop().messageBoxes.clear();
            browser.source = kPage;
            ASSERT_TRUE(Capture());
            EXPECT_EQ(MemoText(), kPageShown) << "the next capture is exact";
            EXPECT_TRUE(desktop().messageBoxes.empty());
            EXPECT_LE(desktop().longestBlock, 2000u);
            EXPECT_EQ(Unheard(after, afterDraws), 0);
            EXPECT_EQ(Unheard(before, beforeDraws), 0);
        }
    }
}

// The viewer before ours goes or hangs without leaving the chain: the change that the chain
// no longer brings is found at the capture's next look, ours joins the chain again without
// waiting on that viewer, and the viewer after ours hears of every change from then on.
TEST_F(NeighboursTest, AViewerBeforeOursThatDiesOrHangsDoesNotMakeUsOrOurFollowerDeaf) {
    struct Case {
        const char* name;
        std::function<void(sim::ForeignViewer&)> fault;
    } cases[] = {
        {"dies", [](sim::ForeignViewer& v) { v.Die(); }},
        {"hangs", [](sim::ForeignViewer& v) { desktop().Get(v.hwnd()).hung = true; }},
        {"hangs for 3 s",
         [](sim::ForeignViewer& v) {
             desktop().Get(v.hwnd()).hung = true;
             HWND h = v.hwnd();
             desktop().After(3000, [h] { desktop().Get(h).hung = false; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Again();
        sim::SimBrowser browser(kPage);
        sim::OtherProgram editor;
        sim::ForeignViewer after, before;
        StartBetween(after, before);
        c.fault(before);
        desktop().longestBlock = 0;
        ASSERT_TRUE(Capture());
        EXPECT_EQ(MemoText(), kPageShown);
        EXPECT_EQ(browser.tabs.size(), 1u);
        EXPECT_LE(desktop().longestBlock, 2000u);

        // From here on every change reaches us and our follower, once.
        int changesNow = desktop().clipChanges;
        int heard = after.drawCount;
        editor.Copy(u"idle copy");
        Pump();
        EXPECT_EQ(MemoText(), u"idle copy");
        ASSERT_TRUE(Capture());
        EXPECT_EQ(MemoText(), kPageShown);
        EXPECT_EQ(after.drawCount - heard, desktop().clipChanges - changesNow);
        EXPECT_TRUE(desktop().messageBoxes.empty());
    }
}

// Notifications posted in a flood while text is on the clipboard are no changes: the change
// handler does not run for them, every viewer after ours still gets what we pass on, and the
// next capture is exact.
TEST_F(NeighboursTest, AFloodOfPostedNotificationsRunsNoChangeHandler) {
    sim::SimBrowser browser(kPage);
    sim::ForeignViewer after, before;
    StartBetween(after, before);
    ASSERT_TRUE(Capture());
    HWND detector = before.next();
    ASSERT_NE(detector, nullptr);
    int shown = desktop().Get(Form1->Memo1->Handle()).setTextCount;
    int heard = after.drawCount;
    for (int i = 0; i < 200; ++i)
        PostMessageW(detector, WM_DRAWCLIPBOARD, 0, 0);
    desktop().RunFor(100);
    EXPECT_EQ(desktop().Get(Form1->Memo1->Handle()).setTextCount, shown);
    EXPECT_EQ(after.drawCount - heard, 200) << "passed on all the same";
    EXPECT_TRUE(desktop().messageBoxes.empty());
    ASSERT_TRUE(Capture());
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(Unheard(before, beforeDraws), 0);
}

// The viewer after ours hangs: each notification we pass on costs a bounded wait, a press in
// that time goes through, and the viewer before ours hears of every change.
TEST_F(NeighboursTest, AHungFollowerHoldsEachNotificationAtMostTwoSeconds) {
    sim::SimBrowser browser(kPage);
    sim::ForeignViewer after, before;
    StartBetween(after, before);
    desktop().Get(after.hwnd()).hung = true;
    desktop().longestBlock = 0;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Capture());
        EXPECT_EQ(MemoText(), kPageShown) << "round " << round;
        EXPECT_EQ(browser.tabs.size(), 1u);
    }
    EXPECT_LE(desktop().longestBlock, 2000u);
    EXPECT_EQ(Unheard(before, beforeDraws), 0);
    EXPECT_TRUE(desktop().messageBoxes.empty());
}

// A change while we pass the one before on to a hung follower: its notification reaches us
// inside that wait, and passing it on must not add a bound of its own to the time our thread
// takes in nothing posted (the user's input, repaints). Once the follower answers again it is
// waited for in full.
TEST_F(NeighboursTest, AChangeInsideAPassOnToAHungFollowerAddsNoWaitOfItsOwn) {
    sim::ForeignViewer after;
    after.Join();
    Start();
    Pump();
    desktop().Get(after.hwnd()).hung = true;
    sim::OtherProgram editor, other;
    desktop().After(1000, [&] { ASSERT_TRUE(other.Copy(u"second")); });
    ASSERT_TRUE(editor.Copy(u"first"));
    desktop().longestBlock = 0;
    desktop().RunFor(4000);
    EXPECT_EQ(MemoText(), u"second");
    EXPECT_LE(desktop().longestBlock, 1600u) << "the second notification waited a bound of its own";
    desktop().Get(after.hwnd()).hung = false;
    const int heard = after.drawCount;
    ASSERT_TRUE(editor.Copy(u"third"));
    desktop().RunFor(100);
    EXPECT_EQ(after.drawCount - heard, 1);
    EXPECT_EQ(MemoText(), u"third");
}

// Another program forges WM_CHANGECBCHAIN (0, our own window) while ours is the chain's last
// window: ours does not take itself for its follower, so a change is handled once and never
// sent back to ourselves.
TEST_F(NeighboursTest, AForgedChainMessageWhileWeAreLastChangesNothing) {
    sim::SimBrowser browser(kPage);
    sim::OtherProgram forger;
    sim::ForeignViewer after, before;
    StartBetween(after, before);
    after.Leave(); // ours is the last window now
    Pump();
    HWND detector = before.next();
    ASSERT_NE(detector, nullptr);
    {
        sim::Desktop::As as(desktop(), desktop().Get(forger.hwnd()).pid);
        desktop().Send(detector, WM_CHANGECBCHAIN, 0, reinterpret_cast<LPARAM>(detector));
    }
    Pump();
    int shown = desktop().Get(Form1->Memo1->Handle()).setTextCount;
    forger.Copy(u"one change");
    Pump();
    EXPECT_EQ(MemoText(), u"one change");
    EXPECT_EQ(desktop().Get(Form1->Memo1->Handle()).setTextCount, shown + 1);
    ASSERT_TRUE(Capture());
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(Unheard(before, beforeDraws), 0);
}

// The usual path for a browser that renders its copy only when it is read.
TEST_F(NeighboursTest, ACopyRenderedWhenReadIsCapturedExactly) {
    sim::SimBrowser browser(kPage);
    browser.delayedRendering = true;
    sim::ForeignViewer after, before;
    StartBetween(after, before);
    ASSERT_TRUE(Capture());
    EXPECT_EQ(MemoText(), kPageShown);
    EXPECT_EQ(browser.tabs.size(), 1u);
    EXPECT_GE(browser.renderRequests, 1);
    EXPECT_TRUE(desktop().messageBoxes.empty());
    EXPECT_EQ(Unheard(after, afterDraws), 0);
    EXPECT_EQ(Unheard(before, beforeDraws), 0);
}

// A program that puts only CF_TEXT (or CF_OEMTEXT) on the clipboard: the system makes the
// Unicode text from it, and that is what shows.
TEST_F(NeighboursTest, TextCopiedInAnOlderFormatShows) {
    sim::OtherProgram editor;
    Start();
    struct Case {
        UINT format;
        const char16_t* shown;
    } cases[] = {
        {CF_TEXT, u"caf\u201a line\r\nnext"},    // 0x82 in the ANSI code page
        {CF_OEMTEXT, u"caf\u00e9 line\r\nnext"}, // and in the OEM one
    };
    for (const Case& c : cases) {
        sim::Desktop& d = desktop();
        DWORD pid = d.Get(editor.hwnd()).pid;
        {
            sim::Desktop::As as(d, pid);
            ASSERT_TRUE(d.ClipOpen(pid, editor.hwnd()));
            d.ClipEmpty(pid);
            const char text[] = "caf\x82 line\nnext";
            d.ClipSet(pid, c.format, d.NewGlobal(text, sizeof text));
            d.ClipClose(pid);
        }
        Pump();
        EXPECT_EQ(MemoText(), c.shown) << c.format;
    }
    EXPECT_TRUE(desktop().messageBoxes.empty());
}

} // namespace
