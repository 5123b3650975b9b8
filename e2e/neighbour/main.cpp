// e2e_neighbour.exe, a program beside SourceCapture that misbehaves on request:
//   e2e_neighbour.exe --viewer
//       joins the clipboard viewer chain as a plain viewer that passes every notification on;
//       it hangs (kMsgHang) or is killed when the stress program says so.
//   e2e_neighbour.exe --delayed-copy <text> --hang <ms>|forever [--die]
//       at kMsgDelayedCopy copies <text> with delayed rendering and at once stops taking
//       messages: for <ms>, then renders when asked; for good; or, with --die, ends its
//       process after <ms> without rendering.
//   e2e_neighbour.exe --windows <n>
//       shows <n> small top-level windows that never take the focus, above every window made
//       before them.
// Messages: see protocol.h. Exit code 0 when the control window closes, 2 on a bad command
// line, 1 when it cannot make its windows.
#include "protocol.h"

#include "../common/Handles.h"

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace neighbour;

constexpr int kUsageExitCode = 2;
constexpr wchar_t kExtraClass[] = L"SourceCaptureStressNeighbourWindow";

struct Options {
    bool viewer = false;
    bool delayedCopy = false;
    std::wstring text;
    DWORD hangMs = 0;
    bool die = false;
    int windows = 0;
};

struct State {
    Options options;
    HWND control = nullptr;
    HWND next = nullptr; // the viewer after ours
    bool joined = false;
    int notifications = 0;
    DWORD lastHeard = 0; // the clipboard's sequence number at the last WM_DRAWCLIPBOARD
    std::vector<HWND> windows;
};

State gState;

std::optional<DWORD> Number(const std::wstring& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != text.npos)
        return std::nullopt;
    return static_cast<DWORD>(std::stoul(text));
}

std::optional<Options> ParseArguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return std::nullopt;
    std::vector<std::wstring> args(argv + 1, argv + count);
    LocalFree(argv);
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == L"--viewer") {
            options.viewer = true;
        } else if (args[i] == L"--die") {
            options.die = true;
        } else if (args[i] == L"--delayed-copy" && hasValue) {
            options.delayedCopy = true;
            options.text = args[++i];
        } else if (args[i] == L"--hang" && hasValue) {
            const std::wstring& value = args[++i];
            const std::optional<DWORD> ms = value == L"forever" ? kForever : Number(value);
            if (!ms)
                return std::nullopt;
            options.hangMs = *ms;
        } else if (args[i] == L"--windows" && hasValue) {
            const std::optional<DWORD> n = Number(args[++i]);
            if (!n || *n == 0)
                return std::nullopt;
            options.windows = static_cast<int>(*n);
        } else {
            return std::nullopt;
        }
    }
    const int roles =
        (options.viewer ? 1 : 0) + (options.delayedCopy ? 1 : 0) + (options.windows ? 1 : 0);
    if (roles != 1 || (options.die && !options.delayedCopy))
        return std::nullopt;
    return options;
}

void Hang(DWORD ms) {
    Sleep(ms);
}

void DelayedCopy(HWND window) {
    if (const winapi::OpenedClipboard clipboard(window); clipboard) {
        EmptyClipboard();
        SetClipboardData(CF_UNICODETEXT, nullptr); // rendered at WM_RENDERFORMAT
    }
    Hang(gState.options.hangMs);
    if (gState.options.die)
        ExitProcess(0);
}

// The text as CF_UNICODETEXT asks for it: movable global memory ending in NUL.
void Render(UINT format) {
    if (format != CF_UNICODETEXT)
        return;
    const std::wstring& text = gState.options.text;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (!memory)
        return;
    if (void* data = GlobalLock(memory)) {
        CopyMemory(data, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory))
            return;
    }
    GlobalFree(memory);
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DRAWCLIPBOARD:
        ++gState.notifications;
        gState.lastHeard = GetClipboardSequenceNumber();
        if (gState.next)
            SendMessageW(gState.next, WM_DRAWCLIPBOARD, wParam, lParam);
        return 0;
    case WM_CHANGECBCHAIN:
        if (reinterpret_cast<HWND>(wParam) == gState.next)
            gState.next = reinterpret_cast<HWND>(lParam);
        else if (gState.next)
            return SendMessageW(gState.next, WM_CHANGECBCHAIN, wParam, lParam);
        return 0;
    case WM_RENDERFORMAT:
        Render(static_cast<UINT>(wParam));
        return 0;
    case WM_RENDERALLFORMATS:
        return 0; // what was not read goes with us
    case kMsgLastHeard:
        return static_cast<LRESULT>(gState.lastHeard);
    case kMsgNotifications:
        return gState.options.viewer ? gState.notifications : -1;
    case kMsgHang:
        Hang(static_cast<DWORD>(wParam));
        return 0;
    case kMsgDelayedCopy:
        if (gState.options.delayedCopy)
            DelayedCopy(hwnd);
        return 0;
    case kMsgWindowCount:
        return static_cast<LRESULT>(gState.windows.size());
    case kMsgNext:
        return reinterpret_cast<LRESULT>(gState.next);
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (gState.joined)
            ChangeClipboardChain(hwnd, gState.next);
        gState.joined = false;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterWindowClass(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

// Small, owned by no window, shown without being activated: windows the browser finder must
// look past, as another program's many top-level windows.
bool MakeWindows(int count) {
    if (!RegisterWindowClass(kExtraClass, DefWindowProcW))
        return false;
    for (int i = 0; i < count; ++i) {
        HWND window =
            CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kExtraClass, L"", WS_POPUP, i % 64,
                            0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!window)
            return false;
        ShowWindow(window, SW_SHOWNOACTIVATE);
        gState.windows.push_back(window);
    }
    return true;
}

} // namespace

int wmain() {
    const std::optional<Options> options = ParseArguments();
    if (!options)
        return kUsageExitCode;
    gState.options = *options;
    if (gState.options.windows && !MakeWindows(gState.options.windows))
        return 1;
    if (!RegisterWindowClass(kControlClass, ControlProc))
        return 1;
    // Made last: once it can be found, the neighbour is ready.
    gState.control = CreateWindowExW(0, kControlClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    if (!gState.control)
        return 1;
    if (gState.options.viewer) {
        gState.joined = true;
        gState.next = SetClipboardViewer(gState.control);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
