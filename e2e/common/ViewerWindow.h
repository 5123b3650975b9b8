// The window procedure of our test programs' clipboard viewers: the object passed to
// CreateWindowExW (its lpParam) takes the chain's two messages, OnDrawClipboard(wParam,
// lParam) and OnChangeCbChain(wParam, lParam) (returning the message's result).
#pragma once

#include <windows.h>

namespace e2e {

template <class Viewer>
LRESULT CALLBACK ViewerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (self ? message : 0) {
    case WM_DRAWCLIPBOARD:
        self->OnDrawClipboard(wParam, lParam);
        return 0;
    case WM_CHANGECBCHAIN:
        return self->OnChangeCbChain(wParam, lParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace e2e
