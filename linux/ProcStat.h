// One line of /proc/PID/stat, read apart: the fields the browser-work meter needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sclinux {

struct ProcStat {
    int pid = 0;
    std::string comm; // the executable's name as the kernel keeps it (at most 15 bytes)
    char state = '?';
    int ppid = 0;
    std::uint64_t utime = 0; // clock ticks in user mode
    std::uint64_t stime = 0; // clock ticks in kernel mode
    // When the process started, in clock ticks after boot: with the pid it names one process,
    // since the kernel hands a pid out again once its process has ended.
    std::uint64_t starttime = 0;
};

// Nothing when the line is not a stat line. The name is the text between the first "(" and
// the last ")": a process may name itself with spaces and parentheses in it.
std::optional<ProcStat> ParseProcStat(std::string_view line);

} // namespace sclinux
