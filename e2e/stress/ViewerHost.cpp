#include "ViewerHost.h"

#include "Viewers.h"

#include "../common/WindowObject.h"
#include "../driver/Programs.h"
#include "../driver/Wait.h"

#include <memory>
#include <vector>

namespace stress {
namespace {

constexpr wchar_t kHostClass[] = L"SourceCaptureStressViewerHost";
constexpr DWORD kHostTimeoutMs = 10000;

// Requests; wParam is a viewer's window where one is named.
constexpr UINT kMsgJoin = WM_APP + 1;  // result: the new viewer's window
constexpr UINT kMsgLeave = WM_APP + 2; // result: 1, or 0 for an unknown viewer
constexpr UINT kMsgLeaveAfterNextPass = WM_APP + 3;
constexpr UINT kMsgNotifications = WM_APP + 4; // result: the count, or -1
constexpr UINT kMsgJoined = WM_APP + 5;
constexpr UINT kMsgLeaveAll = WM_APP + 6;
constexpr UINT kMsgNext = WM_APP + 7;         // result: the viewer's next window
constexpr UINT kMsgAfterLeaving = WM_APP + 8; // result: the count, or -1

class ViewerHost {
public:
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    CountingViewer* Find(WPARAM window) const;
    LRESULT OnJoin();
    LRESULT OnLeave(WPARAM window);
    LRESULT OnLeaveAfterNextPass(WPARAM window);
    LRESULT OnNotifications(WPARAM window) const;
    LRESULT OnJoined(WPARAM window) const;
    LRESULT OnNext(WPARAM window) const;
    LRESULT OnAfterLeaving(WPARAM window) const;
    void OnLeaveAll();

    // A viewer that has left stays here until the host ends: its counters can still be asked for
    // and a late notification can still pass through it. The pointers keep its address fixed when
    // the vector grows, since its window stores that address.
    std::vector<std::unique_ptr<CountingViewer>> viewers_;
};

CountingViewer* ViewerHost::Find(WPARAM window) const {
    for (const auto& viewer : viewers_)
        if (reinterpret_cast<WPARAM>(viewer->Window()) == window)
            return viewer.get();
    return nullptr;
}

// A failed construction becomes 0, which RemoteViewers::Join turns into a CaseError; the exception
// must not leave the window procedure.
LRESULT ViewerHost::OnJoin() {
    try {
        viewers_.push_back(std::make_unique<CountingViewer>());
    } catch (const std::exception&) {
        return 0;
    }
    // The join's own notification is handled inside this call, so it is already counted when the
    // requester gets the answer.
    viewers_.back()->Join();
    return reinterpret_cast<LRESULT>(viewers_.back()->Window());
}

// A viewer that has already left also gets 0, so a repeated request does not touch the chain
// again.
LRESULT ViewerHost::OnLeave(WPARAM window) {
    CountingViewer* viewer = Find(window);
    if (!viewer || !viewer->Joined())
        return 0;
    viewer->Leave();
    return 1;
}

LRESULT ViewerHost::OnLeaveAfterNextPass(WPARAM window) {
    CountingViewer* viewer = Find(window);
    if (!viewer)
        return 0;
    // The flag alone is set here; the viewer acts on it in its next notification while joined.
    viewer->leaveAfterNextPass = true;
    return 1;
}

LRESULT ViewerHost::OnNotifications(WPARAM window) const {
    const CountingViewer* viewer = Find(window);
    return viewer ? viewer->Notifications() : -1;
}

LRESULT ViewerHost::OnJoined(WPARAM window) const {
    const CountingViewer* viewer = Find(window);
    return viewer && viewer->Joined() ? 1 : 0;
}

LRESULT ViewerHost::OnNext(WPARAM window) const {
    const CountingViewer* viewer = Find(window);
    return viewer ? reinterpret_cast<LRESULT>(viewer->Next()) : 0;
}

LRESULT ViewerHost::OnAfterLeaving(WPARAM window) const {
    const CountingViewer* viewer = Find(window);
    return viewer ? viewer->NotificationsAfterLeaving() : -1;
}

// A normal shutdown comes here twice, for kMsgLeaveAll and then for WM_CLOSE; the second time
// finds nothing joined.
void ViewerHost::OnLeaveAll() {
    for (const auto& viewer : viewers_)
        if (viewer->Joined())
            viewer->Leave();
}

LRESULT ViewerHost::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kMsgJoin:
        return OnJoin();
    case kMsgLeave:
        return OnLeave(wParam);
    case kMsgLeaveAfterNextPass:
        return OnLeaveAfterNextPass(wParam);
    case kMsgNotifications:
        return OnNotifications(wParam);
    case kMsgJoined:
        return OnJoined(wParam);
    case kMsgNext:
        return OnNext(wParam);
    case kMsgAfterLeaving:
        return OnAfterLeaving(wParam);
    case kMsgLeaveAll:
        OnLeaveAll();
        return 1;
    case WM_CLOSE:
        // The viewers leave while their windows still exist; DestroyWindow then sends WM_DESTROY,
        // whose quit message ends the loop in RunViewerHost.
        OnLeaveAll();
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* host = e2e::WindowObject<ViewerHost>(hwnd, message, lParam);
    return host ? host->OnMessage(hwnd, message, wParam, lParam)
                : DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

// A result of 1 ends the process early, which lets the wait in RemoteViewers' constructor stop
// before its timeout.
int RunViewerHost() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostClass;
    if (!RegisterClassExW(&wc))
        return 1;
    ViewerHost host;
    if (!CreateWindowExW(0, kHostClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleW(nullptr), &host))
        return 1;
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, so both end the loop. Messages sent
    // from other threads are handled inside this call.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

RemoteViewers::RemoteViewers(const std::wstring& selfExe)
    : process_(e2e::ChildProcess::Start(selfExe, L"stress --viewer-host")) {
    // The host's window is never shown, so ChildProcess::WaitForWindow would not see it.
    e2e::WaitUntil(
        [&] {
            host_ = e2e::FindTopLevelWindow(process_.Id(), kHostClass, e2e::Hidden::Too);
            return host_ != nullptr || !process_.IsRunning();
        },
        e2e::kStartTimeoutMs);
    if (!host_)
        throw e2e::CaseError("the viewer host showed no window");
}

RemoteViewers::~RemoteViewers() {
    // Asking first takes the viewers out of the chain before the host is told to close. The
    // CaseError is caught because it must not leave a destructor.
    try {
        e2e::Ask(host_, kMsgLeaveAll, 0, 0, kHostTimeoutMs);
    } catch (const e2e::CaseError&) {
        // It does not answer: ChildProcess ends it below.
    }
    PostMessageW(host_, WM_CLOSE, 0, 0);
    e2e::WaitForObject(process_.Handle(), kHostTimeoutMs);
}

HWND RemoteViewers::Join() const {
    const auto viewer = reinterpret_cast<HWND>(e2e::Ask(host_, kMsgJoin, 0, 0, kHostTimeoutMs));
    if (!viewer)
        throw e2e::CaseError("the viewer host could not make a viewer");
    return viewer;
}

// The answer is dropped, so an unknown or already departed viewer raises no error.
void RemoteViewers::Leave(HWND viewer) const {
    e2e::Ask(host_, kMsgLeave, reinterpret_cast<WPARAM>(viewer), 0, kHostTimeoutMs);
}

void RemoteViewers::LeaveSoon(HWND viewer) const {
    PostMessageW(host_, kMsgLeave, reinterpret_cast<WPARAM>(viewer), 0);
}

void RemoteViewers::LeaveAfterNextPass(HWND viewer) const {
    e2e::Ask(host_, kMsgLeaveAfterNextPass, reinterpret_cast<WPARAM>(viewer), 0, kHostTimeoutMs);
}

int RemoteViewers::Notifications(HWND viewer) const {
    return static_cast<int>(
        e2e::Ask(host_, kMsgNotifications, reinterpret_cast<WPARAM>(viewer), 0, kHostTimeoutMs));
}

int RemoteViewers::NotificationsAfterLeaving(HWND viewer) const {
    return static_cast<int>(
        e2e::Ask(host_, kMsgAfterLeaving, reinterpret_cast<WPARAM>(viewer), 0, kHostTimeoutMs));
}

// Null stands for the end of the chain as well as for a window the host does not know.
HWND RemoteViewers::Next(HWND viewer) const {
    return reinterpret_cast<HWND>(
        e2e::Ask(host_, kMsgNext, reinterpret_cast<WPARAM>(viewer), 0, kHostTimeoutMs));
}

bool RemoteViewers::Joined(HWND viewer) const {
    return e2e::Ask(host_, kMsgJoined, reinterpret_cast<WPARAM>(viewer), 0, kHostTimeoutMs) != 0;
}

} // namespace stress
