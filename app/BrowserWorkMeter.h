// How hard the browser's helper processes work, from the system's process snapshot: every
// descendant of the browser window's process (Edge's renderers, GPU and utility processes),
// their CPU time by GetProcessTimes, kept per process so that the sum only grows.
#pragma once

#include "capture/Port.h"
#include "winapi/winapi.h"

#include <cstdint>
#include <unordered_map>

class TBrowserWorkMeter {
public:
    // Takes the processes below `browserPid` as they are now as the starting point (0: no
    // browser; the samples are then unknown).
    void Mark(DWORD browserPid);
    // Their work since the mark: one snapshot, one open of each helper process.
    capture::BrowserWork Sample();

private:
    struct Seen {
        uint64_t created; // creation time, FILETIME units: with the id, names one process
        uint64_t cpu;     // kernel + user time, 100 ns units
    };
    // One look at the process tree: the descendants that could be read, by id. False when
    // nothing could be measured (no snapshot, or no helper could be opened).
    bool Look(std::unordered_map<DWORD, Seen>& found);

    struct Tracked {
        uint64_t created;
        uint64_t cpu; // as last seen
        bool atMark;  // running when the mark was taken
    };
    DWORD FBrowserPid = 0;
    uint64_t FBrowserCreated = 0; // 0: not known, every child is taken for its child
    bool FMarked = false;         // the mark's own look succeeded
    std::unordered_map<DWORD, Tracked> FTracked;
    uint64_t FTotal = 0; // CPU time used since the mark, 100 ns units
};
