#include "Runs.h"

#include "ChainTimer.h"
#include "protocol.h"

#include "../driver/Clipboard.h"
#include "../driver/Text.h"

namespace perf {
namespace {

constexpr double kStepTimeout = 30;
// Long enough for the press's own clipboard notification to have been handled inside the press
// before the timer joins, short against the 250 ms before the capture sends Ctrl+C.
constexpr double kAfterClear = 0.020;

void Require(bool condition, const std::string& what) {
    if (!condition)
        throw e2e::CaseError(what);
}

size_t TextLength(HWND window) {
    return static_cast<size_t>(e2e::Ask(window, WM_GETTEXTLENGTH, 0, 0));
}

std::wstring TextOf(HWND window) {
    std::wstring text(TextLength(window) + 1, L'\0');
    const auto copied = static_cast<size_t>(
        e2e::Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(copied);
    return text;
}

// Ctrl and one key, pressed and released, to the foreground window.
void TypeCtrl(BYTE key) {
    const auto scan = [](BYTE vk) {
        return static_cast<BYTE>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    };
    keybd_event(VK_CONTROL, scan(VK_CONTROL), 0, 0);
    keybd_event(key, scan(key), 0, 0);
    keybd_event(key, scan(key), KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, scan(VK_CONTROL), KEYEVENTF_KEYUP, 0);
}

// The timer must have placed the stand-in's change, and no other change may have passed it.
void RequireUndisturbed(const ChainTimer& timer) {
    if (!timer.CopyTime())
        throw RunDisturbed("the stand-in's clipboard change reached the program before the timer");
    if (timer.OtherChanges() != 0)
        throw RunDisturbed("another clipboard change passed the timer during the capture");
}

} // namespace

CaptureSample MeasureCapture(const std::wstring& exe, const e2e::Browser& browser,
                             const std::wstring& expected, double timeoutSeconds) {
    Require(browser.TabCount() == 1, "the stand-in does not show its page tab alone");
    Require(e2e::EmptyTheClipboard(), "cannot empty the clipboard");
    e2e::Product product(exe);
    const DWORD pid = product.ProcessId();
    browser.Reset();
    Require(e2e::MakeForeground(product.Form()), "Form1 did not become the foreground window");
    CaptureSample sample;
    sample.idle = MemoryOf(pid);
    const DWORD clipboardBefore = GetClipboardSequenceNumber();

    const double press = Now();
    PostMessageW(product.Button(), BM_CLICK, 0, 0);
    // The press empties the clipboard and hears of it at once, inside the press. Passed on by a
    // viewer of another process, that notice would reach SourceCapture only after the press,
    // when the copy may be there already; so the timer joins after the clear.
    Require(
        PollUntil([&] { return GetClipboardSequenceNumber() != clipboardBefore; }, kStepTimeout),
        "the press did not empty the clipboard");
    PollUntil([] { return false; }, kAfterClear);
    ChainTimer timer(ProcessOf(browser.Window()));
    const bool filled =
        PollUntil([&] { return product.MemoLength() == expected.size(); }, timeoutSeconds);
    const double end = Now();
    sample.after = MemoryOf(pid);
    Require(filled, "Memo1 did not reach the page's length in time" + product.Dialogs());
    RequireUndisturbed(timer);
    const std::wstring text = product.MemoText();
    Require(text == expected, "Memo1 is not the page: " + e2e::DescribeDifference(expected, text));
    sample.whole = end - press;
    sample.share = end - *timer.LastCopyTime() - kCloseTabPause;
    sample.copied = *timer.LastCopyTime() - press;
    sample.copies = timer.Copies();
    for (const std::string& shortcut : browser.Shortcuts())
        sample.pairs += shortcut == "Ctrl+A" ? 1 : 0;
    // The capture ends with the source tab closed and the window back to normal.
    Require(
        PollUntil([&] { return browser.TabCount() == 1 && !product.IsTopmost(); }, kStepTimeout),
        "the capture did not close the source tab");
    return sample;
}

CaptureSample MeasureFloor(const std::wstring& exe, const e2e::Browser& browser,
                           const std::wstring& expected, double timeoutSeconds) {
    Require(browser.TabCount() == 1, "the stand-in does not show its page tab alone");
    Require(e2e::EmptyTheClipboard(), "cannot empty the clipboard");
    e2e::ChildProcess floor = e2e::ChildProcess::Start(exe, L"");
    const HWND window = floor.WaitForWindow(kFloorWindowClass, 30000);
    Require(window != nullptr, "the floor showed no window");
    const HWND edit = FindWindowExW(window, nullptr, L"EDIT", nullptr);
    Require(edit != nullptr, "the floor has no edit control");
    const DWORD pid = floor.Id();
    ChainTimer timer(ProcessOf(browser.Window()));
    Require(e2e::MakeForeground(browser.Window()),
            "the stand-in did not become the foreground window");
    CaptureSample sample;
    sample.idle = MemoryOf(pid);

    const double start = Now();
    TypeCtrl('U');
    Require(PollUntil([&] { return browser.SourceReady(); }, timeoutSeconds),
            "the stand-in did not get its source ready");
    sample.ready = Now() - start;
    TypeCtrl('A');
    TypeCtrl('C');
    const bool filled =
        PollUntil([&] { return TextLength(edit) == expected.size(); }, timeoutSeconds);
    const double end = Now();
    sample.after = MemoryOf(pid);
    Require(filled, "the floor's edit control did not reach the page's length in time");
    RequireUndisturbed(timer);
    const std::wstring text = TextOf(edit);
    Require(text == expected,
            "the floor's edit control is not the page: " + e2e::DescribeDifference(expected, text));
    sample.share = end - *timer.CopyTime();
    sample.landed = *timer.CopyTime() - start;
    sample.whole = end - start;
    sample.copies = timer.Copies();

    TypeCtrl(VK_F4);
    Require(PollUntil([&] { return browser.TabCount() == 1; }, kStepTimeout),
            "the stand-in did not close the source tab");
    return sample;
}

double MeasureStartup(const std::wstring& exe, const wchar_t* windowClass) {
    const double start = Now();
    e2e::ChildProcess child = e2e::ChildProcess::Start(exe, L"");
    const DWORD pid = child.Id();
    const bool shown = PollUntil(
        [&] {
            const HWND window = FindWindowW(windowClass, nullptr);
            return window && IsWindowVisible(window) && ProcessOf(window) == pid;
        },
        kStepTimeout);
    const double end = Now();
    Require(shown, "no visible window of class " + e2e::ToUtf8(windowClass) + " appeared");
    // Known to the child, so that it is closed through its window rather than killed.
    child.WaitForWindow(windowClass, 30000);
    child.Stop();
    return end - start;
}

} // namespace perf
