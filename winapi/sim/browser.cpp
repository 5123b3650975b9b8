#include "browser.h"

#include <algorithm>

namespace sim {

namespace {
constexpr BYTE kVkU = 0x55, kVkA = 0x41, kVkC = 0x43;
bool IsCtrl(BYTE vk) {
    return vk == VK_CONTROL || vk == 0xA2 || vk == 0xA3;
}
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
// An owner's answer to WM_RENDERFORMAT: the memory is the system's once SetClipboardData
// takes it, and still the owner's to free when it is refused (asked outside a read).
void RenderText(const std::u16string& text) {
    std::u16string z = text + u'\0';
    HGLOBAL mem = desktop().NewGlobal(z.data(), z.size() * sizeof(char16_t));
    if (!SetClipboardData(CF_UNICODETEXT, mem))
        GlobalFree(mem);
}
} // namespace

SimBrowser::SimBrowser(std::u16string src, std::u16string image)
    : source(std::move(src)), pid_(desktop().AddProcess(std::move(image))) {
    Desktop& d = desktop();
    clipWnd_ = d.AddForeignWindow(
        pid_,
        [this](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            if (msg == WM_RENDERFORMAT) {
                ++renderRequests;
                if (wParam == CF_UNICODETEXT)
                    RenderText(offered_);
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
    desktop().Remove(clipWnd_);
}

void SimBrowser::Close() {
    if (!closed_)
        desktop().Remove(hwnd_);
    closed_ = true;
}

std::u16string SimBrowser::Title() const {
    if (tabs.empty())
        return {};
    const Tab& tab = tabs[std::min(active, tabs.size() - 1)];
    if (firefoxTitles) {
        if (!tab.isSource)
            return pageTitle + u" \u2014 Mozilla Firefox";
        return tab.titled ? u"http://" + address + u" \u2014 Mozilla Firefox" : u"Mozilla Firefox";
    }
    return tab.isSource ? u"view-source:" + address + u" - Microsoft Edge"
                        : pageTitle + u" - Microsoft Edge";
}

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

SimBrowser::Tab* SimBrowser::TabById(int id) {
    for (Tab& t : tabs)
        if (t.id == id)
            return &t;
    return nullptr;
}

DWORD SimBrowser::Progress(const Tab& tab) const {
    const Desktop& d = desktop();
    DWORD done = tab.loadedMs;
    // Work goes on from the last update or the end of a stall, whichever is later.
    DWORD from =
        static_cast<int32_t>(tab.stallUntil - tab.lastUpdate) > 0 ? tab.stallUntil : tab.lastUpdate;
    if (d.Reached(from))
        done += d.now - from;
    return std::min(done, loadTime);
}

size_t SimBrowser::Loaded(const Tab& tab) const {
    if (!tab.isSource)
        return 0;
    DWORD progress = Progress(tab);
    if (loadTime == 0 || progress >= loadTime)
        return source.size();
    size_t n =
        static_cast<size_t>(static_cast<unsigned long long>(source.size()) * progress / loadTime);
    if (loadStep > 0)
        n -= n % loadStep;
    // A prefix never ends in half a character.
    if (n > 0 && IsHighSurrogate(source[n - 1]))
        --n;
    return n;
}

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
    if (inert || tabs.empty()) {
        if (onShortcut)
            onShortcut(shortcuts.back());
        return;
    }
    Desktop& d = desktop();
    Tab& tab = tabs[active];
    bool notReady =
        tab.isSource && !d.Reached(tab.openedAt + std::min(readyDelay, Desktop::kLongestDelay));
    switch (vk) {
    case kVkU:
        if (viewSourceDisabled)
            break;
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
            tab.selected = tab.isSource || !pageText.empty();
        break;
    case kVkC:
        if (notReady)
            ++lostShortcuts;
        else if (tab.selected)
            Copy(tab);
        break;
    case VK_F4:
        if (tabs.size() > 1 || closesLastTab) {
            if (!tab.isSource)
                ++pageTabsClosed;
            tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(active));
            active = tabs.empty() ? 0 : tabs.size() - 1;
            ++tabsClosed;
            if (tabs.empty())
                Close();
        }
        break;
    }
    if (onShortcut)
        onShortcut(shortcuts.back());
}

void SimBrowser::OpenSourceTab() {
    DWORD now = desktop().now;
    Tab tab;
    tab.isSource = true;
    tab.openedAt = tab.lastUpdate = tab.stallUntil = now;
    tab.id = nextTabId_++;
    tab.titled = !firefoxTitles || firefoxTitleDelay == 0;
    tabs.push_back(tab);
    active = tabs.size() - 1;
    ++tabsOpened;
    if (!tab.titled)
        Later(firefoxTitleDelay, [this, id = tab.id] {
            if (Tab* t = TabById(id))
                t->titled = true;
        });
}

void SimBrowser::Copy(Tab& tab) {
    std::u16string text = tab.isSource ? source.substr(0, Loaded(tab)) : pageText;
    if (tab.isSource && Progress(tab) < loadTime && slowdownPerCopy > 0) {
        // The copy holds the load up: work done so far is kept, the rest waits.
        Desktop& d = desktop();
        tab.loadedMs = Progress(tab);
        tab.lastUpdate = d.now;
        DWORD from = d.Reached(tab.stallUntil) ? d.now : tab.stallUntil;
        tab.stallUntil = from + slowdownPerCopy;
    }
    if (text.empty())
        return; // nothing selected: nothing to copy
    if (copyLatency == 0)
        Land(text, copiesPerCopy);
    else
        Later(copyLatency, [this, text = std::move(text)] { Land(text, copiesPerCopy); });
}

void SimBrowser::Land(const std::u16string& text, int times) {
    for (int i = 0; i < times; ++i) {
        bool copied = delayedRendering ? desktop().CopyDelayed(clipWnd_, CF_UNICODETEXT)
                                       : desktop().CopyText(clipWnd_, text);
        if (copied && delayedRendering)
            offered_ = text;
        if (copied)
            ++copies;
        else
            ++failedCopies;
        if (i + 1 < times && desktop().WaitsOnUs(pid_)) {
            // Its clipboard change is still on its way to our thread: the next copy comes once
            // that has been taken in.
            Later(0, [this, text, rest = times - i - 1] { Land(text, rest); });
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
    if (dead_ || !desktop().CopyDelayed(hwnd_, CF_UNICODETEXT))
        return false;
    offered_ = text;
    return true;
}

LRESULT DelayedRenderer::Handle(UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_RENDERFORMAT:
        ++renderRequests;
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

void DelayedRenderer::Die() {
    if (!dead_)
        desktop().Remove(hwnd_);
    dead_ = true;
}

} // namespace sim
