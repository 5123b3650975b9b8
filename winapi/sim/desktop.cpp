#include "desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

// Built on first use. The pointer is returned by reference so that Reset can put a new Desktop in
// its place.
std::unique_ptr<Desktop>& Instance() {
    static std::unique_ptr<Desktop> d = std::make_unique<Desktop>();
    return d;
}

// Kept apart from the Desktop so that resources registered once outlast Reset: each new Desktop
// copies this list in its constructor.
std::vector<Desktop::Resource>& BuildResources() {
    static std::vector<Desktop::Resource> r;
    return r;
}

} // namespace

std::string Describe(const Call& c) {
    char buf[128];
    switch (c.kind) {
    case Call::Key:
        std::snprintf(buf, sizeof buf, "key(vk=0x%02X scan=0x%02X flags=0x%X extra=%lu)", c.vk,
                      c.scan, static_cast<unsigned>(c.flags), static_cast<unsigned long>(c.extra));
        break;
    case Call::Foreground:
        std::snprintf(buf, sizeof buf, "foreground(0x%X)", V(c.hwnd));
        break;
    case Call::Sleep:
        std::snprintf(buf, sizeof buf, "sleep(%u)", static_cast<unsigned>(c.ms));
        break;
    case Call::WindowPos:
        std::snprintf(buf, sizeof buf, "windowpos(0x%X after=%d flags=0x%X)", V(c.hwnd),
                      static_cast<int>(reinterpret_cast<intptr_t>(c.after)),
                      static_cast<unsigned>(c.flags));
        break;
    }
    return buf;
}

// Every call ends with a newline, the last one too, so an empty journal gives an empty string.
std::string Describe(const std::vector<Call>& calls) {
    std::string s;
    for (const Call& c : calls) {
        s += Describe(c);
        s += '\n';
    }
    return s;
}

// Taking clockSeen_ from now makes Clock64 count only the time that passes after construction,
// whatever value the 32-bit clock starts from.
Desktop::Desktop() : clockSeen_(now) {
    processes[kOurPid] = Process{kOurPid, u"C:\\Tools\\SourceCapture.exe", true};
    processes[kOurPid].startOrder = nextStartOrder_++;
    // Both CPU times start at the present moment, so the first SettleCpu charges nothing for the
    // time before the process existed.
    processes[kOurPid].cpuSettledAt = processes[kOurPid].busyUntil = now;
    resources = BuildResources();
}

Desktop::~Desktop() {
    EndThreads();
    for (auto& [format, mem] : clipData)
        delete static_cast<GlobalBlock*>(mem);
}

Desktop& desktop() {
    return *Instance();
}

void Reset() {
    // The threads end while their desktop is still the one the calls act on.
    Instance()->EndThreads();
    Instance() = std::make_unique<Desktop>();
}

void AddResource(const std::u16string& name, LPCWSTR type, std::string bytes) {
    Desktop::Resource r{name, reinterpret_cast<uintptr_t>(type), std::move(bytes)};
    BuildResources().push_back(r);
    desktop().resources.push_back(std::move(r));
}

// --- time ----------------------------------------------------------------------------------

void Desktop::Advance(DWORD ms) {
    if (!OnMainThread()) {
        WaitUntil(nullptr, ms, false); // another thread of ours waits; the main one moves time
        return;
    }
    AdvanceTo(now + ms);
}

void Desktop::AdvanceTo(DWORD t) {
    // What was sent before the clock moves is taken in at the time it was sent.
    DeliverInput();
    if (static_cast<int32_t>(t - now) < 0)
        t = now; // the clock never goes back
    for (;;) {
        RunReadyThreads(); // the threads whose waits have ended run first
        // The earliest event due by `t`; a foreground switch due at the same time goes first.
        auto next = events_.end();
        for (auto it = events_.begin(); it != events_.end(); ++it)
            if (Runnable(*it) && static_cast<int32_t>(t - it->when) >= 0 &&
                (next == events_.end() || Earlier(it->when, next->when, now) ||
                 (it->when == next->when && it->id < next->id)))
                next = it;
        bool switchDue = SwitchCanHappen() && static_cast<int32_t>(t - foregroundPendingAt) >= 0 &&
                         (next == events_.end() || !Earlier(next->when, foregroundPendingAt, now));
        // A thread of ours whose wait times out on the way runs at that time.
        DWORD threadAt;
        if (NextThreadDeadline(threadAt) && static_cast<int32_t>(t - threadAt) >= 0 &&
            (next == events_.end() ||
             Earlier(threadAt, Reached(next->when) ? now : next->when, now)) &&
            (!switchDue || Earlier(threadAt, foregroundPendingAt, now))) {
            now = threadAt; // not reached yet: those that were have run
            RunReadyThreads();
            continue;
        }
        if (switchDue) {
            if (!Reached(foregroundPendingAt))
                now = foregroundPendingAt;
            foreground = focus = foregroundPending;
            foregroundPending = nullptr;
            DeliverInput();
            continue;
        }
        if (next == events_.end())
            break;
        if (!Reached(next->when))
            now = next->when;
        std::function<void()> fn = std::move(next->fn);
        events_.erase(next);
        fn();
        DeliverInput();
    }
    now = t;
    Clock64(); // kept current, so that the wrap of the 32-bit clock never shows in it
    DeliverInput();
    RunReadyThreads();
}

// The id returned is what Cancel takes, and it also breaks ties between equal times. Resume uses
// `pid` to find the events a program missed while it waited on us.
Desktop::EventId Desktop::At(DWORD when, std::function<void()> fn, DWORD pid) {
    EventId id = nextEvent_++;
    events_.push_back({when, id, std::move(fn), pid});
    return id;
}

// Runs the events of one program that came due while it was blocked in a send to us. Events still
// in the future are left for AdvanceTo.
void Desktop::Resume(DWORD pid) {
    for (;;) {
        // Checked before each event, because the one just run may have sent us a message and
        // blocked the program again; the rest then waits for the next Resume.
        if (WaitsOnUs(pid))
            return; // it sent us something again
        auto next = events_.end();
        for (auto it = events_.begin(); it != events_.end(); ++it)
            if (it->pid == pid && Reached(it->when) &&
                (next == events_.end() || Earlier(it->when, next->when, now) ||
                 (it->when == next->when && it->id < next->id)))
                next = it;
        if (next == events_.end())
            break;
        std::function<void()> fn = std::move(next->fn);
        events_.erase(next);
        fn();
    }
    DeliverInput();
}

// False when the event has already run or is running, as it leaves the list before its function is
// called.
bool Desktop::Cancel(EventId id) {
    return std::erase_if(
               events_, [id](const Event& e) { return e.id == id; }) > 0;
}

bool Desktop::NextDue(DWORD& when, bool withTimers) const {
    bool any = false;
    auto consider = [&](DWORD t) {
        // Anything already due counts as due now.
        if (Reached(t))
            t = now;
        if (!any || Earlier(t, when, now))
            when = t;
        any = true;
    };
    for (const Event& e : events_)
        if (Runnable(e))
            consider(e.when);
    if (SwitchCanHappen())
        consider(foregroundPendingAt);
    if (withTimers)
        for (const Timer& tm : timers)
            consider(tm.due);
    DWORD threadAt;
    if (NextThreadDeadline(threadAt))
        consider(threadAt);
    return any;
}

// Plays our thread's message loop until done() holds or limitMs have passed; a null `done` means
// the full time. limitMs must stay below 2^31, or the end would read as already past. With a limit
// of 100 and one event after 40, the clock goes to 40, messages are handled, it goes to 100, and
// one more pass handles what arrived there before false is returned.
bool Desktop::RunUntil(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD end = now + limitMs;
    auto finished = [&] { return done && done(); };
    bool atEnd = false;
    for (;;) {
        if (finished())
            return true;
        // One message at a time, so that done() is seen as soon as it holds.
        MSG m;
        // TakeMessage returns false even when it has handled sent messages, so this counter is the
        // only sign that something happened and done() may have changed.
        uint64_t sent = sentTakenIn_;
        // The last argument leaves a posted quit untouched for the program's own loop to find.
        if (TakeMessage(&m, true, false)) {
            DispatchMessageW(&m);
            if (static_cast<int32_t>(now - end) > 0)
                return finished(); // our code slept past the end
            continue;
        }
        if (sentTakenIn_ != sent)
            continue; // sent messages were handled: look again
        if (atEnd)
            return false;
        DWORD next;
        if (!NextDue(next) || Earlier(end, next, now)) {
            AdvanceTo(end);
            atEnd = true; // what falls due at the end is still taken in
            continue;
        }
        AdvanceTo(next);
    }
}

void Desktop::RunFor(DWORD ms) {
    RunUntil(nullptr, ms);
}

// Both ways let the clock run and events fire. Without takeInSent, messages sent to us stay queued
// until later, and the wait is not recorded in longestBlock.
void Desktop::Wait(DWORD ms, bool takeInSent) {
    if (!takeInSent) {
        Advance(ms);
        return;
    }
    WaitUntil(nullptr, ms, true);
}

bool Desktop::WaitUntil(const std::function<bool()>& done, DWORD ms, bool takeInSent) {
    if (!OnMainThread()) {
        // Another thread of ours: it parks, and the main thread's clock ends its wait. It has
        // no windows, so it takes nothing in.
        const bool forever = ms == kForever;
        const DWORD end = now + std::min(ms, kLongestDelay);
        for (;;) {
            if (done && done())
                return true;
            if (!forever && Reached(end))
                return false;
            Park(done, end, forever);
        }
    }
    const DWORD begin = now;
    struct Held {
        Desktop& d;
        DWORD begin;
        ~Held() { d.longestBlock = std::max<DWORD>(d.longestBlock, d.now - begin); }
    } held{*this, begin};
    const bool forever = ms == kForever;
    const DWORD end = now + std::min(ms, kLongestDelay);
    auto finished = [&] {
        if (takeInSent)
            TakeInSent();
        RunReadyThreads();
        return done && done();
    };
    for (;;) {
        if (finished())
            return true;
        // Our thread handles no timer while it waits.
        DWORD next;
        bool any = NextDue(next, false);
        if (forever && !any)
            return false; // nothing due could end the wait
        if (!forever && (!any || Earlier(end, next, now))) {
            AdvanceTo(end);
            return finished();
        }
        AdvanceTo(next);
    }
}

// Returns false and leaves the clock alone when nothing is due. Otherwise it runs what falls due
// at that moment but takes no message for our thread.
bool Desktop::WaitForNextDue() {
    DWORD next;
    if (!NextDue(next))
        return false;
    AdvanceTo(next);
    return true;
}

// --- timers --------------------------------------------------------------------------------

const Desktop::Timer* Desktop::FindTimer(HWND h, UINT_PTR id) const {
    for (const Timer& t : timers)
        if (t.hwnd == h && t.id == id)
            return &t;
    return nullptr;
}

// Returns the id under which the timer now runs. A timer with the same window and id is replaced,
// which restarts its interval: asked for 1 ms at time 1000, it is raised to 10 ms and falls due at
// 1010.
UINT_PTR Desktop::AddTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC proc) {
    // Windows keeps intervals within these bounds rather than failing.
    ms = std::clamp<UINT>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    // Only a thread timer whose id is not in use gets a new one. An id that already names a thread
    // timer is kept, so that the caller can change that timer.
    if (!h && !FindTimer(nullptr, id)) {
        // A thread timer gets a new id of the system's choosing.
        do
            id = ++nextThreadTimer_;
        while (FindTimer(nullptr, id));
    }
    for (Timer& t : timers)
        if (t.hwnd == h && t.id == id) {
            t = {h, id, ms, now + ms, proc};
            return id;
        }
    timers.push_back({h, id, ms, now + ms, proc});
    return id;
}

bool Desktop::RemoveTimer(HWND h, UINT_PTR id) {
    return std::erase_if(
               timers, [&](const Timer& t) { return t.hwnd == h && t.id == id; }) > 0;
}

bool Desktop::Filter::Matches(HWND h, UINT msg) const {
    // A window of -1 lets through only messages that belong to no window, null lets through those
    // of every window, and any other value only that very window's, not its children's.
    if (hwnd == reinterpret_cast<HWND>(-1) ? h != nullptr : hwnd && h != hwnd)
        return false;
    // Both bounds are inclusive, and zero for both means no limit.
    return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

// With `remove` false the timer stays due and the next call finds it again. A 100 ms timer due at
// 100 but taken at 350 yields one message and is next due at 450.
bool Desktop::TakeTimer(MSG* m, bool remove, const Filter& filter) {
    Timer* due = nullptr;
    for (Timer& t : timers)
        if (Reached(t.due) && filter.Matches(t.hwnd, WM_TIMER) &&
            (!due || Earlier(t.due, due->due, now)))
            due = &t;
    if (!due)
        return false;
    *m = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), now, {}};
    // One WM_TIMER however often it fell due meanwhile; the next interval starts now.
    if (remove)
        due->due = now + due->ms;
    return true;
}

std::vector<Call> Desktop::KeyEvents() const {
    std::vector<Call> keys;
    for (const Call& c : journal)
        if (c.kind == Call::Key)
            keys.push_back(c);
    return keys;
}

// --- windows -------------------------------------------------------------------------------

Window* Desktop::Find(HWND h) const {
    // Null for an unknown or closed window. The pointer lives only until Remove is called for the
    // window, so code that runs a handler or waits must look the window up again afterwards.
    auto it = windows.find(reinterpret_cast<uintptr_t>(h));
    return it == windows.end() ? nullptr : it->second.get();
}

// For callers that cannot go on without the window: an unknown handle throws instead of giving
// null.
Window& Desktop::Get(HWND h) const {
    Window* w = Find(h);
    if (!w)
        throw std::logic_error("simulated desktop: no window " + std::to_string(V(h)));
    return *w;
}

HWND Desktop::NewHandle() {
    // A forced handle serves for one window only and is not checked against those in use, so
    // whoever sets it must pick a free one. Otherwise handles go up by 0x1A, skipping those in
    // use: if 0x100 is taken, 0x11A is tried next.
    uint32_t v = forcedNextHandle;
    forcedNextHandle = 0;
    if (v == 0)
        do {
            v = nextHandle_;
            nextHandle_ += 0x1A;
        } while (windows.count(v));
    return H(v);
}

HWND Desktop::AddForeignWindow(DWORD pid, ForeignHandler handler, bool visible) {
    auto w = std::make_unique<Window>();
    w->handle = NewHandle();
    w->pid = pid;
    // Process ids chosen by AddProcess lie 4 apart, so a thread id of pid + 1 does not coincide
    // with one of them.
    w->tid = pid + 1;
    w->className = u"ForeignWindow";
    w->foreign = std::move(handler);
    w->style = WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0);
    w->rect = {100, 100, 900, 700};
    // Copied now, because `w` is empty once it has been moved into the map.
    HWND h = w->handle;
    windows[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    zorder.insert(zorder.begin(), h);
    return h;
}

// Topmost windows form a band at the front of zorder, and an ordinary window goes just below it.
// With T1, T2, A, B, where the first two are topmost, placing B on top gives T1, T2, B, A.
void Desktop::PlaceOnTop(HWND h) {
    std::erase(zorder, h);
    auto pos = zorder.begin();
    if (!IsTopmost(h))
        while (pos != zorder.end() && IsTopmost(*pos))
            ++pos;
    zorder.insert(pos, h);
}

void Desktop::PlaceAtBottom(HWND h) {
    std::erase(zorder, h);
    zorder.push_back(h);
}

// Clears the references to the window, then destroys it. Messages already in `incoming` are left
// there on purpose: TakeIn still has to release the programs waiting on them, and its Send merely
// fails with an invalid handle.
void Desktop::Remove(HWND h) {
    std::erase(zorder, h);
    // An owner that goes can render nothing more: what it had left for delayed rendering is
    // gone with it.
    if (clipOwner == h) {
        std::erase_if(clipData, [](const auto& kv) { return kv.second == nullptr; });
        clipOwner = nullptr;
    }
    // A first viewer that goes without leaving the chain is taken out of it; the system does
    // not know the rest of the chain, which each viewer keeps, so the rest hears nothing more.
    if (clipViewer == h)
        clipViewer = nullptr;
    std::erase_if(
        postedToOthers, [h](const Pending& p) { return p.hwnd == h; });
    std::erase_if(timers, [h](const Timer& t) { return t.hwnd == h; });
    if (foregroundPending == h)
        foregroundPending = nullptr;
    if (foreground == h)
        foreground = nullptr;
    if (focus == h)
        focus = nullptr;
    windows.erase(reinterpret_cast<uintptr_t>(h));
}

size_t Desktop::WindowCount(DWORD pid) const {
    return static_cast<size_t>(std::count_if(
        windows.begin(), windows.end(), [pid](auto& kv) { return kv.second->pid == pid; }));
}

bool Desktop::IsTopmost(HWND h) const {
    Window* w = Find(h);
    return w && (w->exStyle & WS_EX_TOPMOST);
}

// --- processes -----------------------------------------------------------------------------

DWORD Desktop::AddProcess(std::u16string image, bool openable, DWORD parent, DWORD pid) {
    // An id of 0 asks for the next one in the row. A given id may repeat that of a process that
    // has ended, but not that of a running one.
    if (pid == 0) {
        pid = nextPid;
        nextPid += 4;
    } else if (processes.count(pid)) {
        throw std::logic_error("AddProcess: the id belongs to a running process");
    }
    Process p{pid, std::move(image), openable};
    p.parent = parent;
    p.startedMs = Clock64();
    // Tells apart processes started in the same millisecond, and those that had the same id one
    // after the other.
    p.startOrder = nextStartOrder_++;
    p.cpuSettledAt = p.busyUntil = now;
    processes[pid] = std::move(p);
    return pid;
}

// Drops only the process record. Its windows and events stay, and CpuTime gives 0 for it from now
// on.
void Desktop::EndProcess(DWORD pid) {
    processes.erase(pid);
}

// Extends the 32-bit clock to 64 bits by adding what has passed since the last call. The unsigned
// difference survives a wrap: from 0xFFFFFFF0 to 0x10 it adds 0x20. Two wraps between calls would
// be lost, so it must run often enough, which AdvanceTo sees to.
uint64_t Desktop::Clock64() {
    clock64_ += static_cast<DWORD>(now - clockSeen_);
    clockSeen_ = now;
    return clock64_;
}

void Desktop::SettleCpu(Process& p) {
    DWORD elapsed = now - p.cpuSettledAt;
    DWORD busy = 0;
    if (static_cast<int32_t>(p.busyUntil - p.cpuSettledAt) > 0)
        busy = std::min<DWORD>(elapsed, p.busyUntil - p.cpuSettledAt);
    const uint64_t busyShare = crowded ? crowdedShare : 1000;
    p.cpu100ns += uint64_t{busy} * busyShare * 10 +
                  uint64_t{elapsed - busy} * std::min<uint64_t>(p.idleShare, busyShare) * 10;
    p.cpuSettledAt = now;
    if (Reached(p.busyUntil))
        p.busyUntil = now;
}

void Desktop::Crowd(bool on) {
    for (auto& [pid, p] : processes)
        SettleCpu(p);
    IdleTime();
    crowded = on;
}

uint64_t Desktop::IdleTime() {
    // One free core while the machine is not crowded: what the processes we model use comes
    // out of the others.
    if (!crowded)
        idle100ns += uint64_t{now - idleSettledAt} * 10000;
    idleSettledAt = now;
    return idle100ns;
}

uint64_t Desktop::CpuTime(DWORD pid) {
    auto it = processes.find(pid);
    if (it == processes.end())
        return 0;
    SettleCpu(it->second);
    return it->second.cpu100ns;
}

void Desktop::Burn(DWORD pid, DWORD ms) {
    auto it = processes.find(pid);
    if (it == processes.end())
        return;
    Process& p = it->second;
    SettleCpu(p);
    // New work queues behind work not yet finished: 50 ms asked for at time 0 and 30 ms more at
    // time 20 keep the process busy until 80.
    DWORD from = Reached(p.busyUntil) ? now : p.busyUntil;
    p.busyUntil = from + std::min(ms, kLongestDelay);
}

void Desktop::SetIdleShare(DWORD pid, unsigned permille) {
    auto it = processes.find(pid);
    if (it == processes.end())
        return;
    SettleCpu(it->second);
    it->second.idleShare = std::min(permille, 1000u);
}

// Returns the same id for names that differ only in the case of ASCII letters. The id is 0xC000
// plus the position, so the third name gets 0xC002, and entries must never be removed or
// reordered.
UINT Desktop::RegisterClipFormat(const std::u16string& name) {
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (size_t i = 0; i < clipFormatNames.size(); ++i)
        if (std::equal(name.begin(), name.end(), clipFormatNames[i].begin(),
                       clipFormatNames[i].end(),
                       [&](char16_t a, char16_t b) { return upper(a) == upper(b); }))
            return static_cast<UINT>(0xC000 + i);
    clipFormatNames.push_back(name);
    return static_cast<UINT>(0xC000 + clipFormatNames.size() - 1);
}

// --- messages ------------------------------------------------------------------------------

Desktop::As::As(Desktop& d, DWORD pid, bool ourThreadWaits)
    : d_(d), saved_(d.currentPid), waits_(ourThreadWaits) {
    // While this object lives, code runs as program `pid`; Send and the clipboard go by currentPid
    // to tell who is calling. The waiting count is a counter, not a flag, because such calls nest.
    d_.currentPid = pid;
    if (waits_)
        ++d_.ourThreadWaiting;
}

Desktop::As::~As() {
    if (waits_)
        --d_.ourThreadWaiting;
    d_.currentPid = saved_;
}

LRESULT Desktop::Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam,
                      std::function<void(LRESULT)> onAnswer) {
    Window* w = Find(h);
    if (!w) {
        lastError = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    if (w->pid == kOurPid && currentPid != kOurPid && ourThreadWaiting == 0) {
        Pending p{h, msg, wParam, lParam};
        p.sender = currentPid;
        p.onAnswer = std::move(onAnswer);
        if (sendersWait) {
            p.waiters = callers_;
            p.waiters.push_back(currentPid);
            std::erase(p.waiters, kOurPid);
            for (DWORD pid : p.waiters)
                ++waitingOnUs[pid];
        }
        incoming.push_back(std::move(p));
        return 0;
    }
    if (w->hung && currentPid == kOurPid && w->pid != kOurPid) {
        // Our thread waits, taking in what is sent to it meanwhile, until the window answers
        // again or is gone.
        bool answered = WaitUntil([this, h] { return !Find(h) || !Find(h)->hung; }, kForever, true);
        if (!answered)
            throw std::logic_error("simulated desktop: our thread sent a message to the hung "
                                   "window " +
                                   std::to_string(V(h)) + " and would wait for ever");
        w = Find(h);
        if (!w) {
            lastError = ERROR_INVALID_WINDOW_HANDLE;
            return 0;
        }
    }
    bool crosses = w->pid != currentPid;
    if (crosses)
        callers_.push_back(currentPid);
    struct PopCaller {
        std::vector<DWORD>* callers;
        ~PopCaller() {
            if (callers)
                callers->pop_back();
        }
    } pop{crosses ? &callers_ : nullptr};
    const DWORD sender = currentPid;
    LRESULT answer = 0;
    {
        As as(*this, w->pid, currentPid == kOurPid && w->pid != kOurPid);
        if (w->foreign)
            answer = w->foreign(h, msg, wParam, lParam);
        else if (w->proc)
            answer = w->proc(h, msg, wParam, lParam);
        else
            answer = DefWindowProcW(h, msg, wParam, lParam);
    }
    if (onAnswer) {
        As as(*this, sender);
        onAnswer(answer);
    }
    return answer;
}

void Desktop::DeliverPosted(const Pending& p) {
    Window* w = Find(p.hwnd);
    if (!w)
        return;
    // The program takes the message in on its own time: no one is calling it, and what it
    // sends our thread waits in our queue like anything else it sends.
    struct Fresh {
        Desktop& d;
        std::vector<DWORD> callers;
        int waiting;
        explicit Fresh(Desktop& d)
            : d(d), callers(std::exchange(d.callers_, {})),
              waiting(std::exchange(d.ourThreadWaiting, 0)) {}
        ~Fresh() {
            d.callers_ = std::move(callers);
            d.ourThreadWaiting = waiting;
        }
    } fresh(*this);
    // Declared after `fresh`, so it is undone first: the caller's process id comes back before its
    // call chain does.
    As as(*this, w->pid);
    if (w->foreign)
        w->foreign(p.hwnd, p.msg, p.wParam, p.lParam);
    else if (w->proc)
        w->proc(p.hwnd, p.msg, p.wParam, p.lParam);
}

void Desktop::TakeIn(Pending p) {
    ++sentTakenIn_;
    LRESULT answer = Send(p.hwnd, p.msg, p.wParam, p.lParam);
    if (p.onAnswer) {
        As as(*this, p.sender);
        p.onAnswer(answer);
    }
    // The result reaches the senders, innermost first; each goes on with its own work.
    for (auto it = p.waiters.rbegin(); it != p.waiters.rend(); ++it) {
        auto w = waitingOnUs.find(*it);
        if (w != waitingOnUs.end() && --w->second == 0)
            waitingOnUs.erase(w);
    }
    for (auto it = p.waiters.rbegin(); it != p.waiters.rend(); ++it)
        Resume(*it);
}

// Handles all that waits for our thread now, without moving the clock itself. Sent messages count
// as work done too, though TakeMessage does not report them.
bool Desktop::Pump() {
    uint64_t before = sentTakenIn_;
    bool any = false;
    MSG m;
    while (TakeMessage(&m, true, false)) {
        DispatchMessageW(&m);
        any = true;
    }
    return any || sentTakenIn_ != before;
}

bool Desktop::TakeMessage(MSG* m, bool remove, bool quit, const Filter& filter) {
    for (;;) {
        RunReadyThreads(); // what our other threads post arrives as they run
        DeliverInput();
        // Sent messages are handled whatever the filter.
        if (!incoming.empty()) {
            Pending p = std::move(incoming.front());
            incoming.pop_front();
            TakeIn(std::move(p));
            continue;
        }
        auto it = std::find_if(posted.begin(), posted.end(),
                               [&](const Pending& p) { return filter.Matches(p.hwnd, p.msg); });
        if (it != posted.end()) {
            Pending p = *it;
            if (remove)
                posted.erase(it);
            *m = MSG{p.hwnd, p.msg, p.wParam, p.lParam, now, {}};
            return true;
        }
        // WM_TIMER is made only when nothing posted waits, as the system does.
        if (TakeTimer(m, remove, filter))
            return true;
        if (quit && quitPosted) {
            if (remove)
                quitPosted = false;
            *m = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, now, {}};
            return true;
        }
        return false;
    }
}

// Handles sent messages only and leaves posted ones and timers waiting. Each is taken off the
// queue before its handler runs, because the handler may come back here itself.
void Desktop::TakeInSent() {
    while (!incoming.empty()) {
        Pending p = std::move(incoming.front());
        incoming.pop_front();
        TakeIn(std::move(p));
    }
}

bool Desktop::RequestForeground(HWND h) {
    Window* w = Find(h);
    if (!w)
        return false;
    if (w->pid != kOurPid && h != foreground) {
        if (foregroundRefused)
            return false;
        // A program that takes in nothing comes to the front only once it answers again
        // (Wine: not within a second of a request to a hung one).
        if (foregroundDelay > 0 || w->hung) {
            // A later request replaces one still on its way.
            foregroundPending = h;
            foregroundPendingAt = now + std::min(foregroundDelay, kLongestDelay);
            foregroundRequestedAt = now;
            return true;
        }
    }
    foregroundPending = nullptr;
    foreground = focus = h;
    return true;
}

void Desktop::RouteKey(BYTE vk, BYTE scan, DWORD flags) {
    // The event reaches whichever window is in the foreground when the system routes it; a
    // switch on its way takes the input a moment after it was asked for.
    HWND front = foreground;
    if (SwitchCanHappen() && foregroundInputDelay < foregroundDelay &&
        now - foregroundRequestedAt >= foregroundInputDelay)
        front = foregroundPending;
    routed.push_back({front, vk, flags});
    Window* w = Find(front);
    if (!w)
        return;
    if (w->pid != kOurPid) {
        input.push_back({front, vk, flags});
        return;
    }
    // Our thread finds the key in its queue, addressed to its focus window.
    HWND to = foreground;
    for (Window* f = Find(focus); f; f = Find(f->parent))
        if (f->handle == foreground) {
            to = focus;
            break;
        }
    bool up = flags & KEYEVENTF_KEYUP;
    LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16) |
                ((flags & KEYEVENTF_EXTENDEDKEY) ? (1L << 24) : 0) |
                (up ? static_cast<LPARAM>(0xC0000000u) : 0);
    posted.push_back({to, static_cast<UINT>(up ? WM_KEYUP : WM_KEYDOWN), vk, lp});
}

std::vector<BYTE> Desktop::KeysDownRoutedTo(HWND h) const {
    std::vector<BYTE> keys;
    for (const Routed& r : routed)
        if (r.to == h && !(r.flags & KEYEVENTF_KEYUP))
            keys.push_back(r.vk);
    return keys;
}

// Posted messages go before keys, and the oldest entry whose program is free goes first. One busy
// program thus holds up only its own entries, and each program's keep their order.
void Desktop::DeliverInput() {
    for (;;) {
        // A program waiting on our thread, or hung, takes its messages in later, in order.
        auto post = std::find_if(postedToOthers.begin(), postedToOthers.end(),
                                 [this](const Pending& p) { return !Busy(Find(p.hwnd)); });
        if (post != postedToOthers.end()) {
            Pending p = *post;
            // Erased before delivery, because the handler may lead back into this function and
            // would otherwise get the same message twice.
            postedToOthers.erase(post);
            DeliverPosted(p);
            continue;
        }
        auto it = std::find_if(input.begin(), input.end(),
                               [this](const Input& in) { return !Busy(Find(in.target)); });
        if (it == input.end())
            return;
        Input in = *it;
        input.erase(it);
        Window* w = Find(in.target);
        if (w && w->onKey) {
            As as(*this, w->pid);
            KeyHandler handler = w->onKey; // the handler may close its own window
            handler(in.vk, in.flags);
        }
    }
}

// --- clipboard -----------------------------------------------------------------------------

bool Desktop::WaitForHungOwner(DWORD pid) {
    Window* w = Find(clipOwner);
    if (!w || w->pid == pid || !w->hung)
        return true;
    if (pid != kOurPid || w->hung.clipboardWaited)
        return false; // the waits of other programs are not modelled
    w->hung.clipboardWaited = true;
    HWND owner = clipOwner;
    return WaitUntil([this, owner] { return !Find(owner) || !Find(owner)->hung; }, kHungAfter,
                     true);
}

bool Desktop::ClipOpen(DWORD pid, HWND hwnd) {
    WaitForHungOwner(pid);
    if (clipHeld || (clipOpenPid != 0 && (clipOpenPid != pid || clipOpenBy != hwnd))) {
        lastError = ERROR_ACCESS_DENIED;
        return false;
    }
    clipOpenPid = pid;
    clipOpenBy = hwnd;
    clipChanged = false;
    return true;
}

bool Desktop::ClipEmpty(DWORD pid) {
    if (clipOpenPid != pid) {
        lastError = ERROR_CLIPBOARD_NOT_OPEN;
        return false;
    }
    for (auto& [format, mem] : clipData)
        if (mem) {
            delete static_cast<GlobalBlock*>(mem);
            --liveGlobals;
        }
    clipData.clear();
    HWND previous = clipOwner;
    clipOwner = clipOpenBy;
    clipChanged = true;
    ++clipSequence;
    // The previous owner hears that its content is gone when another program empties the
    // clipboard. The system sends it the message and waits for the answer (Wine, as
    // measured): a hung owner holds our thread until it answers or 5 s have passed, taking in
    // what is sent to us meanwhile, unless a clipboard call already waited for it in this
    // hang; one that still hangs then never hears of it, and the call says ERROR_TIMEOUT
    // while it succeeds. The waits of other programs are not modelled.
    if (Window* w = Find(previous); w && w->pid != pid) {
        HWND owner = clipOwner;
        clipOwner = previous; // the wait is for the owner it had
        bool answered = WaitForHungOwner(pid);
        clipOwner = owner;
        if (!answered) {
            lastError = ERROR_TIMEOUT;
            return true;
        }
        w = Find(previous);
        if (!w)
            return true;
        Pending p{previous, WM_DESTROYCLIPBOARD, 0, 0};
        (w->pid == kOurPid ? incoming : postedToOthers).push_back(p);
    } else if (w && !OnMainThread() && w->tid == kOurTid) {
        // One of our other threads empties what our main thread's window owns: the owner is
        // told by a message across the threads, and the call waits for its answer.
        if (!AskOwnerFromThread(previous, WM_DESTROYCLIPBOARD, 0))
            lastError = ERROR_TIMEOUT;
    }
    return true;
}

bool Desktop::OwnerIsOurMainThreads() const {
    const Window* w = Find(clipOwner);
    return w && w->pid == kOurPid && w->tid == kOurTid;
}

bool Desktop::AskOwnerFromThread(HWND owner, UINT msg, WPARAM wParam) {
    auto answered = std::make_shared<bool>(false);
    Pending p{owner, msg, wParam, 0};
    p.sender = kOurPid;
    p.onAnswer = [answered](LRESULT) { *answered = true; };
    incoming.push_back(std::move(p));
    Park([answered] { return *answered; }, now + kHungAfter, false);
    return *answered;
}

namespace {

bool IsTextFormat(UINT format) {
    return format == CF_UNICODETEXT || format == CF_TEXT || format == CF_OEMTEXT;
}

// The system makes sure that text it hands out ends in a NUL: a block without one has its
// last unit replaced by NUL.
void EndWithNul(GlobalBlock& b, UINT format) {
    // Works on whole units, so the zero high byte of a UTF-16 letter is not taken for an end. A
    // 6-byte block holding "abc" becomes "ab" and a NUL; a block too small for one unit is left as
    // it is.
    size_t unit = format == CF_UNICODETEXT ? sizeof(char16_t) : 1;
    size_t units = b.size / unit;
    if (units == 0)
        return;
    char* data = b.data.get();
    for (size_t i = 0; i < units; ++i)
        if (std::all_of(data + i * unit, data + (i + 1) * unit, [](char c) { return c == 0; }))
            return;
    std::fill(data + (units - 1) * unit, data + units * unit, '\0');
}

// The upper halves of a US system's ANSI (1252) and OEM (437) code pages.
constexpr char16_t kAnsiHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};
constexpr char16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Both tables are indexed by the byte minus 0x80, so they need all 128 entries in order: Decode
// reads them by index and Encode searches them for the way back. Not meant for CF_UNICODETEXT,
// which would get the ANSI table.
const char16_t* HighHalf(UINT format) {
    return format == CF_OEMTEXT ? kOemHigh : kAnsiHigh;
}

// Text of a block in `format`, up to its first NUL.
std::u16string Decode(const GlobalBlock& b, UINT format) {
    if (format == CF_UNICODETEXT) {
        auto* p = reinterpret_cast<const char16_t*>(b.data.get());
        // The search stops at the block's end if there is no NUL, and an odd last byte is ignored.
        size_t n = b.size / sizeof(char16_t);
        return std::u16string(p, std::find(p, p + n, u'\0'));
    }
    const char16_t* high = HighHalf(format);
    std::u16string text;
    for (size_t i = 0; i < b.size && b.data[i]; ++i) {
        auto c = static_cast<unsigned char>(b.data[i]);
        text += c < 0x80 ? char16_t(c) : high[c - 0x80];
    }
    return text;
}

// The text as bytes of `format`'s code page, NUL included; what it cannot hold becomes '?'.
std::string Encode(const std::u16string& text, UINT format) {
    // Each UTF-16 unit is converted by itself, so a character made of a surrogate pair becomes two
    // question marks.
    const char16_t* high = HighHalf(format);
    std::string bytes;
    for (char16_t c : text) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        const char16_t* at = std::find(high, high + 128, c);
        bytes += at == high + 128 ? '?' : static_cast<char>(0x80 + (at - high));
    }
    bytes += '\0';
    return bytes;
}

} // namespace

HANDLE Desktop::ClipSet(DWORD pid, UINT format, HANDLE mem) {
    // The owner asked to render a format sets it while the reader has the clipboard open.
    Window* owner = Find(clipOwner);
    // True only while Render waits for this very format, for the owner's own program, and while
    // the format is still unrendered. At any other time the caller must have the clipboard open.
    bool rendering =
        rendering_ == format && format != 0 && owner && owner->pid == pid && ClipDelayed(format);
    if (clipOpenPid != pid && !rendering) {
        lastError = ERROR_CLIPBOARD_NOT_OPEN;
        return nullptr;
    }
    if (!mem && !clipOwner) {
        lastError = ERROR_CLIPBOARD_NOT_OPEN; // delayed rendering needs an owner to ask
        return nullptr;
    }
    auto it = clipData.find(format);
    if (it != clipData.end() && it->second) {
        delete static_cast<GlobalBlock*>(it->second);
        --liveGlobals;
    }
    if (mem && IsTextFormat(format))
        EndWithNul(*static_cast<GlobalBlock*>(mem), format);
    clipData[format] = mem; // the system owns the memory from now on
    // Supplying promised content is not a change. Counting it would alter the sequence number and
    // notify the viewers merely because someone read the clipboard.
    if (!rendering) {
        clipChanged = true;
        ++clipSequence;
    }
    return mem;
}

// A missing format may be made from another text format, and one present as null is asked of its
// owner. The block returned still belongs to the clipboard and lasts only until it is emptied or
// the format is set again.
HANDLE Desktop::ClipGet(DWORD pid, UINT format) {
    if (clipOpenPid != pid) {
        lastError = ERROR_CLIPBOARD_NOT_OPEN;
        return nullptr;
    }
    auto it = clipData.find(format);
    if (it == clipData.end())
        return Synthesise(format);
    return it->second ? it->second : Render(format);
}

HANDLE Desktop::Render(UINT format) {
    if (!Find(clipOwner))
        return nullptr;
    struct Rendering {
        UINT& r;
        UINT saved;
        ~Rendering() { r = saved; }
    } rendering{rendering_, std::exchange(rendering_, format)};
    // Sent by the reader's thread: it waits as long as the owner takes, as SendMessageW does
    // (one of our other threads for our main thread's window, as across threads).
    if (!OnMainThread() && OwnerIsOurMainThreads())
        AskOwnerFromThread(clipOwner, WM_RENDERFORMAT, format);
    else
        Send(clipOwner, WM_RENDERFORMAT, format, 0);
    auto it = clipData.find(format);
    return it == clipData.end() ? nullptr : it->second;
}

HANDLE Desktop::Synthesise(UINT format) {
    if (!IsTextFormat(format))
        return nullptr;
    // Unicode is tried first because it loses nothing. Asked for CF_OEMTEXT with only
    // CF_UNICODETEXT present, this decodes the Unicode block and encodes it for the OEM code page.
    for (UINT from : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
        if (from == format || !clipData.count(from))
            continue;
        // The source may itself be only promised. If its owner fails to supply it, the request
        // fails without trying the other formats.
        HANDLE source = clipData[from] ? clipData[from] : Render(from);
        if (!source)
            return nullptr;
        std::u16string text = Decode(*static_cast<GlobalBlock*>(source), from);
        HGLOBAL made;
        if (format == CF_UNICODETEXT) {
            text += u'\0';
            made = NewGlobal(text.data(), text.size() * sizeof(char16_t));
        } else {
            std::string bytes = Encode(text, format);
            made = NewGlobal(bytes.data(), bytes.size());
        }
        clipData[format] = made; // kept with the rest until the clipboard is emptied
        return made;
    }
    return nullptr;
}

bool Desktop::ClipHas(UINT format) const {
    // A format that is only promised counts as present, and nothing is rendered to find out, so
    // ClipGet may still give null for it.
    if (clipData.count(format))
        return true;
    // Text formats are synthesised from one another, as Windows does.
    bool text =
        clipData.count(CF_UNICODETEXT) || clipData.count(CF_TEXT) || clipData.count(CF_OEMTEXT);
    return text && (format == CF_UNICODETEXT || format == CF_TEXT || format == CF_OEMTEXT);
}

// However many formats were set since the clipboard was opened, the viewers are told once, and not
// at all if nothing changed.
bool Desktop::ClipClose(DWORD pid) {
    if (clipOpenPid != pid) {
        lastError = ERROR_CLIPBOARD_NOT_OPEN;
        return false;
    }
    // Closed, and the change flag cleared, before the viewer is told, so that its handler can open
    // the clipboard and read it.
    clipOpenPid = 0;
    clipOpenBy = nullptr;
    if (clipChanged) {
        clipChanged = false;
        ++clipChanges;
        NotifyFirstViewer(pid);
    }
    return true;
}

void Desktop::NotifyFirstViewer(DWORD pid) {
    Window* viewer = Find(clipViewer);
    if (!viewer)
        return;
    // The system tells the first viewer, giving it the clipboard's owner.
    auto owner = reinterpret_cast<WPARAM>(clipOwner);
    if (viewer->pid != pid && viewer->pid != kOurPid && (pid == kOurPid || viewer->hung)) {
        // Our CloseClipboard does not wait for another program's viewer: that program takes
        // the notification in on its own time, and what it passes on to our window waits
        // until our thread next takes in messages. A viewer that hangs takes nothing in
        // until it answers again, whoever made the change.
        postedToOthers.push_back({clipViewer, WM_DRAWCLIPBOARD, owner, 0});
        return;
    }
    // Our own viewer hears of our change inside CloseClipboard; another program's change
    // reaches our window when our thread takes in messages.
    Send(clipViewer, WM_DRAWCLIPBOARD, owner, 0);
}

// The new viewer is told of the present content at once, before it learns from the return value
// who comes next. It must be in place first, in case its handler looks at the chain.
HWND Desktop::ChainJoin(DWORD, HWND viewer) {
    HWND old = clipViewer;
    clipViewer = viewer;
    Send(viewer, WM_DRAWCLIPBOARD, reinterpret_cast<WPARAM>(clipOwner), 0);
    return old;
}

BOOL Desktop::ChainLeave(DWORD, HWND remove, HWND next) {
    if (!clipViewer)
        return FALSE;
    // Only the first viewer is known here. For any other, the message travels down the chain until
    // the viewer before the leaving one relinks itself; ForeignViewer answers 0 when it does so,
    // hence FALSE does not mean that nothing changed.
    if (clipViewer == remove) {
        clipViewer = next;
        return TRUE;
    }
    return Send(clipViewer, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove),
                reinterpret_cast<LPARAM>(next)) != 0;
}

bool Desktop::CopyText(HWND from, const std::u16string& text) {
    return CopyText(from, text, {});
}

bool Desktop::CopyText(HWND from, const std::u16string& text, const std::vector<Extra>& extras) {
    DWORD pid = Get(from).pid;
    As as(*this, pid);
    if (pid != kOurPid && OwnerIsOurMainThreads() && !clipHeld && clipOpenPid == 0) {
        // Its OpenClipboard waits until our main thread has taken in the owner's message; the
        // program waits meanwhile (Send holds its events), and copies once answered.
        Send(clipOwner, WM_NULL, 0, 0,
             [this, from, text, extras](LRESULT) { CopyTextNow(from, text, extras); });
        return true;
    }
    return CopyTextNow(from, text, extras);
}

bool Desktop::CopyTextNow(HWND from, const std::u16string& text, const std::vector<Extra>& extras) {
    DWORD pid = Get(from).pid;
    As as(*this, pid);
    if (!ClipOpen(pid, from))
        return false;
    ClipEmpty(pid);
    std::u16string z = text + u'\0';
    ClipSet(pid, CF_UNICODETEXT, NewGlobal(z.data(), z.size() * sizeof(char16_t)));
    for (const Extra& e : extras)
        ClipSet(pid, e.format, NewGlobal(e.bytes.data(), e.bytes.size()));
    ClipClose(pid);
    return true;
}

bool Desktop::CopyDelayed(HWND from, UINT format) {
    DWORD pid = Get(from).pid;
    As as(*this, pid);
    if (!ClipOpen(pid, from))
        return false;
    ClipEmpty(pid);
    // Null promises the format; the owner, made so by ClipEmpty, is asked for it when someone
    // reads.
    ClipSet(pid, format, nullptr);
    ClipClose(pid);
    return true;
}

// Emptying alone counts as a change, so viewers are notified and then find no format at all.
bool Desktop::CopyNonText(HWND from) {
    DWORD pid = Get(from).pid;
    As as(*this, pid);
    if (!ClipOpen(pid, from))
        return false;
    ClipEmpty(pid);
    ClipClose(pid);
    return true;
}

// Makes every ClipOpen fail until ReleaseClipboard. clipOpenPid is not set, so the holder cannot
// set or close anything through it.
void Desktop::HoldClipboard(HWND by) {
    clipHeld = true;
    clipOpenBy = by;
}

void Desktop::ReleaseClipboard() {
    clipHeld = false;
    if (clipOpenPid == 0)
        clipOpenBy = nullptr;
}

// Looks without opening or altering anything: text that is only promised, or present only in
// another text format, gives an empty string.
std::u16string Desktop::ClipboardText() const {
    auto it = clipData.find(CF_UNICODETEXT);
    if (it == clipData.end() || !it->second)
        return {};
    return Decode(*static_cast<GlobalBlock*>(it->second), CF_UNICODETEXT);
}

HGLOBAL Desktop::NewGlobal(const void* data, size_t bytes) {
    // At least one byte is allocated so that an empty block still has a valid address, while its
    // recorded size stays 0. The memory starts zeroed, and stays so when `data` is null.
    auto* b = new GlobalBlock{bytes, 0, std::make_unique<char[]>(bytes ? bytes : 1)};
    if (data)
        std::memcpy(b->data.get(), data, bytes);
    // Balanced by the clipboard code, which counts down when it frees a block.
    ++liveGlobals;
    return b;
}

const Font* Desktop::FontOf(HFONT f) const {
    auto it = fonts.find(reinterpret_cast<uintptr_t>(f));
    return it == fonts.end() ? nullptr : &it->second;
}

// --- another program's clipboard viewer ----------------------------------------------------

ForeignViewer::ForeignViewer(bool passOn)
    : passOn(passOn), pid_(desktop().AddProcess(u"C:\\Program Files\\Viewer\\viewer.exe")) {
    // The handler keeps a pointer to this object, so the object must not move and must take its
    // window away before it goes. It should also go before Reset, as its handle means nothing to a
    // new desktop.
    hwnd_ = desktop().AddForeignWindow(
        pid_, [this](HWND, UINT m, WPARAM w, LPARAM l) { return Handle(m, w, l); }, false);
}

ForeignViewer::~ForeignViewer() {
    if (joined_ && desktop().Find(hwnd_))
        Leave();
    desktop().Remove(hwnd_);
}

// Goes without telling the chain, like a program that crashed: a viewer before it keeps passing
// messages to a window that no longer exists.
void ForeignViewer::Die() {
    desktop().Remove(hwnd_);
    joined_ = false;
}

void ForeignViewer::Join() {
    Desktop::As as(desktop(), pid_);
    joined_ = true;
    // ChainJoin sends the first WM_DRAWCLIPBOARD before it returns, so Handle runs while next_
    // does not yet name the new neighbour.
    next_ = desktop().ChainJoin(pid_, hwnd_);
}

// next_ is cleared only after the call, because the chain needs it to close the gap.
void ForeignViewer::Leave() {
    Desktop::As as(desktop(), pid_);
    desktop().ChainLeave(pid_, hwnd_, next_);
    joined_ = false;
    next_ = nullptr;
}

LRESULT ForeignViewer::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DRAWCLIPBOARD:
        ++drawCount;
        lastDrawWParam = wParam;
        if (onDraw)
            onDraw();
        // With passOn false the chain ends here, and the viewers further down hear of no change.
        if (passOn && next_)
            desktop().Send(next_, msg, wParam, lParam);
        return 0;
    case WM_CHANGECBCHAIN:
        ++changeCount;
        // The viewer just before the leaving one relinks and stops the message. In a chain V1, V2,
        // V3 where V2 leaves, V1 gets V2 and V3 and makes V3 its next; any other viewer passes the
        // message on.
        if (reinterpret_cast<HWND>(wParam) == next_) {
            next_ = reinterpret_cast<HWND>(lParam);
            return 0;
        }
        return passOn && next_ ? desktop().Send(next_, msg, wParam, lParam) : 0;
    }
    return 0;
}

} // namespace sim
