// How the stress program talks to e2e_neighbour.exe, a program beside SourceCapture that
// misbehaves on request.
//
// Each neighbour shows no window of its own but for the ones it is asked to make; its control
// window (class kControlClass, a hidden top-level window) is made last, once the neighbour is
// ready, and takes the messages below. Arguments and results are plain integers.
#pragma once

#include <windows.h>

namespace neighbour {

inline constexpr wchar_t kControlClass[] = L"SourceCaptureStressNeighbour";

// A wait given as milliseconds that never ends.
inline constexpr DWORD kForever = INFINITE;

// Sent. Result: the WM_DRAWCLIPBOARD messages its viewer has received (the one of the join
// included), or -1 when it is no viewer.
inline constexpr UINT kMsgNotifications = WM_APP + 1;
// Posted. wParam: milliseconds (kForever: for good). The neighbour's only thread stops taking
// messages for that long, as a program that hangs.
inline constexpr UINT kMsgHang = WM_APP + 2;
// Posted. Puts the text of the command line on the clipboard with delayed rendering (the data
// promised, not given), then hangs for the --hang time of the command line; with --die it
// ends its process instead of waking up. Once awake it renders the text when asked.
inline constexpr UINT kMsgDelayedCopy = WM_APP + 3;
// Sent. Result: the windows it made for --windows.
inline constexpr UINT kMsgWindowCount = WM_APP + 4;
// Sent. Result: the window its viewer passes notifications on to, or 0.
inline constexpr UINT kMsgNext = WM_APP + 5;
// Sent. Result: the clipboard's sequence number when its viewer last received
// WM_DRAWCLIPBOARD (0 before the first), so whether it has heard of the clipboard as it is.
inline constexpr UINT kMsgLastHeard = WM_APP + 6;

} // namespace neighbour
