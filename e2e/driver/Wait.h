// Waiting without fixed sleeps: poll a condition while this thread's own windows (the
// clipboard viewer, the clipboard owner) keep answering the messages other programs send.
#pragma once

#include <windows.h>

#include <functional>

namespace e2e {

inline constexpr DWORD kPollMs = 20;
inline constexpr DWORD kDefaultTimeoutMs = 30000;

// Dispatches this thread's messages for `ms` milliseconds.
void PumpFor(DWORD ms);
// Polls `ready` every kPollMs, pumping messages in between; true once it holds, false when
// `timeoutMs` has passed first.
bool WaitUntil(const std::function<bool()>& ready, DWORD timeoutMs = kDefaultTimeoutMs);
// For a check that something does not happen: polls `condition` for `ms` milliseconds and
// false as soon as it fails once.
bool HoldsFor(const std::function<bool()>& condition, DWORD ms);
// Waits for a kernel object (a process) while pumping; true when it was signalled in time.
bool WaitForObject(HANDLE object, DWORD timeoutMs);

} // namespace e2e
