// The two programs a case runs: SourceCapture (the product) and the stand-in browser, each
// started by the driver, with the windows and queries the cases look at.
#pragma once

#include "../common/Runner.h"
#include "ChildProcess.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

inline constexpr DWORD kStartTimeoutMs = 30000;

class Product {
public:
    // Starts the exe and finds Form1 with Button1 and Memo1; throws CaseError.
    explicit Product(const std::wstring& exe);

    HWND Form() const { return form_; }
    HWND Button() const { return button_; }
    HWND Memo() const { return memo_; }
    DWORD ProcessId() const { return process_.Id(); }
    bool IsRunning() const { return process_.IsRunning(); }

    bool IsTopmost() const;
    size_t MemoLength() const;
    std::wstring MemoText() const;
    // Button1's click notification sent to the form: the press of the button without a mouse
    // and without activating the form. Returns when the press handler has returned.
    void Press();
    // The same notification posted: returns at once, also when the press shows a message box.
    void PostPress() const;
    // A user's click: Form1 made the foreground window (as the click leaves it), then
    // BM_CLICK posted to Button1. False when Form1 did not come to the front.
    bool ClickFromOwnWindow() const;
    std::wstring Caption() const;
    // Closes the form and waits for the program to end; true when it ended by itself.
    bool Close() { return process_.Stop(); }
    // The texts of message boxes the program shows, for a failure message; "" when none.
    std::string Dialogs() const;

private:
    ChildProcess process_;
    HWND form_ = nullptr;
    HWND button_ = nullptr;
    HWND memo_ = nullptr;
};

struct BrowserOptions {
    std::wstring page;
    bool doubleCopy = false;
    std::wstring log;   // empty: no log file
    bool inert = false; // takes the keys in and does nothing
    // More of the stand-in's switches, as on its command line: {L"--source-delay", L"150"}.
    std::vector<std::wstring> behaviour = {};
};

class Browser {
public:
    // Starts the stand-in on a page and finds its window; throws CaseError.
    Browser(const std::wstring& exe, const BrowserOptions& options);

    HWND Window() const { return window_; }
    int TabCount() const;
    int ActiveTab() const;
    int CopyCount() const;
    int KeyEventCount() const;
    int MainKeyEventCount() const; // key messages of keys other than the modifiers
    int ShortcutCount() const;
    // The shortcuts received since the last Reset, as "Ctrl+U".
    std::vector<std::string> Shortcuts() const;
    bool PageTabOpen() const;
    // Ctrl+A, Ctrl+C now would copy the whole source.
    bool SourceReady() const;
    // Source tabs still to open and copies still to land.
    int PendingCount() const;
    int SourceTabsOpened() const;
    std::wstring Title() const;
    // Renderer processes running for its source tabs; the process id of tab `index`'s
    // renderer (0: none); whether a renderer is told to work now.
    int RendererCount() const;
    DWORD RendererOfTab(int index) const;
    bool RendererWorking() const;
    // Brings a tab to the front as a click on it would; false when there is no such tab.
    bool ActivateTab(int index) const;
    // The user opens a source tab of another page and brings it forward.
    bool OpenOtherPagesSourceTab() const;
    DWORD ProcessId() const { return process_.Id(); }
    void Reset() const;
    bool Close() { return process_.Stop(); }

private:
    LRESULT Ask(UINT message, WPARAM wParam = 0) const;

    ChildProcess process_;
    HWND window_ = nullptr;
};

// Makes `window` the foreground window with its thread's keyboard focus inside it, and waits
// until the system says so; false when it did not happen in time.
bool MakeForeground(HWND window, DWORD timeoutMs = 10000);
// SendMessageTimeoutW; throws CaseError when the window does not answer in time.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs = 60000);

} // namespace e2e
