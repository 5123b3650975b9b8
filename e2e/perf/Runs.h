// One measured run each: a capture by SourceCapture, the same copy taken by the floor, and a
// program's start-up. Each starts its program afresh and ends it before returning.
#pragma once

#include "Timing.h"

#include "../driver/Programs.h"

#include <stdexcept>
#include <string>

namespace perf {

// The run was disturbed (a change the timer could not place); running it again is sound.
struct RunDisturbed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CaptureSample {
    double whole = 0;    // from the press (the floor: its Ctrl+U) until the text is in
    double share = 0;    // from the stand-in's last clipboard change until the text is in, less
                         // the fixed pause
    double copied = 0;   // SourceCapture: from the press until the copy it shows landed
    double ready = 0;    // the floor: from Ctrl+U until the stand-in had the whole source ready
    double landed = 0;   // the floor: from Ctrl+U until the whole source was on the clipboard
    int pairs = 0;       // SourceCapture: the Ctrl+A, Ctrl+C pairs the stand-in received
    int copies = 0;      // the stand-in's clipboard changes
    ProcessMemory idle;  // before the press or the keys
    ProcessMemory after; // once the text is in
};

// SourceCapture's fixed pause between Ctrl+F4 and the fill, left out of its share.
inline constexpr double kCloseTabPause = 0.050;

// Starts SourceCapture, presses Button1 as a user's click does (Form1 in front, BM_CLICK) and
// times the capture until Memo1 holds `expected`, which it then checks once. The stand-in
// must show only its page tab. Throws e2e::CaseError, or RunDisturbed.
CaptureSample MeasureCapture(const std::wstring& exe, const e2e::Browser& browser,
                             const std::wstring& expected, double timeoutSeconds);
// Starts the floor and has the stand-in copy its source with the least waiting there can be:
// the measurer types Ctrl+U, asks the stand-in until it has the whole source ready, types
// Ctrl+A, Ctrl+C once, and times it until the floor's edit control holds `expected`; checks it
// once and closes the source tab again with Ctrl+F4.
CaptureSample MeasureFloor(const std::wstring& exe, const e2e::Browser& browser,
                           const std::wstring& expected, double timeoutSeconds);
// From CreateProcess until a visible top-level window of class `windowClass` of the new
// process exists, in seconds; the program is then closed.
double MeasureStartup(const std::wstring& exe, const wchar_t* windowClass);

} // namespace perf
