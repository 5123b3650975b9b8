#include "Clipboard.h"

#include "Wait.h"

#include <cstring>
#include <stdexcept>

namespace e2e {
namespace {

constexpr wchar_t kDriverClass[] = L"SourceCaptureE2EDriver";
constexpr wchar_t kViewerClass[] = L"SourceCaptureE2EViewer";
// Another program may be reading the clipboard for a moment.
constexpr DWORD kOpenTimeoutMs = 5000;

ATOM RegisterClassOnce(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

class OpenedClipboard {
public:
    OpenedClipboard() {
        open_ = WaitUntil([] { return OpenClipboard(DriverWindow()) != FALSE; }, kOpenTimeoutMs);
    }
    ~OpenedClipboard() {
        if (open_)
            CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
};

} // namespace

HWND DriverWindow() {
    static UniqueWindow window = [] {
        RegisterClassOnce(kDriverClass, DefWindowProcW);
        UniqueWindow made(CreateWindowExW(0, kDriverClass, L"SourceCapture e2e driver", WS_POPUP, 0,
                                          0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                                          nullptr));
        if (!made)
            throw std::runtime_error("cannot make the driver's window");
        return made;
    }();
    return window.get();
}

bool CopyText(const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory)
        return false;
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    OpenedClipboard clipboard;
    if (!clipboard.IsOpen() || !EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        return false;
    }
    return true;
}

bool EmptyTheClipboard() {
    OpenedClipboard clipboard;
    return clipboard.IsOpen() && EmptyClipboard();
}

int ClipboardFormatCount() {
    return CountClipboardFormats();
}

std::wstring ClipboardText() {
    OpenedClipboard clipboard;
    if (!clipboard.IsOpen())
        return {};
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (!text)
        return {};
    std::wstring copy(text);
    GlobalUnlock(data);
    return copy;
}

ClipboardViewer::ClipboardViewer() {
    RegisterClassOnce(kViewerClass, WindowProc);
    window_.reset(CreateWindowExW(0, kViewerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this));
    if (!window_)
        throw std::runtime_error("cannot make the clipboard viewer's window");
    // The join sends WM_DRAWCLIPBOARD at once; the next viewer is known only after it returns.
    next_ = SetClipboardViewer(window_.get());
}

ClipboardViewer::~ClipboardViewer() {
    if (window_)
        ChangeClipboardChain(window_.get(), next_);
}

LRESULT CALLBACK ClipboardViewer::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<ClipboardViewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (self ? message : 0) {
    case WM_DRAWCLIPBOARD:
        self->OnDrawClipboard(wParam, lParam);
        return 0;
    case WM_CHANGECBCHAIN:
        self->OnChangeCbChain(wParam, lParam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void ClipboardViewer::OnDrawClipboard(WPARAM wParam, LPARAM lParam) {
    ++notifications_;
    if (next_)
        SendMessageW(next_, WM_DRAWCLIPBOARD, wParam, lParam);
}

void ClipboardViewer::OnChangeCbChain(WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(wParam) == next_)
        next_ = reinterpret_cast<HWND>(lParam);
    else if (next_)
        SendMessageW(next_, WM_CHANGECBCHAIN, wParam, lParam);
}

} // namespace e2e
