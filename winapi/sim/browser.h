// Other programs of the simulated desktop that the capture meets: the browser it drives and
// an ordinary program that copies text.
#pragma once

#include "desktop.h"

#include <functional>
#include <string>
#include <vector>

namespace sim {

// "MSEdge.exe": a top-level window with tabs that reacts to the shortcuts it receives as the
// foreground window. Ctrl+U opens a tab with the page's source and makes it active, Ctrl+A
// selects it, Ctrl+C copies the selection as CF_UNICODETEXT through a hidden window of its
// own, Ctrl+F4 closes the active tab (never the last one).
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

    std::u16string source;
    int copiesPerCopy = 1; // 2: the copy raises two clipboard changes
    // Runs after each shortcut is taken in, e.g. to have another program act meanwhile.
    std::function<void(const std::string&)> onShortcut;
    bool inert = false; // takes the keys in but does nothing

    struct Tab {
        bool isSource;
        bool selected;
    };
    std::vector<Tab> tabs{{false, false}};
    size_t active = 0;
    std::vector<std::string> shortcuts; // "Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4", in order
    int tabsOpened = 0;
    int tabsClosed = 0;
    int copies = 0;       // clipboard changes made
    int failedCopies = 0; // copies that found the clipboard held

private:
    void OnKey(BYTE vk, DWORD flags);
    void Shortcut(BYTE vk);
    DWORD pid_;
    HWND hwnd_;
    HWND clipWnd_;
    bool ctrl_ = false;
    bool closed_ = false;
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

private:
    DWORD pid_;
    HWND hwnd_;
};

} // namespace sim
