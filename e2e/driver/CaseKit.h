// What the driver's cases share: the desktop every case starts from, the sentinel and the key
// counter made before the first case's programs, and the stand-in started for a case.
#pragma once

#include "Cases.h"
#include "KeyPressCounter.h"
#include "KeySentinel.h"
#include "Programs.h"

#include <string>
#include <vector>

namespace e2e {

// The main keys of the four shortcuts of a capture.
inline const std::vector<BYTE> kCaptureKeys{'U', 'A', 'C', VK_F4};
// Long enough for a key already sent to reach a window that is idle in its message loop.
inline constexpr DWORD kNothingMoreMs = 300;

// Both are made before the programs of the first case start, so that the sentinel's window
// never takes the foreground from them; the demonstration runs without them.
KeySentinel& Sentinel();
bool HaveSentinel();
KeyPressCounter& Presses();
bool HavePresses();

// Every case starts from the same desktop: no stand-in running, an empty clipboard.
void ResetDesktop(CaseContext& c);
// A capture that said the machine was too busy to tell the end of the load (naming `busy`
// characters) shows the source or a prefix of it; says so in the run's output, after `label`.
void ExpectBusyMachinePrefix(CaseContext& c, size_t busy, const std::wstring& source,
                             const std::wstring& shown, const std::string& label);
// Returns once the product has handled every message sent to it so far, the clipboard
// notifications among them (its thread answers a message only between handlers), and the
// keyboard input it made meanwhile has been taken in.
void Quiesce(const Product& product);

// The user has a source tab of their own open: the driver types Ctrl+U into the browser itself,
// then resets the browser's record. With `backToPage` the user went back to the page tab.
void OpenOtherTab(CaseContext& c, const Browser& browser, bool backToPage);

// The stand-in on `page`, logging to <log folder>\<log>.log when there is a log folder.
BrowserOptions OptionsFor(const Config& config, const std::wstring& page, const std::string& log,
                          bool doubleCopy = false);
std::wstring PageSource(const std::wstring& page);
std::wstring FileName(const std::wstring& path);

} // namespace e2e
