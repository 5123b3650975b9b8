#include "KeySentinel.h"

#include "../common/WindowObject.h"
#include "Text.h"

#include <stdexcept>

namespace e2e {
namespace {

constexpr wchar_t kSentinelClass[] = L"SourceCaptureE2ESentinel";

} // namespace

KeySentinel::KeySentinel() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kSentinelClass;
    RegisterClassExW(&wc);
    window_.reset(CreateWindowExW(0, kSentinelClass, L"Another program", WS_OVERLAPPEDWINDOW, 40,
                                  40, 320, 200, nullptr, nullptr, GetModuleHandleW(nullptr), this));
    if (!window_)
        throw std::runtime_error("cannot make the sentinel window");
    // Shown without being activated, so making the sentinel does not change the foreground window.
    ShowWindow(window_.get(), SW_SHOWNOACTIVATE);
}

std::vector<std::string> KeySentinel::Keys() const {
    return keys_;
}

LRESULT CALLBACK KeySentinel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<KeySentinel>(hwnd, message, lParam);
    switch (self ? message : 0) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        self->keys_.push_back("down " + KeyName(static_cast<unsigned>(wParam)));
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        self->keys_.push_back("up " + KeyName(static_cast<unsigned>(wParam)));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace e2e
