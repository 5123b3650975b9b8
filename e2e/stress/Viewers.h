// Clipboard viewers of the stress program. Each counts the WM_DRAWCLIPBOARD messages it gets
// and passes every notification on as a viewer must; hooks let a case act inside one.
#pragma once

#include "../common/Handles.h"
#include "../common/ViewerWindow.h"

#include <atomic>
#include <functional>

namespace stress {

class CountingViewer {
public:
    // Makes the window on the calling thread, whose messages then reach it; throws
    // std::runtime_error when it cannot.
    CountingViewer();
    CountingViewer(const CountingViewer&) = delete;
    CountingViewer& operator=(const CountingViewer&) = delete;
    ~CountingViewer(); // leaves the chain when still in it

    void Join();
    void Leave();
    bool Joined() const { return joined_; }
    HWND Window() const { return window_.get(); }
    // The window after this one; after a leave, the one it had, for notifications in flight.
    HWND Next() const { return next_; }
    // Every WM_DRAWCLIPBOARD received, the one of a join included.
    int Notifications() const { return notifications_; }
    // WM_CHANGECBCHAIN messages that reached this viewer while a notification it had passed
    // on was still out.
    int ChangesWhilePassing() const { return changesWhilePassing_; }
    // Notifications received after this viewer had left: passed on just before the viewer
    // before it learnt of the leave.
    int NotificationsAfterLeaving() const { return afterLeaving_; }
    // Notifications passed on whose handling by the next viewer has not yet returned.
    int PassesOut() const { return passing_; }

    // Run inside WM_DRAWCLIPBOARD, before and after it is passed on.
    std::function<void()> beforePass;
    std::function<void()> afterPass;
    // Leaves the chain right after passing the next notification on, inside its handling.
    bool leaveAfterNextPass = false;

private:
    friend LRESULT CALLBACK e2e::ViewerWindowProc<CountingViewer>(HWND, UINT, WPARAM, LPARAM);
    void OnDrawClipboard(WPARAM wParam, LPARAM lParam);
    LRESULT OnChangeCbChain(WPARAM wParam, LPARAM lParam);

    e2e::UniqueWindow window_;
    HWND next_ = nullptr;
    bool joined_ = false;
    int passing_ = 0; // notifications passed on and not yet answered
    int notifications_ = 0;
    int changesWhilePassing_ = 0;
    int afterLeaving_ = 0;
};

// A viewer on a thread of its own, joined when made. While armed, it opens the clipboard with
// its window at each change that leaves text and keeps it open until the notification it
// passes on has been handled: the next viewer finds the clipboard held by another program.
class HoldingViewer {
public:
    // Throws std::runtime_error when the thread or its window cannot be made.
    HoldingViewer();
    HoldingViewer(const HoldingViewer&) = delete;
    HoldingViewer& operator=(const HoldingViewer&) = delete;
    ~HoldingViewer(); // leaves the chain and ends the thread

    HWND Window() const { return window_; }
    void Arm(bool armed) { armed_ = armed; }
    // Changes at which it held the clipboard; true while it holds it now.
    int Holds() const { return holds_; }
    bool Holding() const { return holding_; }
    // At the latest hold, how many earlier notifications it had passed on that the next
    // viewer had not yet answered: that viewer handles those with the clipboard held too.
    int EarlierPassesOut() const { return earlierPassesOut_; }

private:
    static DWORD WINAPI ThreadMain(void* self);
    DWORD Run();

    e2e::UniqueHandle ready_;
    e2e::UniqueHandle thread_;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    std::atomic<bool> armed_{false};
    std::atomic<bool> holding_{false};
    std::atomic<int> holds_{0};
    std::atomic<int> earlierPassesOut_{0};
    bool failed_ = false;
};

} // namespace stress
