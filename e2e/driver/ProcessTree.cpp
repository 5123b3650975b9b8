/*
 * Answers questions about a process from its id alone. The parent and the CPU time come from
 * walking a fresh system-wide snapshot on each call, the end from waiting on a process handle.
 * Nothing is kept between calls.
 */
#include "ProcessTree.h"

#include "../common/Handles.h"
#include "Wait.h"

#include <tlhelp32.h>

namespace e2e {
namespace {

// FILETIME counts units of 100 ns, so 10000 make a millisecond: 156250 gives 15, the fraction
// dropped.
unsigned long long Ms(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return value.QuadPart / 10000;
}

} // namespace

DWORD ParentProcessOf(DWORD pid) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == pid)
            return entry.th32ParentProcessID;
    return 0;
}

std::optional<unsigned long long> ProcessCpuMs(DWORD pid) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot)
        return std::nullopt;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    // Stays empty until one thread's times were read, so a process that cannot be read differs
    // from one that used 0 ms.
    std::optional<unsigned long long> total;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        // A thread snapshot covers the whole system whatever process id it is given, so the owner
        // is checked here.
        if (entry.th32OwnerProcessID != pid)
            continue;
        const UniqueHandle thread(
            OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
        FILETIME created, exited, kernel, user;
        if (thread && GetThreadTimes(thread.get(), &created, &exited, &kernel, &user))
            total = total.value_or(0) + Ms(kernel) + Ms(user);
    }
    return total;
}

bool WaitForProcessEnd(DWORD pid, DWORD timeoutMs) {
    const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!process)
        return true; // gone already
    return WaitForObject(process.get(), timeoutMs);
}

} // namespace e2e
