#include "Programs.h"

#include "Text.h"
#include "Wait.h"

#include "../browser/protocol.h"

namespace e2e {
namespace {

struct ChildQuery {
    const wchar_t* windowClass;
    HWND found;
};

// The comparison ignores case because the system reports its own controls as "Button" and "Edit",
// while the callers ask for BUTTON and EDIT. Returning FALSE ends the enumeration, so the first
// match is kept.
BOOL CALLBACK MatchChild(HWND hwnd, LPARAM lParam) {
    auto& query = *reinterpret_cast<ChildQuery*>(lParam);
    wchar_t name[64];
    if (GetClassNameW(hwnd, name, 64) && lstrcmpiW(name, query.windowClass) == 0) {
        query.found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindChild(HWND parent, const wchar_t* windowClass) {
    ChildQuery query{windowClass, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

// Uses WM_GETTEXT because GetWindowTextW does not fetch an edit control's text from another
// process.
std::wstring WindowText(HWND window) {
    const auto length = static_cast<size_t>(Ask(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    const auto copied = static_cast<size_t>(
        Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    // The text can change between the two messages. With a length of 5 the buffer holds 6, one for
    // the terminating null; if the text has shrunk to 3, copied is 3 and the string is cut to
    // that.
    text.resize(std::min(copied, length));
    return text;
}

struct DialogQuery {
    DWORD pid;
    std::string texts;
};

// GetWindowTextW sends no message to another process's window, so a program that is stuck cannot
// block the failure report.
BOOL CALLBACK AddChildText(HWND hwnd, LPARAM lParam) {
    wchar_t text[512];
    auto& texts = *reinterpret_cast<std::string*>(lParam);
    if (GetWindowTextW(hwnd, text, 512) > 0) {
        texts += ' ';
        texts += Printable(text, 200);
    }
    return TRUE;
}

// #32770 is the system's dialog class, which message boxes use. A longer class name is cut to 15
// characters and still cannot match. Going on after a match collects several boxes, as in "message
// box: OK Text; message box: OK Other".
BOOL CALLBACK AddDialog(HWND hwnd, LPARAM lParam) {
    auto& query = *reinterpret_cast<DialogQuery*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[16];
    if (pid == query.pid && IsWindowVisible(hwnd) && GetClassNameW(hwnd, name, 16) &&
        lstrcmpW(name, L"#32770") == 0) {
        std::string texts;
        EnumChildWindows(hwnd, AddChildText, reinterpret_cast<LPARAM>(&texts));
        query.texts += (query.texts.empty() ? "" : "; ") + std::string("message box:") + texts;
    }
    return TRUE;
}

} // namespace

// The window's answer comes back in result, apart from the call's own success, so an answer of 0
// is not mistaken for a timeout.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &result))
        throw CaseError("window " + std::to_string(reinterpret_cast<uintptr_t>(window)) +
                        " did not answer message 0x" + std::to_string(message));
    return static_cast<LRESULT>(result);
}

Product::Product(const std::wstring& exe) : process_(ChildProcess::Start(exe, L"")) {
    form_ = process_.WaitForWindow(L"TForm1", kStartTimeoutMs);
    if (!form_)
        throw CaseError("no visible TForm1 window appeared");
    // The children are looked up once, without waiting, so they must exist by the time the form is
    // visible.
    button_ = FindChild(form_, L"BUTTON");
    memo_ = FindChild(form_, L"EDIT");
    if (!button_ || !memo_)
        throw CaseError("the form has no BUTTON or no EDIT child");
}

bool Product::IsTopmost() const {
    return (GetWindowLongW(form_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

size_t Product::MemoLength() const {
    return static_cast<size_t>(Ask(memo_, WM_GETTEXTLENGTH, 0, 0));
}

std::wstring Product::MemoText() const {
    return WindowText(memo_);
}

// Builds the WM_COMMAND a button sends its parent: control id in the low word, BN_CLICKED in the
// high word. As it is sent, a handler that stays in a modal message box makes Ask throw after its
// 60 s.
void Product::Press() {
    const WPARAM command = MAKEWPARAM(GetDlgCtrlID(button_), BN_CLICKED);
    Ask(form_, WM_COMMAND, command, reinterpret_cast<LPARAM>(button_));
}

void Product::PostPress() const {
    const WPARAM command = MAKEWPARAM(GetDlgCtrlID(button_), BN_CLICKED);
    PostMessageW(form_, WM_COMMAND, command, reinterpret_cast<LPARAM>(button_));
}

bool Product::ClickFromOwnWindow() const {
    if (!MakeForeground(form_))
        return false;
    PostMessageW(button_, BM_CLICK, 0, 0);
    return true;
}

std::wstring Product::Caption() const {
    return WindowText(form_);
}

// A message box is a top-level window owned by the form, not its child, hence EnumWindows.
std::string Product::Dialogs() const {
    DialogQuery query{process_.Id(), {}};
    EnumWindows(AddDialog, reinterpret_cast<LPARAM>(&query));
    return query.texts;
}

Browser::Browser(const std::wstring& exe, const BrowserOptions& options) {
    std::wstring arguments = L"--page \"" + options.page + L"\"";
    if (!options.log.empty())
        arguments += L" --log \"" + options.log + L"\"";
    if (options.doubleCopy)
        arguments += L" --double-copy";
    if (options.inert)
        arguments += L" --inert";
    // Each item is quoted by itself, so {L"--source-delay", L"150"} becomes "--source-delay" "150"
    // and a text with blanks stays one argument.
    for (const std::wstring& argument : options.behaviour)
        arguments += L" \"" + argument + L"\"";
    process_ = ChildProcess::Start(exe, arguments);
    window_ = process_.WaitForWindow(standin::kMainWindowClass, kStartTimeoutMs);
    if (!window_)
        throw CaseError("the stand-in browser showed no window");
}

LRESULT Browser::Ask(UINT message, WPARAM wParam) const {
    return e2e::Ask(window_, message, wParam, 0);
}

int Browser::TabCount() const {
    return static_cast<int>(Ask(standin::kMsgTabCount));
}

int Browser::ActiveTab() const {
    return static_cast<int>(Ask(standin::kMsgActiveTab));
}

int Browser::CopyCount() const {
    return static_cast<int>(Ask(standin::kMsgCopyCount));
}

int Browser::KeyEventCount() const {
    return static_cast<int>(Ask(standin::kMsgKeyEventCount));
}

int Browser::MainKeyEventCount() const {
    return static_cast<int>(Ask(standin::kMsgMainKeyEventCount));
}

int Browser::ShortcutCount() const {
    return static_cast<int>(Ask(standin::kMsgShortcutCount));
}

// The count is read first, so a shortcut that arrives during the loop is left out. Each code holds
// the modifiers in its high word and the key in its low byte; the fixed order Ctrl, Shift, Alt
// lets cases compare the names as plain strings.
std::vector<std::string> Browser::Shortcuts() const {
    std::vector<std::string> shortcuts;
    const auto count = static_cast<WPARAM>(Ask(standin::kMsgShortcutCount));
    for (WPARAM i = 0; i < count; ++i) {
        const auto code = static_cast<DWORD>(Ask(standin::kMsgShortcutAt, i));
        const WORD modifiers = HIWORD(code);
        shortcuts.push_back(std::string(modifiers & standin::kModCtrl ? "Ctrl+" : "") +
                            (modifiers & standin::kModShift ? "Shift+" : "") +
                            (modifiers & standin::kModAlt ? "Alt+" : "") + KeyName(LOBYTE(code)));
    }
    return shortcuts;
}

bool Browser::PageTabOpen() const {
    return Ask(standin::kMsgPageTabOpen) != 0;
}

bool Browser::SourceReady() const {
    return Ask(standin::kMsgSourceReady) != 0;
}

int Browser::PendingCount() const {
    return static_cast<int>(Ask(standin::kMsgPendingCount));
}

int Browser::SourceTabsOpened() const {
    return static_cast<int>(Ask(standin::kMsgSourceTabsOpened));
}

int Browser::RendererCount() const {
    return static_cast<int>(Ask(standin::kMsgRendererCount));
}

DWORD Browser::RendererOfTab(int index) const {
    return static_cast<DWORD>(Ask(standin::kMsgRendererOfTab, static_cast<WPARAM>(index)));
}

bool Browser::RendererWorking() const {
    return Ask(standin::kMsgRendererWorking) != 0;
}

bool Browser::ActivateTab(int index) const {
    return Ask(standin::kMsgActivateTab, static_cast<WPARAM>(index)) != 0;
}

// Success means the reply is exactly one more than the count before, so no other tab may open or
// close between the two messages.
bool Browser::OpenOtherPagesSourceTab() const {
    const int before = TabCount();
    return Ask(standin::kMsgOpenOtherSource) == before + 1;
}

std::wstring Browser::Title() const {
    return WindowText(window_);
}

void Browser::Reset() const {
    Ask(standin::kMsgReset);
}

bool MakeForeground(HWND window, DWORD timeoutMs) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    return WaitUntil(
        [&] {
            if (GetForegroundWindow() != window) {
                SetForegroundWindow(window);
                // The request may be refused or take effect later, so the next poll judges it, and
                // asks again if need be.
                return false;
            }
            GUITHREADINFO info{};
            info.cbSize = sizeof(info);
            // Being in front is not enough for keys to arrive: the window must be active and the
            // focus on it or a descendant. With no focus yet, IsChild gets null and the wait goes
            // on.
            return GetGUIThreadInfo(thread, &info) && info.hwndActive == window &&
                   (info.hwndFocus == window || IsChild(window, info.hwndFocus));
        },
        timeoutMs);
}

} // namespace e2e
