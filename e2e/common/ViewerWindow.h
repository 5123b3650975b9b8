// The window procedure of our test programs' clipboard viewers: the object passed to
// CreateWindowExW (its lpParam) takes the chain's two messages, OnDrawClipboard(wParam,
// lParam) and OnChangeCbChain(wParam, lParam) (returning the message's result).
#pragma once

#include "WindowObject.h"

#include <windows.h>

namespace e2e {

template <class Viewer>
LRESULT CALLBACK ViewerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<Viewer>(hwnd, message, lParam);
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
