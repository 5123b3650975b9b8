// The stand-in browser's main window: a strip of tabs over the active tab's text view. It
// reacts to Ctrl+U, Ctrl+A, Ctrl+C and Ctrl+F4 as the capture expects of a browser, records
// every key it receives, and answers the queries of protocol.h. Its options make it behave as
// real browsers were measured to (/work/shared/BROWSERS.md): a source tab that opens late,
// keys lost while it gets ready, a source that loads in steps, copies that land late, copies
// of the page's rendered text, a view-source that never opens. Every source tab's work (its
// load, its copies) runs in a renderer process of its own that burns CPU while it works; every
// copy carries an "HTML Format" beside its text.
#pragma once

#include "../common/Handles.h"
#include "ClipboardWriter.h"
#include "EventLog.h"
#include "Page.h"
#include "Renderer.h"
#include "TextView.h"

#include "browsermodel/SourceLoad.h"
#include "browsermodel/SourceTabWork.h"
#include "browsermodel/Tabs.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// How a source tab's text becomes available while it loads: Chromium's 1 MiB steps of its
// UTF-8, or Firefox's growing prefixes with plateaus.
using LoadSteps = browsermodel::LoadSteps;

struct BrowserOptions {
    std::wstring pagePath;
    std::wstring logPath;
    bool doubleCopy = false; // two clipboard changes per copy
    bool inert = false;      // record keys, react to none

    std::wstring title;   // the page tab's title; empty: the page's <title>, else its file name
    std::wstring address; // the page's address; empty: localhost/<file name>
    bool firefox = false; // titles as Firefox's
    DWORD firefoxTitleMs = 300; // "Mozilla Firefox" shows this long before the address

    DWORD sourceDelayMs = 0;    // Ctrl+U opens the source tab this much later
    DWORD keysLostMs = 0;       // Ctrl+A, Ctrl+C do nothing this long after the source tab opened
    bool busyWhileDeaf = false; // the source tab's renderer works while it loses those keys, as
                                // Chromium's does until its source tab can take them
    LoadSteps loadSteps = LoadSteps::Chromium;
    DWORD loadMs = 0;              // the source tab has all of the source this long after it opened
    bool loadStalls = false;       // the load stops at its last step before the end, for good
    DWORD copyLatencyMs = 0;       // a copy lands this much later, holding the text as of Ctrl+C,
    DWORD copyLatencyMsPerMiB = 0; // plus this much per 1 MiB of UTF-16 units copied: the
                                   // copy's work in the source tab's renderer, which delays
                                   // the load by as much when the tab is still loading
    bool pageText = false;         // keys that come before the source tab takes them copy the page
                                   // tab's rendered text instead of nothing
    std::wstring pageTextAs;       // the page tab's rendered text; empty: the page without tags
    bool noViewSource = false;     // Ctrl+U opens nothing
    bool keepPageTab = false;      // Ctrl+F4 on the page tab is refused (as the stand-in once did)
    bool refuseForeground = false; // hands the foreground on to a window of its own whenever
                                   // its main window gets it, as a browser with a dialog open
    bool notHtml = false;          // the page is text/plain (or JSON): titled by its file name,
                                   // shown and copied as it is, its markup a <pre>
    DWORD titleEveryMs = 0;        // the page's script changes its title this often: "(n) title"
    bool pageKeepsViewSource = false; // the page tab keeps Ctrl+U: it opens nothing there
    DWORD closesIgnored = 0;          // each source tab ignores this many Ctrl+F4 first
    DWORD focusLateMs = 0;           // the focus stays in the page tab this long after a source tab
                                     // opened (its title already shown): Ctrl+A, Ctrl+C and Ctrl+F4
                                     // reach the page tab meanwhile
    DWORD lineCostMsPerMiB = 0;      // the load and a whole copy take this much longer per 1 MiB of
                                     // the source's longest line (a minified page lays out slowly)
    bool closeForgetsOpener = false; // closing the active tab never brings back its opener,
                                     // as when the user switched tabs since it opened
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
    // A tab's view and renderer, beside the strip's record of it at the same index.
    struct Tab {
        TabKind kind;
        std::wstring label;
        std::unique_ptr<TextView> view; // a copy takes the view's selection
        ULONGLONG openedAt = 0;
        std::unique_ptr<Renderer> renderer; // a source tab's own (not with --firefox)
        // A source tab's renderer: its load and its copies, in ms since the tab opened.
        browsermodel::SourceTabWork work{0};
        DWORD closesIgnored = 0;
    };
    // A copy made and not yet on the clipboard; the text is page_.source's or pageText_'s,
    // which live as long as the window.
    struct PendingCopy {
        ULONGLONG dueAt;
        std::wstring_view text;
        TabKind from;
    };

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleQuery(UINT message, WPARAM wParam, LRESULT& result);
    void OnSize();
    void OnPaint();
    void OnLButtonDown(LPARAM lParam);
    void OnSetFocus();
    void OnDestroy();

    void OnTimer();
    void OnActivate(WPARAM wParam);

    void RecordKey(bool down, BYTE vk, WORD modifiers);
    bool React(BYTE vk);
    void ViewSource();
    void OpenSourceTab();
    void SelectAll();
    void CopySelection();
    void Copy(std::wstring_view text, Tab& tab, ULONGLONG now);
    void Land(std::wstring_view text, TabKind from);
    void CloseActiveTab();
    void CloseTab(size_t index);
    // The user opens a source tab of another page (its title another) and brings it forward.
    void OpenOtherPagesSourceTab();

    // The tab whose view the keys Ctrl+A and Ctrl+C reach now: the active tab, the page tab
    // for keys that come too early with --page-text, or none (the keys are lost).
    Tab* KeyTarget(ULONGLONG now, const char* key);
    // The load's whole time, the slow layout of a long line included; 0: at once.
    ULONGLONG LoadTime() const;
    bool Loading(const Tab& tab, ULONGLONG now) const;
    // How much of the source a source tab holds at `now`.
    size_t Loaded(const Tab& tab, ULONGLONG now) const;
    // The renderer's work on a copy of `units` UTF-16 units, in ms.
    ULONGLONG CopyWork(size_t units) const;
    bool FocusOnPage(const Tab& tab, ULONGLONG now) const;
    bool SourceReady(ULONGLONG now) const;
    // Tells each renderer to work while its source tab loads or copies, and to idle otherwise.
    void UpdateRenderers(ULONGLONG now);
    bool AnyRendererWorking() const;
    int RendererCount() const;
    DWORD RendererOfTab(size_t index) const;
    std::wstring TitleOf(size_t index, ULONGLONG now) const;
    void UpdateTitle();
    // Updates the renderers, then runs the event timer while anything is due or working.
    void ArmTimer();

    // Makes the view of the strip's tab at `index`, which just opened there in front, and
    // brings it forward; null when the view cannot be made (the strip's tab closes again).
    Tab* AddTab(size_t index, TabKind kind, std::wstring label, std::wstring_view text);
    // The user brings the tab at `index` forward (closing a tab no longer brings back its
    // opener); Activate only shows the tab in front.
    void Choose(size_t index);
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
    std::wstring address_;
    std::optional<browsermodel::SourceLoad> load_; // of page_.source, once it is final
    size_t longestLine_ = 0;                       // in UTF-16 units
    std::string pageMarkup_; // the page tab's markup for the HTML flavour of its copies
    std::wstring exePath_;   // this program, started again for each renderer
    std::unique_ptr<Renderer> contentProcess_; // with --firefox: one for every source tab
    unsigned renderersStarted_ = 0;
    unsigned titleChanges_ = 0; // with --title-every
    e2e::UniqueWindow dialog_;  // with --refuse-foreground
    // The tabs as browsermodel has them: where a tab opens, which comes forward on a close, the
    // titles; tabs_ holds their views at the same indices.
    browsermodel::TabStrip strip_{browsermodel::Family::Chromium, u""};
    std::vector<Tab> tabs_;
    size_t active_ = 0; // tabs_.size() when every tab is closed
    bool pageTabOpen_ = true;
    std::vector<ULONGLONG> pendingOpens_; // when each asked-for source tab opens, in order
    std::vector<PendingCopy> pendingCopies_;
    bool timerArmed_ = false;
    std::wstring shownTitle_;
    std::vector<DWORD> shortcuts_;
    unsigned keyEvents_ = 0;
    unsigned mainKeyEvents_ = 0; // of keys other than the modifiers
    unsigned copies_ = 0;
    unsigned sourceTabsOpened_ = 0;
};

} // namespace standin
