// The probe table: sequences of Win32 calls whose outcome the product's timing rests on, each
// with the outcome that Wine gives. Our side of a row makes its calls through the Win32 API;
// another program acts through `Other`. The probe program (main.cpp, run under Wine by
// run_e2e.sh) checks every row with a second process as the other program; tests/test_Probe
// checks the same rows against the simulated desktop with an actor as the other program. A
// row whose outcome differs from the table's fails where it ran, with both outcomes printed.
#pragma once

#include "winapi/winapi.h"

#include <optional>
#include <string>
#include <vector>

namespace probe {

// The text that the other program copies, and the key the rows send (F13: no program acts on
// it).
inline constexpr char16_t kOtherText[] = u"the other program's copy";
inline constexpr BYTE kProbeKey = 0x7C;

// Another program with a top-level window of its own. Each action starts in that program at
// once and goes on there; the row reads what came of it.
class Other {
public:
    virtual ~Other() = default;
    virtual HWND Window() = 0;
    // Forgets what it did and what reached it.
    virtual void Reset() = 0;
    // It sends `msg` to `to` with SendMessageW.
    virtual void Send(HWND to, UINT msg) = 0;
    // What that SendMessageW returned, once it has returned. `busy`: our thread must take in
    // nothing while it asks.
    virtual std::optional<LRESULT> Answer(bool busy) = 0;
    // It copies kOtherText as a program's Ctrl+C does: opens the clipboard with its window,
    // empties it, sets CF_UNICODETEXT and closes it.
    virtual void Copy() = 0;
    // Once that copy has ended: whether it succeeded.
    virtual std::optional<bool> Copied(bool busy) = 0;
    // It copies kOtherText for delayed rendering: it offers CF_UNICODETEXT and makes the
    // text when someone reads it (WM_RENDERFORMAT). Copied tells when that copy has ended.
    virtual void CopyLate() = 0;
    // Its thread takes in nothing for `ms` from now (it returns once that has begun).
    virtual void Hang(DWORD ms) = 0;
    // GetTickCount when its last hang ended, once it has (our thread may wait for that).
    virtual std::optional<DWORD> HangEnded() = 0;
    // How many key-down events of kProbeKey reached its window.
    virtual int KeysDown() = 0;
};

struct Row {
    const char* name;
    const char* wine; // the outcome under Wine
    std::string (*run)(Other&);
};
const std::vector<Row>& Rows();

// The line that reports a row's outcome where it ran (`where`: "Wine", "the simulation").
std::string Report(const Row& row, const std::string& outcome, const char* where);

} // namespace probe
