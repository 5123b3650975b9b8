// The stand-in browser's main window: a strip of tabs over the active tab's text view. It
// reacts to Ctrl+U, Ctrl+A, Ctrl+C and Ctrl+F4 as the capture expects of a browser, records
// every key it receives, and answers the queries of protocol.h.
#pragma once

#include "../common/Handles.h"
#include "ClipboardWriter.h"
#include "EventLog.h"
#include "Page.h"
#include "TextView.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct BrowserOptions {
    std::wstring pagePath;
    std::wstring logPath;
    bool doubleCopy = false; // two clipboard changes per copy
    bool inert = false;      // record keys, react to none
};

class BrowserWindow {
public:
    BrowserWindow(Page page, BrowserOptions options, EventLog& log);
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    // Makes the window with its page tab and shows it; false when a window cannot be made.
    bool Create(HINSTANCE instance, int showCommand);
    // Sees every message of the thread before it is dispatched, whichever window it is for,
    // because injected keys go to whatever window has the focus. True when it was consumed.
    bool PreTranslate(const MSG& msg);

private:
    enum class TabKind { Page, Source };
    struct Tab {
        TabKind kind;
        std::wstring label;
        std::unique_ptr<TextView> view; // a copy takes the view's selection
    };

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleQuery(UINT message, WPARAM wParam, LRESULT& result);
    void OnSize();
    void OnPaint();
    void OnLButtonDown(LPARAM lParam);
    void OnSetFocus();
    void OnDestroy();

    void RecordKey(bool down, BYTE vk, WORD modifiers);
    bool React(BYTE vk);
    void OpenSourceTab();
    void SelectAll();
    void CopySelection();
    void CloseActiveTab();

    void AddTab(TabKind kind, std::wstring label, std::wstring_view text);
    void Activate(size_t index);
    void LogTabCount();
    RECT TabRect(size_t index) const;
    RECT ViewRect() const;

    Page page_;
    std::wstring pageText_; // the page tab's rendering; the views show this and page_.source
    BrowserOptions options_;
    EventLog& log_;
    HINSTANCE instance_ = nullptr;
    HWND hwnd_ = nullptr; // destroys itself on WM_CLOSE
    ClipboardWriter clipboard_;
    e2e::UniqueFont viewFont_;
    std::vector<Tab> tabs_;
    size_t active_ = 0;
    std::vector<DWORD> shortcuts_;
    unsigned keyEvents_ = 0;
    unsigned copies_ = 0;
};

} // namespace standin
