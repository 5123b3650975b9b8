// e2e_floor.exe: the least a program can do with the stand-in's copy, to measure SourceCapture
// against. It joins the clipboard viewer chain and, at each change that leaves text, puts the
// clipboard's CF_UNICODETEXT into an edit control styled as Memo1 with one WM_SETTEXT: no
// copy of its own, no line-break normalisation, no pause.
#include "protocol.h"

#include <windows.h>

namespace {

constexpr int kEditId = 1;
constexpr DWORD kEditStyle =
    WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL;

class FloorWindow {
public:
    bool Create(HINSTANCE instance);
    HWND Window() const { return window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnDrawClipboard(WPARAM wParam, LPARAM lParam);
    LRESULT OnChangeCbChain(WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    void TakeClipboardText();

    HWND window_ = nullptr;
    HWND edit_ = nullptr;
    HFONT font_ = nullptr;
    HWND next_ = nullptr;
};

bool FloorWindow::Create(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = perf::kFloorWindowClass;
    if (!RegisterClassExW(&wc))
        return false;
    RECT frame{0, 0, perf::kClientWidth, perf::kClientHeight};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    window_ = CreateWindowExW(0, perf::kFloorWindowClass, L"Floor", WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!window_)
        return false;
    edit_ =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", kEditStyle, 0, perf::kEditTop,
                        perf::kClientWidth, perf::kClientHeight - perf::kEditTop, window_,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditId)), instance, nullptr);
    if (!edit_)
        return false;
    font_ = CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, L"Courier New");
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    SendMessageW(edit_, EM_LIMITTEXT, 0, 0);
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    // The join's own notification arrives inside this call, before the next viewer is known,
    // so it is not passed on.
    next_ = SetClipboardViewer(window_);
    return true;
}

LRESULT CALLBACK FloorWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created =
            static_cast<FloorWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->window_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<FloorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->HandleMessage(message, wParam, lParam)
                : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT FloorWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DRAWCLIPBOARD:
        OnDrawClipboard(wParam, lParam);
        return 0;
    case WM_CHANGECBCHAIN:
        return OnChangeCbChain(wParam, lParam);
    case WM_DESTROY:
        OnDestroy();
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void FloorWindow::OnDrawClipboard(WPARAM wParam, LPARAM lParam) {
    TakeClipboardText();
    if (next_)
        SendMessageW(next_, WM_DRAWCLIPBOARD, wParam, lParam);
}

LRESULT FloorWindow::OnChangeCbChain(WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(wParam) == next_)
        next_ = reinterpret_cast<HWND>(lParam);
    else if (next_)
        return SendMessageW(next_, WM_CHANGECBCHAIN, wParam, lParam);
    return 0;
}

void FloorWindow::OnDestroy() {
    ChangeClipboardChain(window_, next_);
    DeleteObject(font_);
    PostQuitMessage(0);
}

void FloorWindow::TakeClipboardText() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(window_))
        return;
    // The clipboard stays open while the control copies the text: the data is the clipboard's
    // only until it is closed, and a copy of our own is the work the floor leaves out.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const void* text = GlobalLock(data)) {
            SendMessageW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    FloorWindow floor;
    if (!floor.Create(instance))
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
