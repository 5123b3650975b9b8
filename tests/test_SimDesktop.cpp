// The simulated desktop's model of time and of the browser, as the capture sees them through
// the Win32 calls: timers on the virtual clock, running the clock, foreground switches that
// lag or are refused, and the simulated browser's measured behaviours.
#include "vcl/Exception.h"
#include "winapi/sim/browser.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sim::desktop;

// Virtual key codes of the letter keys equal the ASCII codes of the capital letters, so these
// character constants can go to keybd_event as they stand; a lower-case letter would name a
// different key.
constexpr BYTE kVkU = 'U', kVkA = 'A', kVkC = 'C';

// A message that reached the test's own window, with the clock at that moment.
struct Seen {
    UINT msg;
    WPARAM wParam;
    DWORD at;
};
// Global because a window procedure is a plain callback that gets no fixture pointer. SetUp
// empties it, and cases empty it again after joining the clipboard viewer chain, since joining
// itself brings a WM_DRAWCLIPBOARD that would spoil the counts that follow.
std::vector<Seen> seen;
// SetUp sets it back to 0, so a case that makes the handler slow does not slow the next one.
DWORD sleepInTimer = 0; // our code pauses this long in each WM_TIMER

// Notes a message before acting on it, so `at` is when the handler began, not when it ended. With
// a 50 ms pause in WM_TIMER, entries lie 50 ms apart although the timer's interval is 10 ms;
// recording after the Sleep would shift each time by the pause.
LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER || msg == WM_USER || msg == WM_KEYDOWN || msg == WM_KEYUP ||
        msg == WM_DRAWCLIPBOARD)
        seen.push_back({msg, wParam, GetTickCount()});
    if (msg == WM_TIMER && sleepInTimer)
        Sleep(sleepInTimer);
    // The window's user data is the answer to WM_USER, so a case can choose what a sender gets
    // back: after SetWindowLongPtrW with 42 the sender must receive 42, a value DefWindowProcW
    // would not give by chance.
    if (msg == WM_USER)
        return GetWindowLongPtrW(h, GWLP_USERDATA);
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Keeps order and repeats and drops the key, user and clipboard messages, so the size of the
// result is the number of timer firings taken in since `seen` was last cleared.
std::vector<WPARAM> TimersSeen() {
    std::vector<WPARAM> ids;
    for (const Seen& s : seen)
        if (s.msg == WM_TIMER)
            ids.push_back(s.wParam);
    return ids;
}

class SimDesktopTest : public ::testing::Test {
protected:
    // Also called by hand at the top of table loops, to give each row a fresh desktop. The reset
    // has to come first, because the lines after it configure the desktop it leaves and read its
    // clock; objects such as a simulated browser are declared inside the loop body so that they
    // are gone before the next round resets.
    void SetUp() override {
        sim::Reset();
        desktop().foregroundDelay = 0; // these cases look at what follows a switch
        seen.clear();
        sleepInTimer = 0;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = u"SimDesktopTest";
        RegisterClassExW(&wc);
        // Expected times are written as offsets from this reading, so no case depends on the value
        // at which the virtual clock begins.
        start = desktop().now;
    }

    // A top-level window of our program, shown and so in front.
    HWND OurWindow() {
        HWND h = CreateWindowExW(0, u"SimDesktopTest", u"Ours", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        ShowWindow(h, SW_SHOW);
        return h;
    }

    // Ctrl+<vk> as the shortcut unit plays it; the window in front takes it in when the
    // clock moves.
    static void Play(BYTE vk) {
        // Ctrl goes down first and comes up last, so the letter is both pressed and released while
        // Ctrl is held. That makes four key events per shortcut, the number a case expects to find
        // in our own queue when our window is in front.
        keybd_event(VK_CONTROL, 0x1D, 0, 0);
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_CONTROL, 0x1D, KEYEVENTF_KEYUP, 0);
    }
    // Advance(0) passes no time, yet it runs what is due at this very moment, including the
    // delivery of the keys to another program in front. Keys for our own window still need a Pump,
    // because our thread takes in its messages itself.
    static void PlayAndWait(BYTE vk) {
        Play(vk);
        desktop().Advance(0);
    }

    // The clock `ms` after the test began.
    void RunTo(DWORD ms) { desktop().Advance(start + ms - desktop().now); }

    // GetWindowTextW writes at most 255 units plus the NUL here, while GetWindowTextLengthW
    // reports the full length, so the check holds for titles of up to 255 units. It also shows
    // that both calls agree for windows of other programs.
    static std::u16string Title(HWND h) {
        WCHAR buf[256];
        int n = GetWindowTextW(h, buf, 256);
        EXPECT_EQ(n, GetWindowTextLengthW(h));
        return std::u16string(buf, static_cast<size_t>(n));
    }

    // The text is copied into a string before CloseClipboard, since the handle belongs to the
    // clipboard and must not be used after it is closed. Assigning from the pointer stops at the
    // first NUL. A clipboard that cannot be opened gives "<held>", and one without Unicode text
    // gives an empty string, so the two can be told apart.
    static std::u16string ClipboardText() {
        if (!OpenClipboard(nullptr))
            return u"<held>";
        std::u16string text;
        if (HANDLE g = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const char16_t*>(GlobalLock(g));
            GlobalUnlock(g);
        }
        CloseClipboard();
        return text;
    }

    // Starts at 0, so the result is 0 if the call writes no process id.
    static DWORD OwnerPid() {
        DWORD pid = 0;
        GetWindowThreadProcessId(GetClipboardOwner(), &pid);
        return pid;
    }

    DWORD start = 0;
};

// --- timers --------------------------------------------------------------------------------

TEST_F(SimDesktopTest, ATimerFiresEachIntervalWhileOurThreadTakesInMessages) {
    HWND h = OurWindow();
    EXPECT_EQ(SetTimer(h, 7, 100, nullptr), 7u);
    // 350 ms hold three whole intervals: messages at 100, 200 and 300. The remaining 50 ms fire
    // nothing, but the clock must still run to the full 350 instead of stopping at the last
    // message.
    desktop().RunFor(350);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].msg, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(seen[i].wParam, 7u);
        EXPECT_EQ(seen[i].at, start + 100 * (i + 1));
    }
    EXPECT_EQ(desktop().now, start + 350);
}

TEST_F(SimDesktopTest, ATimerDueManyTimesYieldsOneMessageAndRestartsFromIt) {
    HWND h = OurWindow();
    SetTimer(h, 1, 100, nullptr);
    desktop().Advance(1000); // our thread is busy: nothing is taken in
    EXPECT_TRUE(seen.empty());
    // Ten intervals of 100 ms have passed, yet one Pump brings a single message and a second Pump
    // brings none. Missed firings are merged, not queued up.
    desktop().Pump();
    EXPECT_EQ(TimersSeen(), std::vector<WPARAM>{1});
    desktop().Pump();
    EXPECT_EQ(TimersSeen().size(), 1u) << "coalesced";
    // The next interval counts from the moment the message was taken in, at 1000. Running 99 ms
    // and then 1 ms pins the second firing to exactly 1100.
    desktop().RunFor(99);
    EXPECT_EQ(TimersSeen().size(), 1u);
    desktop().RunFor(1);
    ASSERT_EQ(TimersSeen().size(), 2u);
    EXPECT_EQ(seen.back().at, start + 1100);
}

TEST_F(SimDesktopTest, SettingTheSameIdAgainReplacesTheTimer) {
    HWND h = OurWindow();
    SetTimer(h, 3, 100, nullptr);
    desktop().RunFor(50);
    // The first timer was due at 100, and its replacement, set at 50, is due at 50 + 500 = 550.
    // Silence up to 549 proves that the old due time is gone, and the single entry in `timers`
    // proves that the old timer was replaced and not joined by a second one.
    EXPECT_EQ(SetTimer(h, 3, 500, nullptr), 3u);
    desktop().RunFor(499);
    EXPECT_TRUE(seen.empty());
    desktop().RunFor(1);
    EXPECT_EQ(TimersSeen(), std::vector<WPARAM>{3});
    EXPECT_EQ(desktop().timers.size(), 1u);
}

TEST_F(SimDesktopTest, AKilledTimerAndATimerOfADestroyedWindowAreGone) {
    HWND h = OurWindow();
    SetTimer(h, 1, 100, nullptr);
    SetTimer(h, 2, 100, nullptr);
    // The first kill finds the timer and the second does not, so the return value tells whether a
    // timer with that id existed. Timer 2, set alike, shows that only the named id was removed.
    EXPECT_TRUE(KillTimer(h, 1));
    EXPECT_FALSE(KillTimer(h, 1));
    desktop().RunFor(100);
    EXPECT_EQ(TimersSeen(), std::vector<WPARAM>{2});

    desktop().Advance(100); // due again, not yet taken in
    DestroyWindow(h);
    // Destroying the window takes its timer along, even one already due: there is nothing left to
    // kill, and Pump returns false because it has nothing to hand over.
    EXPECT_FALSE(KillTimer(h, 2));
    EXPECT_FALSE(desktop().Pump());
    EXPECT_TRUE(desktop().timers.empty());
}

TEST_F(SimDesktopTest, SetTimerRefusesWindowsThatAreNotOurs) {
    sim::SimBrowser browser(u"<html></html>");
    // Two kinds of refusal: a handle that belongs to no window, and a real window of another
    // program. Both give 0 and must leave no timer behind, which the empty list checks for both at
    // once.
    EXPECT_EQ(SetTimer(sim::H(0x0BAD0000), 1, 100, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SetTimer(browser.hwnd(), 1, 100, nullptr), 0u);
    EXPECT_TRUE(desktop().timers.empty());
}

TEST_F(SimDesktopTest, ATimerMessageWaitsBehindPostedMessages) {
    HWND h = OurWindow();
    SetTimer(h, 5, 10, nullptr);
    desktop().Advance(10);
    // Posted after the timer fell due, yet it comes out first: WM_TIMER has low priority and is
    // made up when no posted message is left to return. Order in the queue is thus not order of
    // falling due.
    PostMessageW(h, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    // Looking without removing must not use the timer up, or GetMessageW below would have to wait
    // for the next interval. After GetMessageW takes it, the last peek finds nothing, because the
    // clock has not moved and the timer needs another 10 ms.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.wParam, 5u);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0)); // still there after PM_NOREMOVE
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

// Global for the same reason as `seen`: a timer procedure gets no context pointer. SetUp does not
// clear it, so the case that uses it does so itself.
std::vector<std::pair<UINT_PTR, DWORD>> procCalls;
void CALLBACK RecordingTimerProc(HWND, UINT, UINT_PTR id, DWORD time) {
    procCalls.push_back({id, time});
}

TEST_F(SimDesktopTest, ATimerProcedureAndAThreadTimer) {
    procCalls.clear();
    HWND h = OurWindow();
    SetTimer(h, 4, 50, RecordingTimerProc);
    // With no window the id passed in is ignored and a new one is returned. It is later used both
    // to recognise the calls and to kill the timer, with a null window again; passing 4 would not
    // name this timer.
    UINT_PTR threadTimer = SetTimer(nullptr, 4, 80, RecordingTimerProc);
    EXPECT_NE(threadTimer, 0u);
    EXPECT_NE(threadTimer, 4u) << "a thread timer's id is the system's choice";
    desktop().RunFor(100);
    EXPECT_TRUE(seen.empty()) << "the procedure, not the window, gets the timer";
    // Timer 4 fires at 50 and 100 and the thread timer at 80, so the calls must interleave in
    // order of time. The `time` argument is compared too, showing that the procedure gets the
    // clock at its own firing and not at the end of the run.
    std::vector<std::pair<UINT_PTR, DWORD>> wanted = {
        {4, start + 50}, {threadTimer, start + 80}, {4, start + 100}};
    EXPECT_EQ(procCalls, wanted);
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
}

TEST_F(SimDesktopTest, TimerIntervalsAreClampedAndSurviveTheClockWrapping) {
    struct Case {
        DWORD clock;
        UINT ms;
        DWORD firstAfter;
    } cases[] = {
        {0x00100000, 0, USER_TIMER_MINIMUM},
        {0x00100000, 3, USER_TIMER_MINIMUM},
        {0xFFFFFF00, 0x200, 0x200},
    };
    for (const Case& c : cases) {
        SetUp();
        // The clock is set by hand after SetUp and before the timer is made, so `start` no longer
        // fits and the checks use c.clock. In the last row 0xFFFFFF00 + 0x200 wraps to 0x100; a
        // timer compared with a plain "now >= due" would fire at once. The expected time wraps in
        // the same way because it is DWORD arithmetic too.
        desktop().now = c.clock;
        HWND h = OurWindow();
        SetTimer(h, 1, c.ms, nullptr);
        // One millisecond short, then one more, to fix the firing exactly. Intervals of 0 and 3
        // are both raised to USER_TIMER_MINIMUM, 10 ms, so those two rows are silent for 9 ms and
        // fire at the tenth.
        desktop().RunFor(c.firstAfter - 1);
        EXPECT_TRUE(seen.empty()) << c.ms;
        desktop().RunFor(1);
        ASSERT_EQ(seen.size(), 1u) << c.ms;
        EXPECT_EQ(seen[0].at, c.clock + c.firstAfter);
    }
}

// --- running the clock ---------------------------------------------------------------------

TEST_F(SimDesktopTest, ActorEventsRunAtTheirTimesInOrder) {
    std::vector<std::pair<int, DWORD>> ran;
    // Makes an event that records its number with the clock as the event sees it. This shows that
    // the clock stands at the event's own due time while it runs, even when one Advance jumps over
    // several events.
    auto note = [&](int n) { return [&ran, n] { ran.push_back({n, desktop().now}); }; };
    desktop().After(300, note(3));
    desktop().After(100, note(1));
    // Due at the same millisecond as the event before it, though given as an absolute time: events
    // due together run in the order they were added, so 1 comes before 2.
    desktop().At(start + 100, note(2));
    auto cancelled = desktop().After(200, note(9));
    EXPECT_TRUE(desktop().Cancel(cancelled));
    desktop().After(1000, note(4));

    Sleep(150); // our code's pause runs what falls due meanwhile
    // The pause ran the clock to 150 and both events due at 100; this runs it to 350 and the event
    // due at 300. The cancelled one, due at 200, leaves no trace, and the one due at 1000 is the
    // single event still pending.
    desktop().Advance(200);
    std::vector<std::pair<int, DWORD>> wanted = {
        {1, start + 100}, {2, start + 100}, {3, start + 300}};
    EXPECT_EQ(ran, wanted);
    EXPECT_EQ(desktop().now, start + 350);
    EXPECT_EQ(desktop().EventsPending(), 1u);
    EXPECT_FALSE(desktop().Cancel(cancelled));
}

TEST_F(SimDesktopTest, RunUntilStopsWhenDoneOrAtTheLimit) {
    HWND h = OurWindow();
    sim::OtherProgram editor;
    SetClipboardViewer(h);
    // Joining the chain already sent a WM_DRAWCLIPBOARD. Without this line `changed` would hold
    // from the beginning.
    seen.clear();
    desktop().After(250, [&] { editor.Copy(u"copied"); });

    // The change made during our pause reaches our window only when our thread takes it in.
    Sleep(300);
    EXPECT_TRUE(seen.empty());
    auto changed = [] {
        for (const Seen& s : seen)
            if (s.msg == WM_DRAWCLIPBOARD)
                return true;
        return false;
    };
    // The notification is already waiting, so done() holds as soon as messages are taken in and
    // the clock stays at 300.
    EXPECT_TRUE(desktop().RunUntil(changed, 5000));
    EXPECT_EQ(desktop().now, start + 300);

    seen.clear();
    desktop().After(400, [&] { editor.Copy(u"again"); });
    SetTimer(h, 1, 150, nullptr);
    // The copy is due at 300 + 400 = 700. On the way the 150 ms timer fires at 450 and 600, and
    // its next firing at 750 is not reached, hence two timer messages.
    EXPECT_TRUE(desktop().RunUntil(changed, 5000));
    EXPECT_EQ(desktop().now, start + 700) << "the clock stops where done() first held";
    EXPECT_EQ(TimersSeen().size(), 2u);

    // `changed` searches the whole record, so the old notification must go before the run to the
    // limit. From 700 to 1700 the timer then fires at 750, 900, 1050, 1200, 1350, 1500 and 1650:
    // seven times.
    seen.clear();
    EXPECT_FALSE(desktop().RunUntil(changed, 1000));
    EXPECT_EQ(desktop().now, start + 1700);
    EXPECT_EQ(TimersSeen().size(), 7u);
    ChangeClipboardChain(h, nullptr);
}

TEST_F(SimDesktopTest, RunForEndsWhenOurCodeSleepsLongerThanTheTimersInterval) {
    HWND h = OurWindow();
    SetTimer(h, 1, 10, nullptr);
    sleepInTimer = 50; // the timer is due again whenever a handler returns
    // Handlers begin at 10, 60, 110 and 160 and each sleeps 50 ms. The last one returns at 210,
    // past the limit of 200, and although the timer is due again RunFor must stop there; going on
    // until nothing is due would not end.
    desktop().RunFor(200);
    EXPECT_EQ(desktop().now, start + 210) << "the handler begun at 160 slept until 210";
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].at, start + 60) << "taken in as soon as the handler before returned";
}

// --- foreground switches -------------------------------------------------------------------

TEST_F(SimDesktopTest, ForegroundSwitchesThatLagOrAreRefused) {
    struct Case {
        const char* name;
        DWORD delay;
        bool refused;
        BOOL result;
        bool browserInFrontAtOnce;
        bool browserInFrontLater;
    } cases[] = {
        {"at once", 0, false, TRUE, true, true},
        {"delayed", 30, false, TRUE, false, true},
        {"refused", 0, true, FALSE, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        HWND ours = OurWindow();
        sim::SimBrowser browser(u"<html></html>");
        // Set once the browser exists, because SetUp puts the delay at 0. In the delayed row the
        // call reports TRUE although the switch is still to come, so its result does not prove
        // that the window is in front.
        desktop().foregroundDelay = c.delay;
        desktop().foregroundRefused = c.refused;
        seen.clear();

        EXPECT_EQ(SetForegroundWindow(browser.hwnd()), c.result) << c.name;
        HWND front = GetForegroundWindow();
        EXPECT_EQ(front, c.browserInFrontAtOnce ? browser.hwnd()
                         : c.refused            ? ours
                                                : nullptr)
            << c.name << ": NULL while the switch is on its way";
        // Keys played at once reach the window that was in front before.
        PlayAndWait(kVkU);
        std::vector<BYTE> ctrlU = {VK_CONTROL, kVkU};
        EXPECT_EQ(desktop().KeysDownRoutedTo(c.browserInFrontAtOnce ? browser.hwnd() : ours), ctrlU)
            << c.name;
        // When our window got the keys, the four messages are Ctrl down, U down, U up and Ctrl up.
        // They appear after a Pump, not when they are played.
        desktop().Pump();
        EXPECT_EQ(seen.size(), c.browserInFrontAtOnce ? 0u : 4u)
            << c.name << ": WM_KEYDOWN/WM_KEYUP in our own queue";

        desktop().Advance(c.delay);
        EXPECT_EQ(GetForegroundWindow(), c.browserInFrontLater ? browser.hwnd() : ours) << c.name;
        PlayAndWait(kVkA);
        // The two flags add up to the number of shortcuts the browser got: two for "at once"
        // (Ctrl+U and Ctrl+A), one for "delayed" (Ctrl+A alone, after the switch) and none for
        // "refused".
        EXPECT_EQ(browser.shortcuts.size(),
                  static_cast<size_t>(c.browserInFrontAtOnce + c.browserInFrontLater))
            << c.name;
    }
}

TEST_F(SimDesktopTest, ALaterRequestReplacesASwitchOnItsWay) {
    HWND ours = OurWindow();
    sim::SimBrowser browser(u"<html></html>");
    sim::OtherProgram editor;
    desktop().foregroundDelay = 20;
    SetForegroundWindow(browser.hwnd());
    desktop().Advance(10);
    SetForegroundWindow(editor.hwnd());
    // The clock is at 25. The first switch was due at 20 and the second, asked for at 10, is due
    // at 30. A null foreground here shows that the first was dropped; otherwise the browser would
    // be in front. Five more milliseconds bring the editor forward.
    desktop().Advance(15);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    desktop().Advance(5);
    EXPECT_EQ(GetForegroundWindow(), editor.hwnd());
    // Our own window comes forward at once and ends any switch on its way.
    SetForegroundWindow(browser.hwnd());
    SetForegroundWindow(ours);
    EXPECT_EQ(GetForegroundWindow(), ours);
    // Long past the 20 ms delay, so a browser switch that was still pending would have taken the
    // foreground from our window by now.
    desktop().Advance(100);
    EXPECT_EQ(GetForegroundWindow(), ours);
}

TEST_F(SimDesktopTest, AnotherProgramsTitleIsReadWithoutAMessage) {
    DWORD pid = desktop().AddProcess(u"C:\\busy.exe");
    int messages = 0;
    // Counts what reaches the window's procedure. Reading the title of another process's window
    // must not send WM_GETTEXT, so that a busy or hung program cannot hold the reader; the count
    // has to stay 0 through the length and text calls.
    HWND other = desktop().AddForeignWindow(pid, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++messages;
        return 0;
    });
    desktop().Get(other).text = u"Busy program";
    EXPECT_EQ(Title(other), u"Busy program");
    // Room for four units and the NUL, so "Busy program" is cut to "Busy" and 4 is returned. The
    // same buffer is reused for the unknown handle: it still holds "Busy", so the NUL in its first
    // place proves that the failing call wrote an empty string.
    WCHAR small[5];
    EXPECT_EQ(GetWindowTextW(other, small, 5), 4);
    EXPECT_EQ(std::u16string(small), u"Busy");
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(GetWindowTextW(sim::H(0x0BAD0000), small, 5), 0);
    EXPECT_EQ(small[0], 0);
}

// --- the simulated browser -----------------------------------------------------------------

class SimBrowserTest : public SimDesktopTest {
protected:
    void SetUp() override {
        editor.reset(); // before its desktop goes
        SimDesktopTest::SetUp();
        editor = std::make_unique<sim::OtherProgram>();
        // Gives the clipboard a known text and a known owner, against which NoCopyYet can tell
        // "the browser put nothing there" from any copy it made. In the table loops of these cases
        // SetUp() means this override, so each row begins with this copy.
        editor->Copy(u"before");
    }
    void TearDown() override { editor.reset(); }

    // Sets the browser in front, plays Ctrl+U at the test's start and Ctrl+A, Ctrl+C at
    // `copyAt` ms.
    void CopyAt(sim::SimBrowser& b, DWORD copyAt) {
        // Keys go to whatever is in front when they are played, so the switch must come first.
        // With the foreground delay at its usual 0 it is complete before Ctrl+U.
        SetForegroundWindow(b.hwnd());
        PlayAndWait(kVkU);
        // `copyAt` must not lie before the current clock: RunTo takes an unsigned difference, and
        // a time in the past would wrap to an enormous advance. 0 is fine when the clock has not
        // moved since SetUp, and means that all three shortcuts come in the same millisecond.
        RunTo(copyAt);
        PlayAndWait(kVkA);
        PlayAndWait(kVkC);
    }
    // Text and owner are both checked. The text alone would miss a browser copy that happened to
    // hold the same words, and the owner alone would miss a changed text.
    bool NoCopyYet() {
        return ClipboardText() == u"before" && GetClipboardOwner() == editor->hwnd();
    }

    // Held by pointer so that it can be destroyed while the desktop it lives on still exists, both
    // before a reset in SetUp and at the end in TearDown.
    std::unique_ptr<sim::OtherProgram> editor;
};

TEST_F(SimBrowserTest, TheTitleFollowsTheActiveTab) {
    struct Step {
        DWORD at;
        const char16_t* title;
    };
    struct Case {
        bool firefox;
        std::vector<Step> steps; // Ctrl+U at 0, Ctrl+F4 at 1000
    } cases[] = {
        {false,
         {{0, u"Article - Microsoft Edge"},
          {199, u"Article - Microsoft Edge"},
          {200, u"view-source:127.0.0.1/article.html - Microsoft Edge"},
          {1000, u"Article - Microsoft Edge"}}},
        {true,
         {{0, u"Article \u2014 Mozilla Firefox"},
          {200, u"Mozilla Firefox"},
          {499, u"Mozilla Firefox"},
          {500, u"http://127.0.0.1/article.html \u2014 Mozilla Firefox"},
          {1000, u"Article \u2014 Mozilla Firefox"}}},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::SimBrowser b(u"<html></html>");
        // The tab opens at 200. Edge shows the new title in that same millisecond, while Firefox
        // shows its bare name until the title delay has passed as well, at 200 + 300 = 500. The
        // steps at 199 and 499 sit one millisecond before these changes.
        b.sourceTabDelay = 200;
        b.firefoxTitles = c.firefox;
        b.firefoxTitleDelay = 300;
        SetForegroundWindow(b.hwnd());
        Play(kVkU);
        for (const Step& s : c.steps) {
            RunTo(s.at);
            // The last step first closes the source tab with Ctrl+F4 and then reads the title,
            // which must be the page's again. The other steps read it without touching anything.
            if (s.at == 1000)
                PlayAndWait(VK_F4);
            EXPECT_EQ(Title(b.hwnd()), s.title)
                << (c.firefox ? "Firefox" : "Edge") << " at " << s.at;
        }
    }
}

TEST_F(SimBrowserTest, KeysBeforeTheSourceTabIsReadyAreLost) {
    sim::SimBrowser b(u"<html>source</html>");
    b.sourceTabDelay = 100;
    b.readyDelay = 150;
    // The tab opens at 100 and is ready at 100 + 150 = 250. One millisecond earlier Ctrl+A and
    // Ctrl+C are both dropped, not kept for later, which is what the count of 2 shows.
    CopyAt(b, 249); // the tab opened at 100: 149 ms is too soon
    EXPECT_TRUE(NoCopyYet());
    EXPECT_EQ(b.lostShortcuts, 2);

    RunTo(250);
    // The tab is ready now, so this Ctrl+C is received, but there is no selection to copy. Whoever
    // retries after a lost shortcut has to play Ctrl+A again as well, as the next lines do.
    PlayAndWait(kVkC);
    EXPECT_TRUE(NoCopyYet()) << "the lost Ctrl+A selected nothing";
    PlayAndWait(kVkA);
    PlayAndWait(kVkC);
    EXPECT_EQ(ClipboardText(), u"<html>source</html>");
    EXPECT_EQ(OwnerPid(), b.pid());
}

TEST_F(SimBrowserTest, AnEarlyCopyHoldsThePrefixLoadedSoFar) {
    constexpr size_t kMiB = 1048576;
    std::u16string source(2 * kMiB + kMiB / 2, u'x');
    // Marks every 97th unit with a letter that varies along the text. In a text of nothing but x,
    // a copy taken from the wrong offset would still compare equal to the expected prefix.
    for (size_t i = 0; i < source.size(); i += 97)
        source[i] = static_cast<char16_t>(u'a' + i % 26);
    using browsermodel::LoadSteps;
    // Sizes are in UTF-16 units, so the "MiB" here counts units, not bytes. The source is 2.5 MiB
    // long: at 3500 of 4000 ms 2.19 MiB are loaded and the Chromium steps give the two whole ones,
    // while at 4000 the final half step counts as well. The even case at 3999 multiplies before
    // dividing and rounds down to 2620784 of 2621440 units.
    struct Case {
        LoadSteps steps;
        DWORD copyAt;  // the source loads over 4000 ms
        size_t length; // 0: nothing copied
    } cases[] = {
        {LoadSteps::Chromium, 1000, 0},             // 0.625 MiB loaded: no whole step yet
        {LoadSteps::Chromium, 2000, kMiB},          // 1.25 MiB
        {LoadSteps::Chromium, 3500, 2 * kMiB},      // 2.19 MiB
        {LoadSteps::Chromium, 4000, source.size()}, // whole
        {LoadSteps::Even, 2000, source.size() / 2}, // any prefix, growing with time
        {LoadSteps::Even, 3999, source.size() * 3999 / 4000},
        {LoadSteps::Even, 6000, source.size()},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::SimBrowser b(source);
        b.loadTime = 4000;
        b.loadSteps = c.steps;
        CopyAt(b, c.copyAt);
        // Before the first whole step the copy leaves the clipboard alone and does not put an
        // empty text there, so the editor must still be the owner.
        if (c.length == 0) {
            EXPECT_TRUE(NoCopyYet()) << int(c.steps) << " at " << c.copyAt;
            continue;
        }
        std::u16string copied = ClipboardText();
        EXPECT_EQ(copied.size(), c.length) << int(c.steps) << " at " << c.copyAt;
        EXPECT_EQ(copied, source.substr(0, c.length)) << int(c.steps) << " at " << c.copyAt;
    }
}

TEST_F(SimBrowserTest, APrefixNeverEndsInHalfACharacter) {
    std::u16string source;
    for (int i = 0; i < 100; ++i)
        source += u"\U0001F600"; // two units each
    // 200 units load over 1000 ms, so 200 * 505 / 1000 = 101 are there at 505 ms. The last of them
    // is the first half of a surrogate pair, and the copy must step back to 100 units, or fifty
    // whole characters.
    sim::SimBrowser b(source);
    b.loadTime = 1000;
    CopyAt(b, 505); // 101 units loaded
    EXPECT_EQ(ClipboardText(), source.substr(0, 100));
}

TEST_F(SimBrowserTest, CopyingOftenHoldsTheLoadUp) {
    std::u16string source(1000, u's');
    sim::SimBrowser b(source);
    // One unit loads per millisecond, which makes the size of a copy equal to the milliseconds of
    // loading done so far.
    b.loadTime = 1000;
    b.slowdownPerCopy = 300;
    CopyAt(b, 200);
    EXPECT_EQ(ClipboardText().size(), 200u);
    // Every 200 ms, each copy stalling the load for 300 ms: the stalls overlap and add up.
    size_t last = 200;
    // The first copy stalls the load until 500 and the one at 400 extends that to 800, so the
    // stalled time runs ahead of the copies and the size stays at 200. With the copy at 200, the
    // copies up to 3000 number fifteen.
    for (DWORD at = 400; at <= 3000; at += 200) {
        RunTo(at);
        PlayAndWait(kVkC);
        EXPECT_EQ(ClipboardText().size(), last) << "at " << at;
    }
    // Left alone, it goes on where it stood once the fifteen stalls are over.
    DWORD stallsEnd = 200 + 15 * 300;
    // The fifteen stalls end at 200 + 4500 = 4700, with 200 units loaded. After 799 ms more there
    // are 999, one short of the whole. The copy made here stalls the load once more for 300 ms, so
    // the next wait, until 1800 ms after the stalls, leaves ample room for the last unit.
    RunTo(stallsEnd + 799);
    PlayAndWait(kVkC);
    EXPECT_EQ(ClipboardText().size(), 999u);
    RunTo(stallsEnd + 1800);
    PlayAndWait(kVkC);
    EXPECT_EQ(ClipboardText(), source);
    // Fifteen in the stalled stretch, one at 999 units and one of the whole source.
    EXPECT_EQ(b.copies, 17);
}

TEST_F(SimBrowserTest, ALateCopyHoldsTheTextOfItsCtrlC) {
    std::u16string source(1000, u's');
    sim::SimBrowser b(source);
    // At 1000 ms half of the source is loaded, and the copy pressed then lands at 1000 + 1500 =
    // 2500. By that time the load has been complete for 500 ms, so the 500 units that arrive show
    // that the text is fixed at the key press and not on landing.
    b.loadTime = 2000;
    b.copyLatency = 1500;
    b.copiesPerCopy = 2;
    CopyAt(b, 1000);
    RunTo(2499);
    EXPECT_TRUE(NoCopyYet()) << "the load ended at 2000; the copy has not landed";
    RunTo(2500);
    EXPECT_EQ(ClipboardText(), source.substr(0, 500));
    EXPECT_EQ(OwnerPid(), b.pid());
    EXPECT_EQ(b.copies, 2);
    EXPECT_EQ(desktop().clipChanges, 3) << "the editor's copy and the browser's two";
}

TEST_F(SimBrowserTest, ThePageTabCopiesItsRenderedTextOrNothing) {
    for (const char16_t* pageText : {u"", u"Rendered article text"}) {
        SetUp();
        sim::SimBrowser b(u"<html>source</html>");
        // With the source tab 500 ms away, Ctrl+A and Ctrl+C at 100 go to the page tab. A capture
        // that reads the clipboard too trustingly would take the page's rendered text for its
        // source, while a page with no text leaves the old clipboard as it was.
        b.sourceTabDelay = 500;
        b.pageText = pageText;
        CopyAt(b, 100); // before the source tab is in front
        if (*pageText)
            EXPECT_EQ(ClipboardText(), pageText);
        else
            EXPECT_TRUE(NoCopyYet());
        EXPECT_EQ(Title(b.hwnd()), u"Article - Microsoft Edge");
    }
}

TEST_F(SimBrowserTest, ViewSourceDisabledOpensNothing) {
    sim::SimBrowser b(u"<html>source</html>");
    b.viewSourceDisabled = true;
    CopyAt(b, 1000);
    EXPECT_EQ(Title(b.hwnd()), u"Article - Microsoft Edge");
    EXPECT_TRUE(NoCopyYet());
    EXPECT_EQ(b.tabsOpened, 0);
    // Ctrl+U still counts as received, though it opened no tab; the two shortcuts after it went to
    // the page tab, which has no text to copy here.
    EXPECT_EQ(b.shortcuts, (std::vector<std::string>{"Ctrl+U", "Ctrl+A", "Ctrl+C"}));
}

TEST_F(SimBrowserTest, CtrlF4OnTheLastTab) {
    for (bool closesLastTab : {false, true}) {
        SetUp();
        sim::SimBrowser b(u"<html>source</html>");
        b.closesLastTab = closesLastTab;
        // The copy itself does not matter; this opens the source tab, so that there are two tabs
        // and the first Ctrl+F4 has one to close besides the user's page.
        CopyAt(b, 0);
        PlayAndWait(VK_F4);
        EXPECT_EQ(Title(b.hwnd()), u"Article - Microsoft Edge");
        PlayAndWait(VK_F4); // the user's page tab is in front now
        // When the browser closes its last tab, its window goes too and nothing is in front, so
        // tabsClosed is 2 with one page tab among them. Otherwise the second Ctrl+F4 changes
        // nothing. A program that plays one Ctrl+F4 too many can thus cost the user the whole
        // browser.
        EXPECT_EQ(IsWindow(b.hwnd()), closesLastTab ? FALSE : TRUE);
        EXPECT_EQ(b.pageTabsClosed, closesLastTab ? 1 : 0);
        EXPECT_EQ(b.tabsClosed, closesLastTab ? 2 : 1);
        EXPECT_EQ(GetForegroundWindow(), closesLastTab ? nullptr : b.hwnd());
    }
}

TEST_F(SimBrowserTest, ADelayOfAllOnesMeansNever) {
    struct Case {
        const char* name;
        std::function<void(sim::SimBrowser&)> arrange;
        // True by default, so the three rows that delay something inside the browser can leave it
        // out; the row that holds up the foreground switch sets it to false.
        bool browserInFront = true;
    } cases[] = {
        {"foreground", [](sim::SimBrowser&) { desktop().foregroundDelay = 0xFFFFFFFF; }, false},
        {"source tab", [](sim::SimBrowser& b) { b.sourceTabDelay = 0xFFFFFFFF; }},
        {"ready", [](sim::SimBrowser& b) { b.readyDelay = 0xFFFFFFFF; }},
        {"copy", [](sim::SimBrowser& b) { b.copyLatency = 0xFFFFFFFF; }},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::SimBrowser b(u"<html>source</html>");
        // Must follow SetUp, which sets the foreground delay to 0. The value is the largest DWORD:
        // added to the clock as an ordinary delay it would wrap to one millisecond before now,
        // which is why it needs a meaning of its own.
        c.arrange(b);
        CopyAt(b, 100000);
        // 200 seconds in all, with nothing copied. In the foreground row the switch remains on its
        // way the whole time, so there is still no foreground window at the end.
        desktop().RunFor(100000);
        EXPECT_TRUE(NoCopyYet()) << c.name;
        EXPECT_EQ(GetForegroundWindow(), c.browserInFront ? b.hwnd() : nullptr) << c.name;
    }
}

TEST_F(SimBrowserTest, WhatABrowserHadOnItsWayDiesWithIt) {
    {
        sim::SimBrowser b(u"<html></html>");
        b.copyLatency = 100;
        // Leaves two things under way when the block ends: the copy that lands after 100 ms and,
        // from the second Ctrl+U, a source tab that opens after 100 ms.
        CopyAt(b, 0);
        b.sourceTabDelay = 100;
        PlayAndWait(kVkU);
    }
    EXPECT_EQ(desktop().EventsPending(), 2u);
    // The browser is gone but its two events are still queued. Running past their time must
    // neither change the clipboard nor touch the destroyed browser, and it must empty the queue.
    desktop().Advance(200);
    EXPECT_TRUE(NoCopyYet());
    EXPECT_EQ(desktop().EventsPending(), 0u);
}

// --- the browser's processes and its HTML Format ------------------------------------------

// CPU time of a process so far, in ms, through the Win32 calls.
DWORD CpuMs(DWORD pid) {
    // A process that cannot be opened gives 0xFFFFFFFF, which no expected time here equals, so an
    // ended process is not mistaken for an idle one.
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h)
        return 0xFFFFFFFF;
    FILETIME created, exited, kernel, user;
    BOOL ok = GetProcessTimes(h, &created, &exited, &kernel, &user);
    // Closed before the result is checked, so the handle is returned on every path that opened
    // one; a later check that no process handles are open depends on it.
    CloseHandle(h);
    EXPECT_TRUE(ok);
    auto value = [](const FILETIME& t) {
        return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    };
    // FILETIME counts in units of 100 ns, so 10000 of them make one millisecond. Kernel and user
    // time are added first, so the fractions of both are dropped once and not twice.
    return static_cast<DWORD>((value(kernel) + value(user)) / 10000);
}

// The browser's helper process that is not one of `before`.
DWORD NewHelper(const sim::SimBrowser& b, const std::vector<DWORD>& before) {
    // Compares the present helpers with a list taken earlier, because a renderer's process id is
    // not known in advance. If several are new the first is returned, and 0 means that there is
    // none.
    for (DWORD pid : b.HelperPids())
        if (std::find(before.begin(), before.end(), pid) == before.end())
            return pid;
    return 0;
}

TEST_F(SimBrowserTest, ASourceTabsRendererWorksWhileItLoadsAndCopiesAndEndsWithTheTab) {
    std::u16string source(100 * 1024, u's');
    sim::SimBrowser b(source);
    b.loadTime = 1000;
    b.copyCostPerMiB = 1024; // 1 ms for each 1024 units
    // Taken before Ctrl+U, so that the source tab's renderer can be found as the one process that
    // is not on this list.
    std::vector<DWORD> before = b.HelperPids();
    ASSERT_EQ(before.size(), 2u) << "a GPU process and the page tab's renderer";
    SetForegroundWindow(b.hwnd());
    PlayAndWait(kVkU);
    DWORD renderer = NewHelper(b, before);
    ASSERT_NE(renderer, 0u);
    EXPECT_EQ(desktop().processes.at(renderer).parent, b.pid());
    RunTo(500);
    EXPECT_EQ(CpuMs(renderer), 500u) << "a whole core while it loads";
    // A copy of half the source costs 50 ms: it lands then, and the load ends 50 ms later.
    PlayAndWait(kVkA);
    PlayAndWait(kVkC);
    // Half of the 102400 units are loaded at 500 ms, and 51200 / 1024 gives 50 ms of copying:
    // nothing has landed at 549, and the copy is there at 550.
    RunTo(549);
    EXPECT_TRUE(NoCopyYet());
    RunTo(550);
    EXPECT_EQ(ClipboardText().size(), source.size() / 2);
    // Loading takes 1000 ms of work and the first copy 50, and the two do not overlap, so the load
    // ends at 1050 and the renderer is idle from then on. The whole-source copy adds 102400 / 1024
    // = 100 ms, which makes 1150 in the end.
    RunTo(2000);
    EXPECT_EQ(CpuMs(renderer), 1050u) << "idle once loaded";
    PlayAndWait(kVkC); // the whole source: 100 ms
    RunTo(2100);
    EXPECT_EQ(ClipboardText(), source);
    RunTo(3000);
    EXPECT_EQ(CpuMs(renderer), 1150u);
    for (DWORD pid : before)
        EXPECT_EQ(CpuMs(pid), 0u) << "the others stay idle";
    PlayAndWait(VK_F4);
    EXPECT_EQ(desktop().processes.count(renderer), 0u) << "its renderer ends with the tab";
    // The same list as before Ctrl+U, in the same order: closing the tab removed its own renderer
    // and left the GPU process and the page's renderer alone.
    EXPECT_EQ(b.HelperPids(), before);
    EXPECT_EQ(desktop().OpenProcessHandles(), 0);
}

TEST_F(SimBrowserTest, ACopyDuringTheLoadOfOneLongLineIsMadeWhenTheLoadEnds) {
    std::u16string source(5000, u'x');
    sim::SimBrowser b(source);
    // Unlike a copy that is merely late, this one is not fixed at the key press: at 1000 ms a
    // third of the text is loaded, yet the whole 5000 units arrive when the load ends at 3000.
    // Until then it counts as pending and the clipboard stays untouched.
    b.loadTime = 3000;
    b.copiesWaitForLoad = true;
    CopyAt(b, 1000);
    EXPECT_EQ(b.pendingCopies, 1);
    RunTo(2999);
    EXPECT_TRUE(NoCopyYet());
    RunTo(3000);
    EXPECT_EQ(ClipboardText(), source);
    EXPECT_EQ(b.pendingCopies, 0);
}

TEST_F(SimBrowserTest, APageScriptKeepsItsRendererALittleBusy) {
    sim::SimBrowser b(u"<html></html>");
    // 40 ms of work in each second, so after 1000 ms the renderer has used 40. The checks rely on
    // the order of HelperPids: the GPU process first, then the page tab's renderer.
    b.RunPageScript(40);
    RunTo(1000);
    std::vector<DWORD> helpers = b.HelperPids();
    ASSERT_EQ(helpers.size(), 2u);
    EXPECT_EQ(CpuMs(helpers[0]), 0u) << "GPU";
    EXPECT_EQ(CpuMs(helpers[1]), 40u) << "the page tab's renderer: 4 % of a core";
}

// The documented layout: byte offsets in the header point at the markup and its fragment.
struct HtmlFormatRead {
    // All three stay empty when the clipboard cannot be opened or does not hold the format, so a
    // missing format fails the comparisons of the caller and not the reading itself.
    std::string sourceUrl, html, fragment;
};
HtmlFormatRead ReadHtmlFormat() {
    HtmlFormatRead r;
    UINT format = RegisterClipboardFormatW(u"HTML Format");
    if (!OpenClipboard(nullptr))
        return r;
    HANDLE g = GetClipboardData(format);
    std::string block;
    if (g) {
        // Built with an explicit size and not up to the first NUL, because the final NUL is
        // checked below. EndHTML is expected at size - 1, just before that NUL, which relies on
        // GlobalSize giving the exact number of bytes.
        block.assign(static_cast<const char*>(GlobalLock(g)), GlobalSize(g));
        GlobalUnlock(g);
    }
    CloseClipboard();
    auto field = [&](const std::string& name) {
        // Goes line by line and returns what follows "name:" in the first line that starts with
        // it. For "Version:0.9" the name and its colon take 8 of 11 characters and leave "0.9".
        // The header comes before the markup, so its lines are met first. A missing field gives an
        // empty string.
        for (size_t at = 0, end; (end = block.find("\r\n", at)) != std::string::npos; at = end + 2)
            if (block.compare(at, name.size() + 1, name + ":") == 0)
                return block.substr(at + name.size() + 1, end - at - name.size() - 1);
        return std::string();
    };
    // std::stoul throws on an empty string, so a missing offset field ends the case with an
    // exception. That is why the empty block is sorted out before the first use.
    auto offset = [&](const std::string& name) { return std::stoul(field(name)); };
    if (block.empty())
        return r;
    EXPECT_EQ(field("Version"), "0.9");
    EXPECT_EQ(block.back(), '\0');
    EXPECT_EQ(offset("EndHTML"), block.size() - 1);
    r.sourceUrl = field("SourceURL");
    // The offsets count bytes of UTF-8, so they fit this std::string directly; applied to UTF-16
    // text they would slip at the first character outside ASCII.
    r.html = block.substr(offset("StartHTML"), offset("EndHTML") - offset("StartHTML"));
    r.fragment =
        block.substr(offset("StartFragment"), offset("EndFragment") - offset("StartFragment"));
    EXPECT_TRUE(r.html.starts_with("<html>"));
    // The fragment must lie exactly between the two marker comments: the text before its start
    // ends with the one, and the text from its end begins with the other. An offset that is off by
    // one byte fails here.
    EXPECT_TRUE(block.substr(0, offset("StartFragment")).ends_with("<!--StartFragment-->"));
    EXPECT_TRUE(block.substr(offset("EndFragment")).starts_with("<!--EndFragment-->"));
    return r;
}

TEST_F(SimBrowserTest, EveryCopyCarriesHtmlFormatAsChromiumPutsIt) {
    // Edge's plain text of a source-view copy has its no-break spaces as spaces; the markup
    // keeps them.
    const std::u16string source = u"<p class=\"a\">x &\u00A0y</p>\r\n\u00e9t\u00e9";
    struct Case {
        const char* name;
        bool fromSource;
        bool plainText;
        const char* sourceUrl;
        // For the source tab, each line of the source becomes a table row, and the CRLF between
        // the two lines is not part of either. The characters <, > and & are escaped while quotes
        // stay as they are, and the no-break space and accented letters appear as their UTF-8
        // bytes.
        std::string fragment;
    } cases[] = {
        {"source tab", true, false, "view-source:http://127.0.0.1/article.html",
         "<table><tbody><tr><td class=\"line-content\">&lt;p class=\"a\"&gt;x &amp;\xC2\xA0y"
         "&lt;/p&gt;</td></tr><tr><td class=\"line-content\">\xC3\xA9t\xC3\xA9</td></tr>"
         "</tbody></table>"},
        {"page tab", false, false, "http://127.0.0.1/article.html", "<p>Rendered &lt;text&gt;</p>"},
        {"plain text page", false, true, "http://127.0.0.1/article.html",
         "<pre style=\"word-wrap: break-word; white-space: pre-wrap;\">Rendered "
         "&lt;text&gt;</pre>"},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::SimBrowser b(source);
        b.pageText = u"Rendered <text>";
        b.plainText = c.plainText;
        // For the page rows Ctrl+U must open nothing, so that the same sequence of shortcuts
        // selects and copies in the page tab.
        b.viewSourceDisabled = !c.fromSource;
        CopyAt(b, 0);
        HtmlFormatRead r = ReadHtmlFormat();
        EXPECT_EQ(r.sourceUrl, c.sourceUrl) << c.name;
        EXPECT_EQ(r.fragment, c.fragment) << c.name;
        if (!c.fromSource)
            continue;
        EXPECT_EQ(ClipboardText(), u"<p class=\"a\">x & y</p>\r\n\u00e9t\u00e9");
    }
    SetUp();
    sim::SimBrowser b(source);
    // With the markup turned off the plain text must be unchanged, and the format must not even be
    // announced. A reader then has no way to tell a no-break space from a space.
    b.offersHtml = false;
    CopyAt(b, 0);
    EXPECT_EQ(ClipboardText(), u"<p class=\"a\">x & y</p>\r\n\u00e9t\u00e9");
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatW(u"HTML Format")));
}

TEST_F(SimBrowserTest, APageThatKeepsItsKeysAndChangesItsTitle) {
    sim::SimBrowser b(u"<html></html>");
    b.pageKeepsCtrlU = true;
    b.titleChangeEvery = 1000;
    b.ignoredCloseTabs = 1;
    // The number in the title counts the changes so far: 0 at the start and 2 at 2500 ms, since
    // 2500 / 1000 rounds down. Code that waits for any change of title could thus take this one
    // for the source tab opening.
    EXPECT_EQ(Title(b.hwnd()), u"(0) Article - Microsoft Edge");
    RunTo(2500);
    EXPECT_EQ(Title(b.hwnd()), u"(2) Article - Microsoft Edge");
    SetForegroundWindow(b.hwnd());
    PlayAndWait(kVkU);
    EXPECT_EQ(b.tabsOpened, 0);
    // The page tab received Ctrl+U but kept it, so no tab opened. Once the page lets go, the same
    // key is again recorded as sent to the page tab and now also opens a tab, which is why the
    // list holds two entries at the end.
    EXPECT_EQ(b.toPageTab, std::vector<std::string>{"Ctrl+U"});
    b.pageKeepsCtrlU = false;
    PlayAndWait(kVkU);
    EXPECT_EQ(b.tabs.size(), 2u);
    // One close request is ignored, so the source tab survives the first Ctrl+F4 and goes with the
    // second. Code that closes it has to look whether the tab really went.
    PlayAndWait(VK_F4); // not taken
    EXPECT_EQ(b.tabs.size(), 2u);
    PlayAndWait(VK_F4);
    EXPECT_EQ(b.tabs.size(), 1u);
    EXPECT_EQ(b.toPageTab, (std::vector<std::string>{"Ctrl+U", "Ctrl+U"}));
}

// --- processes: the snapshot and their times -------------------------------------------------

class ProcessesTest : public SimDesktopTest {};

TEST_F(ProcessesTest, ASnapshotListsTheRunningProcessesWithTheirParents) {
    DWORD parent = desktop().AddProcess(u"C:\\Apps\\msedge.exe");
    DWORD child = desktop().AddProcess(u"C:\\Apps\\msedge.exe", true, parent);
    DWORD ended = desktop().AddProcess(u"C:\\Apps\\gone.exe", true, parent);
    // Ended before the snapshot is taken, so it must be missing from the list, just as the process
    // started after the snapshot is.
    desktop().EndProcess(ended);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    EXPECT_EQ(desktop().OpenSnapshotHandles(), 1);
    // Processes started later do not show in a snapshot taken before.
    desktop().AddProcess(u"C:\\Apps\\later.exe", true, parent);
    PROCESSENTRY32W e{};
    // The caller must fill in dwSize before the first call. One byte too few is refused with
    // ERROR_BAD_LENGTH, and setting the right size then makes the same snapshot usable.
    e.dwSize = sizeof(e) - 1;
    EXPECT_FALSE(Process32FirstW(snap, &e));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
    e.dwSize = sizeof(e);
    std::vector<std::pair<DWORD, DWORD>> listed;
    std::u16string childName;
    // The loop ends when a call returns FALSE. The last error read afterwards must be
    // ERROR_NO_MORE_FILES, which tells the normal end of the list from a failure.
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
        listed.emplace_back(e.th32ProcessID, e.th32ParentProcessID);
        if (e.th32ProcessID == child)
            childName = e.szExeFile;
    }
    EXPECT_EQ(childName, u"msedge.exe");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // Our own process comes first and has no parent; the others follow in the order they were
    // started. The pairs carry parent ids, by which a browser's helper processes can be found.
    EXPECT_EQ(listed, (std::vector<std::pair<DWORD, DWORD>>{
                          {sim::kOurPid, 0}, {parent, 0}, {child, parent}}));
    EXPECT_TRUE(CloseHandle(snap));
    EXPECT_EQ(desktop().OpenSnapshotHandles(), 0);
    EXPECT_FALSE(Process32FirstW(snap, &e)) << "closed";
    desktop().snapshotFails = true;
    // Failure is INVALID_HANDLE_VALUE and not null, so a test against null would take a failed
    // snapshot for a good one.
    EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), INVALID_HANDLE_VALUE);
}

TEST_F(ProcessesTest, ProcessTimesNameTheProcessNotItsId) {
    auto created = [](HANDLE h) {
        FILETIME c, e, k, u;
        EXPECT_TRUE(GetProcessTimes(h, &c, &e, &k, &u));
        return (uint64_t{c.dwHighDateTime} << 32) | c.dwLowDateTime;
    };
    DWORD first = desktop().AddProcess(u"C:\\a.exe");
    DWORD second = desktop().AddProcess(u"C:\\b.exe"); // the same ms, started after
    HANDLE h1 = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, first);
    HANDLE h2 = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, second);
    uint64_t c1 = created(h1);
    // Both were started in the same millisecond, yet their creation times differ, so a creation
    // time tells apart even processes started together.
    EXPECT_LT(c1, created(h2));
    CloseHandle(h2);
    // The first ends and its id goes to a new process: the old handle no longer answers.
    desktop().EndProcess(first);
    desktop().Advance(5);
    // The last argument asks for the id that has just become free, as a system may hand out an id
    // again. An id alone therefore does not identify a process over time; together with the
    // creation time it does.
    EXPECT_EQ(desktop().AddProcess(u"C:\\c.exe", true, 0, first), first);
    FILETIME c, e, k, u;
    // The handle was opened for the process that ended. It must fail rather than report the times
    // of the newcomer that now has the same id.
    EXPECT_FALSE(GetProcessTimes(h1, &c, &e, &k, &u));
    CloseHandle(h1);
    h1 = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, first);
    // 5 ms are 50000 units of 100 ns. The extra 2 come from the two processes started after the
    // first, as each start moves the creation time on by one unit.
    EXPECT_EQ(created(h1), c1 + 5 * 10000 + 2) << "5 ms later, started two after";
    CloseHandle(h1);
    EXPECT_EQ(desktop().OpenProcessHandles(), 0);
}

} // namespace

// --- messages between programs -------------------------------------------------------------

namespace {

class MessagesTest : public SimDesktopTest {};

TEST_F(MessagesTest, AProgramThatSentUsAMessageWaitsUntilOurThreadTakesItIn) {
    struct Case {
        const char* name;
        bool sendersWait;
        bool behindAnotherViewer; // another program's viewer is first in the chain
    } cases[] = {
        {"waits", true, false},
        {"waits with the viewer before us", true, true},
        {"answered at once", false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        desktop().sendersWait = c.sendersWait;
        HWND ours = OurWindow();
        // A new viewer goes to the head of the chain, so a viewer that joins after this call
        // stands before ours and has to pass the notifications on to us.
        SetClipboardViewer(ours);
        sim::ForeignViewer other;
        if (c.behindAnotherViewer)
            other.Join();
        seen.clear();
        sim::SimBrowser b(u"<html></html>");
        // Two clipboard changes for one Ctrl+C show whether the browser got past the first: if it
        // waits for our answer to the notification, the second change and the Ctrl+F4 stay undone.
        b.copiesPerCopy = 2;
        SetForegroundWindow(b.hwnd());
        PlayAndWait(kVkU);
        PlayAndWait(kVkA);
        PlayAndWait(kVkC);
        PlayAndWait(VK_F4);
        // A whole second in which our thread takes nothing in. It does not release a browser that
        // waits for us; the Pump below does, and then the second copy and the closed tab follow
        // within that one call.
        desktop().Advance(1000);
        EXPECT_EQ(b.copies, c.sendersWait ? 1 : 2) << c.name;
        EXPECT_EQ(b.tabsClosed, c.sendersWait ? 0 : 1) << c.name << ": keys wait with it";

        desktop().Pump();
        EXPECT_EQ(b.copies, 2) << c.name;
        EXPECT_EQ(b.tabsClosed, 1) << c.name;
        size_t changes = 0;
        for (const Seen& s : seen)
            changes += s.msg == WM_DRAWCLIPBOARD;
        EXPECT_EQ(changes, 2u) << c.name;
        EXPECT_TRUE(desktop().waitingOnUs.empty()) << c.name;
        if (c.behindAnotherViewer)
            other.Leave();
        ChangeClipboardChain(ours, nullptr);
    }
}

TEST_F(MessagesTest, PostedMessagesWaitForTheirThread) {
    HWND ours = OurWindow();
    DWORD pid = desktop().AddProcess(u"C:\\other.exe");
    std::vector<UINT> handled;
    HWND other = desktop().AddForeignWindow(pid, [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        handled.push_back(m);
        return 0;
    });
    EXPECT_TRUE(PostMessageW(other, WM_USER, 0, 0));
    EXPECT_TRUE(PostMessageW(ours, WM_USER, 0, 0));
    EXPECT_TRUE(handled.empty()) << "not inside PostMessageW";
    EXPECT_TRUE(seen.empty());
    // Passing no time is enough for the other program to take in its message, but our own stays
    // queued until Pump, because our thread runs its own message loop.
    desktop().Advance(0);
    EXPECT_EQ(handled, std::vector<UINT>{WM_USER});
    EXPECT_TRUE(seen.empty()) << "ours waits for our message loop";
    desktop().Pump();
    EXPECT_EQ(seen.size(), 1u);

    desktop().Get(other).hung = true;
    PostMessageW(other, WM_USER + 1, 0, 0);
    // The post itself succeeds although the program hangs, and the message is kept. It is handled
    // once the program answers again, after the earlier one, so nothing is lost or reordered.
    desktop().Advance(1000);
    EXPECT_EQ(handled.size(), 1u) << "a hung program takes nothing in";
    desktop().Get(other).hung = false;
    desktop().Advance(0);
    EXPECT_EQ(handled, (std::vector<UINT>{WM_USER, WM_USER + 1}));
    EXPECT_FALSE(PostMessageW(sim::H(0x0BAD0000), WM_USER, 0, 0));
}

TEST_F(MessagesTest, TheClipboardSequenceNumberMovesAtEveryChange) {
    sim::OtherProgram editor;
    sim::SimBrowser b(u"<html></html>");
    b.readyDelay = 100;
    DWORD n = GetClipboardSequenceNumber();
    editor.Copy(u"text"); // emptied, then text set
    EXPECT_EQ(GetClipboardSequenceNumber(), n + 2);
    editor.CopyPicture(); // emptied only
    EXPECT_EQ(GetClipboardSequenceNumber(), n + 3);
    ASSERT_TRUE(OpenClipboard(nullptr)); // opened and closed, nothing changed
    CloseClipboard();
    EXPECT_EQ(GetClipboardSequenceNumber(), n + 3);
    SetForegroundWindow(b.hwnd());
    PlayAndWait(kVkU);
    PlayAndWait(kVkA);
    PlayAndWait(kVkC); // lost: the tab is not ready
    EXPECT_EQ(GetClipboardSequenceNumber(), n + 3);
    // The tab opened with Ctrl+U becomes ready now. The first Ctrl+A was lost with its Ctrl+C, so
    // the selection has to be made again before the copy can move the number.
    desktop().Advance(100);
    PlayAndWait(kVkA);
    PlayAndWait(kVkC); // emptied, then its text and its "HTML Format" set
    EXPECT_EQ(GetClipboardSequenceNumber(), n + 6);
}

// SMTO_ABORTIFHUNG gives up at once only on a window that has not answered for 5 s; one that
// has just stopped is waited for as long as the timeout allows (Wine: 502 to 520 ms of 500 for
// a window 50 ms into its hang).
TEST_F(MessagesTest, SendMessageTimeoutToAHungWindow) {
    struct Case {
        const char* name;
        UINT flags;
        DWORD hungFor; // how long the window has hung at the call
        DWORD waited;
        // SMTO_BLOCK keeps the calling thread from handling messages sent to it while it waits, so
        // the rows with it see nothing. The rows that return at once see nothing either, since the
        // copy comes 100 ms later.
        bool takesInSent; // what another program sends meanwhile reaches our window
    } cases[] = {
        {"abort if hung, just hung", SMTO_ABORTIFHUNG, 50, 500, true},
        {"abort if hung, hung 5 s", SMTO_ABORTIFHUNG, 5000, 0, false},
        {"block", SMTO_BLOCK, 50, 500, false},
        {"block, hung 5 s", SMTO_BLOCK, 5000, 500, false},
        {"normal", SMTO_NORMAL, 50, 500, true},
        {"block, abort if hung, just hung", SMTO_BLOCK | SMTO_ABORTIFHUNG, 50, 500, false},
        {"block, abort if hung, hung 5 s", SMTO_BLOCK | SMTO_ABORTIFHUNG, 5000, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        HWND ours = OurWindow();
        SetClipboardViewer(ours);
        DWORD pid = desktop().AddProcess(u"C:\\hung.exe");
        HWND hung = desktop().AddForeignWindow(pid, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            ADD_FAILURE() << "a hung window handles nothing";
            return 0;
        });
        desktop().Get(hung).hung = true;
        desktop().Advance(c.hungFor);
        seen.clear();
        sim::OtherProgram editor;
        // Falls inside the 500 ms wait. The copy notifies our window, which is how a row shows
        // whether our thread took in sent messages while it was waiting.
        desktop().After(100, [&] { editor.Copy(u"meanwhile"); });

        const DWORD begin = desktop().now;
        DWORD_PTR result = 0xDEAD;
        // Cleared first, so that ERROR_TIMEOUT is known to come from this call. The same idea
        // stands behind the odd start value of `result`: it must survive a failed call, so callers
        // cannot rely on it being zeroed.
        SetLastError(0);
        EXPECT_EQ(SendMessageTimeoutW(hung, WM_USER, 0, 0, c.flags, 500, &result), 0) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT)) << c.name;
        EXPECT_EQ(result, 0xDEADu) << c.name << ": the result is left alone";
        EXPECT_EQ(desktop().now, begin + c.waited) << c.name;
        EXPECT_EQ(seen.size(), c.takesInSent ? 1u : 0u) << c.name;
        // A plain send to a window that hangs without end would not return. The simulation throws
        // instead, so a wrong call in the program shows up as a failure and not as a frozen run.
        EXPECT_THROW(SendMessageW(hung, WM_USER, 0, 0), std::logic_error) << c.name;
        ChangeClipboardChain(ours, nullptr);
    }

    DWORD pid = desktop().AddProcess(u"C:\\answers.exe");
    HWND answers = desktop().AddForeignWindow(
        pid, [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_USER ? 42 : 0; });
    DWORD_PTR result = 0;
    // The counterpart to the table: a window that answers gives a nonzero result and its own
    // value, 42. The unknown handle below gives 0, like a timeout, so the return value alone does
    // not say which of the two happened.
    EXPECT_NE(SendMessageTimeoutW(answers, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 500, &result), 0);
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(SendMessageTimeoutW(sim::H(0x0BAD0000), WM_USER, 0, 0, SMTO_BLOCK, 500, &result), 0);
}

TEST_F(MessagesTest, AFirstViewerDestroyedInTheChainIsTakenOut) {
    sim::ForeignViewer before;
    sim::OtherProgram editor;
    before.Join();
    HWND ours = OurWindow();
    // The call returns the viewer that comes next in the chain. Only our window knows it from now
    // on, so destroying our window without leaving the chain cuts the other viewer off: the copy
    // below reaches nobody, and the next viewer to join is told that the chain is empty.
    EXPECT_EQ(SetClipboardViewer(ours), before.hwnd());
    DestroyWindow(ours); // without ChangeClipboardChain
    int draws = before.drawCount;
    editor.Copy(u"after");
    desktop().Pump();
    EXPECT_EQ(before.drawCount, draws) << "the system cannot know the rest of the chain";
    HWND again = OurWindow();
    EXPECT_EQ(SetClipboardViewer(again), nullptr) << "the chain is empty";
    ChangeClipboardChain(again, nullptr);
}

TEST_F(MessagesTest, MessageRetrievalHonoursItsFilter) {
    HWND a = OurWindow(), b = OurWindow();
    PostMessageW(a, WM_USER, 1, 0);
    PostMessageW(b, WM_USER + 1, 2, 0);
    PostMessageW(a, WM_APP, 3, 0);
    SetTimer(a, 9, 10, nullptr);
    desktop().Advance(10);
    struct Step {
        HWND hwnd;
        UINT min, max;
        UINT wanted; // 0: nothing
        WPARAM wParam;
    } steps[] = {
        {b, 0, 0, WM_USER + 1, 2},
        {nullptr, WM_APP, WM_APP, WM_APP, 3},
        {b, 0, 0, 0, 0},
        {nullptr, WM_TIMER, WM_TIMER, WM_TIMER, 9},
        {a, WM_APP, 0xFFFF, 0, 0},
        {sim::H(0xFFFFFFFF), 0, 0, 0, 0},
        {a, WM_USER, WM_USER, WM_USER, 1},
        {nullptr, 0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        MSG m{};
        // The row with this handle stands for the special window value -1, which asks for messages
        // posted to the thread and not to a window. It is built by a cast from -1 so that it has
        // the full width of a pointer.
        bool got = s.hwnd == sim::H(0xFFFFFFFF)
                       ? PeekMessageW(&m, reinterpret_cast<HWND>(-1), s.min, s.max, PM_REMOVE)
                       : PeekMessageW(&m, s.hwnd, s.min, s.max, PM_REMOVE);
        EXPECT_EQ(got, s.wanted != 0) << s.wanted;
        if (got) {
            EXPECT_EQ(m.message, s.wanted);
            EXPECT_EQ(m.wParam, s.wParam);
        }
    }
    PostQuitMessage(3);
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, a, WM_USER, WM_USER, PM_REMOVE)) << "WM_QUIT whatever the filter";
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(MessagesTest, GetMessageWaitsForWhatIsDueAndNeverMakesUpAQuit) {
    HWND ours = OurWindow();
    MSG m{};
    SetTimer(ours, 1, 300, nullptr);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    // Waiting in GetMessageW moves the clock itself, so no Advance is needed. The timer is then
    // killed, or it would fire again before the message that the next step waits for.
    EXPECT_EQ(desktop().now, start + 300) << "it waited for the timer";
    KillTimer(ours, 1);

    desktop().After(1000, [ours] { PostMessageW(ours, WM_USER, 7, 0); });
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(desktop().now, start + 1300);

    // Nothing will ever come: a real thread would wait for ever.
    EXPECT_THROW(GetMessageW(&m, nullptr, 0, 0), std::logic_error);

    // The user acts when the thread is idle: here the program is told to quit.
    int asked = 0;
    // Called when the thread has nothing to take in. The first GetMessageW asks once, then the
    // event due after 50 ms brings its message; the second finds nothing due, asks again, and this
    // time gets the quit. GetMessageW returns FALSE for WM_QUIT, with the exit code in wParam.
    desktop().onIdle = [&] {
        if (++asked == 2)
            PostQuitMessage(5);
    };
    desktop().After(50, [ours] { PostMessageW(ours, WM_USER, 8, 0); });
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 8u) << "what was due came while the user did nothing";
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(asked, 2);
}

// Another program's SendMessageW to our window blocks it until our thread takes the message
// in, and gives it our window procedure's answer (Wine: the same).
TEST_F(MessagesTest, AnotherProgramsSendGetsOurAnswerOnceWeTakeItIn) {
    HWND ours = OurWindow();
    SetWindowLongPtrW(ours, GWLP_USERDATA, 42);
    sim::OtherProgram other;
    DWORD pid = 0;
    GetWindowThreadProcessId(other.hwnd(), &pid);
    std::vector<std::pair<DWORD, LRESULT>> answers; // when, what
    desktop().After(100, [&] {
        // For as long as this object lives, the code counts as running in the other program, so
        // the message comes from there. The answer is handed to a callback because the sender has
        // to wait while our thread, which also runs this case, goes on.
        sim::Desktop::As as(desktop(), pid);
        desktop().Send(ours, WM_USER, 7, 0, [&](LRESULT r) {
            answers.push_back({desktop().now, r});
            EXPECT_EQ(GetCurrentProcessId(), pid) << "the sender goes on with our answer";
        });
    });
    // The message is sent at 100, but the answer is stamped 300: it is given when our thread
    // pumps, however long the sender has waited by then.
    desktop().Advance(300);
    EXPECT_TRUE(answers.empty()) << "our thread has not taken it in";
    EXPECT_TRUE(seen.empty());
    desktop().Pump();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, start + 300);
    EXPECT_EQ(answers[0].second, 42) << "the answer our window procedure gave";
}

// A window that stops answering for a while holds a sender until it answers again; one that
// is killed meanwhile ends the wait with nothing.
TEST_F(MessagesTest, ASendToAWindowThatAnswersLateWaitsUntilItDoes) {
    struct Case {
        const char* name;
        UINT flags; // 0: SendMessageW
        bool dies;
        LRESULT sent; // SendMessageTimeoutW's result
        DWORD waited;
        bool handled;
    } cases[] = {
        {"SendMessageW", 0, false, 1, 500, true},
        {"SendMessageW, killed", 0, true, 0, 500, false},
        {"timeout 2000", SMTO_BLOCK, false, 1, 500, true},
        {"timeout 2000, killed", SMTO_BLOCK, true, 0, 500, false},
        // Wine: about 260 ms for a window in a 300 ms hang, with a timeout of 2000 ms.
        {"abort if hung", SMTO_ABORTIFHUNG, false, 1, 500, true},
        {"abort if hung, killed", SMTO_ABORTIFHUNG, true, 0, 500, false},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::DelayedRenderer late;
        // In the rows where the window dies, the hang itself has no end, so the death at 500 alone
        // ends the wait. The timeout of 2000 is not reached in any row, and 500 ms of hanging is
        // too short for SMTO_ABORTIFHUNG to give up.
        late.Hang(c.dies ? sim::DelayedRenderer::kNever : 500);
        if (c.dies)
            late.DieAfter(500);
        DWORD_PTR result = 0;
        if (c.flags == 0) {
            // The return value is not looked at here. That the call comes back after 500 ms, and
            // whether the request was handled, tell the two rows apart.
            SendMessageW(late.hwnd(), WM_RENDERFORMAT, CF_UNICODETEXT, 0);
        } else {
            EXPECT_EQ(SendMessageTimeoutW(late.hwnd(), WM_RENDERFORMAT, CF_UNICODETEXT, 0, c.flags,
                                          2000, &result),
                      c.sent)
                << c.name;
        }
        EXPECT_EQ(desktop().now - start, c.waited) << c.name;
        EXPECT_EQ(late.renderRequests, c.handled ? 1 : 0) << c.name;
    }
}

// --- the clipboard -------------------------------------------------------------------------

class ClipboardTest : public SimDesktopTest {
protected:
    // Our thread puts `bytes` on the clipboard as `format`, as they are (no NUL added).
    static void SetRaw(UINT format, const void* bytes, size_t size) {
        // The order is fixed: emptying makes the opener the owner, and only then may data be set.
        // The block belongs to the clipboard afterwards and is not freed here. A failed ASSERT
        // leaves this helper only, and the calling case goes on.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(format, desktop().NewGlobal(bytes, size));
        CloseClipboard();
    }
    static std::string AnsiText() {
        // Like ClipboardText, but for CF_TEXT, so that the conversion between the two formats can
        // be compared from both sides.
        if (!OpenClipboard(nullptr))
            return "<held>";
        std::string text;
        if (HANDLE g = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(g));
            GlobalUnlock(g);
        }
        CloseClipboard();
        return text;
    }
    static int DrawsSeen() {
        return static_cast<int>(std::count_if(
            seen.begin(), seen.end(), [](const Seen& s) { return s.msg == WM_DRAWCLIPBOARD; }));
    }
};

// Our own change reaches our viewer inside CloseClipboard when it is first in the chain; with
// another program's viewer first, CloseClipboard returns first, that program takes the
// notification in on its own time, and ours hears of it at our next message retrieval.
TEST_F(ClipboardTest, OurOwnChangeReachesUsThroughAnotherProgramsViewerAfterCloseClipboard) {
    for (bool viewerBefore : {false, true}) {
        SCOPED_TRACE(viewerBefore ? "another program's viewer first" : "ours first");
        SetUp();
        HWND ours = OurWindow();
        SetClipboardViewer(ours);
        sim::ForeignViewer before;
        if (viewerBefore)
            before.Join();
        seen.clear();
        int draws = before.drawCount;

        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        // With ours first, the notification is a direct call on our own thread, complete when
        // CloseClipboard returns. With the other viewer first, nobody has heard yet: Advance(0)
        // lets that program take it in, and the Pump after it brings us the message it passed on.
        // Both ways end in exactly one notification.
        EXPECT_EQ(DrawsSeen(), viewerBefore ? 0 : 1);
        EXPECT_EQ(before.drawCount, draws);
        desktop().Advance(0);
        EXPECT_EQ(before.drawCount, draws + (viewerBefore ? 1 : 0));
        desktop().Pump();
        EXPECT_EQ(DrawsSeen(), 1);

        // The system's notification carries the clipboard's owner.
        sim::OtherProgram editor;
        editor.Copy(u"text");
        desktop().Pump();
        ASSERT_EQ(DrawsSeen(), 2);
        EXPECT_EQ(seen.back().wParam, reinterpret_cast<WPARAM>(editor.hwnd()));
        if (viewerBefore) {
            EXPECT_EQ(before.lastDrawWParam, reinterpret_cast<WPARAM>(editor.hwnd()));
            before.Leave();
        }
        ChangeClipboardChain(ours, nullptr);
    }
}

TEST_F(ClipboardTest, AFirstViewerThatHangsHearsOfChangesOnceItAnswersAgain) {
    sim::ForeignViewer viewer;
    viewer.Join();
    sim::OtherProgram editor;
    int draws = viewer.drawCount;
    desktop().Get(viewer.hwnd()).hung = true;
    // The copying program gets its success at once although the first viewer hangs. The
    // notification waits for the viewer and arrives one time, after the hang, with the owner still
    // in its wParam.
    EXPECT_TRUE(editor.Copy(u"one")) << "the copy does not wait for the viewer";
    desktop().Advance(1000);
    EXPECT_EQ(viewer.drawCount, draws);
    desktop().Get(viewer.hwnd()).hung = false;
    desktop().Advance(0);
    EXPECT_EQ(viewer.drawCount, draws + 1);
    EXPECT_EQ(viewer.lastDrawWParam, reinterpret_cast<WPARAM>(editor.hwnd()));
}

TEST_F(ClipboardTest, TheFormerOwnerHearsWhenAnotherProgramEmptiesTheClipboard) {
    sim::OtherProgram editor;
    sim::DelayedRenderer remote;
    editor.Copy(u"one");
    editor.Copy(u"two"); // its own copy replaced by itself: no message
    desktop().Advance(0);
    EXPECT_EQ(editor.destroyClipboards, 0);
    remote.Copy(u"three");
    EXPECT_EQ(editor.destroyClipboards, 0) << "taken in on its own time";
    desktop().Advance(0);
    EXPECT_EQ(editor.destroyClipboards, 1);

    // Emptied by our thread while the owner hangs: the system waits for its answer, until it
    // answers again or for as long as it takes to count it as hung (Wine: 5 s).
    remote.Hang(1000);
    // The two calls together last until the owner answers again, 1000 ms after the hang began. No
    // earlier step of this case moved the clock, so the end can be compared with `start`.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    CloseClipboard();
    EXPECT_EQ(desktop().now, start + 1000);
    desktop().Advance(0);
    EXPECT_EQ(remote.destroyClipboards, 1);

    // The clipboard was just emptied by us, so the other program has to copy again to be the owner
    // whose answer is waited for. This hang has no end, and the wait is cut off at kHungAfter.
    ASSERT_TRUE(remote.Copy(u"four"));
    remote.Hang();
    const DWORD hungAt = desktop().now;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    CloseClipboard();
    EXPECT_EQ(desktop().now - hungAt, sim::Desktop::kHungAfter);
}

TEST_F(ClipboardTest, TextFormatsAreMadeFromOneAnotherAndEndInNul) {
    // The lengths are given explicitly because the strings contain NUL bytes, at which a plain
    // literal would stop. Without a final NUL the last character is replaced by one, so "abc"
    // reads back as "ab". What the ANSI code page cannot hold becomes a question mark, and reading
    // stops at the first NUL inside the text.
    struct Case {
        const char* name;
        UINT format;            // what was set
        std::string bytes;      // as set
        std::u16string unicode; // CF_UNICODETEXT as read
        std::string ansi;       // CF_TEXT as read
    } cases[] = {
        {"ANSI", CF_TEXT, std::string("caf\xE9 \x80", 6) + '\0', u"caf\u00e9 \u20ac",
         "caf\xE9 \x80"},
        {"OEM", CF_OEMTEXT, std::string("caf\x82 \xB0", 6) + '\0', u"caf\u00e9 \u2591",
         "caf\xE9 ?"},
        {"ANSI without NUL", CF_TEXT, "abc", u"ab", "ab"},
        {"Unicode without NUL", CF_UNICODETEXT, std::string("a\0b\0c\0", 6), u"ab", "ab"},
        {"Unicode", CF_UNICODETEXT, std::string("\xE9\0-\0\x2D\x4E\0\0", 8), u"\u00e9-\u4e2d",
         "\xE9-?"},
        {"Unicode with a NUL inside", CF_UNICODETEXT, std::string("a\0\0\0b\0\0\0", 8), u"a", "a"},
    };
    for (const Case& c : cases) {
        SetUp();
        SetRaw(c.format, c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << c.name;
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << c.name;
        EXPECT_EQ(ClipboardText(), c.unicode) << c.name;
        EXPECT_EQ(AnsiText(), c.ansi) << c.name;
    }
}

// A copy with delayed rendering is made by its owner when it is read, with the reader
// waiting for it as SendMessageW waits; what the owner does not make is not there.
TEST_F(ClipboardTest, DelayedRenderingAsksTheOwnerWhenRead) {
    struct Case {
        const char* name;
        std::function<void(sim::DelayedRenderer&)> arrange;
        const char16_t* text; // nullptr: GetClipboardData gives 0
        DWORD waited;
        bool availableAfter; // the format is still offered after the read
    } cases[] = {
        {"renders", [](sim::DelayedRenderer&) {}, u"lazy", 0, true},
        {"renders nothing", [](sim::DelayedRenderer& r) { r.renders = false; }, nullptr, 0, true},
        {"answers after 20 s", [](sim::DelayedRenderer& r) { r.Hang(20000); }, u"lazy", 20000,
         true},
        {"killed after 8 s",
         [](sim::DelayedRenderer& r) {
             r.Hang();
             r.DieAfter(8000);
         },
         nullptr, 8000, false},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::DelayedRenderer owner;
        ASSERT_TRUE(owner.Copy(u"lazy"));
        DWORD sequence = GetClipboardSequenceNumber();
        // Runs after the copy was offered, so the owner hangs or dies between offering the text
        // and being asked for it, which is when a reader depends on it.
        c.arrange(owner);
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << c.name;
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE g = GetClipboardData(CF_UNICODETEXT);
        // Covers the format check, the opening and the read together, since each of them may wait
        // for a hanging owner. A row says how long the reader was held in all, not which call held
        // it.
        EXPECT_EQ(desktop().now - start, c.waited) << c.name;
        if (c.text) {
            ASSERT_NE(g, nullptr) << c.name;
            EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(g))), c.text);
            GlobalUnlock(g);
            // The second read gives the same handle without asking the owner again; the single
            // render request checked below confirms it.
            EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), g) << c.name << ": rendered once";
        } else {
            EXPECT_EQ(g, nullptr) << c.name;
        }
        CloseClipboard();
        EXPECT_EQ(owner.renderRequests, owner.dead() ? 0 : 1) << c.name;
        // An owner that is alive but renders nothing leaves the format on offer, so a format
        // reported as available may still give 0 when read. When the owner dies, the offer goes
        // with it.
        EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT), c.availableAfter) << c.name;
        EXPECT_EQ(GetClipboardSequenceNumber(), sequence) << c.name << ": rendering is no change";
    }

    // An owner that never answers again would hold the reader for ever.
    SetUp();
    sim::DelayedRenderer hung;
    ASSERT_TRUE(hung.Copy(u"lazy"));
    hung.Hang();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_THROW(GetClipboardData(CF_UNICODETEXT), std::logic_error);
    // The read ended in an exception with the clipboard still open, so it has to be closed by
    // hand.
    CloseClipboard();
}

} // namespace

namespace {

// The waits of Wine 8's clipboard calls on a copy's owner that hangs, as a probe program
// measured them under Wine: each row is one call, the owner's state, and what the call did.
// The probe table (e2e/probe) checks the 1 s open and the 8 s empty under Wine at every e2e run.
TEST_F(ClipboardTest, ClipboardCallsWaitForAHungOwnerAsWineDoes) {
    enum class Call { IsFormatAvailable, Open, Empty };
    struct Case {
        const char* name;
        Call call;
        DWORD hangs;       // the owner stops answering 50 ms before the call, for this long
        bool waitedBefore; // a clipboard call of ours already waited in this hang
        DWORD waited;
        DWORD error;    // GetLastError after a call that succeeded
        bool ownerTold; // the owner got WM_DESTROYCLIPBOARD
    } cases[] = {
        {"format asked, 2 s hang", Call::IsFormatAvailable, 2000, false, 1950, 0, false},
        {"format asked, 20 s hang", Call::IsFormatAvailable, 20000, false, 5000, 0, false},
        {"format asked again in the hang", Call::IsFormatAvailable, 20000, true, 0, 0, false},
        {"opened, 1 s hang", Call::Open, 1000, false, 950, 0, false},
        {"opened again in the hang", Call::Open, 20000, true, 0, 0, false},
        {"emptied, 8 s hang", Call::Empty, 8000, false, 5000, ERROR_TIMEOUT, false},
        {"emptied, 2 s hang", Call::Empty, 2000, false, 1950, 0, true},
        {"emptied after a wait in the hang", Call::Empty, 8000, true, 0, ERROR_TIMEOUT, false},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::DelayedRenderer owner;
        ASSERT_TRUE(owner.Copy(u"lazy")) << c.name;
        // Emptied: opened before the hang, with no wait.
        ASSERT_TRUE(c.call != Call::Empty || OpenClipboard(nullptr)) << c.name;
        owner.Hang(c.hangs);
        // The call begins 50 ms into the hang, so a 2000 ms hang leaves 1950 to wait. A 20000 ms
        // hang is cut off at 5000 instead.
        desktop().Advance(50);
        // The first call of ours in a hang uses up the wait: it spends 5000 ms here, and the
        // measured call then returns at once although the owner still hangs. For the 8000 ms hang
        // the clock stands at 5050, well inside it.
        if (c.waitedBefore)
            IsClipboardFormatAvailable(CF_UNICODETEXT);
        const DWORD begin = desktop().now;
        SetLastError(0);
        switch (c.call) {
        case Call::IsFormatAvailable:
            EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << c.name;
            break;
        case Call::Open:
            EXPECT_TRUE(OpenClipboard(nullptr)) << c.name;
            break;
        case Call::Empty:
            // The call succeeds even when the owner did not answer in time; only the last error
            // tells. That is why it is set to 0 before the call and compared after it.
            EXPECT_TRUE(EmptyClipboard()) << c.name;
            break;
        }
        EXPECT_EQ(desktop().now - begin, c.waited) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        CloseClipboard();
        // Goes past the end of the hang, so a message that was merely waiting would have arrived
        // by now. A count of 0 therefore means that the owner was not told at all.
        desktop().Advance(c.hangs); // the owner takes in what waited for it
        EXPECT_EQ(owner.destroyClipboards, c.ownerTold ? 1 : 0) << c.name;
    }
}

// Reading a delayed copy of an owner that hangs waits in OpenClipboard, and the owner then
// renders at once.
TEST_F(ClipboardTest, ADelayedCopyOfAnOwnerInAShortHangIsWaitedForInOpenClipboard) {
    sim::DelayedRenderer owner;
    ASSERT_TRUE(owner.Copy(u"lazy"));
    owner.Hang(1000);
    desktop().Advance(50);
    DWORD begin = desktop().now;
    ASSERT_TRUE(OpenClipboard(nullptr));
    // 1000 ms of hang less the 50 that have passed. The owner answers again when the clipboard
    // opens, so the read itself costs no time, and a program that measures the read alone would
    // miss this wait.
    EXPECT_EQ(desktop().now - begin, 950u);
    begin = desktop().now;
    HANDLE g = GetClipboardData(CF_UNICODETEXT);
    EXPECT_EQ(desktop().now - begin, 0u);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(g))), u"lazy");
    GlobalUnlock(g);
    CloseClipboard();
}

// --- threads of our process ----------------------------------------------------------------

class ThreadsTest : public SimDesktopTest {};

// Shared between the thread and the case without a lock, because the two take turns. waitResult
// starts at 0, which is also the value of WAIT_OBJECT_0, so wokeAt is what shows that the wait has
// returned. The object must outlive its thread, which holds a pointer to it.
struct Worker {
    HANDLE go = nullptr;
    DWORD waitResult = 0;
    DWORD wokeAt = 0;
    DWORD sleptUntil = 0;
    DWORD tid = 0;
    static DWORD WINAPI Run(LPVOID self) {
        auto& w = *static_cast<Worker*>(self);
        w.tid = GetCurrentThreadId();
        // Bounded at 1000 ms, so the thread goes on even when nobody sets the event, and the
        // result tells which of the two ended the wait.
        w.waitResult = WaitForSingleObject(w.go, 1000);
        w.wokeAt = GetTickCount();
        Sleep(300);
        w.sleptUntil = GetTickCount();
        return 0;
    }
};

// A thread runs where the main thread waits or the clock moves; its own waits end on the main
// thread's clock; and the main thread can wait for it with a bound.
TEST_F(ThreadsTest, AThreadTakesTurnsWithTheMainThreadOnItsClock) {
    Worker w;
    w.go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Worker::Run, &w, 0, &tid);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(w.tid, 0u) << "it has not run: the main thread has not waited yet";
    // The thread gets its first turn here, notes its id and begins to wait. The event is set at
    // 200 but the thread wakes during the next wait of the main thread, still at 200, and then
    // sleeps until 500; the bounded wait of 100 ms thus runs out at 300.
    desktop().Advance(200);
    EXPECT_EQ(w.tid, tid);
    EXPECT_NE(tid, GetCurrentThreadId());
    EXPECT_TRUE(SetEvent(w.go));
    EXPECT_EQ(WaitForSingleObject(thread, 100), static_cast<DWORD>(WAIT_TIMEOUT))
        << "it sleeps 300 ms";
    EXPECT_EQ(w.waitResult, static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(w.wokeAt, start + 200);
    EXPECT_EQ(desktop().now, start + 300);
    // Counts what held the main thread itself, so far the one wait of 100 ms. The check comes
    // before the unbounded wait below, which holds it for another 200.
    EXPECT_EQ(desktop().longestBlock, 100u) << "its own sleep holds the main thread nowhere";
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(w.sleptUntil, start + 500);
    EXPECT_EQ(desktop().LiveThreads(), 0);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(CloseHandle(w.go));
    EXPECT_EQ(desktop().OpenKernelObjects(), 0);
}

TEST_F(ThreadsTest, AWaitThatTimesOutEndsWhenTheClockGetsThere) {
    Worker w;
    w.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, &Worker::Run, &w, 0, nullptr);
    // One long advance, but the thread is woken at its own times on the way: its wait ends at 1000
    // and its sleep at 1300, not at 5000.
    desktop().Advance(5000);
    EXPECT_EQ(w.waitResult, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(w.wokeAt, start + 1000);
    EXPECT_EQ(w.sleptUntil, start + 1300);
    CloseHandle(thread);
    CloseHandle(w.go);
}

// A thread still waiting when the desktop ends is made to end with it; one that throws has
// its error thrown where the main thread let it run.
TEST_F(ThreadsTest, ThreadsEndWithTheDesktopAndTheirErrorsReachTheMainThread) {
    Worker w;
    w.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CreateThread(nullptr, 0, &Worker::Run, &w, 0, nullptr);
    desktop().Advance(10);
    EXPECT_EQ(desktop().LiveThreads(), 1);
    sim::Reset(); // does not hang, and the thread's wait does not return
    // A wait that had run out would have stored WAIT_TIMEOUT, and the event is not set, so the 0
    // means that the line after the wait was not reached.
    EXPECT_EQ(w.waitResult, 0u);

    // One that never had its turn still unwinds from its first wait, freeing what it holds.
    static bool freed;
    // Static, so that a lambda without captures, which is what can be passed as a thread function,
    // can still reach it. A static keeps its value between runs in one process, hence the explicit
    // reset.
    freed = false;
    CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            struct Held {
                ~Held() { freed = true; }
            } held;
            WaitForSingleObject(CreateEventW(nullptr, TRUE, FALSE, nullptr), INFINITE);
            return 0;
        },
        nullptr, 0, nullptr);
    sim::Reset();
    EXPECT_TRUE(freed);

    CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { throw std::runtime_error("from the thread"); }, nullptr,
        0, nullptr);
    // The thread has its first turn inside Advance, so its exception comes out of that call with
    // its type kept.
    EXPECT_THROW(desktop().Advance(1), std::runtime_error);
    // The thread has ended and no event is pending, so this wait could not end. It throws rather
    // than hang, like a send to a window that does not answer.
    EXPECT_THROW(WaitForSingleObject(CreateEventW(nullptr, TRUE, FALSE, nullptr), INFINITE),
                 std::logic_error)
        << "nothing could set it";
}

} // namespace

// The simulated converter writes what Windows writes for CP_UTF8, which the product's messages
// (vcl::Exception's what()) are made with.
TEST(SimText, WideCharToMultiByteWritesUtf8AsWindowsDoes) {
    struct Case {
        std::u16string text;
        std::string utf8;
    };
    // Lone surrogates are built from numbers because a string literal cannot name them with an
    // escape. Each becomes the three bytes of U+FFFD, whichever half it is and wherever it stands,
    // and the text next to it is kept; the emoji, a proper pair, gives one sequence of four bytes.
    const Case cases[] = {
        {u"plain", "plain"},
        {u"\u00e9t\u00e9 \u4e2d", "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xef\xbf\xbdx"}, // a lone surrogate
        {u"x" + std::u16string(1, char16_t(0xDC00)), "x\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vcl::ToUtf8(c.text), c.utf8);
        EXPECT_EQ(vcl::Exception(c.text).what(), c.utf8);
    }
    // The size asked with no buffer, a buffer too small, and a code page it does not know.
    const char16_t text[] = u"\u00e9a";
    // A length of -1 means up to and including the NUL, so the size is 2 bytes for the accented
    // letter, 1 for the "a" and 1 for the NUL. The next call passes a length of 2, which leaves
    // the NUL out: 3 bytes are needed, 2 are there, and the call gives 0.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 4);
    char small[2];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 2, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, 2, nullptr, 0, nullptr, nullptr), 0);
}
