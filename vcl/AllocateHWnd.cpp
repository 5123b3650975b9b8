/*
 * Gives a bound method a hidden window of its own to receive messages. Creating the window
 * registers the shared class if needed and stores a heap copy of the method in the window's user
 * data; the window procedure fetches it from there for each message, and deallocation frees it.
 */
#include "AllocateHWnd.h"

#include "Guarded.h"

#include <memory>

namespace vcl {

namespace {

constexpr char16_t kClassName[] = u"SourceCaptureHiddenWindow";

LRESULT CALLBACK HiddenWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Messages sent while CreateWindowExW is still running arrive before the binding is stored and
    // get the default handling.
    if (!method)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    Guarded([&] { (*method)(m); });
    return m.Result;
}

bool ClassRegistered() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The class is registered once per process; later calls find it here.
    if (GetClassInfoExW(instance, winapi::as_wcstr(kClassName), &wc))
        return true;
    wc.lpfnWndProc = HiddenWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = winapi::as_wcstr(kClassName);
    return RegisterClassExW(&wc) != 0;
}

} // namespace

HWND AllocateHWnd(TWndMethod method) {
    if (!ClassRegistered())
        return nullptr;
    auto bound = std::make_unique<TWndMethod>(method);
    HWND wnd =
        CreateWindowExW(WS_EX_TOOLWINDOW, winapi::as_wcstr(kClassName), winapi::as_wcstr(u""),
                        WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!wnd)
        return nullptr;
    // From here the window owns the copy, until DeallocateHWnd takes it back.
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bound.release()));
    return wnd;
}

void DeallocateHWnd(HWND wnd) {
    // The copy is freed only on return, after DestroyWindow, because the messages sent during
    // destruction still go through it.
    std::unique_ptr<TWndMethod> method(
        reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA)));
    DestroyWindow(wnd);
}

} // namespace vcl
