// The simulated desktop behind winapi.h on non-Windows hosts: one object that the Win32
// calls act on, and that tests reach to arrange a scene and to read what happened.
//
// Threads and processes: everything runs on the test's thread. Code under test is "our"
// process (kOurPid) and its GUI thread (kOurTid). Other programs are actors whose windows
// carry a handler instead of a window procedure; they react to the keyboard input that
// reaches their window and to messages sent or posted to them. Work that another program
// would do on its own time (taking in keyboard input and posted messages, its scheduled
// events) happens when the virtual clock moves (Advance, Sleep, RunFor) or when the test
// pumps; messages that another program sends to our windows (a clipboard change it made) wait
// until our thread takes in messages (Pump, GetMessageW, PeekMessageW, RunFor), and the
// sender waits with them, as on Windows. Our thread's timers fall due on the same clock.
// GetMessageW with nothing to take in waits as a real thread would: the user acts (onIdle),
// or the clock moves to the next thing due; it never makes up a WM_QUIT.
#pragma once

#include "api.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

constexpr DWORD kOurPid = 1000;
constexpr DWORD kOurTid = 1001;

inline HKL LayoutHandle(uint32_t v) {
    return reinterpret_cast<HKL>(static_cast<uintptr_t>(v));
}
inline const HKL kLayoutUS = LayoutHandle(0x04090409);
inline const HKL kLayoutRussian = LayoutHandle(0x04190419);

// Whether `a` comes before `b` on the wrapping clock, seen from `now`.
inline bool Earlier(DWORD a, DWORD b, DWORD now) {
    return a - now < b - now;
}

inline HWND H(uint32_t v) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
}
inline uint32_t V(HWND h) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}

// One entry of the journal: the calls whose order and arguments the product is judged by.
struct Call {
    enum Kind { Key, Foreground, Sleep, WindowPos } kind;
    BYTE vk = 0;
    BYTE scan = 0;
    DWORD flags = 0;      // keybd_event flags, or SetWindowPos flags
    ULONG_PTR extra = 0;  // keybd_event extra information
    HWND hwnd = nullptr;  // SetForegroundWindow / SetWindowPos target
    HWND after = nullptr; // SetWindowPos insert-after
    DWORD ms = 0;         // Sleep

    static Call KeyEvent(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra = 0) {
        return {Key, vk, scan, flags, extra};
    }
    static Call SetForeground(HWND h) { return {Foreground, 0, 0, 0, 0, h}; }
    static Call Pause(DWORD ms) { return {Sleep, 0, 0, 0, 0, nullptr, nullptr, ms}; }
    static Call Pos(HWND h, HWND after, DWORD flags) {
        return {WindowPos, 0, 0, flags, 0, h, after};
    }
    bool operator==(const Call&) const = default;
};
std::string Describe(const Call& c);
inline void PrintTo(const Call& c, std::ostream* os) {
    *os << Describe(c);
}
std::string Describe(const Call& c);
std::string Describe(const std::vector<Call>& calls);

// What another program's window does with a message sent to it.
using ForeignHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// What another program's window does with a key event that reaches it as the foreground window.
using KeyHandler = std::function<void(BYTE vk, DWORD flags)>;

// Whether a window's thread has stopped taking in messages, and since when.
class Hang {
public:
    Hang& operator=(bool on); // a new hang starts its clock now
    operator bool() const { return on_; }
    DWORD since() const { return since_; }
    // Wine's clipboard calls wait for a hung owner once in each of its hangs (its clipboard
    // manager asks the owner, with a bound of kHungAfter); the calls after that wait go on.
    bool clipboardWaited = false;

private:
    bool on_ = false;
    DWORD since_ = 0;
};

struct Window {
    HWND handle = nullptr;
    DWORD pid = kOurPid;
    DWORD tid = kOurTid;
    std::u16string className;
    WNDPROC proc = nullptr;
    ForeignHandler foreign; // other programs' windows
    KeyHandler onKey;       // other programs' windows
    HWND parent = nullptr;
    HWND owner = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{}; // screen coordinates for top-level windows, parent client for children
    std::u16string text;
    // Other programs' windows whose title follows their state: the title now, read in place
    // of `text`.
    std::function<std::u16string()> liveText;
    std::u16string Text() const { return liveText ? liveText() : text; }
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    bool cloaked = false;
    bool dwmFails = false; // DwmGetWindowAttribute fails and writes nothing
    // Another program's window whose thread has stopped taking in messages: it takes in no
    // input or posted messages, SendMessageTimeoutW to it waits for it as long as its timeout
    // allows (SMTO_ABORTIFHUNG gives up at once only once it has hung kHungAfter), SendMessageW
    // to it waits until it answers again or is gone (the simulation throws when nothing due
    // could end that wait). Set and read as a bool.
    Hang hung;
    // EDIT controls
    size_t editLimit = 30000;
    // The selection (EM_SETSEL), as offsets into the text; WM_COPY copies it.
    size_t selStart = 0;
    size_t selEnd = 0;
    int setTextCount = 0; // WM_SETTEXT calls that reached the window
    // GDI font set with WM_SETFONT
    HFONT font = nullptr;
};

struct Process {
    DWORD pid = 0;
    std::u16string image; // full Win32 path of the executable
    bool openable = true;
    bool queryFails = false;  // QueryFullProcessImageNameW fails
    bool queryThrows = false; // QueryFullProcessImageNameW throws (an exception passing the finder)
    int openCalls = 0;
    // The process that started it, as the process snapshot names it (0: none). Windows does
    // not change it when that process ends, and may give its id to a new process.
    DWORD parent = 0;
    // When it started, on the desktop's clock (ms since the desktop was made), and the order
    // it started in: GetProcessTimes gives both as its creation time.
    uint64_t startedMs = 0;
    uint64_t startOrder = 0;
    bool timesFail = false; // GetProcessTimes fails
    // CPU time (user and kernel) used up to cpuSettledAt, in 100 ns units; from then on it runs
    // one whole core until busyUntil and idleShare thousandths of a core otherwise. Change
    // them through Desktop::Burn and Desktop::SetIdleShare, which settle the time used so far.
    uint64_t cpu100ns = 0;
    DWORD cpuSettledAt = 0;
    DWORD busyUntil = 0;
    unsigned idleShare = 0;
};

// A block of global memory; its handle is the block's address.
struct GlobalBlock {
    size_t size;
    int locks;
    std::unique_ptr<char[]> data;
};

// A logical font made by CreateFontW.
struct Font {
    int height;
    int weight;
    DWORD charset;
    std::u16string face;
};

struct MessageBoxShown {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    UINT type;
};

class Desktop {
public:
    Desktop();
    ~Desktop();

    // --- time ------------------------------------------------------------------------------
    // The virtual clock (GetTickCount). It moves only when the test moves it (Advance, RunFor,
    // RunUntil) or when our code sleeps; it wraps as GetTickCount does, and every comparison
    // of times here allows for that.
    DWORD now = 0x00100000;
    // Moves the clock by `ms`: other programs take in their input, and actor events and
    // delayed foreground switches that fall due run at their own times, in order. Our thread
    // takes in nothing (timers only fall due).
    void Advance(DWORD ms);
    // Runs the desktop as a message loop of our thread would live it: our thread takes in
    // everything waiting (sent messages, posted ones, due timers), then the clock moves to the
    // next thing due (a timer, an actor event, a foreground switch), and so on until `ms` have
    // passed. The clock ends `ms` later (later only if our code slept past the end).
    void RunFor(DWORD ms);
    // The same until done() holds (checked before the first step and after each message and
    // each move of the clock) or `limitMs` have passed; returns done(). The clock stops where
    // done() first held.
    bool RunUntil(const std::function<bool()>& done, DWORD limitMs);
    // Our thread waits `ms` in a call that takes in sent messages meanwhile (takeInSent) or
    // nothing at all; the clock moves as in Advance.
    void Wait(DWORD ms, bool takeInSent);
    // The same until done() holds (checked at the start and after each step), at most `ms`;
    // returns done(). With ms == kForever it waits as long as anything is still due and
    // returns false when nothing is.
    static constexpr DWORD kForever = 0xFFFFFFFF;
    // GetDesktopWindow's handle, below every window's that the simulation makes.
    static constexpr uint32_t kDesktopHandle = 0x0001000A;
    // How long the system lets a window not answer before it counts it as hung where it
    // waits on it (Wine: 5 s, as measured; SMTO_ABORTIFHUNG here counts a hung window at once).
    static constexpr DWORD kHungAfter = 5000;
    bool WaitUntil(const std::function<bool()>& done, DWORD ms, bool takeInSent);
    // What the user does when our thread's GetMessageW finds nothing to take in: it runs
    // before the thread waits for the next thing due (the test closes the window, presses a
    // button, ...). Without it, and with nothing ever due, GetMessageW would wait for ever:
    // the simulation throws instead. GetMessageW never makes up a WM_QUIT.
    std::function<void()> onIdle;
    // Our thread, idle in GetMessageW, waits for the next thing due: the clock moves to it.
    // False when nothing is due at all.
    bool WaitForNextDue();
    // The longest our thread was held in one call: a Sleep, or a call that waits on another
    // program (SendMessageW to a window that does not answer, SendMessageTimeoutW, a read
    // that the clipboard's owner renders). Tests bound it.
    DWORD longestBlock = 0;
    // An actor event: `fn` runs once when the clock reaches `when` (inside Advance, Sleep,
    // RunFor, RunUntil), after the events due earlier and those added before it for the same
    // time. It runs as the test's code: another program's actions go through that program's
    // objects (SimBrowser, OtherProgram, CopyText), and what they send to our windows waits
    // until our thread takes in messages. Returns an id for Cancel.
    using EventId = uint64_t;
    // An event given a process is that program's own work: it waits while the program waits
    // on our thread, and runs as soon as the program is free again.
    EventId At(DWORD when, std::function<void()> fn, DWORD pid = 0);
    // Delays are cut to kLongestDelay (about 24 days): on the wrapping clock a longer one
    // would fall in the past, and a test that sets 0xFFFFFFFF means "never".
    static constexpr DWORD kLongestDelay = 0x7FFFFFFF;
    EventId After(DWORD ms, std::function<void()> fn, DWORD pid = 0) {
        return At(now + std::min(ms, kLongestDelay), std::move(fn), pid);
    }
    bool Cancel(EventId id); // false when it already ran or never was
    size_t EventsPending() const { return events_.size(); }
    // Whether `t` is now or in the past on the wrapping clock.
    bool Reached(DWORD t) const { return static_cast<int32_t>(now - t) >= 0; }

    // --- timers (SetTimer) of our thread ---------------------------------------------------
    struct Timer {
        HWND hwnd; // 0 for a thread timer
        UINT_PTR id;
        UINT ms;
        DWORD due;      // when it next falls due
        TIMERPROC proc; // called by DispatchMessageW in place of the window procedure
    };
    std::vector<Timer> timers;
    const Timer* FindTimer(HWND h, UINT_PTR id) const;
    // SetTimer and KillTimer for our thread (the API checks the window first).
    UINT_PTR AddTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC proc);
    bool RemoveTimer(HWND h, UINT_PTR id);

    // --- journal ---------------------------------------------------------------------------
    std::vector<Call> journal;
    void ClearJournal() {
        journal.clear();
        routed.clear();
    }                                    // both records of what happened
    std::vector<Call> KeyEvents() const; // the journal's keybd_event entries alone

    // --- keyboard --------------------------------------------------------------------------
    HKL layout = kLayoutUS;
    void SetLayout(HKL hkl) { layout = hkl; }
    SHORT VkKeyScan(WCHAR ch, HKL hkl) const;
    UINT ScanCode(UINT vk, HKL hkl) const;

    // --- windows ---------------------------------------------------------------------------
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<HWND> zorder; // top-level windows, topmost first
    // The window that keyboard input reaches. While a switch to another program's window is
    // delayed it stays the window that was in front before, and GetForegroundWindow answers 0.
    HWND foreground = nullptr;
    HWND focus = nullptr;
    // SetForegroundWindow to another program's window takes effect this many ms later: Wine
    // answers GetForegroundWindow with 0 at first, and the keys that follow in the same moment
    // reach the previous window (those from foregroundInputDelay on, the new one). Cases about
    // what follows a switch set 0.
    DWORD foregroundDelay = 20;
    // SetForegroundWindow to another program's window fails and changes nothing (Windows'
    // foreground lock).
    bool foregroundRefused = false;
    HWND foregroundPending = nullptr; // the window a delayed switch brings forward, or 0
    DWORD foregroundPendingAt = 0;    // when it does
    DWORD foregroundRequestedAt = 0;  // when it was asked for
    // Keys sent this many ms or more after the request already reach the window a delayed
    // switch brings forward, while GetForegroundWindow still answers 0 (Wine 8, as the probe
    // table measures: from 1 ms on); keys sent sooner reach the window in front before.
    DWORD foregroundInputDelay = 1;
    // Asks for `h` (a top-level window) to become the foreground window, as
    // SetForegroundWindow does; returns whether the system accepted.
    bool RequestForeground(HWND h);
    int screenWidth = 1920;
    int screenHeight = 1080;
    int taskbarHeight = 40;
    // The next window made gets this handle value (0: the usual sequence).
    uint32_t forcedNextHandle = 0;
    // Window creation fails for the next n windows (CreateWindowExW gives 0).
    int failWindowCreations = 0;
    // The system is out of resources for the next n timers, threads or events (SetTimer,
    // CreateThread or CreateEventW gives 0, the last error ERROR_NOT_ENOUGH_MEMORY).
    int failTimers = 0;
    int failThreads = 0;
    int failEvents = 0;
    // An edit control refuses WM_SETTEXT above this many characters (out of memory).
    size_t editCapacity = SIZE_MAX;

    Window* Find(HWND h) const;
    Window& Get(HWND h) const; // throws when there is no such window
    HWND NewHandle();
    // Another program's top-level window, placed at the top of the Z order.
    HWND AddForeignWindow(DWORD pid, ForeignHandler handler = {}, bool visible = true);
    void PlaceOnTop(HWND h);
    void PlaceAtBottom(HWND h);
    void Remove(HWND h); // another program's window disappears
    size_t WindowCount(DWORD pid) const;
    bool IsTopmost(HWND h) const;

    // --- processes -------------------------------------------------------------------------
    // The running processes. One that ends leaves the map; its id may be given again.
    std::map<DWORD, Process> processes;
    DWORD nextPid = 2000;
    // An open process handle names the process it was opened on, not just its id.
    struct ProcessHandle {
        DWORD pid;
        uint64_t startOrder;
    };
    std::map<uintptr_t, ProcessHandle> processHandles;
    uintptr_t nextProcessHandle = 0x1000;
    // Starts a process (a new id, or `pid` when given: Windows reuses the ids of processes
    // that ended) as a child of `parent`, now.
    DWORD AddProcess(std::u16string image, bool openable = true, DWORD parent = 0, DWORD pid = 0);
    // The process ends: it leaves the snapshot, and OpenProcess no longer finds it.
    void EndProcess(DWORD pid);
    int OpenProcessHandles() const { return static_cast<int>(processHandles.size()); }
    // CPU time that a process has used up to now, in 100 ns units (0 for none).
    uint64_t CpuTime(DWORD pid);
    // The process works one whole core for `ms` more, after the work it already has.
    void Burn(DWORD pid, DWORD ms);
    // The process works `permille` thousandths of a core whenever it has no other work.
    void SetIdleShare(DWORD pid, unsigned permille);
    // The desktop's clock in ms since it was made, without GetTickCount's wrap.
    uint64_t Clock64();
    // Process snapshots (CreateToolhelp32Snapshot): what each lists, and where its reader is.
    struct Snapshot {
        std::vector<PROCESSENTRY32W> entries;
        std::vector<THREADENTRY32> threads; // a thread snapshot's
        size_t next = 0;
    };
    // Each process has one thread, whose id is the process's plus one (our own: kOurTid), and
    // whose times are the process's; open thread handles name it like process handles.
    std::map<uintptr_t, ProcessHandle> threadHandles;
    int OpenThreadHandles() const { return static_cast<int>(threadHandles.size()); }
    std::map<uintptr_t, Snapshot> snapshots; // open snapshot handle -> snapshot
    bool snapshotFails = false;              // CreateToolhelp32Snapshot fails
    // Wine 8, as measured: GetProcessTimes of another process gives our own process's kernel
    // and user time (its creation time is its own; GetThreadTimes of its threads is true), and a
    // snapshot costs our process this many ms of CPU (18 to 35 ms with 10 to 40 processes).
    bool timesOfOthersAreOurs = false;
    // Our process's other threads work while one asks for times: each GetProcessTimes of our
    // own process finds this many ms more of our CPU time than the call before.
    DWORD ourCpuPerTimesCall = 0;
    DWORD snapshotCostMs = 0;
    int snapshotsTaken = 0;
    int OpenSnapshotHandles() const { return static_cast<int>(snapshots.size()); }
    // Settles a process's CPU time up to now.
    void SettleCpu(Process& p);

    // The machine's processors, summed: at least one of them is free (idle) unless other
    // programs crowd them all, and then a process at work gets crowdedShare thousandths of a
    // core. Change it through Crowd, which settles the time used so far. GetSystemTimes tells
    // the idle time, and fails when systemTimesFail.
    bool crowded = false;
    unsigned crowdedShare = 150;
    bool systemTimesFail = false;
    void Crowd(bool on);
    uint64_t IdleTime(); // 100 ns units, over all processors
    uint64_t idle100ns = 0;
    DWORD idleSettledAt = 0;

    // --- threads of our process and kernel objects -----------------------------------------
    // Our process may start threads of its own (CreateThread). They take turns with our main
    // thread (the test's), one running at a time, so that every run is the same: a thread
    // runs from when it is ready (just started, or what it waits on has come, or its wait
    // timed out) until it waits again or ends, and it runs only where the main thread waits or
    // the clock moves (Advance, RunFor, a wait, a message retrieval). Its waits never move the
    // clock themselves; a wait that times out ends when the main thread's clock gets there.
    // Its code runs as our process, on the thread id CreateThread gave it.
    // Events (CreateEventW) and threads are the kernel objects WaitForSingleObject waits on; a
    // thread's is signalled once it has ended.
    HANDLE NewEvent(bool manualReset, bool signalled);
    HANDLE StartThread(std::function<void()> body, DWORD* tid);
    bool SetEventState(HANDLE h, bool signalled); // false: no such event
    // WaitForSingleObject on the thread that runs now: WAIT_OBJECT_0, WAIT_TIMEOUT or
    // WAIT_FAILED (no such object).
    DWORD WaitForObject(HANDLE h, DWORD ms);
    bool CloseKernelObject(HANDLE h); // false: no such object
    int OpenKernelObjects() const { return static_cast<int>(kernelObjects_.size()); }
    // The thread that runs now: kOurTid for the main thread.
    DWORD CurrentTid() const;
    bool OnMainThread() const { return running_ == nullptr; }
    // Threads started and not yet ended.
    int LiveThreads() const;
    // Runs every thread that is ready now, until none is; the main thread calls it where the
    // others may run.
    void RunReadyThreads();
    // Every thread still running is made to end: it unwinds from the wait it is in (or from
    // its first). Reset and the desktop's end do it.
    void EndThreads();

    // --- registered clipboard formats ------------------------------------------------------
    std::vector<std::u16string> clipFormatNames; // RegisterClipboardFormatW: 0xC000 + index
    UINT RegisterClipFormat(const std::u16string& name);

    // --- messages --------------------------------------------------------------------------
    struct Pending {
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        // Sent by other programs: the processes that wait for its result (the sender, and
        // those whose messages to the sender are under way).
        std::vector<DWORD> waiters = {};
        DWORD sender = 0;
        std::function<void(LRESULT)> onAnswer = {}; // the sender's use of our answer
    };
    std::deque<Pending> posted; // posted to our thread's windows
    // Posted to other programs' windows; each takes its own in when the clock moves, before
    // its input.
    std::deque<Pending> postedToOthers;
    std::deque<Pending> incoming; // sent to our windows by other programs, not yet taken in
    // Another program that sent our window a message waits, as on Windows, until our thread
    // has taken it in and the result has reached it: meanwhile it takes in no input and its
    // events (At/After with its pid) wait. False: it goes on at once.
    bool sendersWait = true;
    std::map<DWORD, int> waitingOnUs; // process -> its messages to our windows not yet answered
    bool WaitsOnUs(DWORD pid) const { return waitingOnUs.count(pid) > 0; }
    bool quitPosted = false;
    int quitCode = 0;
    // The process whose code runs now (another program's actor, or ours), and how deep our
    // thread is inside calls that wait on other programs (it then takes in what they send).
    DWORD currentPid = kOurPid;
    int ourThreadWaiting = 0;
    // Runs a scope as the given process; `ourThreadWaits` when our thread is blocked on it
    // (a message it sent), so that what that process sends back is taken in at once.
    class As {
    public:
        As(Desktop& d, DWORD pid, bool ourThreadWaits = false);
        ~As();
        As(const As&) = delete;
        As& operator=(const As&) = delete;

    private:
        Desktop& d_;
        DWORD saved_;
        bool waits_;
    };
    // SendMessageW from the process that runs now: a message from another program to our
    // window waits until our thread takes in messages, unless our thread is waiting on it.
    // Such a send returns 0 at once (the sender's code cannot block here) and the sender waits
    // meanwhile, as on Windows; what it does with our answer goes in `onAnswer`, which runs as
    // the sender once our window procedure has answered. Elsewhere the answer is returned.
    LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam,
                 std::function<void(LRESULT)> onAnswer = {});
    // Our thread takes in messages: what other programs sent, then what was posted, then due
    // timers (WM_TIMER). Returns whether anything was handled.
    bool Pump();
    // One step of our thread's message retrieval as GetMessageW/PeekMessageW do it: sent
    // messages are handled inside; a posted message, else a due timer's WM_TIMER, else WM_QUIT
    // (when `quit`; whatever the filter) is handed back. False when nothing is waiting. The
    // filter is GetMessageW's: a window (0: any of our thread's; -1: messages posted to the
    // thread itself) and a range of messages (0, 0: all).
    struct Filter {
        HWND hwnd;
        UINT min;
        UINT max;
        bool Matches(HWND h, UINT msg) const;
    };
    bool TakeMessage(MSG* m, bool remove, bool quit, const Filter& filter = {});
    // Our thread handles what other programs sent it, and nothing posted.
    void TakeInSent();
    // How many sent messages our thread has taken in so far.
    uint64_t SentTakenIn() const { return sentTakenIn_; }
    // keybd_event takes in sent messages while it waits, as it does on Windows when another
    // program has a low-level keyboard hook.
    bool sentDuringInput = false;

    // --- keyboard input to other programs --------------------------------------------------
    struct Input {
        HWND target;
        BYTE vk;
        DWORD flags;
    };
    std::deque<Input> input; // injected events not yet taken in by their window
    void DeliverInput();
    // Every injected key event with the top-level window the system routed it to (0: no
    // window was in front, the event was lost), in order. Events that reach one of our
    // windows arrive in our thread's queue as WM_KEYDOWN/WM_KEYUP for the focus window.
    struct Routed {
        HWND to;
        BYTE vk;
        DWORD flags;
        bool operator==(const Routed&) const = default;
    };
    std::vector<Routed> routed;
    void RouteKey(BYTE vk, BYTE scan, DWORD flags);
    // The key-down events (virtual keys) that the system routed to top-level window `h`.
    std::vector<BYTE> KeysDownRoutedTo(HWND h) const;

    // --- clipboard -------------------------------------------------------------------------
    HWND clipOpenBy = nullptr; // window that has the clipboard open
    DWORD clipOpenPid = 0;     // process that has it open (also when opened with window 0)
    bool clipHeld = false;     // another program holds it open (a test's arrangement)
    HWND clipOwner = nullptr;
    bool clipChanged = false;         // emptied while open
    std::map<UINT, HGLOBAL> clipData; // 0: delayed rendering, the owner makes it when read
    HWND clipViewer = nullptr;        // first window of the viewer chain
    int clipChanges = 0;              // changes announced to the chain
    // GetClipboardSequenceNumber: one more at every change of the clipboard's content (each
    // EmptyClipboard and SetClipboardData).
    DWORD clipSequence = 1;
    // SetClipboardViewer and ChangeClipboardChain as our code called them, in order.
    struct ChainCall {
        enum Kind { Join, Leave } kind;
        HWND hwnd;
        HWND next = nullptr; // ChangeClipboardChain's second argument
        bool operator==(const ChainCall&) const = default;
    };
    std::vector<ChainCall> chainCalls;
    // Clipboard operations on behalf of a process (the API calls pass kOurPid).
    bool ClipOpen(DWORD pid, HWND hwnd);
    bool ClipClose(DWORD pid);
    bool ClipEmpty(DWORD pid);
    HANDLE ClipSet(DWORD pid, UINT format, HANDLE mem);
    bool ClipHas(UINT format) const;
    // GetClipboardData on behalf of a process: a format set for delayed rendering is asked of
    // its owner (WM_RENDERFORMAT, waiting as SendMessageW waits); a text format that was not
    // set is made from one that was (CF_UNICODETEXT from CF_TEXT or CF_OEMTEXT, and back).
    // 0 when the format is not there or its owner rendered nothing.
    HANDLE ClipGet(DWORD pid, UINT format);
    // Formats set with SetClipboardData(format, NULL) and not rendered yet.
    bool ClipDelayed(UINT format) const {
        auto it = clipData.find(format);
        return it != clipData.end() && !it->second;
    }
    // Whether the clipboard's owner is a window of our main thread (after the user copied from
    // our text box). Wine, as measured, then makes the calls that reach the owner wait until
    // our main thread takes in messages (at most kHungAfter): another program's OpenClipboard
    // (its copy is made once our thread has taken in the owner's message), and our other
    // threads' EmptyClipboard (the owner is told) and reads of a format it renders late.
    bool OwnerIsOurMainThreads() const;
    // Wine's clipboard calls (OpenClipboard, IsClipboardFormatAvailable, EmptyClipboard) wait
    // for an owner of another program that hangs, once in each of its hangs, until it answers
    // or kHungAfter has passed; true when the owner answers (or no wait was needed).
    bool WaitForHungOwner(DWORD pid);
    HWND ChainJoin(DWORD pid, HWND viewer);
    BOOL ChainLeave(DWORD pid, HWND remove, HWND next);
    // Another program puts text on the clipboard through a window of its own (opens, empties,
    // sets CF_UNICODETEXT, closes). Returns false when the clipboard could not be opened.
    bool CopyText(HWND from, const std::u16string& text);
    // The same with further formats beside the text, each as its bytes.
    struct Extra {
        UINT format;
        std::string bytes;
    };
    bool CopyText(HWND from, const std::u16string& text, const std::vector<Extra>& extras);
    // Another program empties the clipboard (or puts a picture there, offering no text).
    bool CopyNonText(HWND from);
    // Another program puts `format` on the clipboard for delayed rendering: the window `from`
    // is asked for it (WM_RENDERFORMAT) when someone reads it.
    bool CopyDelayed(HWND from, UINT format);
    // Another program holds the clipboard open until Release.
    void HoldClipboard(HWND by);
    void ReleaseClipboard();
    std::u16string ClipboardText() const; // CF_UNICODETEXT up to its first NUL, or empty

    // --- global memory ---------------------------------------------------------------------
    int liveGlobals = 0;
    HGLOBAL NewGlobal(const void* data, size_t bytes);

    // --- GDI -------------------------------------------------------------------------------
    std::map<uintptr_t, Font> fonts; // live fonts by handle
    uintptr_t nextFont = 0x0A000000;
    const Font* FontOf(HFONT f) const;

    // --- resources -------------------------------------------------------------------------
    struct Resource {
        std::u16string name;
        uintptr_t type;
        std::string bytes;
    };
    std::vector<Resource> resources;

    // --- message boxes ---------------------------------------------------------------------
    std::vector<MessageBoxShown> messageBoxes;
    // Runs while a box shows, after it was recorded (the user reading it before OK).
    std::function<void()> onMessageBox;
    // Wine 8, as seen: a box whose OK comes while its loop takes a message posted to our
    // thread ends without delivering that message. Set, each box drops the oldest one.
    bool messageBoxDropsPosted = false;
    // Wine 8 under load, as seen: a box closed leaves no window in front, its owner not
    // brought back.
    bool messageBoxLeavesNothingInFront = false;

    // --- last error ------------------------------------------------------------------------
    DWORD lastError = 0;

    // --- window classes --------------------------------------------------------------------
    struct Class {
        std::u16string name;
        WNDCLASSEXW wc;
    };
    std::vector<Class> classes;

private:
    struct SimThread;
    struct KernelObject {
        bool isThread = false;
        bool manualReset = true;
        bool signalled = false;
    };
    std::map<uintptr_t, KernelObject> kernelObjects_;
    uintptr_t nextKernelObject_ = 0x5000;
    std::vector<std::shared_ptr<SimThread>>
        threads_;                  // shared: its type is complete in threads.cpp alone
    SimThread* running_ = nullptr; // the thread whose turn it is; 0: the main thread's
    bool runningReady_ = false;    // inside RunReadyThreads
    DWORD nextTid_ = kOurTid + 1;
    // The thread that runs now parks until ready() holds or (unless forever) the clock
    // reaches `deadline`.
    void Park(const std::function<bool()>& ready, DWORD deadline, bool forever);
    void Hand(SimThread& t); // the main thread lets `t` run until it parks or ends
    bool Ready(const SimThread& t) const;
    // The earliest deadline of a parked thread, if any.
    bool NextThreadDeadline(DWORD& when) const;

    struct Event {
        DWORD when;
        EventId id;
        std::function<void()> fn;
        DWORD pid;
    };
    // Our thread handles a message another program sent; its senders go on once answered.
    void TakeIn(Pending p);
    // Another program takes in a message posted (or notified) to its window, as that program.
    void DeliverPosted(const Pending& p);
    // The clipboard's first viewer hears of a change closed by process `pid`.
    void NotifyFirstViewer(DWORD pid);
    // The format that the owner is asked to render now (0: none).
    UINT rendering_ = 0;
    HANDLE Render(UINT format);
    // One of our other threads sends `msg` to the clipboard's owner `owner`, a window of our
    // main thread, and waits until the main thread has answered it or kHungAfter has passed;
    // true when answered.
    bool AskOwnerFromThread(HWND owner, UINT msg, WPARAM wParam);
    bool CopyTextNow(HWND from, const std::u16string& text, const std::vector<Extra>& extras);
    HANDLE Synthesise(UINT format);
    // A program no longer waits on us: it does the work that fell due meanwhile.
    void Resume(DWORD pid);
    // Whether the event can run now (its program is not waiting on us).
    bool Runnable(const Event& e) const { return e.pid == 0 || !WaitsOnUs(e.pid); }
    std::vector<DWORD> callers_; // programs inside a SendMessageW to another one, outermost first
    // Moves the clock to `t`, running what falls due on the way at its own time.
    void AdvanceTo(DWORD t);
    // The earliest of the pending events, delayed foreground switch and (withTimers) our
    // timers, if any.
    bool NextDue(DWORD& when, bool withTimers = true) const;
    bool TakeTimer(MSG* m, bool remove, const Filter& filter);
    // Whether the delayed foreground switch can happen: its window answers.
    bool SwitchCanHappen() const {
        const Window* w = foregroundPending ? Find(foregroundPending) : nullptr;
        return foregroundPending && !(w && w->hung);
    }
    // Whether another program's window takes in nothing now (it waits on us, or hangs).
    bool Busy(const Window* w) const { return w && (w->hung || WaitsOnUs(w->pid)); }
    uint64_t clock64_ = 0;
    DWORD clockSeen_ = 0;
    uint64_t nextStartOrder_ = 1;
    uint32_t nextHandle_ = kDesktopHandle + 6;
    std::vector<Event> events_;
    EventId nextEvent_ = 1;
    UINT_PTR nextThreadTimer_ = 0x7FF0;
    uint64_t sentTakenIn_ = 0;
};

// The one desktop that the API calls act on.
Desktop& desktop();
// A fresh desktop for the next test: no windows, processes, clipboard data or journal, the
// US layout active, the clock at its start. Resources registered by the build are kept.
void Reset();
// Registers a resource for FindResourceW (the host build compiles the exe's resources in).
void AddResource(const std::u16string& name, LPCWSTR type, std::string bytes);

// Another program's clipboard viewer: it joins the chain through a window of its own and,
// when well-behaved, passes every message on as the protocol asks.
class ForeignViewer {
public:
    explicit ForeignViewer(bool passOn = true);
    ~ForeignViewer(); // leaves the chain if still in it
    ForeignViewer(const ForeignViewer&) = delete;
    ForeignViewer& operator=(const ForeignViewer&) = delete;

    void Join();
    void Leave();
    // Its program is killed: the window goes without leaving the chain.
    void Die();
    HWND hwnd() const { return hwnd_; }
    HWND next() const { return next_; }
    bool joined() const { return joined_; }
    int drawCount = 0;         // WM_DRAWCLIPBOARD received (the one during its own join included)
    WPARAM lastDrawWParam = 0; // the latest WM_DRAWCLIPBOARD's wParam
    int changeCount = 0;       // WM_CHANGECBCHAIN received
    bool passOn;               // a broken viewer passes nothing on
    std::function<void()> onDraw; // runs inside its WM_DRAWCLIPBOARD, before passing it on

private:
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    DWORD pid_;
    HWND hwnd_;
    HWND next_ = nullptr;
    bool joined_ = false;
};

} // namespace sim
