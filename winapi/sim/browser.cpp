/*
 * Plays the other programs of the simulated desktop: a tabbed browser that turns keys into tabs,
 * processes and clipboard contents, a plain program, and one that renders its copies late. A key
 * runs through OnKey and Shortcut to OpenSourceTab or Copy; Copy fixes the text and its cost, and
 * Land puts it on the clipboard, at once or through an event queued by Later. A browser tab lives
 * both in the strip and in state_ under its id, so both must be changed together. Window handlers
 * and queued events hold a plain `this`, so windows are removed on destruction and events first
 * check a lifetime token.
 */
#include "browser.h"

#include "../wstr.h"
#include "utf8.h"

#include "browsermodel/SourceView.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {
// Letter keys have no VK_ names; their codes are the uppercase ASCII letters.
constexpr BYTE kVkU = 0x55, kVkA = 0x41, kVkC = 0x43;
bool IsCtrl(BYTE vk) {
    // Left and right Ctrl also have codes of their own, 0xA2 and 0xA3.
    return vk == VK_CONTROL || vk == 0xA2 || vk == 0xA3;
}
// An owner's answer to WM_RENDERFORMAT: the memory is the system's once SetClipboardData
// takes it, and still the owner's to free when it is refused (asked outside a read).
void RenderBytes(UINT format, const void* data, size_t bytes) {
    HGLOBAL mem = desktop().NewGlobal(data, bytes);
    if (!SetClipboardData(format, mem))
        GlobalFree(mem);
}
void RenderText(const std::u16string& text) {
    // The NUL is added as a real unit so that size() counts it: "ab" becomes 3 units, 6 bytes.
    std::u16string z = text + u'\0';
    RenderBytes(CF_UNICODETEXT, z.data(), z.size() * sizeof(char16_t));
}

// The clipboard's HTML format: a header of byte offsets into the block, then the markup with
// the fragment between its two comments, and a NUL.
std::string CfHtml(const std::string& sourceUrl, const std::string& fragment) {
    const std::string before = "<html>\r\n<body>\r\n<!--StartFragment-->";
    const std::string after = "<!--EndFragment-->\r\n</body>\r\n</html>";
    // Every offset is padded to ten digits, so the header's length does not depend on the numbers
    // in it. That lets a first call with zeros measure it before the offsets are known. The URL
    // has no length limit and is therefore joined outside the fixed buffer.
    auto header = [&](size_t startHtml, size_t endHtml, size_t startFragment, size_t endFragment) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\n"
                      "StartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                      startHtml, endHtml, startFragment, endFragment);
        return std::string(buf) + "SourceURL:" + sourceUrl + "\r\n";
    };
    // With a 29-byte URL the header takes 105 + 10 + 29 + 2 = 146 bytes, so StartHTML is 146 and
    // StartFragment 146 + 36 = 182. A 9-byte fragment then ends at 191, and EndHTML is 191 + 36 =
    // 227. The closing NUL lies beyond EndHTML.
    size_t startHtml = header(0, 0, 0, 0).size();
    size_t startFragment = startHtml + before.size();
    size_t endFragment = startFragment + fragment.size();
    size_t endHtml = endFragment + after.size();
    std::string block = header(startHtml, endHtml, startFragment, endFragment);
    block += before;
    block += fragment;
    block += after;
    block += '\0';
    return block;
}

constexpr char16_t kGpuImage[] = u"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\"
                                 u"msedge.exe";
} // namespace

SimBrowser::SimBrowser(std::u16string src, std::u16string image)
    : source(std::move(src)), pid_(desktop().AddProcess(image)) {
    Desktop& d = desktop();
    createdAt_ = d.now;
    htmlFormat_ = d.RegisterClipFormat(u"HTML Format");
    gpuPid_ = d.AddProcess(kGpuImage, true, pid_);
    state_[tabs[0].id].pid = d.AddProcess(image, true, pid_);
    clipWnd_ = d.AddForeignWindow(
        pid_,
        [this](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            // Runs while the reader has the clipboard open, so the answer is set without opening
            // it here. The data is that of the latest successful delayed copy, kept by Land.
            if (msg == WM_RENDERFORMAT) {
                ++renderRequests;
                if (wParam == CF_UNICODETEXT)
                    RenderText(offered_);
                else if (wParam == htmlFormat_)
                    RenderBytes(htmlFormat_, offeredHtml_.data(), offeredHtml_.size());
            }
            return 0;
        },
        false);
    hwnd_ = d.AddForeignWindow(pid_);
    Window& w = d.Get(hwnd_);
    w.onKey = [this](BYTE vk, DWORD flags) { OnKey(vk, flags); };
    w.liveText = [this] { return Title(); };
}

SimBrowser::~SimBrowser() {
    Close();
    // Close leaves this window alone, so a delayed copy can still be rendered after the browser
    // window has gone, until the object itself goes.
    desktop().Remove(clipWnd_);
}

void SimBrowser::Close() {
    // May run twice, by the user or the last tab and again from the destructor; the flag makes the
    // second call do nothing.
    if (!closed_) {
        desktop().Remove(hwnd_);
        // Its helpers go with its window; the window's own process is left to its other
        // windows.
        for (const Tab& tab : tabs.tabs())
            desktop().EndProcess(state_[tab.id].pid);
        desktop().EndProcess(gpuPid_);
    }
    closed_ = true;
}

void SimBrowser::RunPageScript(unsigned permille) {
    for (const Tab& tab : tabs.tabs())
        if (!tab.source)
            desktop().SetIdleShare(state_[tab.id].pid, permille);
}

std::vector<DWORD> SimBrowser::HelperPids() const {
    std::vector<DWORD> pids;
    // The ids are kept after their processes end, so each is checked against the running ones.
    if (desktop().processes.count(gpuPid_))
        pids.push_back(gpuPid_);
    for (const Tab& tab : tabs.tabs())
        if (auto it = state_.find(tab.id);
            it != state_.end() && desktop().processes.count(it->second.pid))
            pids.push_back(it->second.pid);
    return pids;
}

// Call it while the strip still holds the tab, since its id is the key to the state.
void SimBrowser::EndTab(const Tab& tab) {
    desktop().EndProcess(state_[tab.id].pid);
    state_.erase(tab.id);
}

// The settings are plain fields that can change between calls, so Shortcut, OpenSourceTab and
// OpenTab copy them into the strip before using it.
void SimBrowser::Sync() {
    tabs.SetFamily(firefoxTitles ? browsermodel::Family::Firefox : browsermodel::Family::Chromium);
    tabs.firefoxTitleDelay = firefoxTitleDelay;
}

std::u16string SimBrowser::Title() const {
    if (tabs.empty())
        return {};
    std::u16string page = pageTitle;
    // Whole intervals are counted: with titleChangeEvery 500, the title 1700 ms after creation is
    // "(3) Article".
    if (titleChangeEvery > 0) {
        // The script's counter, as "(n) Article".
        std::string n = std::to_string((desktop().now - createdAt_) / titleChangeEvery);
        page = u"(" + std::u16string(n.begin(), n.end()) + u") " + pageTitle;
    }
    // The time since the tab opened as the tick count tells it, across its wrap.
    const Tab& tab = tabs.active();
    return tabs.TitleOf(tab, page, tab.openedAt + Since(tab));
}

// The weak token is tested before `fn` touches the browser, and `fn` runs as the browser's
// process. Close does not expire the token, so an `fn` that must not act on a closed window checks
// closed_ itself. The event carries the browser's pid, so it is held back while that process waits
// on our thread.
void SimBrowser::Later(DWORD ms, std::function<void()> fn) {
    std::weak_ptr<char> alive = alive_;
    desktop().After(
        ms,
        [alive, pid = pid_, fn = std::move(fn)] {
            if (alive.expired())
                return;
            Desktop::As as(desktop(), pid);
            fn();
        },
        pid_);
}

browsermodel::SourceTabWork::Ms SimBrowser::Since(const Tab& tab) const {
    // Unsigned subtraction gives the right span across a wrap: opened at 0xFFFFFF00 and now at
    // 0x100 gives 0x200, 512 ms.
    return desktop().now - static_cast<DWORD>(tab.openedAt); // wraps with the tick count
}

DWORD SimBrowser::Progress(const Tab& tab) const {
    return static_cast<DWORD>(state_.at(tab.id).work.Progress(Since(tab)));
}

size_t SimBrowser::Loaded(const Tab& tab) const {
    if (!tab.source)
        return 0;
    return browsermodel::Held(browsermodel::SourceLoad(source, loadSteps), state_.at(tab.id).work,
                              Since(tab));
}

// Ctrl is followed by its own down and up events. Other keys count on the way down only, so
// releasing one does not repeat its shortcut.
void SimBrowser::OnKey(BYTE vk, DWORD flags) {
    bool up = flags & KEYEVENTF_KEYUP;
    if (IsCtrl(vk)) {
        ctrl_ = !up;
        return;
    }
    if (!up && ctrl_)
        Shortcut(vk);
}

void SimBrowser::Shortcut(BYTE vk) {
    const char* name = vk == kVkU    ? "Ctrl+U"
                       : vk == kVkA  ? "Ctrl+A"
                       : vk == kVkC  ? "Ctrl+C"
                       : vk == VK_F4 ? "Ctrl+F4"
                                     : nullptr;
    shortcuts.push_back(name ? name : "Ctrl+0x" + std::to_string(vk));
    // The key is already recorded, and the callback still runs, though nothing else happens.
    if (inert || tabs.empty()) {
        if (onShortcut)
            onShortcut(shortcuts.back());
        return;
    }
    Sync();
    const Tab& tab = tabs.active();
    TabState& state = state_[tab.id];
    if (!tab.source)
        toPageTab.push_back(shortcuts.back());
    bool notReady = tab.source && browsermodel::LostKeys{readyDelay}.Lost(Since(tab));
    switch (vk) {
    case kVkU:
        if (viewSourceDisabled || (pageKeepsCtrlU && !tab.source))
            break;
        // A delayed opening looks at the window again when it is due: it may have closed, or
        // another tab may be in front by then.
        if (sourceTabDelay == 0)
            OpenSourceTab();
        else
            Later(sourceTabDelay, [this] {
                if (!closed_)
                    OpenSourceTab();
            });
        break;
    case kVkA:
        if (notReady)
            ++lostShortcuts;
        else
            state.selected = tab.source || !pageText.empty();
        break;
    case kVkC:
        if (notReady)
            ++lostShortcuts;
        else if (state.selected)
            Copy(tab);
        break;
    case VK_F4:
        if (ignoredCloseTabs > 0) {
            --ignoredCloseTabs;
            break;
        }
        if (tabs.size() > 1 || closesLastTab) {
            if (!tab.source)
                ++pageTabsClosed;
            // From here `state` refers to an erased entry, and after CloseActive `tab` must not be
            // used either. That is why the tab's kind is counted first.
            EndTab(tab);
            if (frontToDesktopAfterClose > 0)
                Later(frontToDesktopAfterClose,
                      [] { desktop().foreground = desktop().focus = nullptr; });
            tabs.CloseActive(desktop().now);
            ++tabsClosed;
            // This removes the window whose key handler is running; DeliverInput calls a copy of
            // the handler, so that it outlives the window.
            if (tabs.empty())
                Close();
        }
        break;
    }
    if (onShortcut)
        onShortcut(shortcuts.back());
}

void SimBrowser::OpenSourceTab() {
    Sync();
    // A source tab has no source of its own to show.
    if (tabs.empty() || tabs.active().source)
        return;
    Started(*tabs.OpenSource(desktop().now));
    ++tabsOpened;
}

// Called from outside the browser's own handlers, so it takes on the browser's process first. That
// process must still be listed, or the image lookup throws.
void SimBrowser::OpenTab(bool source, std::u16string pageAddress) {
    Desktop::As as(desktop(), pid_);
    Sync();
    const Tab& tab = tabs.Open(source, std::move(pageAddress), desktop().now);
    if (source)
        Started(tab);
    else
        state_[tab.id].pid = desktop().AddProcess(desktop().processes.at(pid_).image, true, pid_);
}

void SimBrowser::ActivateTab(size_t index) {
    tabs.Activate(index);
}

void SimBrowser::Started(const Tab& tab) {
    TabState& state = state_[tab.id];
    // The load settings are read when the tab starts, while Copy compares progress with the
    // current loadTime; keep loadTime unchanged while a source tab is open.
    state.work = browsermodel::SourceTabWork(loadTime, loadStalls);
    // A renderer of its own, which works a whole core while the source loads.
    state.pid = desktop().AddProcess(desktop().processes.at(pid_).image, true, pid_);
    if (loadTime > 0)
        desktop().Burn(state.pid, loadTime);
}

void SimBrowser::Copy(const Tab& tab) {
    Desktop& d = desktop();
    bool loading = tab.source && Progress(tab) < loadTime;
    if (loading && copiesWaitForLoad) {
        // Made when the load has ended, from the whole source.
        ++pendingCopies;
        // With loadTime 3000 and progress 1200 it looks again in 1800 ms. The id is captured, not
        // the tab, which may be closed by then.
        Later(loadTime - Progress(tab), [this, id = tab.id] { CopyAtLoadEnd(id); });
        return;
    }
    // The text is fixed here, so whatever loads before the copy lands is not in it.
    std::u16string text = tab.source ? source.substr(0, Loaded(tab)) : pageText;
    DWORD cost = 0;
    // Widened to 64 bits before multiplying, then divided by 1,048,576 and rounded down: 524,288
    // units at 40 ms cost 20 ms.
    if (tab.source && copyCostPerMiB > 0)
        cost =
            static_cast<DWORD>(static_cast<unsigned long long>(text.size()) * copyCostPerMiB >> 20);
    DWORD workDone = d.now; // when the copy's own work is over
    // Copies take their turns on the renderer; one made while the source loads holds the
    // load up for its work and the slowdown.
    if (const DWORD work = loading ? slowdownPerCopy + cost : cost; work > 0) {
        TabState& state = state_.at(tab.id);
        // The work's times count from the tab's opening, so its end is moved back onto the
        // desktop's clock.
        workDone = static_cast<DWORD>(tab.openedAt) +
                   static_cast<DWORD>(state.work.Copy(Since(tab), work, loading).done);
        d.Burn(state.pid, work);
    }
    // Tested after the work is charged: a copy made before anything has loaded still slows the
    // load.
    if (text.empty())
        return; // nothing selected: nothing to copy
    std::string html = offersHtml ? HtmlFormatOf(tab, text) : std::string();
    // Edge's plain text of a source-view copy has every no-break space as a space; its
    // "HTML Format" keeps them.
    if (tab.source)
        text = browsermodel::PlainTextOfCopy(text);
    // The renderer's work delays the landing only when copies have a cost; slowdownPerCopy alone
    // holds up the load, not the copy. A latency of 50 with work ending in 20 ms gives 70.
    DWORD delay = copyLatency + (copyCostPerMiB > 0 ? workDone - d.now : 0);
    if (delay == 0)
        Land(text, html, copiesPerCopy);
    else
        Later(delay, [this, text = std::move(text), html = std::move(html)] {
            Land(text, html, copiesPerCopy);
        });
}

// Each waiting copy leaves pendingCopies exactly once, when its tab is gone or when the copy is
// made. Other copies can hold the load up meanwhile, so progress is measured again before copying.
// Once it has reached loadTime, Copy no longer sees a load and does not queue again.
void SimBrowser::CopyAtLoadEnd(int id) {
    const Tab* tab = tabs.ById(id);
    if (!tab) {
        --pendingCopies;
        return;
    }
    if (DWORD progress = Progress(*tab); progress < loadTime) {
        Later(loadTime - progress, [this, id] { CopyAtLoadEnd(id); }); // held up meanwhile
        return;
    }
    --pendingCopies;
    Copy(*tab);
}

std::string SimBrowser::HtmlFormatOf(const Tab& tab, const std::u16string& text) const {
    // The strip's addresses carry no scheme.
    std::string url = "http://" + sim::Utf8Of(tab.address);
    if (tab.source)
        return CfHtml("view-source:" + url, browsermodel::SourceViewMarkup(text));
    if (plainText)
        return CfHtml(url, "<pre style=\"word-wrap: break-word; white-space: pre-wrap;\">" +
                               browsermodel::EscapedText(text) + "</pre>");
    return CfHtml(url, "<p>" + browsermodel::EscapedText(text) + "</p>");
}

void SimBrowser::Land(const std::u16string& text, const std::string& html, int times) {
    Desktop& d = desktop();
    for (int i = 0; i < times; ++i) {
        bool copied;
        if (delayedRendering) {
            // Both formats offered, each made when it is read.
            Desktop::As as(d, pid_);
            copied = d.ClipOpen(pid_, clipWnd_);
            if (copied) {
                d.ClipEmpty(pid_);
                // A null handle promises the format; the system asks clipWnd_ for it on the first
                // read.
                d.ClipSet(pid_, CF_UNICODETEXT, nullptr);
                if (!html.empty())
                    d.ClipSet(pid_, htmlFormat_, nullptr);
                d.ClipClose(pid_);
            }
        } else if (html.empty()) {
            copied = d.CopyText(clipWnd_, text);
        } else {
            copied = d.CopyText(clipWnd_, text, {{htmlFormat_, html}});
        }
        if (copied && delayedRendering) {
            // Replaced only on success: after a failed copy, an earlier offer may still be on the
            // clipboard and must render its own text.
            offered_ = text;
            offeredHtml_ = html;
        }
        if (copied)
            ++copies;
        else
            ++failedCopies;
        if (i + 1 < times && desktop().WaitsOnUs(pid_)) {
            // Its clipboard change is still on its way to our thread: the next copy comes once
            // that has been taken in.
            Later(0, [this, text, html, rest = times - i - 1] { Land(text, html, rest); });
            return;
        }
    }
}

OtherProgram::OtherProgram() : pid_(desktop().AddProcess(u"C:\\Windows\\System32\\notepad.exe")) {
    hwnd_ = desktop().AddForeignWindow(
        pid_,
        [this](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_DESTROYCLIPBOARD)
                ++destroyClipboards;
            return 0;
        });
    // Only key-down events are kept.
    desktop().Get(hwnd_).onKey = [this](BYTE vk, DWORD flags) {
        if (!(flags & KEYEVENTF_KEYUP))
            keysDown.push_back(vk);
    };
}

OtherProgram::~OtherProgram() {
    desktop().Remove(hwnd_);
}

DelayedRenderer::DelayedRenderer()
    : pid_(desktop().AddProcess(u"C:\\Program Files\\Remote\\remote.exe")) {
    hwnd_ = desktop().AddForeignWindow(
        pid_, [this](HWND, UINT m, WPARAM w, LPARAM l) { return Handle(m, w, l); }, false);
}

DelayedRenderer::~DelayedRenderer() {
    Die();
}

bool DelayedRenderer::Copy(const std::u16string& text) {
    // The dead check comes first because CopyDelayed looks up the window and throws once it is
    // removed. The text is stored only after success, so a refused copy keeps the earlier offer.
    if (dead_ || !desktop().CopyDelayed(hwnd_, CF_UNICODETEXT))
        return false;
    offered_ = text;
    return true;
}

LRESULT DelayedRenderer::Handle(UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_RENDERFORMAT:
        ++renderRequests;
        // When nothing is rendered the format stays a null promise, and the reader's request
        // returns null.
        if (renders && wParam == CF_UNICODETEXT)
            RenderText(offered_);
        return 0;
    case WM_DESTROYCLIPBOARD:
        ++destroyClipboards;
        return 0;
    }
    return 0;
}

void DelayedRenderer::Hang(DWORD ms) {
    if (dead_)
        return;
    desktop().Get(hwnd_).hung = true;
    if (ms == kNever)
        return;
    std::weak_ptr<char> alive = alive_;
    desktop().After(ms, [this, alive] {
        // Both checks are needed: the object may be gone, or it may live on with its window
        // removed, where Get would throw.
        if (!alive.expired() && !dead_)
            desktop().Get(hwnd_).hung = false;
    });
}

void DelayedRenderer::DieAfter(DWORD ms) {
    if (ms == 0) {
        Die();
        return;
    }
    std::weak_ptr<char> alive = alive_;
    desktop().After(ms, [this, alive] {
        if (!alive.expired())
            Die();
    });
}

// Removing the owner's window also drops the formats it had promised but not made, so readers no
// longer find them. The flag lets a timed death and the destructor both call this.
void DelayedRenderer::Die() {
    if (!dead_)
        desktop().Remove(hwnd_);
    dead_ = true;
}

} // namespace sim
