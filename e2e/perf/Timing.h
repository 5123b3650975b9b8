// The measurer's clock, waits and memory readings.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace perf {

// QueryPerformanceCounter, in seconds.
double Now();
// The middle value (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);
double Median(const std::vector<size_t>& values);

// Polls `ready` about once a millisecond, dispatching this thread's messages in between (its
// clipboard viewer and clipboard owner must answer at once); true once it holds, false when
// `timeoutSeconds` passed first.
bool PollUntil(const std::function<bool()>& ready, double timeoutSeconds);

struct ProcessMemory {
    size_t workingSet = 0;
    size_t peakWorkingSet = 0;
};
// GetProcessMemoryInfo of process `pid`; throws std::runtime_error when it cannot be read.
ProcessMemory MemoryOf(DWORD pid);

// The process that made `window`; 0 for none.
DWORD ProcessOf(HWND window);

} // namespace perf
