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
    // How long the process's main thread has waited, ready to run, for a processor, in ns;
    // nothing when it cannot be told.
    virtual std::optional<std::uint64_t> WaitedNs(int) { return std::nullopt; }
    // The process's command line, its arguments each ended by a NUL (the first kilobyte
    // at least); nothing when it cannot be read.
    virtual std::optional<std::string> CommandLine(int) { return std::nullopt; }
    // How many bytes the process has read through read() and its kin in all (sockets and
    // pipes too); nothing when it cannot be told.
    virtual std::optional<std::uint64_t> ReadChars(int) { return std::nullopt; }
};

// The real /proc.
class ProcFs : public ProcSource {
public:
    explicit ProcFs(std::string root = "/proc") : root_(std::move(root)) {}
    std::optional<std::vector<int>> Pids() override;
    std::optional<std::string> StatLine(int pid) override;
    // /proc/PID/schedstat: time on a processor, time waited on a run queue, time slices.
    std::optional<std::uint64_t> WaitedNs(int pid) override;
    std::optional<std::string> CommandLine(int pid) override;
    // /proc/PID/io's rchar.
    std::optional<std::uint64_t> ReadChars(int pid) override;

private:
    // A small file of the process's folder, whole.
    std::optional<std::string> Read(int pid, const char* file) const;
    std::string root_;
};

struct WorkSample {
    bool known = false;      // false: no mark, or /proc could not be read
    std::uint64_t ticks = 0; // CPU clock ticks since the mark; never falls
    int fresh = 0;           // running descendants that started after the mark
    int processes = 0;       // running descendants in all
    // How long their main threads waited for a processor while ready to run since the mark
    // (a process that started after it: all its wait), in ns; not known where the system does
    // not tell.
    std::optional<std::uint64_t> waitedNs;
    // What the browser's network service process (Chromium's utility process of that name)
    // has read since the mark, in bytes: the pages it fetches and its messages; not known
    // where the browser has none (Firefox) or its counters cannot be read.
    std::optional<std::uint64_t> networkRead;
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
        bool ours = false;    // a descendant of the root
        bool network = false; // the browser's network service
    };
    struct Account {
        std::uint64_t base = 0; // ticks at the mark (0 for a process that started after it)
        std::uint64_t last = 0; // the most it was seen to have used
        bool fresh = false;     // started after the mark
        bool running = false;
        // Its main thread's wait for a processor: at the first read, and the most seen.
        std::optional<std::uint64_t> waitBase;
        std::uint64_t waitLast = 0;
    };

    // One process's stat; nothing when it has ended.
    std::optional<ProcStat> Read(int pid);
    bool IsOurs(int pid, int depth);
    void Count(const ProcStat& stat, bool atMark);
    // Whether a process of the browser's is its network service, by its command line.
    bool IsNetworkService(int pid);
    // The network service's read count, for a process seen at the mark or after it.
    void CountNetwork(int pid, std::uint64_t starttime, bool atMark);

    ProcSource& source_;
    bool marked_ = false;
    bool known_ = false;
    bool waitTold_ = false; // a wait was read since the mark
    int root_ = 0;
    std::uint64_t rootStart_ = 0;
    std::map<int, Seen> seen_;
    std::map<Key, Account> accounts_;
    // The network service's reads: its process, its count at the mark (0 for one started
    // after it) and the most seen.
    struct NetworkAccount {
        Key process{0, 0};
        std::uint64_t base = 0;
        std::uint64_t last = 0;
        std::uint64_t carried = 0; // read by a network service that ended since the mark
    };
    std::optional<NetworkAccount> network_;
};

} // namespace sclinux
