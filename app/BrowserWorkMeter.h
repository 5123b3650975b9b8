// How hard the browser's helper processes work, from the system's process snapshot: every
// descendant of the browser window's process (Edge's renderers, GPU and utility processes),
// their CPU time by GetProcessTimes, kept per process so that the sum only grows; and the
// time the machine's processors were idle meanwhile (GetSystemTimes).
#pragma once

#include "capture/Port.h"
#include "winapi/winapi.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class TBrowserWorkMeter {
public:
    // Takes the processes below `browserPid` as they are now as the starting point (0: no
    // browser; the samples are then unknown).
    void Mark(DWORD browserPid);
    // Their work since the mark: one open of each helper process, and now and then a snapshot
    // to find the processes started since.
    capture::BrowserWork Sample();

    // How often a sample takes a snapshot: at every sample for kFreshWatch after the mark
    // until a process started after the mark has been found (Edge starts a renderer for the
    // source tab, and the capture's first copy waits for it to be seen at work and idle), then
    // every kFreshLookEvery while none is, seldom once one is. Between snapshots the processes
    // known are read again; one that cannot be (it ended, or its id went to another) makes the
    // sample take a snapshot at once. A snapshot costs more than reading a few processes
    // again: under Wine 8, 18 to 35 ms of our own CPU with 10 to 40 processes.
    static constexpr DWORD kFreshWatch = 500;     // ms
    static constexpr DWORD kFreshLookEvery = 200; // ms
    static constexpr DWORD kLookEvery = 5000;     // ms

    // What one read of a process gives.
    struct Times {
        uint64_t created;
        uint64_t cpu;
        bool mirrorsOurs; // the very kernel and user time of our own process, which has run
    };

private:
    struct Seen {
        uint64_t created; // creation time, FILETIME units: with the id, names one process
        uint64_t cpu;     // kernel + user time, 100 ns units
        bool mirrorsOurs; // its times were our own process's (see FUnmeasurable)
    };
    // One look at the process tree: the descendants that could be read, by id, and the ids of
    // all descendants (read or not). False when nothing could be measured (no snapshot, or no
    // helper could be read).
    // `read`: times read already in this sample, by id.
    bool Look(std::unordered_map<DWORD, Seen>& found, std::unordered_map<DWORD, bool>& present,
              const std::unordered_map<DWORD, Seen>& read);
    // One process's creation and CPU time, by its threads' times in FByThreads.
    bool Read(DWORD pid, Times& out) const;
    // The processes known from the last look, read again; false when one cannot be read or is
    // not the same process any more.
    bool Reread(std::unordered_map<DWORD, Seen>& found);

    struct Tracked {
        uint64_t created;
        uint64_t cpu; // as last seen
        bool atMark;  // running when the mark was taken
    };
    DWORD FBrowserPid = 0;
    uint64_t FBrowserCreated = 0; // 0: not known, every child is taken for its child
    bool FMarked = false;         // the mark's own look succeeded
    // Wine 8 answers GetProcessTimes of another process with the caller's own kernel and user
    // time, and GetThreadTimes of its threads truly (measured): when every helper's times are
    // ours, the meter sums their threads' times instead, from then on. A thread that ends
    // between two samples takes its last moments with it (the sum never goes down).
    bool FByThreads = false;
    std::unordered_map<DWORD, std::vector<DWORD>> FThreadsOf; // by the last snapshot
    std::unordered_map<DWORD, Tracked> FTracked;
    uint64_t FTotal = 0;                 // CPU time used since the mark, 100 ns units
    DWORD FLookedAt = 0;                 // GetTickCount of the last snapshot
    DWORD FMarkedAt = 0;                 // GetTickCount of the mark
    bool FFreshSeen = false;             // a process started after the mark was found
    std::optional<uint64_t> FIdleAtMark; // the processors' idle time at the mark, 100 ns units
};
