/*
 * Supplies the clock, the waiting loop and the process readings that the timed runs are built on.
 * The wait takes its deadline from the same counter that callers read for their timings, and it
 * keeps the calling thread's messages moving meanwhile. Both medians share one sorting helper,
 * which works on a copy.
 */
#include "Timing.h"

#include "../common/Handles.h"

#include <psapi.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace perf {
namespace {

constexpr DWORD kPollMs = 1;

void DispatchPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Sorts the caller's vector in place. For 4, 1, 3, 2 the sorted half index is 2, giving (2 + 3) /
// 2 = 2.5.
double MiddleOf(std::vector<double>& values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

} // namespace

double Now() {
    // The counter's frequency is fixed while the system runs, so one query on the first call is
    // enough.
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / frequency;
}

double Median(std::vector<double> values) {
    return MiddleOf(values);
}

double Median(const std::vector<size_t>& values) {
    std::vector<double> copy(values.begin(), values.end());
    return MiddleOf(copy);
}

bool PollUntil(const std::function<bool()>& ready, double timeoutSeconds) {
    const double deadline = Now() + timeoutSeconds;
    for (;;) {
        DispatchPending();
        // Tested before the deadline, so even a zero timeout gets one try.
        if (ready())
            return true;
        if (Now() >= deadline)
            return false;
        // With no handles this is a sleep of up to kPollMs that a message cuts short.
        MsgWaitForMultipleObjectsEx(0, nullptr, kPollMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

ProcessMemory MemoryOf(DWORD pid) {
    const e2e::UniqueHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process)
        throw std::runtime_error("cannot open process " + std::to_string(pid) + " (error " +
                                 std::to_string(GetLastError()) + ")");
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    const BOOL read = GetProcessMemoryInfo(process.get(), &counters, sizeof(counters));
    if (!read)
        throw std::runtime_error("cannot read the memory counters of process " +
                                 std::to_string(pid));
    return {counters.WorkingSetSize, counters.PeakWorkingSetSize};
}

DWORD ProcessOf(HWND window) {
    DWORD pid = 0;
    // A null window leaves pid at 0.
    if (window)
        GetWindowThreadProcessId(window, &pid);
    return pid;
}

} // namespace perf
