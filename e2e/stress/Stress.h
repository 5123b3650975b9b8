// What the stress cases share: the run's settings, one case's checks, the stand-in browser
// started with any of its options, SourceCapture's message boxes and a full capture.
#pragma once

#include "../common/Runner.h"
#include "../driver/KeyPressCounter.h"
#include "../driver/KeySentinel.h"
#include "../driver/MessageBoxes.h"
#include "../driver/Programs.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace stress {

struct Config {
    std::wstring self;      // this exe, started again as the viewer host
    std::wstring product;   // SourceCapture.exe
    std::wstring browser;   // the stand-in, MSEdge.exe
    std::wstring neighbour; // e2e_neighbour.exe, the misbehaving programs
    std::wstring page;      // the page every capture takes
    std::wstring logFolder;
    int rounds = 5;
    int captures = 200;
};

using e2e::Case;
using e2e::CaseContext;
using e2e::CaseError;

std::vector<Case> FaultCases(const Config& config);
std::vector<Case> ChainCases(const Config& config);
std::vector<Case> LoadCases(const Config& config);
std::vector<Case> NeighbourCases(const Config& config);

e2e::BrowserOptions OptionsFor(const Config& config, const std::string& logName);

using e2e::DismissMessageBox;
using e2e::FindMessageBox;
using e2e::MessageBoxSeen;

// Button1's click notification posted, not sent: a press that shows a message box does not
// return until the box is closed.
void PostPress(const e2e::Product& product);
// Returns once SourceCapture has handled every message sent to it so far.
void Quiesce(const e2e::Product& product);

// Made before the first case's programs start, so that it never takes the foreground later.
e2e::KeySentinel& Sentinel();
// The presses of U, A, C and F4 on the whole desktop, whichever window they reach.
e2e::KeyPressCounter& Presses();
// Every case starts from the same desktop: no SourceCapture, no stand-in, an empty viewer
// chain and an empty clipboard.
void ResetDesktop(CaseContext& c);

// The page's source as Memo1 shows it.
std::wstring MemoTextOf(const std::wstring& page);

// How long the steps of one press took, in milliseconds from the press.
struct CaptureTiming {
    DWORD pressHandled = 0;   // the press handler returned: the browser found, Ctrl+U sent
    DWORD viewSourceSeen = 0; // the browser had taken Ctrl+U in (seen at a poll)
};

// One press with the browser in front, checked in full: Memo1 holds `expected` exactly, the
// browser got the four shortcuts and nothing else, one tab is left, the form is not topmost
// and shows no message box. `label` starts every failure.
void CaptureAndCheck(CaseContext& c, e2e::Product& product, const e2e::Browser& browser,
                     const std::wstring& expected, const std::string& label,
                     CaptureTiming* timing = nullptr);

// Waits until Memo1 holds `expected`; a failure otherwise.
void WaitForMemo(CaseContext& c, const e2e::Product& product, const std::wstring& expected,
                 const std::string& label);

} // namespace stress
