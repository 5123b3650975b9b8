// The probe program: runs the probe table under Wine and says, row by row, whether Wine still
// gives the table's outcome; exits 1 when a row differs. The other program of the rows is this
// program again, started with --other: a window that does what it is asked by posted messages
// and answers questions by sent ones.
#include "ProbeRows.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kOtherClass[] = L"SourceCaptureProbeOther";
// Asked by posted messages (the other program goes on while our thread does), answered by
// sent ones.
constexpr UINT kDoReset = WM_APP + 10;
constexpr UINT kDoSend = WM_APP + 11; // wParam: the window, lParam: the message
constexpr UINT kDoCopy = WM_APP + 12;
constexpr UINT kDoCopyLate = WM_APP + 13;
constexpr UINT kDoHang = WM_APP + 14;    // sent: answered at once, then it hangs wParam ms
constexpr UINT kAskAnswer = WM_APP + 20; // 0: none yet, else answer * 2 + 1
constexpr UINT kAskCopied = WM_APP + 21; // 0: not yet, 1: failed, 2: copied
constexpr UINT kAskKeys = WM_APP + 22;
constexpr UINT kAskHangOver = WM_APP + 23;
constexpr UINT kAskHangEnded = WM_APP + 24; // GetTickCount when it ended

// --- the other program ---------------------------------------------------------------------

struct OtherState {
    bool answered = false;
    LRESULT answer = 0;
    int copied = 0;
    int keys = 0;
    bool hangOver = false;
    DWORD hangEnded = 0;
} gOther;

HGLOBAL OtherTextBlock() {
    const size_t bytes = sizeof probe::kOtherText;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (g) {
        std::memcpy(GlobalLock(g), probe::kOtherText, bytes);
        GlobalUnlock(g);
    }
    return g;
}

LRESULT CALLBACK OtherProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kDoReset:
        gOther = {};
        return 0;
    case kDoSend:
        gOther.answer =
            SendMessageW(reinterpret_cast<HWND>(wParam), static_cast<UINT>(lParam), 0, 0);
        gOther.answered = true;
        return 0;
    case kDoCopy:
    case kDoCopyLate: {
        bool ok = OpenClipboard(h) && EmptyClipboard();
        if (ok) {
            HGLOBAL g = msg == kDoCopy ? OtherTextBlock() : nullptr;
            ok = (g || msg == kDoCopyLate) && SetClipboardData(CF_UNICODETEXT, g);
        }
        CloseClipboard();
        gOther.copied = ok ? 2 : 1;
        return 0;
    }
    case WM_RENDERFORMAT:
        if (wParam == CF_UNICODETEXT)
            SetClipboardData(CF_UNICODETEXT, OtherTextBlock());
        return 0;
    case kDoHang:
        gOther.hangOver = false;
        ReplyMessage(0);
        Sleep(static_cast<DWORD>(wParam));
        gOther.hangEnded = GetTickCount();
        gOther.hangOver = true;
        return 0;
    case kAskHangOver:
        return gOther.hangOver;
    case kAskHangEnded:
        return static_cast<LRESULT>(gOther.hangEnded);
    case kAskAnswer:
        return gOther.answered ? gOther.answer * 2 + 1 : 0;
    case kAskCopied:
        return gOther.copied;
    case kAskKeys:
        return gOther.keys;
    case WM_KEYDOWN:
        if (wParam == probe::kProbeKey)
            ++gOther.keys;
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

int RunOther() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OtherProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kOtherClass;
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, kOtherClass, L"probe's other program", WS_OVERLAPPEDWINDOW, 400,
                             300, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!h)
        return 2;
    ShowWindow(h, SW_SHOW);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}

// --- the rows' view of it ------------------------------------------------------------------

class WineOther : public probe::Other {
public:
    explicit WineOther(HWND h) : hwnd_(h) {}
    HWND Window() override { return hwnd_; }
    void Reset() override { Ask(kDoReset, false); }
    void Send(HWND to, UINT msg) override {
        PostMessageW(hwnd_, kDoSend, reinterpret_cast<WPARAM>(to), static_cast<LPARAM>(msg));
    }
    std::optional<LRESULT> Answer(bool busy) override {
        LRESULT r = Ask(kAskAnswer, busy);
        return r ? std::optional<LRESULT>(r / 2) : std::nullopt;
    }
    void Copy() override { PostMessageW(hwnd_, kDoCopy, 0, 0); }
    std::optional<bool> Copied(bool busy) override {
        LRESULT r = Ask(kAskCopied, busy);
        return r ? std::optional<bool>(r == 2) : std::nullopt;
    }
    void CopyLate() override { PostMessageW(hwnd_, kDoCopyLate, 0, 0); }
    void Hang(DWORD ms) override {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(hwnd_, kDoHang, ms, 0, SMTO_NORMAL, 10000, &r);
    }
    std::optional<DWORD> HangEnded() override {
        if (!Ask(kAskHangOver, false))
            return std::nullopt;
        return static_cast<DWORD>(Ask(kAskHangEnded, false));
    }
    int KeysDown() override { return static_cast<int>(Ask(kAskKeys, false)); }

private:
    // A question answered by the other program's thread; `busy`: ours takes in nothing
    // meanwhile (SMTO_BLOCK). A program that does not answer within the limit counts as
    // having nothing to tell.
    LRESULT Ask(UINT msg, bool busy) {
        DWORD_PTR r = 0;
        if (!SendMessageTimeoutW(hwnd_, msg, 0, 0, busy ? SMTO_BLOCK : SMTO_NORMAL, 10000, &r))
            return 0;
        return static_cast<LRESULT>(r);
    }
    HWND hwnd_;
};

bool StartOther(PROCESS_INFORMATION& pi, HWND& window) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --other";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    for (int i = 0; i < 1000 && !window; ++i) {
        window = FindWindowW(kOtherClass, nullptr);
        if (!window)
            Sleep(10);
    }
    return window != nullptr;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"--other") == 0)
        return RunOther();
    setvbuf(stdout, nullptr, _IONBF, 0);
    PROCESS_INFORMATION pi{};
    HWND otherWindow = nullptr;
    if (!StartOther(pi, otherWindow)) {
        std::printf("probe: the other program did not start\n");
        return 1;
    }
    WineOther other(otherWindow);
    int differing = 0;
    for (const probe::Row& row : probe::Rows()) {
        other.Reset();
        std::string outcome = row.run(other);
        std::printf("probe %s\n", probe::Report(row, outcome, "Wine").c_str());
        differing += outcome != row.wine;
    }
    PostMessageW(otherWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::printf("probe: %s\n", differing ? "Wine differs from the table" : "every row agrees");
    return differing ? 1 : 0;
}
