// Programs beside SourceCapture that misbehave (e2e_neighbour.exe), the measure of how long
// SourceCapture leaves its messages untaken, and a count of every clipboard change.
#pragma once

#include "../common/Handles.h"
#include "../driver/ChildProcess.h"

#include <atomic>
#include <string>

namespace stress {

class Neighbour {
public:
    // Starts `exe` with `arguments` (see e2e/neighbour/main.cpp) and waits until it is ready;
    // throws e2e::CaseError when it is not.
    Neighbour(const std::wstring& exe, const std::wstring& arguments);
    Neighbour(const Neighbour&) = delete;
    Neighbour& operator=(const Neighbour&) = delete;
    ~Neighbour(); // closed in order when it answers, killed otherwise

    HWND Window() const { return control_; }
    DWORD ProcessId() const { return process_.Id(); }
    HANDLE Process() const { return process_.Handle(); }
    // The notifications its viewer has received; throws e2e::CaseError when it does not answer.
    int Notifications() const;
    // The clipboard's sequence number when its viewer last heard of a change.
    DWORD LastHeard() const;
    int WindowCount() const;
    // The window its viewer passes notifications on to.
    HWND Next() const;
    // True when it answers a message within `timeoutMs`.
    bool Answers(DWORD timeoutMs) const;
    // Stops taking messages for `ms` (neighbour::kForever: for good); returns once it has.
    void Hang(DWORD ms) const;
    // Copies its text with delayed rendering and hangs as its command line says.
    void DelayedCopy() const;
    // Ends the process at once, as a crash would: no window of it leaves anything in order.
    void Kill();

private:
    e2e::ChildProcess process_;
    HWND control_ = nullptr;
};

// How long SourceCapture's thread leaves a posted message waiting. A thread of its own posts
// one after another to Memo1 and times each until it has been handled: the longest wait is
// the longest time the window took no input, painted nothing and ran no timer. (A message
// sent to it would be answered inside a wait for another program too, so it would not show a
// freeze.) The posted message is EM_SETLIMITTEXT with a limit far beyond any text, read back
// with EM_GETLIMITTEXT; the limit Memo1 had is set again at the end.
class FreezeProbe {
public:
    // Throws std::runtime_error when the thread cannot start.
    explicit FreezeProbe(HWND memo);
    FreezeProbe(const FreezeProbe&) = delete;
    FreezeProbe& operator=(const FreezeProbe&) = delete;
    ~FreezeProbe() { Stop(); }

    // Ends the probing; returns the longest wait in milliseconds.
    DWORD Stop();
    // The posted messages handled so far.
    int Probes() const { return probes_; }

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Run();

    HWND memo_;
    e2e::UniqueHandle thread_;
    std::atomic<bool> stop_{false};
    std::atomic<DWORD> longest_{0};
    std::atomic<int> probes_{0};
};

// Milliseconds until a message posted to `window` now has been handled: every message posted
// to its thread before is handled first.
DWORD TimeUntilPostedHandled(HWND memo);

// Counts every clipboard change through the system's list of format listeners, which no
// viewer of the chain can break: what each viewer must have heard of. Its window is on the
// calling thread, which must take in messages for it to count.
class ChangeCounter {
public:
    // Throws std::runtime_error when it cannot listen.
    ChangeCounter();
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;
    ~ChangeCounter();

    int Changes() const { return changes_; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    e2e::UniqueWindow window_;
    int changes_ = 0;
};

} // namespace stress
