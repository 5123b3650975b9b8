#include "browser.h"

namespace sim {

namespace {
constexpr BYTE kVkU = 0x55, kVkA = 0x41, kVkC = 0x43;
bool IsCtrl(BYTE vk) {
    return vk == VK_CONTROL || vk == 0xA2 || vk == 0xA3;
}
} // namespace

SimBrowser::SimBrowser(std::u16string src, std::u16string image)
    : source(std::move(src)), pid_(desktop().AddProcess(std::move(image))) {
    Desktop& d = desktop();
    clipWnd_ = d.AddForeignWindow(pid_, {}, false);
    hwnd_ = d.AddForeignWindow(pid_);
    d.Get(hwnd_).onKey = [this](BYTE vk, DWORD flags) { OnKey(vk, flags); };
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
    if (inert) {
        if (onShortcut)
            onShortcut(shortcuts.back());
        return;
    }
    Tab& tab = tabs[active];
    switch (vk) {
    case kVkU:
        tabs.push_back({true, false});
        active = tabs.size() - 1;
        ++tabsOpened;
        break;
    case kVkA:
        tab.selected = tab.isSource;
        break;
    case kVkC:
        if (tab.isSource && tab.selected)
            for (int i = 0; i < copiesPerCopy; ++i) {
                if (desktop().CopyText(clipWnd_, source))
                    ++copies;
                else
                    ++failedCopies;
            }
        break;
    case VK_F4:
        if (tabs.size() > 1) {
            tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(active));
            active = tabs.size() - 1;
            ++tabsClosed;
        }
        break;
    }
    if (onShortcut)
        onShortcut(shortcuts.back());
}

OtherProgram::OtherProgram() : pid_(desktop().AddProcess(u"C:\\Windows\\System32\\notepad.exe")) {
    hwnd_ = desktop().AddForeignWindow(pid_);
    desktop().Get(hwnd_).onKey = [this](BYTE vk, DWORD flags) {
        if (!(flags & KEYEVENTF_KEYUP))
            keysDown.push_back(vk);
    };
}

OtherProgram::~OtherProgram() {
    desktop().Remove(hwnd_);
}

} // namespace sim
