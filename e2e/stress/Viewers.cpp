#include "Viewers.h"

#include "../driver/Wait.h"

#include <stdexcept>

namespace stress {
namespace {

constexpr wchar_t kViewerClass[] = L"SourceCaptureStressViewer";
constexpr DWORD kThreadTimeoutMs = 10000;

void RegisterViewerClass(WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kViewerClass;
    RegisterClassExW(&wc); // fails harmlessly once registered
}

} // namespace

CountingViewer::CountingViewer() {
    RegisterViewerClass(e2e::ViewerWindowProc<CountingViewer>);
    window_.reset(CreateWindowExW(0, kViewerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this));
    if (!window_)
        throw std::runtime_error("cannot make a clipboard viewer's window");
}

CountingViewer::~CountingViewer() {
    if (joined_)
        Leave();
}

void CountingViewer::Join() {
    // The join sends WM_DRAWCLIPBOARD at once; the next viewer is known only after it returns.
    next_ = nullptr;
    // Set before the call so that the notification sent by the join is not counted in
    // afterLeaving_.
    joined_ = true;
    next_ = SetClipboardViewer(window_.get());
}

void CountingViewer::Leave() {
    ChangeClipboardChain(window_.get(), next_);
    joined_ = false;
    // next_ stays: a notification that the viewer before this one passed on just before it
    // learnt of the leave still arrives here, and must still reach the viewers after us.
}

void CountingViewer::OnDrawClipboard(WPARAM wParam, LPARAM lParam) {
    ++notifications_;
    if (!joined_)
        ++afterLeaving_;
    if (beforePass)
        beforePass();
    if (next_) {
        // A count, not a flag: while SendMessageW waits on another thread, this window can receive
        // a further notification, and two nested passes make it 2.
        ++passing_;
        SendMessageW(next_, WM_DRAWCLIPBOARD, wParam, lParam);
        --passing_;
    }
    if (afterPass)
        afterPass();
    if (leaveAfterNextPass && joined_) {
        // Cleared first because Leave can let further messages in, and this handler may then run
        // again before it returns.
        leaveAfterNextPass = false;
        Leave();
    }
}

LRESULT CountingViewer::OnChangeCbChain(WPARAM wParam, LPARAM lParam) {
    if (passing_)
        ++changesWhilePassing_;
    // With viewers 1, 2 and 3 in that order, the leave of 2 brings wParam 2 and lParam 3 to viewer
    // 1, which then points to 3 and stops the message. A viewer with another next window forwards
    // it.
    if (reinterpret_cast<HWND>(wParam) == next_) {
        next_ = reinterpret_cast<HWND>(lParam);
        return 0;
    }
    return next_ ? SendMessageW(next_, WM_CHANGECBCHAIN, wParam, lParam) : 0;
}

HoldingViewer::HoldingViewer() : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!ready_)
        throw std::runtime_error("cannot make an event for the holding viewer");
    DWORD id = 0;
    thread_.reset(CreateThread(nullptr, 0, ThreadMain, this, 0, &id));
    if (!thread_)
        throw std::runtime_error("cannot start the holding viewer's thread");
    threadId_ = id;
    e2e::WaitForObject(ready_.get(), kThreadTimeoutMs);
    // A timeout with window_ still null counts as a failure too. The destructor does not run after
    // a throwing constructor, so the thread is told to quit here.
    if (failed_ || !window_) {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_.get(), kThreadTimeoutMs);
        throw std::runtime_error("the holding viewer did not join the chain");
    }
}

HoldingViewer::~HoldingViewer() {
    // WM_QUIT ends the loop in Run, whose local viewer then leaves the chain on the thread that
    // owns its window.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    // The thread may have to pass a notification on first; this one answers meanwhile.
    if (!e2e::WaitForObject(thread_.get(), kThreadTimeoutMs))
        TerminateThread(thread_.get(), 1); // stuck in another program: it must not outlive us
}

DWORD WINAPI HoldingViewer::ThreadMain(void* self) {
    return static_cast<HoldingViewer*>(self)->Run();
}

DWORD HoldingViewer::Run() {
    try {
        CountingViewer viewer;
        bool opened = false;
        viewer.beforePass = [&] {
            if (armed_ && IsClipboardFormatAvailable(CF_UNICODETEXT) &&
                OpenClipboard(viewer.Window())) {
                opened = true;
                // Read before this notification is passed on, so it is not in the count: 0
                // normally, 1 when one earlier pass is still out.
                earlierPassesOut_ = viewer.PassesOut();
                holding_ = true;
                ++holds_;
            }
        };
        viewer.afterPass = [&] {
            if (!opened)
                return;
            opened = false;
            holding_ = false;
            CloseClipboard();
        };
        // The hooks are in place first because the join runs them at once.
        viewer.Join();
        window_ = viewer.Window();
        SetEvent(ready_.get());
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return 0;
    } catch (const std::exception&) {
        failed_ = true;
        // Wakes the constructor at once instead of leaving it to its timeout.
        SetEvent(ready_.get());
        return 1;
    }
}

} // namespace stress
