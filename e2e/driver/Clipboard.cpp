#include "Clipboard.h"

#include "Wait.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace e2e {
namespace {

constexpr wchar_t kDriverClass[] = L"SourceCaptureE2EDriver";
constexpr wchar_t kViewerClass[] = L"SourceCaptureE2EViewer";
// Another program may be reading the clipboard for a moment.
constexpr DWORD kOpenTimeoutMs = 5000;

// Registering a name a second time fails and returns 0, which the callers ignore: the class from
// the first call stays and serves later windows.
ATOM RegisterClassOnce(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

// Opened by the driver's window, waiting (and taking in messages) while another program holds
// the clipboard.
class OpenedClipboard : public winapi::OpenedClipboard {
public:
    OpenedClipboard()
        : winapi::OpenedClipboard(DriverWindow(),
                                  [](auto attempt) { return WaitUntil(attempt, kOpenTimeoutMs); }) {
    }
};

} // namespace

HWND DriverWindow() {
    // Made on the first call, and owned by that call's thread. When making it throws, the static
    // stays unset and the next call tries again.
    static UniqueWindow window = [] {
        RegisterClassOnce(kDriverClass, DefWindowProcW);
        UniqueWindow made(CreateWindowExW(0, kDriverClass, L"SourceCapture e2e driver", WS_POPUP, 0,
                                          0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                                          nullptr));
        if (!made)
            throw std::runtime_error("cannot make the driver's window");
        return made;
    }();
    return window.get();
}

bool CopyText(const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory)
        return false;
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    OpenedClipboard clipboard;
    if (!clipboard || !EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        return false;
    }
    return true;
}

bool EmptyTheClipboard() {
    OpenedClipboard clipboard;
    return clipboard && EmptyClipboard();
}

int ClipboardFormatCount() {
    return CountClipboardFormats();
}

std::wstring ClipboardText() {
    OpenedClipboard clipboard;
    if (!clipboard)
        return {};
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (!text)
        return {};
    std::wstring copy(text);
    GlobalUnlock(data);
    return copy;
}

std::string ClipboardHtml() {
    const UINT format = RegisterClipboardFormatW(L"HTML Format");
    OpenedClipboard clipboard;
    if (!format || !clipboard)
        return {};
    HANDLE data = GetClipboardData(format);
    const auto* bytes = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (!bytes)
        return {};
    // Up to its terminating NUL, within the block.
    const size_t size = GlobalSize(data);
    std::string copy(bytes, strnlen(bytes, size));
    GlobalUnlock(data);
    return copy;
}

// Stops at the first problem found. The offsets are checked for digits, range and order before the
// marks are compared, because the compare and substr calls at the end rely on them. The fragment
// is filled in only when everything holds.
HtmlFlavour ParseHtmlFlavour(const std::string& bytes) {
    HtmlFlavour flavour;
    std::map<std::string, std::string> fields;
    size_t at = 0;
    // Header lines are "Name:value"; the markup begins at the first "<".
    while (at < bytes.size() && bytes[at] != '<') {
        const size_t end = bytes.find("\r\n", at);
        // Sought from the start of the line, so a colon beyond the line's end means this line has
        // none. Only the first one splits: SourceURL:a:b has the value a:b.
        const size_t colon = bytes.find(':', at);
        if (end == std::string::npos || colon == std::string::npos || colon > end) {
            flavour.problem = "a header line without a colon at byte " + std::to_string(at);
            return flavour;
        }
        if (fields.empty() && bytes.compare(at, colon - at, "Version") != 0) {
            flavour.problem = "the header does not begin with Version";
            return flavour;
        }
        fields[bytes.substr(at, colon - at)] = bytes.substr(colon + 1, end - colon - 1);
        at = end + 2;
    }
    flavour.version = fields["Version"];
    // A missing field reads as an empty string. That is accepted for SourceURL but reported for an
    // offset.
    flavour.sourceUrl = fields["SourceURL"];
    size_t offsets[4];
    const char* names[4] = {"StartHTML", "StartFragment", "EndFragment", "EndHTML"};
    for (int i = 0; i < 4; ++i) {
        const std::string& value = fields[names[i]];
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
            flavour.problem = std::string("no number for ") + names[i];
            return flavour;
        }
        offsets[i] = std::stoul(value);
        if (offsets[i] > bytes.size() || (i > 0 && offsets[i] < offsets[i - 1])) {
            flavour.problem = std::string(names[i]) + " out of order or past the end";
            return flavour;
        }
    }
    // With StartFragment at 150, the 20-byte start mark must fill bytes 130 to 149; EndFragment
    // must be the offset of the end mark's first byte.
    const std::string startMark = "<!--StartFragment-->", endMark = "<!--EndFragment-->";
    if (offsets[3] != bytes.size())
        flavour.problem = "EndHTML is " + std::to_string(offsets[3]) + ", the flavour has " +
                          std::to_string(bytes.size()) + " bytes";
    else if (offsets[0] != at || bytes.compare(offsets[0], 5, "<html") != 0)
        flavour.problem = "StartHTML does not point at <html";
    else if (offsets[1] < startMark.size() ||
             bytes.compare(offsets[1] - startMark.size(), startMark.size(), startMark) != 0)
        flavour.problem = "StartFragment does not follow the StartFragment comment";
    else if (bytes.compare(offsets[2], endMark.size(), endMark) != 0)
        flavour.problem = "EndFragment is not at the EndFragment comment";
    else
        flavour.fragment = bytes.substr(offsets[1], offsets[2] - offsets[1]);
    return flavour;
}

ClipboardViewer::ClipboardViewer() {
    RegisterClassOnce(kViewerClass, ViewerWindowProc<ClipboardViewer>);
    window_.reset(CreateWindowExW(0, kViewerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this));
    if (!window_)
        throw std::runtime_error("cannot make the clipboard viewer's window");
    // The join sends WM_DRAWCLIPBOARD at once; the next viewer is known only after it returns.
    next_ = SetClipboardViewer(window_.get());
}

// window_ is destroyed only after this body, so the window still exists when it leaves the chain.
// The system links next_ in its place, which is why next_ must be kept current.
ClipboardViewer::~ClipboardViewer() {
    if (window_)
        ChangeClipboardChain(window_.get(), next_);
}

void ClipboardViewer::OnDrawClipboard(WPARAM wParam, LPARAM lParam) {
    // During the join next_ is still null, so that notification is counted but not passed on.
    ++notifications_;
    if (next_)
        SendMessageW(next_, WM_DRAWCLIPBOARD, wParam, lParam);
}

LRESULT ClipboardViewer::OnChangeCbChain(WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(wParam) == next_)
        next_ = reinterpret_cast<HWND>(lParam);
    else if (next_)
        SendMessageW(next_, WM_CHANGECBCHAIN, wParam, lParam);
    return 0;
}

} // namespace e2e
