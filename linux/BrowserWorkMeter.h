// How hard a browser's helper processes work: the CPU time that every descendant of the
// browser window's process used since a mark, and how many of them started after it. Read
// from /proc through a ProcSource, so that the accounting is tested without real processes.
#pragma once

#include "ProcStat.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sclinux {

// Where the meter reads the processes from.
class ProcSource {
public:
    virtual ~ProcSource() = default;
    // Every process's pid now; nothing when the list cannot be read at all.
    virtual std::optional<std::vector<int>> Pids() = 0;
    // The process's stat line; nothing when it has ended (or cannot be read).
    virtual std::optional<std::string> StatLine(int pid) = 0;
};

// The real /proc.
class ProcFs : public ProcSource {
public:
    explicit ProcFs(std::string root = "/proc") : root_(std::move(root)) {}
    std::optional<std::vector<int>> Pids() override;
    std::optional<std::string> StatLine(int pid) override;

private:
    std::string root_;
};

struct WorkSample {
    bool known = false;      // false: no mark, or /proc could not be read
    std::uint64_t ticks = 0; // CPU clock ticks since the mark; never falls
    int fresh = 0;           // running descendants that started after the mark
    int processes = 0;       // running descendants in all
};

class BrowserWorkMeter {
public:
    explicit BrowserWorkMeter(ProcSource& source) : source_(source) {}

    // Remembers the descendants of `rootPid` as they are now, their CPU time the start of the
    // count. A full read of every process's stat: a few ms, once per capture.
    void Mark(int rootPid);
    // The work since the mark. Cheap: the process list, plus one stat read for each process
    // of the browser's tree and for each process new since the last sample.
    WorkSample Sample();

private:
    // One process, by pid and start time: a pid handed out again is another process.
    using Key = std::pair<int, std::uint64_t>;
    struct Seen {
        std::uint64_t starttime = 0;
        int ppid = 0;
        bool ours = false; // a descendant of the root
    };
    struct Account {
        std::uint64_t base = 0; // ticks at the mark (0 for a process that started after it)
        std::uint64_t last = 0; // the most it was seen to have used
        bool fresh = false;     // started after the mark
        bool running = false;
    };

    // One process's stat; nothing when it has ended.
    std::optional<ProcStat> Read(int pid);
    bool IsOurs(int pid, int depth);
    void Count(const ProcStat& stat, bool atMark);

    ProcSource& source_;
    bool marked_ = false;
    bool known_ = false;
    int root_ = 0;
    std::uint64_t rootStart_ = 0;
    std::map<int, Seen> seen_;
    std::map<Key, Account> accounts_;
};

} // namespace sclinux
