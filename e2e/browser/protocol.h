// How a driver talks to the stand-in browser (MSEdge.exe) while it runs.
//
// Find the main window with FindWindowW(kMainWindowClass, nullptr), then SendMessageW it
// one of the messages below. Every argument and result is a plain integer, so the messages
// work across processes; unused parameters are 0.
//
// A "shortcut" is one press (key down) of a non-modifier key, recorded with the modifiers
// held at that moment: Ctrl+U is ShortcutCode('U', kModCtrl). The record keeps them in the
// order received, also with --inert, until kMsgReset.
//
// The window's title follows the active tab as Edge's does: "<page title> - Microsoft Edge"
// for the page tab, "view-source:<address> - Microsoft Edge" for a source tab (with
// --firefox: "<page title> — Mozilla Firefox", then "Mozilla Firefox" and later
// "http://<address> — Mozilla Firefox" for a source tab).
#pragma once

#include <windows.h>

namespace standin {

// Window class of the browser's main (top-level, unowned, visible) window.
inline constexpr wchar_t kMainWindowClass[] = L"SourceCaptureStandInBrowser";

// Modifier bits, the high word of a shortcut code.
inline constexpr WORD kModCtrl = 0x1;
inline constexpr WORD kModShift = 0x2;
inline constexpr WORD kModAlt = 0x4;

constexpr DWORD ShortcutCode(BYTE vk, WORD modifiers) {
    return static_cast<DWORD>(vk) | (static_cast<DWORD>(modifiers) << 16);
}

// Result: the number of open tabs, the page tab included (1 when only the page is open).
inline constexpr UINT kMsgTabCount = WM_APP + 1;
// Result: the number of shortcuts recorded.
inline constexpr UINT kMsgShortcutCount = WM_APP + 2;
// wParam: a 0-based index into the record. Result: ShortcutCode(vk, modifiers) of that
// shortcut, or 0 when the index is past the end.
inline constexpr UINT kMsgShortcutAt = WM_APP + 3;
// Forgets the record (shortcuts, key event count, copy count); the tabs stay. Result: 1.
inline constexpr UINT kMsgReset = WM_APP + 4;
// Result: the 0-based index of the active tab (0 is the page tab while it is open); -1 when
// every tab is closed.
inline constexpr UINT kMsgActiveTab = WM_APP + 5;
// Result: the number of key messages received (each key down and each key up, modifiers
// included).
inline constexpr UINT kMsgKeyEventCount = WM_APP + 6;
// Result: the number of times text was put on the clipboard (two per Ctrl+C with
// --double-copy).
inline constexpr UINT kMsgCopyCount = WM_APP + 7;
// Result: 1 while the user's page tab is open, 0 once a Ctrl+F4 has closed it.
inline constexpr UINT kMsgPageTabOpen = WM_APP + 8;
// Result: 1 when Ctrl+A, Ctrl+C typed now would copy the whole source: the active tab is a
// source tab that takes keys and has loaded all of it.
inline constexpr UINT kMsgSourceReady = WM_APP + 9;
// Result: what is still to come: source tabs asked for and not yet open, plus copies made and
// not yet on the clipboard (with --source-delay, --copy-latency).
inline constexpr UINT kMsgPendingCount = WM_APP + 10;
// Result: the number of source tabs opened since the last kMsgReset.
inline constexpr UINT kMsgSourceTabsOpened = WM_APP + 11;
// wParam: a 0-based tab index. Brings that tab to the front, as a click on it does. Result: 1,
// or 0 when there is no such tab.
inline constexpr UINT kMsgActivateTab = WM_APP + 12;

} // namespace standin
