// The driver's look at the processes a program starts: who started whom, and how much CPU a
// process has used, as the system's process and thread snapshots tell it (Wine answers
// GetProcessTimes for another process with zeros, but GetThreadTimes of its threads truly).
#pragma once

#include <windows.h>

#include <optional>

namespace e2e {

// The process that started `pid`, by the process snapshot; 0 when it is not running.
DWORD ParentProcessOf(DWORD pid);
// The CPU time (user and kernel) of the running threads of process `pid`, in ms; nothing when
// the process has no thread that can be read.
std::optional<unsigned long long> ProcessCpuMs(DWORD pid);
// Waits until process `pid` has ended (true), or `timeoutMs` passed (false).
bool WaitForProcessEnd(DWORD pid, DWORD timeoutMs);

} // namespace e2e
