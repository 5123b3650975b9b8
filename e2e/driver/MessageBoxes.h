// The message boxes a program of the test shows: found by process, read, and dismissed with
// OK, as a user would.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace e2e {

// SourceCapture's message when no source tab showed, word for word, as the driver and the stress
// suite both expect it.
inline constexpr wchar_t kNoSourceTabMessage[] =
    L"The browser did not open the page source, so nothing was copied and no tab was closed.";

// How SourceCapture's messages of a capture that may be incomplete begin.
inline constexpr wchar_t kMayBeIncompleteStart[] = L"The page source may be incomplete: ";

// The characters that SourceCapture's message of a busy machine names (no core was free for
// the browser's work to show whether the load had ended, as with busy loops on every core: the
// copies' text decided); nothing when `text` is not that message.
std::optional<size_t> BusyMachineCharacters(const std::wstring& text);

// A count as the messages write it, grouped by commas in threes ("1,048,576"), and back;
// nothing when `number` is not so written.
std::wstring Grouped(size_t n);
std::optional<size_t> UngroupedNumber(std::wstring_view number);

// The most Ctrl+A, Ctrl+C pairs such a capture sends: its copies are spaced by the time it has
// taken, until none has grown for as long (8 s or more).
inline constexpr int kBusyMachinePairs = 20;

struct MessageBoxSeen {
    HWND dialog = nullptr;
    HWND owner = nullptr; // the window it is modal to
    std::wstring title;
    std::wstring text;        // its static texts, joined by a blank
    bool warningIcon = false; // it shows the system's warning icon (MB_ICONWARNING), as the
                              // screen shows it
};

// The first visible message box of process `pid`; a null dialog when none is shown.
MessageBoxSeen FindMessageBox(DWORD pid);
// Waits up to `timeoutMs` for one; a null dialog when none came.
MessageBoxSeen WaitForMessageBox(DWORD pid, DWORD timeoutMs);
// The box shown now, read again until its warning icon is on the screen (a box is found as
// soon as it is visible, maybe before it is painted) or `timeoutMs` has passed.
MessageBoxSeen PaintedMessageBox(DWORD pid, DWORD timeoutMs = 2000);
// Presses its OK button and waits until it is gone; false when it stayed.
bool DismissMessageBox(const MessageBoxSeen& box);

} // namespace e2e
