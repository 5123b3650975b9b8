/*
 * Puts a copy's text, and optionally an HTML version of it, on the Windows clipboard as one change
 * of owner. Create must succeed before Put, since it makes the owner window and registers the HTML
 * format that Put uses. Put returns false on failure, after retrying while the clipboard is held
 * elsewhere.
 */
#include "ClipboardWriter.h"

#include <cstring>
#include <functional>

namespace standin {
namespace {

constexpr wchar_t kOwnerClass[] = L"SourceCaptureStandInClipboardOwner";
// Another program (a clipboard viewer reading our last change) may hold the clipboard briefly.
constexpr int kOpenAttempts = 100;
constexpr DWORD kOpenRetryMs = 10;

// Opened by the stand-in's window, with a few tries while another program holds it.
bool Retried(const std::function<bool()>& attempt) {
    // Blocks the calling thread between tries: 100 tries with 10 ms sleeps give up after roughly a
    // second.
    for (int i = 0; i < kOpenAttempts; ++i) {
        if (attempt())
            return true;
        Sleep(kOpenRetryMs);
    }
    return false;
}

e2e::UniqueGlobal CopyToGlobal(std::wstring_view text) {
    // Room for the terminator that CF_UNICODETEXT needs: "ab" takes (2 + 1) * 2 = 6 bytes.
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

e2e::UniqueGlobal BytesToGlobal(std::string_view bytes) {
    e2e::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1));
    if (!memory)
        return memory;
    auto* target = static_cast<char*>(GlobalLock(memory.get()));
    if (!target)
        return e2e::UniqueGlobal();
    std::memcpy(target, bytes.data(), bytes.size());
    target[bytes.size()] = '\0';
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
    // The result is not checked here; without the class, the window creation below fails and
    // Create returns false.
    RegisterClassExW(&wc);
    owner_.reset(CreateWindowExW(0, kOwnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 instance, nullptr));
    htmlFormat_ = RegisterClipboardFormatW(L"HTML Format");
    return owner_ && htmlFormat_ != 0;
}

bool ClipboardWriter::Put(std::wstring_view text, std::string_view html) {
    // Both blocks are filled before the clipboard is opened, so a failed allocation leaves its old
    // contents in place.
    e2e::UniqueGlobal memory = CopyToGlobal(text);
    e2e::UniqueGlobal htmlMemory = html.empty() ? e2e::UniqueGlobal() : BytesToGlobal(html);
    if (!memory || (!html.empty() && !htmlMemory))
        return false;
    winapi::OpenedClipboard clipboard(owner_.get(), Retried);
    if (!clipboard || !EmptyClipboard())
        return false;
    if (!SetClipboardData(CF_UNICODETEXT, memory.get()))
        return false;
    memory.release(); // the clipboard owns it now
    if (htmlMemory) {
        // On failure the text set above stays on the clipboard, and htmlMemory keeps its block.
        if (!SetClipboardData(htmlFormat_, htmlMemory.get()))
            return false;
        htmlMemory.release();
    }
    return true;
}

} // namespace standin
