#include "ClipboardWriter.h"

#include <cstring>

namespace standin {
namespace {

constexpr wchar_t kOwnerClass[] = L"SourceCaptureStandInClipboardOwner";
// Another program (a clipboard viewer reading our last change) may hold the clipboard briefly.
constexpr int kOpenAttempts = 100;
constexpr DWORD kOpenRetryMs = 10;

class OpenClipboardScope {
public:
    explicit OpenClipboardScope(HWND owner) {
        for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
            open_ = OpenClipboard(owner) != FALSE;
            if (!open_)
                Sleep(kOpenRetryMs);
        }
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    ~OpenClipboardScope() {
        if (open_)
            CloseClipboard();
    }
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
};

e2e::UniqueGlobal CopyToGlobal(std::wstring_view text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    e2e::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory)
        return memory;
    auto* target = static_cast<wchar_t*>(GlobalLock(memory.get()));
    if (!target)
        return e2e::UniqueGlobal();
    std::memcpy(target, text.data(), text.size() * sizeof(wchar_t));
    target[text.size()] = L'\0';
    GlobalUnlock(memory.get());
    return memory;
}

} // namespace

bool ClipboardWriter::Create(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kOwnerClass;
    RegisterClassExW(&wc);
    owner_.reset(CreateWindowExW(0, kOwnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 instance, nullptr));
    return static_cast<bool>(owner_);
}

bool ClipboardWriter::Put(std::wstring_view text) {
    e2e::UniqueGlobal memory = CopyToGlobal(text);
    if (!memory)
        return false;
    OpenClipboardScope clipboard(owner_.get());
    if (!clipboard.IsOpen() || !EmptyClipboard())
        return false;
    if (!SetClipboardData(CF_UNICODETEXT, memory.get()))
        return false;
    memory.release(); // the clipboard owns it now
    return true;
}

} // namespace standin
