// The object that a window of our test programs belongs to: the lpParam passed to
// CreateWindowExW, kept in the window at WM_NCCREATE; null for the messages before it.
#pragma once

#include <windows.h>

namespace e2e {

template <class Object> Object* WindowObject(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    return reinterpret_cast<Object*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

} // namespace e2e
