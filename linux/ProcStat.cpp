#include "ProcStat.h"

#include <charconv>

namespace sclinux {

namespace {

// Reads one unsigned decimal field and the single space after it; false when there is none.
template <typename T> bool TakeNumber(std::string_view& rest, T& value) {
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end == rest.data())
        return false;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return true;
}

bool SkipField(std::string_view& rest) {
    std::size_t space = rest.find(' ');
    if (space == std::string_view::npos || space == 0)
        return false;
    rest.remove_prefix(space + 1);
    return true;
}

} // namespace

std::optional<ProcStat> ParseProcStat(std::string_view line) {
    ProcStat stat;
    std::size_t open = line.find(" (");
    std::size_t close = line.rfind(") ");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::string_view pid = line.substr(0, open);
    if (!TakeNumber(pid, stat.pid) || !pid.empty() || stat.pid <= 0)
        return std::nullopt;
    stat.comm = std::string(line.substr(open + 2, close - open - 2));
    // Field 3 on: state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime priority nice num_threads itrealvalue starttime ...
    std::string_view rest = line.substr(close + 2);
    if (rest.size() < 2 || rest[1] != ' ')
        return std::nullopt;
    stat.state = rest[0];
    rest.remove_prefix(2);
    // tty_nr, tpgid, priority and nice can be negative: they are skipped, never parsed.
    if (!TakeNumber(rest, stat.ppid))
        return std::nullopt;
    for (int field = 5; field <= 13; ++field)
        if (!SkipField(rest))
            return std::nullopt;
    if (!TakeNumber(rest, stat.utime) || !TakeNumber(rest, stat.stime))
        return std::nullopt;
    for (int field = 16; field <= 21; ++field)
        if (!SkipField(rest))
            return std::nullopt;
    if (!TakeNumber(rest, stat.starttime))
        return std::nullopt;
    return stat;
}

} // namespace sclinux
