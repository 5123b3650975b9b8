// Other programs of the simulated desktop that the capture meets: the browser it drives and
// an ordinary program that copies text.
#pragma once

#include "desktop.h"

#include "browsermodel/SourceLoad.h"
#include "browsermodel/SourceTabWork.h"
#include "browsermodel/Tabs.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// "MSEdge.exe": a top-level window with tabs that reacts to the shortcuts it receives as the
// foreground window, taking its input in when the clock moves. Ctrl+U opens a tab with the
// page's source and makes it active, Ctrl+A selects it, Ctrl+C copies the selection as
// CF_UNICODETEXT through a hidden window of its own, Ctrl+F4 closes the active tab (not the
// last one, unless closesLastTab). The window's title follows the active tab. Its tabs are
// browsermodel's TabStrip: each source tab titled by its own page, a new tab right after the
// active one, and a closed tab's opener back in front while it is remembered.
//
// By default everything happens at once and the source is there whole. The settings below
// make it behave as real browsers were measured to: a source tab that opens late, ignores
// keys at first, loads over time (an early copy holds a prefix), copies that land late, and
// so on. Set them before the keys arrive.
//
// Its processes are Chromium's: the window's own process, a GPU process and a renderer for the
// page tab, its children from the start, and a renderer of its own for every source tab,
// started with the tab and ended when it closes. A source tab's renderer works one whole core
// while the source loads and while a copy is made, and is idle otherwise.
//
// Each copy also carries "HTML Format" as Chromium and Edge put it on Windows: the header
// (Version, StartHTML, EndHTML, StartFragment, EndFragment, SourceURL), then the markup. A copy
// from a source tab names "view-source:http://<address>" and holds the source view's table of
// numbered lines; one from the page tab names "http://<address>" and holds the page's markup.
class SimBrowser {
public:
    explicit SimBrowser(std::u16string source,
                        std::u16string image = u"C:\\Program Files (x86)\\Microsoft\\Edge\\"
                                               u"Application\\msedge.exe");
    ~SimBrowser();
    SimBrowser(const SimBrowser&) = delete;
    SimBrowser& operator=(const SimBrowser&) = delete;

    HWND hwnd() const { return hwnd_; }
    HWND clipboardWindow() const { return clipWnd_; }
    DWORD pid() const { return pid_; }
    void Close(); // the user closes the browser window
    bool closed() const { return closed_; }

    std::u16string source;
    int copiesPerCopy = 1; // 2: the copy raises two clipboard changes
    // A copy offers CF_UNICODETEXT for delayed rendering: the browser's clipboard window makes
    // the text when it is read (WM_RENDERFORMAT), as long as it answers.
    bool delayedRendering = false;
    int renderRequests = 0; // WM_RENDERFORMAT that reached its clipboard window
    // Runs after each shortcut is taken in, e.g. to have another program act meanwhile.
    std::function<void(const std::string&)> onShortcut;
    bool inert = false; // takes the keys in but does nothing

    // --- titles ----------------------------------------------------------------------------
    // The page tab shows "<pageTitle> - Microsoft Edge", a source tab
    // "view-source:<its page's address> - Microsoft Edge".
    std::u16string pageTitle = u"Article";
    const std::u16string address = u"127.0.0.1/article.html"; // the page tab's
    // Firefox's titles instead: the page "<pageTitle> — Mozilla Firefox"; a new source tab
    // "Mozilla Firefox", then, firefoxTitleDelay ms after it opened,
    // "http://<address> — Mozilla Firefox".
    bool firefoxTitles = false;
    DWORD firefoxTitleDelay = 0;
    std::u16string Title() const; // the window's title now, as GetWindowTextW reads it

    // --- timing and content ----------------------------------------------------------------
    DWORD sourceTabDelay = 0; // Ctrl+U opens the source tab this many ms later
    // Ctrl+A and Ctrl+C that reach a source tab open for less than this are lost.
    DWORD readyDelay = 0;
    // The source loads over this many ms from the tab's opening (0: whole at once); a copy
    // before the end holds the loaded prefix.
    DWORD loadTime = 0;
    // The load stops at its last step before the end, for good, its renderer at work.
    bool loadStalls = false;
    // How the loaded prefix grows: unit by unit, or in the steps of Chromium or Firefox.
    browsermodel::LoadSteps loadSteps = browsermodel::LoadSteps::Even;
    // Each copy made while the source loads stalls the load this many ms (copying often
    // slows a loading tab down; overlapping stalls add up).
    DWORD slowdownPerCopy = 0;
    // A copy lands on the clipboard this many ms after Ctrl+C, with the text as it was at
    // Ctrl+C.
    DWORD copyLatency = 0;
    // The page's rendered text: Ctrl+A, Ctrl+C on the page tab copy it (empty: they copy
    // nothing).
    std::u16string pageText;
    bool viewSourceDisabled = false; // Ctrl+U does nothing at all
    // The page keeps Ctrl+U for itself (a keydown handler): the key reaches the page tab and
    // nothing opens. The page's title may still change (titleChangeEvery).
    bool pageKeepsCtrlU = false;
    // The page's script changes its title every this many ms ("(n) <pageTitle>"; 0: never).
    DWORD titleChangeEvery = 0;
    // The first this many Ctrl+F4 are not taken (the tab stays open).
    int ignoredCloseTabs = 0;
    // The document is not HTML (text/plain, JSON): its page tab shows it as preformatted
    // text. View-source shows it as any other source.
    bool plainText = false;
    // A copy costs its source tab's renderer this many ms of CPU for each 1,048,576 units it
    // copies (0: nothing), and lands once that work is done (copyLatency later still). A copy
    // during the load holds the load up by its cost.
    DWORD copyCostPerMiB = 0;
    // A copy asked while the source loads is made only when the load has ended (a single long
    // line: the source view has no line end to stop at).
    bool copiesWaitForLoad = false;
    // Copies carry "HTML Format" beside the text (false: the text alone).
    bool offersHtml = true;
    // Ctrl+F4 closes the active tab even when it is the last one; the window goes away with
    // its last tab.
    bool closesLastTab = false;
    // Wine under load, as seen: this long after a tab closed (0: never), the front goes to
    // the desktop, whatever window was in front then.
    DWORD frontToDesktopAfterClose = 0;

    // The window's tabs; the page tab's renderer and each source tab's are processes of
    // their own.
    browsermodel::TabStrip tabs{browsermodel::Family::Chromium, address};
    // The user opens a tab (a page, or the source of any page) in front, or brings one
    // forward. A source tab the user opened copies the source as the capture's would.
    void OpenTab(bool source, std::u16string pageAddress);
    void ActivateTab(size_t index);

    // The page tab's script keeps its renderer working `permille` thousandths of a core.
    void RunPageScript(unsigned permille);
    // The browser's processes other than the window's own (GPU, renderers), running now.
    std::vector<DWORD> HelperPids() const;
    DWORD gpuPid() const { return gpuPid_; }

    std::vector<std::string> shortcuts; // "Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4", in order
    // The shortcuts that reached a page tab (not a source tab), in order.
    std::vector<std::string> toPageTab;
    int pendingCopies = 0; // copies asked during the load, waiting for its end
    int tabsOpened = 0;
    int tabsClosed = 0;
    int pageTabsClosed = 0; // tabs closed that were not source tabs (the user's page)
    int copies = 0;         // clipboard changes made
    int failedCopies = 0;   // copies that found the clipboard held
    int lostShortcuts = 0;  // Ctrl+A/Ctrl+C that reached a source tab not ready yet

private:
    void OnKey(BYTE vk, DWORD flags);
    void Shortcut(BYTE vk);
    using Tab = browsermodel::Tab;
    // What a tab holds beside the strip's record of it.
    struct TabState {
        bool selected = false;
        // A source tab's renderer: its load and copies, in ms since the tab opened.
        browsermodel::SourceTabWork work{0};
        DWORD pid = 0; // its renderer process
    };
    std::map<int, TabState> state_;
    // How many units of the source a source tab holds now.
    size_t Loaded(const Tab& tab) const;
    void Sync(); // the strip's titles as the settings say
    void OpenSourceTab();
    void Started(const Tab& tab); // a tab's renderer, its load begun
    void Copy(const Tab& tab);
    void CopyAtLoadEnd(int tabId);
    void Land(const std::u16string& text, const std::string& html, int times);
    // The "HTML Format" block of a copy of `text` made on `tab`.
    std::string HtmlFormatOf(const Tab& tab, const std::u16string& text) const;
    void EndTab(const Tab& tab);
    DWORD Progress(const Tab& tab) const;
    browsermodel::SourceTabWork::Ms Since(const Tab& tab) const; // ms since the tab opened
    // Runs `fn` ms from now, unless this browser is gone by then.
    void Later(DWORD ms, std::function<void()> fn);
    DWORD pid_;
    HWND hwnd_;
    HWND clipWnd_;
    std::u16string offered_; // the text of its latest copy with delayed rendering
    std::string offeredHtml_;
    UINT htmlFormat_ = 0;
    DWORD gpuPid_ = 0;
    DWORD createdAt_ = 0; // the page's script counts title changes from here
    bool ctrl_ = false;
    bool closed_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// An ordinary program that copies text to the clipboard (an editor, say).
class OtherProgram {
public:
    OtherProgram();
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    HWND hwnd() const { return hwnd_; }
    bool Copy(const std::u16string& text) { return desktop().CopyText(hwnd_, text); }
    bool CopyPicture() { return desktop().CopyNonText(hwnd_); }
    std::vector<BYTE> keysDown; // keys that reached it as the foreground window
    int destroyClipboards = 0;  // WM_DESTROYCLIPBOARD: its copy was replaced by another's

private:
    DWORD pid_;
    HWND hwnd_;
};

// A program that copies with delayed rendering (as remote-desktop clients and some editors
// do): it offers CF_UNICODETEXT and makes the text only when someone reads it, on
// WM_RENDERFORMAT. Its faults: it renders nothing, it stops answering (for a while, or for
// good), it is killed.
class DelayedRenderer {
public:
    DelayedRenderer();
    ~DelayedRenderer();
    DelayedRenderer(const DelayedRenderer&) = delete;
    DelayedRenderer& operator=(const DelayedRenderer&) = delete;
    HWND hwnd() const { return hwnd_; }
    DWORD pid() const { return pid_; }
    // Offers `text`; false when the clipboard could not be opened.
    bool Copy(const std::u16string& text);
    bool renders = true;       // false: answers WM_RENDERFORMAT without making anything
    int renderRequests = 0;    // WM_RENDERFORMAT received
    int destroyClipboards = 0; // WM_DESTROYCLIPBOARD received
    // It stops taking in messages now, and answers again `ms` later (kNever: for good).
    static constexpr DWORD kNever = 0xFFFFFFFF;
    void Hang(DWORD ms = kNever);
    // It is killed `ms` from now (0: now): its window goes without rendering anything.
    void DieAfter(DWORD ms);
    bool dead() const { return dead_; }

private:
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void Die();
    DWORD pid_;
    HWND hwnd_;
    std::u16string offered_;
    bool dead_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace sim
