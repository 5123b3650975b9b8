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
// "http://<address> — Mozilla Firefox" for a source tab). With --title-every the page's
// script counts in its title: "(3) <page title> - Microsoft Edge".
//
// Processes: every source tab has a renderer of its own, MSEdgeRenderer.exe (a program with no
// window, beside MSEdge.exe), a child of the main process (with --firefox one content process,
// started with the window, serves every source tab). A renderer spins one core while its tab's
// source loads (--load-time, --line-cost-per-mib) and while it makes a copy
// (--copy-latency-per-mib, which also pauses the load by as much), idles otherwise, and ends
// with its tab or with the main process. The stalled load of --load-stalls leaves its renderer at
// work for good.
//
// Copies: beside CF_UNICODETEXT each copy carries "HTML Format" (Version:0.9, StartHTML,
// EndHTML, StartFragment, EndFragment, SourceURL, then the markup): from a source tab SourceURL
// "view-source:http://<address>" and the source view's table as Chromium copies it, one row per
// line, <tr><td class="line-content">LINE</td></tr> (browsermodel/SourceView); from the
// page tab SourceURL "http://<address>" and the page's own markup (its <body>'s, a <pre> with
// --not-html).
//
// Options of the page and the browser (see BrowserOptions): --not-html (a text/plain or JSON
// source), --title-every <ms> (a title changed by script), --page-keeps-ctrl-u (the page tab
// keeps Ctrl+U: nothing opens), --close-ignored <n> (each source tab ignores its first n
// Ctrl+F4), --focus-late <ms> (for that long after a source tab opened, its title shown, the
// keys Ctrl+A, Ctrl+C, Ctrl+F4 reach the page tab), --line-cost-per-mib <ms> (the load and a
// whole copy take that much longer per MiB of the longest line), --close-forgets-opener (see
// the tabs below).
//
// Tabs, as Edge's: a tab opens right after the active one (its opener); closing the active tab
// brings its opener back unless the user switched tabs since (a click, kMsgActivateTab) or
// with --close-forgets-opener; else the tab after it comes forward, or the one before it when
// it was the last.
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
// Result: the number of renderer processes running for the open source tabs (1 with --firefox:
// its content process).
inline constexpr UINT kMsgRendererCount = WM_APP + 13;
// wParam: a 0-based tab index. Result: the process id of that source tab's renderer, or 0 when
// it is no source tab or has none.
inline constexpr UINT kMsgRendererOfTab = WM_APP + 14;
// Result: 1 while a renderer is told to work (a source loading or a copy being made), else 0.
inline constexpr UINT kMsgRendererWorking = WM_APP + 15;
// Result: the number of key messages of keys other than Ctrl, Shift and Alt (each down and
// each up).
inline constexpr UINT kMsgMainKeyEventCount = WM_APP + 16;
// Opens a source tab of another page (titled "view-source:localhost/other.html"), as the user
// would, right after the tab in front, and brings it forward. Result: the number of tabs.
inline constexpr UINT kMsgOpenOtherSource = WM_APP + 17;

} // namespace standin
