// Threads of our process on the simulated desktop. Each is a real thread of the test program,
// but only one of them runs at any time: the baton passes from the main thread to a thread
// that is ready and back when that thread waits or ends, so a run with threads is as repeatable
// as one without.
#include "desktop.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace sim {

namespace {
// One desktop lives at a time, and only its threads take turns. Never destroyed: the last
// desktop ends its threads at the program's exit, whatever the order of static destructors.
std::mutex& Baton() {
    static auto* m = new std::mutex;
    return *m;
}
std::condition_variable& Turn() {
    static auto* c = new std::condition_variable;
    return *c;
}

// Thrown inside a parked thread when the desktop ends, so that it unwinds and ends.
struct DesktopEnds {};
} // namespace

struct Desktop::SimThread {
    DWORD tid = 0;
    uintptr_t object = 0;
    std::function<void()> body;
    std::thread os;
    // While parked: what ends the wait, and when it times out.
    std::function<bool()> ready;
    DWORD deadline = 0;
    bool forever = true;
    bool parked = true; // a thread just started waits for its first turn
    bool ended = false;
    bool abort = false;
    std::exception_ptr failure; // what escaped its body, for the main thread to throw
};

Hang& Hang::operator=(bool on) {
    if (on && !on_) {
        since_ = desktop().now;
        clipboardWaited = false;
    }
    on_ = on;
    return *this;
}

HANDLE Desktop::NewEvent(bool manualReset, bool signalled) {
    uintptr_t value = nextKernelObject_;
    nextKernelObject_ += 4;
    kernelObjects_[value] = KernelObject{false, manualReset, signalled};
    return reinterpret_cast<HANDLE>(value);
}

HANDLE Desktop::StartThread(std::function<void()> body, DWORD* tid) {
    uintptr_t value = nextKernelObject_;
    nextKernelObject_ += 4;
    kernelObjects_[value] = KernelObject{true, true, false};
    auto t = std::make_shared<SimThread>();
    t->tid = nextTid_++;
    t->object = value;
    t->body = std::move(body);
    SimThread* raw = t.get();
    t->os = std::thread([this, raw] {
        {
            std::unique_lock lock(Baton());
            Turn().wait(lock, [this, raw] { return running_ == raw; });
        }
        raw->parked = false;
        try {
            // Run even when the desktop ends before its first turn: its first wait unwinds it,
            // and what it owns goes with it.
            raw->body();
        } catch (const DesktopEnds&) {
        } catch (...) {
            raw->failure = std::current_exception();
        }
        raw->ended = true;
        if (auto it = kernelObjects_.find(raw->object); it != kernelObjects_.end())
            it->second.signalled = true;
        std::unique_lock lock(Baton());
        running_ = nullptr;
        Turn().notify_all();
    });
    if (tid)
        *tid = raw->tid;
    threads_.push_back(std::move(t));
    return reinterpret_cast<HANDLE>(value);
}

bool Desktop::SetEventState(HANDLE h, bool signalled) {
    auto it = kernelObjects_.find(reinterpret_cast<uintptr_t>(h));
    if (it == kernelObjects_.end() || it->second.isThread)
        return false;
    it->second.signalled = signalled;
    return true;
}

DWORD Desktop::WaitForObject(HANDLE h, DWORD ms) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(h);
    if (!kernelObjects_.count(value)) {
        lastError = ERROR_INVALID_HANDLE;
        return WAIT_FAILED;
    }
    auto signalled = [this, value] {
        auto it = kernelObjects_.find(value);
        return it == kernelObjects_.end() || it->second.signalled;
    };
    if (!WaitUntil(signalled, ms, false)) {
        if (ms == kForever && OnMainThread())
            throw std::logic_error("WaitForSingleObject(INFINITE) on the main thread: nothing "
                                   "that is due could end the wait");
        return WAIT_TIMEOUT;
    }
    auto it = kernelObjects_.find(value);
    if (it != kernelObjects_.end() && !it->second.isThread && !it->second.manualReset)
        it->second.signalled = false; // an auto-reset event lets one waiter through
    return WAIT_OBJECT_0;
}

bool Desktop::CloseKernelObject(HANDLE h) {
    return kernelObjects_.erase(reinterpret_cast<uintptr_t>(h)) > 0;
}

DWORD Desktop::CurrentTid() const {
    return running_ ? running_->tid : kOurTid;
}

int Desktop::LiveThreads() const {
    int n = 0;
    for (const auto& t : threads_)
        n += t->ended ? 0 : 1;
    return n;
}

bool Desktop::Ready(const SimThread& t) const {
    return t.parked && !t.ended &&
           (t.abort || !t.ready || t.ready() || (!t.forever && Reached(t.deadline)));
}

bool Desktop::NextThreadDeadline(DWORD& when) const {
    bool any = false;
    for (const auto& t : threads_)
        if (t->parked && !t->ended && t->ready && !t->forever &&
            (!any || Earlier(t->deadline, when, now))) {
            when = t->deadline;
            any = true;
        }
    return any;
}

void Desktop::RunReadyThreads() {
    if (!OnMainThread())
        return;
    for (bool ran = true; ran;) {
        ran = false;
        // By index: a thread may start another.
        for (size_t i = 0; i < threads_.size(); ++i)
            if (Ready(*threads_[i])) {
                Hand(*threads_[i]);
                ran = true;
            }
    }
}

void Desktop::Hand(SimThread& t) {
    const DWORD pid = currentPid;
    currentPid = kOurPid;
    {
        std::unique_lock lock(Baton());
        running_ = &t;
        Turn().notify_all();
        Turn().wait(lock, [this] { return running_ == nullptr; });
    }
    currentPid = pid;
    if (t.failure)
        std::rethrow_exception(std::exchange(t.failure, nullptr));
}

void Desktop::Park(const std::function<bool()>& ready, DWORD deadline, bool forever) {
    SimThread& t = *running_;
    if (t.abort)
        throw DesktopEnds{};
    t.ready = ready ? ready : [] { return false; };
    t.deadline = deadline;
    t.forever = forever;
    t.parked = true;
    {
        std::unique_lock lock(Baton());
        running_ = nullptr;
        Turn().notify_all();
        Turn().wait(lock, [this, &t] { return running_ == &t; });
    }
    t.parked = false;
    t.ready = nullptr;
    if (t.abort)
        throw DesktopEnds{};
}

void Desktop::EndThreads() {
    for (auto& t : threads_) {
        if (!t->ended) {
            t->abort = true;
            try {
                Hand(*t);
            } catch (...) {
                // What a thread threw at its end has no one left to tell.
            }
        }
        if (t->os.joinable())
            t->os.join();
    }
    threads_.clear();
}

} // namespace sim
