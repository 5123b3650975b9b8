// Real captures in a row, each checked in full, with SourceCapture's handles, GDI and USER
// objects, windows and memory measured once it has warmed up and again at the end.
#include "Stress.h"

#include "../common/Handles.h"
#include "../driver/CaptureRecord.h"
#include "../driver/Text.h"
#include "../driver/Wait.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

namespace stress {
namespace {

// Everything made once (fonts, the clipboard object, the edit control's buffer for this page)
// is made by then.
constexpr int kWarmUpCaptures = 10;
// Steady from the warm-up on in our runs; the slack covers a handle that the system opens for
// a moment inside the process (a wait, a timer) when the count is taken. A leak of one handle
// or object per capture would add as many as there are captures after the warm-up.
constexpr DWORD kHandleSlack = 2;
constexpr DWORD kGuiObjectSlack = 2;
// A copy of the page's text kept at each capture (about 9 KiB of UTF-16) adds 1.7 MiB over
// the 190 captures after the warm-up; without a leak both figures moved by 8 KiB at most.
constexpr SIZE_T kMemoryGrowthBound = 512 * 1024;
constexpr DWORD kNothingMoreMs = 300;

struct Figures {
    DWORD handles = 0;
    bool handlesFromTable = false; // GetProcessHandleCount answered 0: the system's table
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
    size_t windows = 0;
    SIZE_T privateBytes = 0;
    SIZE_T workingSet = 0;
    bool handlesKnown = false;
    bool memoryKnown = false;
};

// The system's handle table as NtQuerySystemInformation gives it (information class 16),
// declared here from its documented layout: a count, then one entry per open handle.
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
struct SystemHandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectTypeIndex;
    UCHAR handleAttributes;
    USHORT handleValue;
    PVOID object;
    ULONG grantedAccess;
};
struct SystemHandleTable {
    ULONG count;
    SystemHandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// The handles that process `pid` holds, counted in the system's table; false when the table
// cannot be read.
bool CountHandlesInSystemTable(DWORD pid, DWORD& count) {
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return false;
    std::vector<unsigned char> buffer(256 * 1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &needed);
        if (status == kStatusInfoLengthMismatch) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status != 0)
            continue; // the table changed while it was read out
        const auto* table = reinterpret_cast<const SystemHandleTable*>(buffer.data());
        count = 0;
        for (ULONG i = 0; i < table->count; ++i)
            if (table->entries[i].processId == pid)
                ++count;
        return true;
    }
    return false;
}

struct WindowTally {
    DWORD pid;
    size_t count;
};

BOOL CALLBACK CountChild(HWND, LPARAM lParam) {
    ++reinterpret_cast<WindowTally*>(lParam)->count;
    return TRUE;
}

BOOL CALLBACK CountWindow(HWND hwnd, LPARAM lParam) {
    auto& tally = *reinterpret_cast<WindowTally*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == tally.pid) {
        ++tally.count;
        EnumChildWindows(hwnd, CountChild, lParam);
    }
    return TRUE;
}

Figures Measure(DWORD pid) {
    Figures figures;
    e2e::UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (process) {
        figures.handlesKnown = GetProcessHandleCount(process.get(), &figures.handles) != FALSE;
        if (figures.handlesKnown && figures.handles == 0) {
            figures.handlesKnown = CountHandlesInSystemTable(pid, figures.handles);
            figures.handlesFromTable = true;
        }
        figures.gdiObjects = GetGuiResources(process.get(), GR_GDIOBJECTS);
        figures.userObjects = GetGuiResources(process.get(), GR_USEROBJECTS);
        PROCESS_MEMORY_COUNTERS_EX memory{};
        memory.cb = sizeof(memory);
        figures.memoryKnown =
            GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                 sizeof(memory)) != FALSE;
        figures.privateBytes = memory.PagefileUsage; // the private commit
        figures.workingSet = memory.WorkingSetSize;
    }
    WindowTally tally{pid, 0};
    EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&tally));
    figures.windows = tally.count;
    return figures;
}

void PrintRow(const char* name, unsigned long long start, unsigned long long warm,
              unsigned long long end) {
    std::printf("  %-22s %12llu %12llu %12llu\n", name, start, warm, end);
}

void PrintFigures(const Figures& start, const Figures& warm, const Figures& end, int captures) {
    std::printf("  %-22s %12s %12s %12s\n", "SourceCapture", "at start",
                ("after " + std::to_string(kWarmUpCaptures)).c_str(),
                ("after " + std::to_string(captures)).c_str());
    PrintRow("process handles", start.handles, warm.handles, end.handles);
    PrintRow("GDI objects", start.gdiObjects, warm.gdiObjects, end.gdiObjects);
    PrintRow("USER objects", start.userObjects, warm.userObjects, end.userObjects);
    PrintRow("windows", start.windows, warm.windows, end.windows);
    PrintRow("PagefileUsage (KiB)", start.privateBytes / 1024, warm.privateBytes / 1024,
             end.privateBytes / 1024);
    PrintRow("WorkingSetSize (KiB)", start.workingSet / 1024, warm.workingSet / 1024,
             end.workingSet / 1024);
    if (!end.handlesKnown)
        std::printf("  no handle figures: neither GetProcessHandleCount nor the system's handle "
                    "table answered\n");
    else if (end.handlesFromTable)
        std::printf("  GetProcessHandleCount answers 0 here: the handles are counted in the "
                    "system's handle table\n");
    if (end.gdiObjects == 0 && end.userObjects == 0)
        std::printf("  GetGuiResources answers 0 for GDI and USER objects here (not "
                    "implemented by this system): no figures for them\n");
    if (!end.memoryKnown)
        std::printf("  GetProcessMemoryInfo failed: no memory figures\n");
    std::fflush(stdout);
}

void CapturesInARow(CaseContext& c, const Config& config) {
    ResetDesktop(c);
    c.Require(config.captures > kWarmUpCaptures,
              "the load needs more than " + std::to_string(kWarmUpCaptures) + " captures");
    const std::wstring expected = MemoTextOf(config.page);
    e2e::Browser browser(config.browser, OptionsFor(config, "load"));
    e2e::Product product(config.product);
    const Figures start = Measure(product.ProcessId());
    Figures warm;
    const DWORD began = GetTickCount();
    int done = 0;
    for (int i = 1; i <= config.captures; ++i) {
        const std::string at = "capture " + std::to_string(i);
        if (i > 1) {
            // A key of the capture before that came late would be in its record now.
            const std::vector<std::string> received = browser.Shortcuts();
            c.Expect(e2e::IsWholeCaptureRecord(received) && browser.TabCount() == 1,
                     "capture " + std::to_string(i - 1) + ": later the browser had received " +
                         e2e::JoinNames(received) + " and has " +
                         std::to_string(browser.TabCount()) + " tabs");
        }
        const size_t failuresBefore = c.Failures().size();
        CaptureAndCheck(c, product, browser, expected, at);
        if (c.Failures().size() != failuresBefore)
            break;
        done = i;
        if (i == kWarmUpCaptures)
            warm = Measure(product.ProcessId());
    }
    const DWORD spent = GetTickCount() - began;
    const std::vector<std::string> last = browser.Shortcuts();
    e2e::HoldsFor([&] { return browser.Shortcuts() == last; }, kNothingMoreMs);
    c.Expect(e2e::IsWholeCaptureRecord(browser.Shortcuts()),
             "after the last capture the browser received " + e2e::JoinNames(browser.Shortcuts()));
    const Figures end = Measure(product.ProcessId());
    std::printf("  %d captures in a row correct, %.1f s, %lu ms each\n", done, spent / 1000.0,
                static_cast<unsigned long>(done ? spent / static_cast<DWORD>(done) : 0));
    if (done < kWarmUpCaptures)
        return;
    PrintFigures(start, warm, end, done);

    c.Expect(end.handlesKnown, "no handle count for SourceCapture");
    c.Expect(end.handles <= warm.handles + kHandleSlack, "process handles grew from " +
                                                             std::to_string(warm.handles) + " to " +
                                                             std::to_string(end.handles));
    c.Expect(end.gdiObjects <= warm.gdiObjects + kGuiObjectSlack,
             "GDI objects grew from " + std::to_string(warm.gdiObjects) + " to " +
                 std::to_string(end.gdiObjects));
    c.Expect(end.userObjects <= warm.userObjects + kGuiObjectSlack,
             "USER objects grew from " + std::to_string(warm.userObjects) + " to " +
                 std::to_string(end.userObjects));
    c.Expect(end.windows == warm.windows, "SourceCapture's windows went from " +
                                              std::to_string(warm.windows) + " to " +
                                              std::to_string(end.windows));
    c.Expect(end.memoryKnown, "GetProcessMemoryInfo failed for SourceCapture");
    for (const auto& [name, before, after] :
         {std::tuple{"PagefileUsage", warm.privateBytes, end.privateBytes},
          std::tuple{"WorkingSetSize", warm.workingSet, end.workingSet}})
        c.Expect(after < before + kMemoryGrowthBound,
                 std::string(name) + " grew by " +
                     std::to_string(
                         (static_cast<long long>(after) - static_cast<long long>(before)) / 1024) +
                     " KiB, the bound is " + std::to_string(kMemoryGrowthBound / 1024) + " KiB");
}

} // namespace

std::vector<Case> LoadCases(const Config& config) {
    return {
        {std::to_string(config.captures) + " captures in a row",
         [&](CaseContext& c) { CapturesInARow(c, config); }},
    };
}

} // namespace stress
