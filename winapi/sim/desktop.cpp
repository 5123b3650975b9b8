#include "desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

std::unique_ptr<Desktop>& Instance() {
    static std::unique_ptr<Desktop> d = std::make_unique<Desktop>();
    return d;
}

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

std::string Describe(const std::vector<Call>& calls) {
    std::string s;
    for (const Call& c : calls) {
        s += Describe(c);
        s += '\n';
    }
    return s;
}

Desktop::Desktop() {
    processes[kOurPid] = Process{kOurPid, u"C:\\Tools\\SourceCapture.exe", true};
    resources = BuildResources();
}

Desktop::~Desktop() {
    for (auto& [format, mem] : clipData)
        delete static_cast<GlobalBlock*>(mem);
}

Desktop& desktop() {
    return *Instance();
}

void Reset() {
    Instance() = std::make_unique<Desktop>();
}

void AddResource(const std::u16string& name, LPCWSTR type, std::string bytes) {
    Desktop::Resource r{name, reinterpret_cast<uintptr_t>(type), std::move(bytes)};
    BuildResources().push_back(r);
    desktop().resources.push_back(std::move(r));
}

// --- time ----------------------------------------------------------------------------------

namespace {
// Whether `a` comes before `b` on the wrapping clock, seen from `now`.
bool Earlier(DWORD a, DWORD b, DWORD now) {
    return a - now < b - now;
}
} // namespace

void Desktop::Advance(DWORD ms) {
    AdvanceTo(now + ms);
}

void Desktop::AdvanceTo(DWORD t) {
    // What was sent before the clock moves is taken in at the time it was sent.
    DeliverInput();
    if (static_cast<int32_t>(t - now) < 0)
        t = now; // the clock never goes back
    for (;;) {
        // The earliest event due by `t`; a foreground switch due at the same time goes first.
        auto next = events_.end();
        for (auto it = events_.begin(); it != events_.end(); ++it)
            if (Runnable(*it) && static_cast<int32_t>(t - it->when) >= 0 &&
                (next == events_.end() || Earlier(it->when, next->when, now) ||
                 (it->when == next->when && it->id < next->id)))
                next = it;
        bool switchDue = foregroundPending && static_cast<int32_t>(t - foregroundPendingAt) >= 0 &&
                         (next == events_.end() || !Earlier(next->when, foregroundPendingAt, now));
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
    DeliverInput();
}

Desktop::EventId Desktop::At(DWORD when, std::function<void()> fn, DWORD pid) {
    EventId id = nextEvent_++;
    events_.push_back({when, id, std::move(fn), pid});
    return id;
}

void Desktop::Resume(DWORD pid) {
    for (;;) {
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

bool Desktop::Cancel(EventId id) {
    return std::erase_if(events_, [id](const Event& e) { return e.id == id; }) > 0;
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
    if (foregroundPending)
        consider(foregroundPendingAt);
    if (withTimers)
        for (const Timer& tm : timers)
            consider(tm.due);
    return any;
}

bool Desktop::RunUntil(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD end = now + limitMs;
    auto finished = [&] { return done && done(); };
    bool atEnd = false;
    for (;;) {
        if (finished())
            return true;
        // One message at a time, so that done() is seen as soon as it holds.
        MSG m;
        uint64_t sent = sentTakenIn_;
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

void Desktop::Wait(DWORD ms, bool takeInSent) {
    if (!takeInSent) {
        Advance(ms);
        return;
    }
    const DWORD end = now + ms;
    for (;;) {
        TakeInSent();
        // Our thread handles no timer while it waits.
        DWORD next;
        if (!NextDue(next, false) || Earlier(end, next, now)) {
            AdvanceTo(end);
            TakeInSent();
            return;
        }
        AdvanceTo(next);
    }
}

// --- timers --------------------------------------------------------------------------------

const Desktop::Timer* Desktop::FindTimer(HWND h, UINT_PTR id) const {
    for (const Timer& t : timers)
        if (t.hwnd == h && t.id == id)
            return &t;
    return nullptr;
}

UINT_PTR Desktop::AddTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC proc) {
    // Windows keeps intervals within these bounds rather than failing.
    ms = std::clamp<UINT>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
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
    return std::erase_if(timers, [&](const Timer& t) { return t.hwnd == h && t.id == id; }) > 0;
}

bool Desktop::Filter::Matches(HWND h, UINT msg) const {
    if (hwnd == reinterpret_cast<HWND>(-1) ? h != nullptr : hwnd && h != hwnd)
        return false;
    return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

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
    auto it = windows.find(reinterpret_cast<uintptr_t>(h));
    return it == windows.end() ? nullptr : it->second.get();
}

Window& Desktop::Get(HWND h) const {
    Window* w = Find(h);
    if (!w)
        throw std::logic_error("simulated desktop: no window " + std::to_string(V(h)));
    return *w;
}

HWND Desktop::NewHandle() {
    uint32_t v = forcedNextHandle;
    forcedNextHandle = 0;
    if (v == 0) {
        do {
            v = nextHandle_;
            nextHandle_ += 0x1A;
        } while (windows.count(v));
    }
    return H(v);
}

HWND Desktop::AddForeignWindow(DWORD pid, ForeignHandler handler, bool visible) {
    auto w = std::make_unique<Window>();
    w->handle = NewHandle();
    w->pid = pid;
    w->tid = pid + 1;
    w->className = u"ForeignWindow";
    w->foreign = std::move(handler);
    w->style = WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0);
    w->rect = {100, 100, 900, 700};
    HWND h = w->handle;
    windows[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    zorder.insert(zorder.begin(), h);
    return h;
}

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

void Desktop::Remove(HWND h) {
    std::erase(zorder, h);
    // A first viewer that goes without leaving the chain is taken out of it; the system does
    // not know the rest of the chain, which each viewer keeps, so the rest hears nothing more.
    if (clipViewer == h)
        clipViewer = nullptr;
    std::erase_if(postedToOthers, [h](const Pending& p) { return p.hwnd == h; });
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
    return static_cast<size_t>(std::count_if(windows.begin(), windows.end(),
                                             [pid](auto& kv) { return kv.second->pid == pid; }));
}

bool Desktop::IsTopmost(HWND h) const {
    Window* w = Find(h);
    return w && (w->exStyle & WS_EX_TOPMOST);
}

// --- processes -----------------------------------------------------------------------------

DWORD Desktop::AddProcess(std::u16string image, bool openable) {
    DWORD pid = nextPid;
    nextPid += 4;
    processes[pid] = Process{pid, std::move(image), openable};
    return pid;
}

// --- messages ------------------------------------------------------------------------------

Desktop::As::As(Desktop& d, DWORD pid, bool ourThreadWaits)
    : d_(d), saved_(d.currentPid), waits_(ourThreadWaits) {
    d_.currentPid = pid;
    if (waits_)
        ++d_.ourThreadWaiting;
}

Desktop::As::~As() {
    if (waits_)
        --d_.ourThreadWaiting;
    d_.currentPid = saved_;
}

LRESULT Desktop::Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(h);
    if (!w) {
        lastError = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    if (w->pid == kOurPid && currentPid != kOurPid && ourThreadWaiting == 0) {
        Pending p{h, msg, wParam, lParam};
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
    if (w->hung && currentPid == kOurPid && w->pid != kOurPid)
        throw std::logic_error("simulated desktop: our thread sent a message to the hung window " +
                               std::to_string(V(h)) + " and would wait for ever");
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
    As as(*this, w->pid, currentPid == kOurPid && w->pid != kOurPid);
    if (w->foreign)
        return w->foreign(h, msg, wParam, lParam);
    if (w->proc)
        return w->proc(h, msg, wParam, lParam);
    return DefWindowProcW(h, msg, wParam, lParam);
}

void Desktop::TakeIn(Pending p) {
    ++sentTakenIn_;
    Send(p.hwnd, p.msg, p.wParam, p.lParam);
    // The result reaches the senders, innermost first; each goes on with its own work.
    for (auto it = p.waiters.rbegin(); it != p.waiters.rend(); ++it) {
        auto w = waitingOnUs.find(*it);
        if (w != waitingOnUs.end() && --w->second == 0)
            waitingOnUs.erase(w);
    }
    for (auto it = p.waiters.rbegin(); it != p.waiters.rend(); ++it)
        Resume(*it);
}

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
        if (foregroundDelay > 0) {
            // A later request replaces one still on its way.
            foregroundPending = h;
            foregroundPendingAt = now + std::min(foregroundDelay, kLongestDelay);
            return true;
        }
    }
    foregroundPending = nullptr;
    foreground = focus = h;
    return true;
}

void Desktop::RouteKey(BYTE vk, BYTE scan, DWORD flags) {
    // The event reaches whichever window is in the foreground when the system routes it.
    routed.push_back({foreground, vk, flags});
    Window* w = Find(foreground);
    if (!w)
        return;
    if (w->pid != kOurPid) {
        input.push_back({foreground, vk, flags});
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

void Desktop::DeliverInput() {
    for (;;) {
        // A program waiting on our thread, or hung, takes its messages in later, in order.
        auto post = std::find_if(postedToOthers.begin(), postedToOthers.end(),
                                 [this](const Pending& p) { return !Busy(Find(p.hwnd)); });
        if (post != postedToOthers.end()) {
            Pending p = *post;
            postedToOthers.erase(post);
            if (Find(p.hwnd))
                Send(p.hwnd, p.msg, p.wParam, p.lParam);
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

bool Desktop::ClipOpen(DWORD pid, HWND hwnd) {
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
    for (auto& [format, mem] : clipData) {
        delete static_cast<GlobalBlock*>(mem);
        --liveGlobals;
    }
    clipData.clear();
    clipOwner = clipOpenBy;
    clipChanged = true;
    ++clipSequence;
    return true;
}

HANDLE Desktop::ClipSet(DWORD pid, UINT format, HANDLE mem) {
    if (clipOpenPid != pid) {
        lastError = ERROR_CLIPBOARD_NOT_OPEN;
        return nullptr;
    }
    auto it = clipData.find(format);
    if (it != clipData.end()) {
        delete static_cast<GlobalBlock*>(it->second);
        --liveGlobals;
    }
    clipData[format] = mem; // the system owns the memory from now on
    clipChanged = true;
    ++clipSequence;
    return mem;
}

bool Desktop::ClipHas(UINT format) const {
    if (clipData.count(format))
        return true;
    // Text formats are synthesised from one another, as Windows does.
    bool text =
        clipData.count(CF_UNICODETEXT) || clipData.count(CF_TEXT) || clipData.count(CF_OEMTEXT);
    return text && (format == CF_UNICODETEXT || format == CF_TEXT || format == CF_OEMTEXT);
}

bool Desktop::ClipClose(DWORD pid) {
    if (clipOpenPid != pid) {
        lastError = ERROR_CLIPBOARD_NOT_OPEN;
        return false;
    }
    clipOpenPid = 0;
    clipOpenBy = nullptr;
    if (clipChanged) {
        clipChanged = false;
        ++clipChanges;
        // Sent by the closing thread: at once for our own change, later for another's.
        if (clipViewer)
            Send(clipViewer, WM_DRAWCLIPBOARD, 0, 0);
    }
    return true;
}

HWND Desktop::ChainJoin(DWORD, HWND viewer) {
    HWND old = clipViewer;
    clipViewer = viewer;
    Send(viewer, WM_DRAWCLIPBOARD, 0, 0);
    return old;
}

BOOL Desktop::ChainLeave(DWORD, HWND remove, HWND next) {
    if (!clipViewer)
        return FALSE;
    if (clipViewer == remove) {
        clipViewer = next;
        return TRUE;
    }
    return Send(clipViewer, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove),
                reinterpret_cast<LPARAM>(next)) != 0;
}

bool Desktop::CopyText(HWND from, const std::u16string& text) {
    DWORD pid = Get(from).pid;
    As as(*this, pid);
    if (!ClipOpen(pid, from))
        return false;
    ClipEmpty(pid);
    std::u16string z = text + u'\0';
    ClipSet(pid, CF_UNICODETEXT, NewGlobal(z.data(), z.size() * sizeof(char16_t)));
    ClipClose(pid);
    return true;
}

bool Desktop::CopyNonText(HWND from) {
    DWORD pid = Get(from).pid;
    As as(*this, pid);
    if (!ClipOpen(pid, from))
        return false;
    ClipEmpty(pid);
    ClipClose(pid);
    return true;
}

void Desktop::HoldClipboard(HWND by) {
    clipHeld = true;
    clipOpenBy = by;
}

void Desktop::ReleaseClipboard() {
    clipHeld = false;
    if (clipOpenPid == 0)
        clipOpenBy = nullptr;
}

std::u16string Desktop::ClipboardText() const {
    auto it = clipData.find(CF_UNICODETEXT);
    if (it == clipData.end())
        return {};
    auto* b = static_cast<GlobalBlock*>(it->second);
    auto* p = reinterpret_cast<const char16_t*>(b->data.get());
    size_t n = b->size / sizeof(char16_t);
    return std::u16string(p, std::find(p, p + n, u'\0'));
}

HGLOBAL Desktop::NewGlobal(const void* data, size_t bytes) {
    auto* b = new GlobalBlock{bytes, 0, std::make_unique<char[]>(bytes ? bytes : 1)};
    if (data)
        std::memcpy(b->data.get(), data, bytes);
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
    hwnd_ = desktop().AddForeignWindow(
        pid_, [this](HWND, UINT m, WPARAM w, LPARAM l) { return Handle(m, w, l); }, false);
}

ForeignViewer::~ForeignViewer() {
    if (joined_)
        Leave();
    desktop().Remove(hwnd_);
}

void ForeignViewer::Join() {
    Desktop::As as(desktop(), pid_);
    joined_ = true;
    next_ = desktop().ChainJoin(pid_, hwnd_);
}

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
        if (onDraw)
            onDraw();
        if (passOn && next_)
            desktop().Send(next_, msg, wParam, lParam);
        return 0;
    case WM_CHANGECBCHAIN:
        ++changeCount;
        if (reinterpret_cast<HWND>(wParam) == next_) {
            next_ = reinterpret_cast<HWND>(lParam);
            return 0;
        }
        return passOn && next_ ? desktop().Send(next_, msg, wParam, lParam) : 0;
    }
    return 0;
}

} // namespace sim
