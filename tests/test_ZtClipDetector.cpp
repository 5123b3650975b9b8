// TZtClipDetector in the simulated desktop's clipboard viewer chain: joining and leaving as
// the handler is assigned, the chain messages, and other programs' viewers around ours.
#include "clipboard/ZtClipDetector.h"
#include "vcl/Exception.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Reads the detector's private fields.
struct TZtClipDetectorPeer {
    static HWND Next(const TZtClipDetector& d) { return d.hNextClipViewer; }
    static const vcl::TNotifyEvent& Handler(const TZtClipDetector& d) { return d.FOnClipChange; }
    static bool SettingViewer(const TZtClipDetector& d) { return d.SettingViewer; }
    static bool IgnoreFirst(const TZtClipDetector& d) { return d.FIgnoreFirst; }
    static HWND Wnd(const TZtClipDetector& d) { return d.hWnd.get(); }
};

namespace {

using Peer = TZtClipDetectorPeer;
using sim::desktop;
using sim::H;
using ChainCall = sim::Desktop::ChainCall;

constexpr char16_t kCannotAllocate[] = u"TZtClipDetector.SetOnClipChange: Cannot Allocate HWnd";

// The object behind a handler: it counts the calls and notes them in a shared log.
struct Listener {
    explicit Listener(std::vector<std::string>* log = nullptr, std::string name = "handler")
        : log(log), name(std::move(name)) {}
    void Changed(vcl::TObject* sender) {
        senders.push_back(sender);
        if (log)
            log->push_back(name);
    }
    void Fails(vcl::TObject*) { throw vcl::Exception(u"The handler failed."); }
    vcl::TNotifyEvent Event() { return vcl::TNotifyEvent::Of<&Listener::Changed>(this); }
    vcl::TNotifyEvent FailingEvent() { return vcl::TNotifyEvent::Of<&Listener::Fails>(this); }

    std::vector<std::string>* log;
    std::string name;
    std::vector<vcl::TObject*> senders;
};

// Another program's window that takes the place of the next viewer and records what reaches it.
struct Recorder {
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Message&) const = default;
    };
    explicit Recorder(std::vector<std::string>* log = nullptr) : log(log) {
        pid = desktop().AddProcess(u"C:\\Tools\\recorder.exe");
        hwnd = desktop().AddForeignWindow(
            pid,
            [this](HWND, UINT m, WPARAM w, LPARAM l) {
                got.push_back({m, w, l});
                if (this->log)
                    this->log->push_back("next");
                return answer;
            },
            false);
    }
    // Becomes the chain's first viewer, so that the detector joining next takes it as its
    // follower; what reaches it during its own join is forgotten.
    void Join() {
        sim::Desktop::As as(desktop(), pid);
        desktop().ChainJoin(pid, hwnd);
        got.clear();
    }
    std::vector<std::string>* log;
    DWORD pid;
    HWND hwnd;
    LRESULT answer = 0;
    std::vector<Message> got;
};

class DetectorTest : public ::testing::Test {
protected:
    void SetUp() override { sim::Reset(); }

    static size_t OurWindows() { return desktop().WindowCount(sim::kOurPid); }
    static HWND FirstViewer() { return desktop().clipViewer; }
    static const std::vector<ChainCall>& ChainCalls() { return desktop().chainCalls; }

    // A clipboard change made by our own thread: our viewer hears of it inside CloseClipboard
    // when it is first in the chain, else through the viewers before it, once our thread
    // takes in messages again.
    static void ChangeByUs() {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        desktop().Pump();
    }
    // A change made by another program reaches our thread when it takes in messages.
    static void ChangeByOther() {
        sim::OtherProgram other;
        ASSERT_TRUE(other.Copy(u"text"));
        desktop().Pump();
    }
};

TEST_F(DetectorTest, ANewComponentIsDetachedWithIgnoreFirstSet) {
    vcl::TComponent owner(nullptr);
    size_t windows = OurWindows();
    TZtClipDetector d(&owner);

    EXPECT_TRUE(d.IgnoreFirst());
    EXPECT_TRUE(Peer::IgnoreFirst(d));
    EXPECT_FALSE(d.OnClipChange().Assigned());
    EXPECT_EQ(Peer::Handler(d), vcl::TNotifyEvent());
    EXPECT_EQ(Peer::Wnd(d), nullptr);
    EXPECT_EQ(Peer::Next(d), nullptr);
    EXPECT_FALSE(Peer::SettingViewer(d));
    EXPECT_EQ(OurWindows(), windows);
    EXPECT_EQ(FirstViewer(), nullptr);
    EXPECT_TRUE(ChainCalls().empty());
}

// The join: one window, first in the chain; the notification that arrives during it raises the
// event only with IgnoreFirst False and goes no further; every later one raises it.
TEST_F(DetectorTest, TheFirstHandlerJoinsTheChainWithOneWindow) {
    struct Case {
        bool ignoreFirst;
        bool viewerBefore; // another program's viewer was first in the chain
    };
    for (Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "IgnoreFirst " << c.ignoreFirst << ", viewer before " << c.viewerBefore);
        sim::Reset();
        sim::ForeignViewer viewer;
        if (c.viewerBefore)
            viewer.Join();
        int viewerDraws = viewer.drawCount;
        size_t windows = OurWindows();
        Listener l;
        TZtClipDetector d(nullptr);
        d.IgnoreFirst(c.ignoreFirst);

        d.OnClipChange(l.Event());

        HWND wnd = Peer::Wnd(d);
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(desktop().Get(wnd).pid, sim::kOurPid);
        EXPECT_EQ(OurWindows(), windows + 1);
        EXPECT_EQ(ChainCalls(), (std::vector<ChainCall>{{ChainCall::Join, wnd}}));
        EXPECT_EQ(FirstViewer(), wnd);
        EXPECT_EQ(Peer::Next(d), c.viewerBefore ? viewer.hwnd() : nullptr);
        EXPECT_EQ(d.OnClipChange(), l.Event());
        EXPECT_FALSE(Peer::SettingViewer(d));
        EXPECT_EQ(l.senders.size(), c.ignoreFirst ? 0u : 1u);
        EXPECT_EQ(viewer.drawCount, viewerDraws); // the join-time notification is not sent on
        EXPECT_EQ(desktop().clipChanges, 0);

        ChangeByUs();
        ChangeByOther();
        EXPECT_EQ(l.senders.size(), c.ignoreFirst ? 2u : 3u);
        for (vcl::TObject* sender : l.senders)
            EXPECT_EQ(sender, &d);
        EXPECT_EQ(viewer.drawCount, viewerDraws + (c.viewerBefore ? 2 : 0));
    }
}

TEST_F(DetectorTest, ASecondHandlerReplacesTheFirstWithoutASecondJoin) {
    Listener first, second;
    TZtClipDetector d(nullptr);
    d.OnClipChange(first.Event());
    HWND wnd = Peer::Wnd(d);
    sim::ForeignViewer before; // joins after ours: first in the chain, ours follows it
    before.Join();
    size_t windows = OurWindows();
    // A second join would now raise the event at once.
    d.IgnoreFirst(false);

    d.OnClipChange(second.Event());

    EXPECT_EQ(Peer::Wnd(d), wnd);
    EXPECT_EQ(OurWindows(), windows);
    EXPECT_EQ(ChainCalls().size(), 1u);
    EXPECT_EQ(FirstViewer(), before.hwnd());
    EXPECT_EQ(Peer::Next(d), nullptr);
    EXPECT_EQ(d.OnClipChange(), second.Event());
    EXPECT_TRUE(first.senders.empty());
    EXPECT_TRUE(second.senders.empty());

    ChangeByUs();
    EXPECT_TRUE(first.senders.empty());
    EXPECT_EQ(second.senders.size(), 1u);
}

TEST_F(DetectorTest, AnAbsentHandlerLeavesTheChainAndAHandlerAfterwardsJoinsAgain) {
    sim::ForeignViewer after; // joined first, so it follows ours in the chain
    after.Join();
    Listener l;
    TZtClipDetector d(nullptr);
    d.OnClipChange(l.Event());
    HWND wnd = Peer::Wnd(d);
    size_t windows = OurWindows();

    d.OnClipChange(vcl::TNotifyEvent());

    EXPECT_EQ(ChainCalls().back(), (ChainCall{ChainCall::Leave, wnd, after.hwnd()}));
    EXPECT_EQ(ChainCalls().size(), 2u);
    EXPECT_EQ(desktop().Find(wnd), nullptr);
    EXPECT_EQ(OurWindows(), windows - 1);
    EXPECT_EQ(Peer::Wnd(d), nullptr);
    EXPECT_EQ(Peer::Next(d), nullptr);
    EXPECT_EQ(Peer::Handler(d), vcl::TNotifyEvent());
    EXPECT_EQ(FirstViewer(), after.hwnd());

    // Out of the chain: no more events, and the other viewer still hears of every change.
    int draws = after.drawCount;
    ChangeByUs();
    ChangeByOther();
    EXPECT_TRUE(l.senders.empty());
    EXPECT_EQ(after.drawCount, draws + 2);

    // Joining again: a new window, first in the chain, followed by the same viewer; the
    // notification of this join, too, goes no further.
    draws = after.drawCount;
    d.OnClipChange(l.Event());
    HWND again = Peer::Wnd(d);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(desktop().Find(again), nullptr);
    EXPECT_EQ(OurWindows(), windows);
    EXPECT_EQ(ChainCalls().back(), (ChainCall{ChainCall::Join, again}));
    EXPECT_EQ(FirstViewer(), again);
    EXPECT_EQ(Peer::Next(d), after.hwnd());
    EXPECT_TRUE(l.senders.empty());
    EXPECT_EQ(after.drawCount, draws);

    ChangeByOther();
    EXPECT_EQ(l.senders.size(), 1u);
    EXPECT_EQ(after.drawCount, draws + 1);
}

TEST_F(DetectorTest, AnAbsentHandlerWhileDetachedChangesNothing) {
    Listener l;
    TZtClipDetector d(nullptr);
    size_t windows = OurWindows();

    d.OnClipChange(vcl::TNotifyEvent());
    EXPECT_TRUE(ChainCalls().empty());
    EXPECT_EQ(OurWindows(), windows);
    EXPECT_EQ(Peer::Wnd(d), nullptr);
    EXPECT_EQ(Peer::Next(d), nullptr);

    // Nor after a leave: the first absent handler left, the second finds nothing to do.
    d.OnClipChange(l.Event());
    d.OnClipChange(vcl::TNotifyEvent());
    size_t calls = ChainCalls().size();
    d.OnClipChange(vcl::TNotifyEvent());
    EXPECT_EQ(ChainCalls().size(), calls);
    EXPECT_EQ(OurWindows(), windows);
}

TEST_F(DetectorTest, InDesignModeAHandlerIsOnlyStored) {
    Listener l;
    size_t windows = OurWindows();
    {
        TZtClipDetector d(nullptr);
        d.SetDesigning(true);
        d.IgnoreFirst(false);

        d.OnClipChange(l.Event());
        EXPECT_EQ(d.OnClipChange(), l.Event());
        EXPECT_EQ(Peer::Wnd(d), nullptr);
        EXPECT_EQ(OurWindows(), windows);
        ChangeByUs();
        EXPECT_TRUE(l.senders.empty());

        d.OnClipChange(vcl::TNotifyEvent());
        EXPECT_FALSE(d.OnClipChange().Assigned());
        d.OnClipChange(l.Event());
    }
    EXPECT_TRUE(ChainCalls().empty());
    EXPECT_TRUE(l.senders.empty());
    EXPECT_EQ(OurWindows(), windows);
}

TEST_F(DetectorTest, AWindowThatCannotBeMadeLeavesTheComponentDetached) {
    sim::ForeignViewer viewer;
    viewer.Join();
    Listener l;
    TZtClipDetector d(nullptr);
    d.IgnoreFirst(false);
    size_t windows = OurWindows();
    desktop().failWindowCreations = 1;

    try {
        d.OnClipChange(l.Event());
        ADD_FAILURE() << "no exception";
    } catch (const vcl::EOutOfResources& e) {
        EXPECT_EQ(e.Message(), kCannotAllocate);
    }
    EXPECT_EQ(Peer::Wnd(d), nullptr);
    EXPECT_FALSE(d.OnClipChange().Assigned());
    EXPECT_FALSE(Peer::SettingViewer(d));
    EXPECT_EQ(OurWindows(), windows);
    EXPECT_TRUE(ChainCalls().empty());
    EXPECT_EQ(FirstViewer(), viewer.hwnd());
    EXPECT_TRUE(l.senders.empty());

    // Nothing was left half made: the next assignment joins as the first would have.
    d.OnClipChange(l.Event());
    EXPECT_NE(Peer::Wnd(d), nullptr);
    EXPECT_EQ(Peer::Next(d), viewer.hwnd());
    EXPECT_EQ(l.senders.size(), 1u);
}

// --- the chain messages ----------------------------------------------------------------------

TEST_F(DetectorTest, DrawClipboardRunsTheHandlerThenPassesItOnWithZeroParameters) {
    std::vector<std::string> log;
    Recorder next(&log);
    next.Join();
    next.answer = 55; // ignored
    Listener l(&log);
    TZtClipDetector d(nullptr);
    d.OnClipChange(l.Event());
    ASSERT_EQ(Peer::Next(d), next.hwnd);
    log.clear();

    ++desktop().clipSequence; // the clipboard changed
    EXPECT_EQ(SendMessageW(Peer::Wnd(d), WM_DRAWCLIPBOARD, 7, 9), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"handler", "next"}));
    EXPECT_EQ(next.got, (std::vector<Recorder::Message>{{WM_DRAWCLIPBOARD, 0, 0}}));

    // Every other message goes to the default procedure.
    std::u16string text = u"hidden";
    EXPECT_EQ(
        SendMessageW(Peer::Wnd(d), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(winapi::as_wcstr(text))),
        TRUE);
    EXPECT_EQ(desktop().Get(Peer::Wnd(d)).text, text);
    EXPECT_EQ(next.got.size(), 1u);
}

TEST_F(DetectorTest, ChangeCbChainTakesTheNewFollowerOrPassesTheMessageOn) {
    enum Replacement { Beyond, NoWindow, Elsewhere }; // lParam: the leaving window's follower
    struct Case {
        const char* name;
        bool withNext;
        bool leavingIsNext; // wParam names the window that follows ours
        Replacement replacement;
        LRESULT result;
        bool nextBecomesReplacement;
        bool sentOn;
    };
    const Case cases[] = {
        {"our follower leaves", true, true, Beyond, 0, true, false},
        {"our follower, the last, leaves", true, true, NoWindow, 0, true, false},
        {"another window leaves", true, false, Elsewhere, 0x1234, false, true},
        {"another window leaves, no follower", false, false, Elsewhere, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Reset();
        Recorder beyond; // the window after our follower
        Recorder next;
        next.answer = beyond.answer = 0x1234;
        if (c.withNext)
            next.Join();
        TZtClipDetector d(nullptr);
        Listener l;
        d.OnClipChange(l.Event());
        HWND follower = Peer::Next(d);
        ASSERT_EQ(follower, c.withNext ? next.hwnd : nullptr);
        HWND leaving = c.leavingIsNext ? follower : H(0x6660);
        HWND replacement = c.replacement == Beyond     ? beyond.hwnd
                           : c.replacement == NoWindow ? nullptr
                                                       : H(0x7770);

        LRESULT result =
            SendMessageW(Peer::Wnd(d), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(leaving),
                         reinterpret_cast<LPARAM>(replacement));

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Peer::Next(d), c.nextBecomesReplacement ? replacement : follower);
        std::vector<Recorder::Message> sent;
        if (c.sentOn)
            sent.push_back({WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(leaving),
                            reinterpret_cast<LPARAM>(replacement)});
        EXPECT_EQ(next.got, sent);
        EXPECT_TRUE(beyond.got.empty());
        EXPECT_TRUE(l.senders.empty());
    }
}

// A notification that comes again for content already reported (posted in a flood, say) is
// passed on, but is no change.
TEST_F(DetectorTest, ANotificationWithoutANewSequenceNumberIsNoChange) {
    Recorder next;
    next.Join();
    TZtClipDetector d(nullptr);
    Listener l;
    d.OnClipChange(l.Event());
    ChangeByUs();
    ASSERT_EQ(l.senders.size(), 1u);
    next.got.clear();
    for (int i = 0; i < 200; ++i)
        PostMessageW(Peer::Wnd(d), WM_DRAWCLIPBOARD, 0, 0);
    desktop().Pump();
    EXPECT_EQ(l.senders.size(), 1u);
    EXPECT_EQ(next.got.size(), 200u) << "every notification is still passed on";
    ChangeByUs();
    EXPECT_EQ(l.senders.size(), 2u);
}

// A follower that does not answer holds us for a bounded time only, and later changes still
// reach us and the rest of the chain.
TEST_F(DetectorTest, AHungFollowerHoldsUsAtMostTwoSeconds) {
    Recorder next;
    next.Join();
    TZtClipDetector d(nullptr);
    Listener l;
    d.OnClipChange(l.Event());
    desktop().Get(next.hwnd).hung = true;
    DWORD before = desktop().now;
    ChangeByUs();
    EXPECT_EQ(l.senders.size(), 1u);
    EXPECT_LE(desktop().now - before, 2000u);
    ChangeByUs();
    EXPECT_EQ(l.senders.size(), 2u);
    EXPECT_LE(desktop().now - before, 4000u);
}

// When the chain fails us (a viewer before ours died without leaving it), a change that no
// notification told of is found by its sequence number, raised once, and we join again.
TEST_F(DetectorTest, AMissedChangeIsRaisedAndTheChainJoinedAgain) {
    TZtClipDetector d(nullptr);
    Listener l;
    d.OnClipChange(l.Event());
    sim::ForeignViewer broken(/*passOn=*/false);
    broken.Join(); // first in the chain now, and passes nothing on
    sim::OtherProgram other;
    ASSERT_TRUE(other.Copy(u"text"));
    desktop().Pump();
    ASSERT_TRUE(l.senders.empty()) << "the broken viewer should have kept it from us";
    EXPECT_FALSE(d.CheckForMissedChange()) << "a notification may still be on its way";
    desktop().Advance(300);
    EXPECT_TRUE(d.CheckForMissedChange());
    EXPECT_EQ(l.senders.size(), 1u);
    EXPECT_FALSE(d.CheckForMissedChange()) << "raised once";
    // Joined again at the head: the next change reaches us through the chain.
    ASSERT_TRUE(other.Copy(u"more"));
    desktop().Pump();
    EXPECT_EQ(l.senders.size(), 2u);
}

// A change whose notification is still on its way to our thread (another program's change
// reaches us when our thread next takes in messages) is not missed: looking again and again
// within the grace raises nothing and rejoins nothing, and the notification then raises it once.
TEST_F(DetectorTest, AChangeWhoseNotificationIsOnItsWayIsNotCountedAsMissed) {
    TZtClipDetector d(nullptr);
    Listener l;
    d.OnClipChange(l.Event());
    size_t joins = ChainCalls().size();
    sim::OtherProgram other;
    ASSERT_TRUE(other.Copy(u"text")); // its notification waits for our thread
    for (DWORD waited = 0; waited <= 200; waited += 50) {
        EXPECT_FALSE(d.CheckForMissedChange()) << waited << " ms after the change";
        desktop().Advance(50);
    }
    EXPECT_TRUE(l.senders.empty());
    EXPECT_EQ(ChainCalls().size(), joins) << "the chain was left and joined again";
    desktop().Pump();
    EXPECT_EQ(l.senders.size(), 1u);
    desktop().Advance(300);
    EXPECT_FALSE(d.CheckForMissedChange()) << "the notification told of it";
    EXPECT_EQ(l.senders.size(), 1u);
}

// During a capture the browser copies again and again: changes that keep coming unnotified are
// still found, the wait running from the first of them.
TEST_F(DetectorTest, MissedChangesThatKeepComingAreFoundAllTheSame) {
    TZtClipDetector d(nullptr);
    Listener l;
    d.OnClipChange(l.Event());
    sim::ForeignViewer broken(/*passOn=*/false);
    broken.Join();
    sim::OtherProgram other;
    bool raised = false;
    for (int i = 0; i < 6 && !raised; ++i) {
        ASSERT_TRUE(other.Copy(u"copy " + std::u16string(1, char16_t(u'0' + i))));
        desktop().Pump();
        raised = d.CheckForMissedChange();
        desktop().Advance(100);
    }
    EXPECT_TRUE(raised) << "a change every 100 ms kept the missed change hidden";
    EXPECT_EQ(l.senders.size(), 1u);
}

// Forged chain messages from another program: none may make our window its own follower,
// which would send every notification back to ourselves.
TEST_F(DetectorTest, AForgedChangeCbChainNeverMakesUsOurOwnFollower) {
    struct Case {
        const char* name;
        bool withNext;
        bool removedIsNext; // wParam: our real follower; else 0
    } cases[] = {
        {"0 for 0 while last in the chain", false, false},
        {"our follower replaced by ourselves", true, true},
        {"0 removed while a follower is there", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Reset();
        Recorder next;
        if (c.withNext)
            next.Join();
        TZtClipDetector d(nullptr);
        Listener l;
        d.OnClipChange(l.Event());
        HWND follower = Peer::Next(d);
        HWND removed = c.removedIsNext ? follower : nullptr;
        SendMessageW(Peer::Wnd(d), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(removed),
                     reinterpret_cast<LPARAM>(Peer::Wnd(d)));
        EXPECT_NE(Peer::Next(d), Peer::Wnd(d));
        EXPECT_EQ(Peer::Next(d), c.removedIsNext ? nullptr : follower);
        next.got.clear();
        ChangeByUs();
        EXPECT_EQ(l.senders.size(), 1u) << "one change, one event";
        EXPECT_EQ(next.got.size(), Peer::Next(d) ? 1u : 0u) << "a follower still hears of it";
    }
}

// Other programs' viewers before and after ours hear of every change, whichever thread made
// it, and the chain stays whole as they come and go.
TEST_F(DetectorTest, ViewersAroundOursAreNotifiedAndTheChainStaysWhole) {
    std::vector<std::string> log;
    sim::ForeignViewer after;
    after.Join();
    after.onDraw = [&] { log.push_back("after"); };
    Listener l(&log);
    TZtClipDetector d(nullptr);
    d.OnClipChange(l.Event());
    HWND wnd = Peer::Wnd(d);
    sim::ForeignViewer before;
    before.Join();
    before.onDraw = [&] { log.push_back("before"); };
    ASSERT_EQ(before.next(), wnd);
    ASSERT_EQ(Peer::Next(d), after.hwnd());
    log.clear();

    // Our own change reaches the viewer before ours after CloseClipboard has returned, and
    // ours when our thread next takes in messages.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_TRUE(log.empty());
    desktop().Advance(0);
    EXPECT_EQ(log, (std::vector<std::string>{"before"}));
    desktop().Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "handler", "after"}));

    // Another program's change waits until our thread takes in messages.
    log.clear();
    sim::OtherProgram other;
    ASSERT_TRUE(other.Copy(u"text"));
    EXPECT_EQ(log, (std::vector<std::string>{"before"}));
    desktop().Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "handler", "after"}));
    // The system names the owner to the first viewer; ours passes on 0, 0.
    EXPECT_EQ(before.lastDrawWParam, reinterpret_cast<WPARAM>(other.hwnd()));
    EXPECT_EQ(after.lastDrawWParam, 0u);

    // The viewer after ours leaves: the message reaches us through the one before, and ours
    // is the chain's last window now.
    after.Leave();
    desktop().Pump();
    EXPECT_EQ(Peer::Next(d), nullptr);
    EXPECT_EQ(before.next(), wnd);
    log.clear();
    ChangeByUs();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "handler"}));

    // Ours leaves: the one before takes our follower, and still hears of changes.
    after.Join(); // first in the chain again: before it, the viewer called "before"
    ASSERT_EQ(after.next(), before.hwnd());
    d.OnClipChange(vcl::TNotifyEvent());
    EXPECT_EQ(before.next(), nullptr);
    EXPECT_EQ(after.next(), before.hwnd());
    log.clear();
    ChangeByUs();
    EXPECT_EQ(log, (std::vector<std::string>{"after", "before"}));
    EXPECT_EQ(l.senders.size(), 3u);
}

TEST_F(DetectorTest, DestroyingAJoinedComponentLeavesTheChainAndFreesTheWindow) {
    sim::ForeignViewer after;
    after.Join();
    Listener l;
    vcl::TComponent owner(nullptr);
    auto* d = new TZtClipDetector(&owner);
    d->OnClipChange(l.Event());
    HWND wnd = Peer::Wnd(*d);
    size_t windows = OurWindows();

    owner.DestroyComponents();

    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(ChainCalls().back(), (ChainCall{ChainCall::Leave, wnd, after.hwnd()}));
    EXPECT_EQ(desktop().Find(wnd), nullptr);
    EXPECT_EQ(OurWindows(), windows - 1);
    EXPECT_EQ(FirstViewer(), after.hwnd());
    int draws = after.drawCount;
    ChangeByUs();
    EXPECT_EQ(after.drawCount, draws + 1);
    EXPECT_TRUE(l.senders.empty());
}

// Leaving sends the chain's first window our leave, and the system waits for it without a
// bound: behind another program's viewer that hangs, the component goes without leaving.
TEST_F(DetectorTest, LeavingBehindAHungViewerDoesNotWaitForIt) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "handler removed");
        sim::Reset();
        auto* d = new TZtClipDetector(nullptr);
        Listener l;
        d->OnClipChange(l.Event());
        HWND wnd = Peer::Wnd(*d);
        sim::ForeignViewer before;
        before.Join();
        desktop().Get(before.hwnd()).hung = true;
        if (destroy)
            delete d;
        else
            d->OnClipChange(vcl::TNotifyEvent());
        EXPECT_EQ(desktop().Find(wnd), nullptr);
        EXPECT_LE(desktop().longestBlock, 2000u);
        EXPECT_EQ(ChainCalls().size(), 1u) << "only the join";
        if (!destroy)
            delete d;
        desktop().Get(before.hwnd()).hung = false;
    }
}

// The handler's exception is shown by the application and ends that notification: the next
// viewer does not hear of it. The component stays in the chain.
TEST_F(DetectorTest, AnExceptionFromTheHandlerIsShownAndThatNotificationGoesNoFurther) {
    sim::ForeignViewer after;
    after.Join();
    Listener l;
    TZtClipDetector d(nullptr);
    d.OnClipChange(l.FailingEvent());
    HWND wnd = Peer::Wnd(d);
    int draws = after.drawCount;

    EXPECT_NO_THROW(ChangeByUs());
    ASSERT_EQ(desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(desktop().messageBoxes[0].text, u"The handler failed.");
    EXPECT_EQ(after.drawCount, draws);

    EXPECT_NO_THROW(ChangeByOther());
    EXPECT_EQ(desktop().messageBoxes.size(), 2u);
    EXPECT_EQ(after.drawCount, draws);
    EXPECT_EQ(Peer::Wnd(d), wnd);
    EXPECT_EQ(FirstViewer(), wnd);
}

// A subclass's DoClipChange runs in the base's place, also for the join-time notification.
class TCountingDetector : public TZtClipDetector {
public:
    using TZtClipDetector::TZtClipDetector;
    int calls = 0;

protected:
    void DoClipChange() override { ++calls; }
};

TEST_F(DetectorTest, ASubclassDoClipChangeRunsInPlaceOfTheHandler) {
    Listener l;
    TCountingDetector d(nullptr);
    d.IgnoreFirst(false);
    d.OnClipChange(l.Event());
    EXPECT_EQ(d.calls, 1);
    ChangeByUs();
    ChangeByOther();
    EXPECT_EQ(d.calls, 3);
    EXPECT_TRUE(l.senders.empty());
}

} // namespace
