#include "BrowserWorkMeter.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <unistd.h>

namespace sclinux {

std::optional<std::vector<int>> ProcFs::Pids() {
    DIR* dir = opendir(root_.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<int> pids;
    while (dirent* entry = readdir(dir)) {
        int pid = 0;
        const char* c = entry->d_name;
        for (; *c >= '0' && *c <= '9'; ++c)
            pid = pid * 10 + (*c - '0');
        if (*c == '\0' && pid > 0)
            pids.push_back(pid);
    }
    closedir(dir);
    return pids;
}

std::optional<std::string> ProcFs::Read(int pid, const char* file) const {
    std::string path = root_ + "/" + std::to_string(pid) + "/" + file;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The files read are a few hundred bytes at most; one read takes them whole.
    char buffer[1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> ProcFs::StatLine(int pid) {
    return Read(pid, "stat");
}

std::optional<std::uint64_t> ProcFs::WaitedNs(int pid) {
    const std::optional<std::string> line = Read(pid, "schedstat");
    unsigned long long onCpu = 0, waited = 0;
    if (!line || std::sscanf(line->c_str(), "%llu %llu", &onCpu, &waited) != 2)
        return std::nullopt;
    return waited;
}

std::optional<std::string> ProcFs::CommandLine(int pid) {
    return Read(pid, "cmdline");
}

std::optional<std::uint64_t> ProcFs::ReadChars(int pid) {
    const std::optional<std::string> io = Read(pid, "io");
    unsigned long long chars = 0;
    if (!io || std::sscanf(io->c_str(), "rchar: %llu", &chars) != 1)
        return std::nullopt;
    return chars;
}

bool BrowserWorkMeter::IsNetworkService(int pid) {
    // Chromium runs its network stack in a utility process of its own, named on its command
    // line by the service it hosts.
    static constexpr std::string_view kNetworkService =
        "--utility-sub-type=network.mojom.NetworkService";
    const std::optional<std::string> line = source_.CommandLine(pid);
    return line && line->find(kNetworkService) != std::string::npos;
}

void BrowserWorkMeter::CountNetwork(int pid, std::uint64_t starttime, bool atMark) {
    const std::optional<std::uint64_t> chars = source_.ReadChars(pid);
    if (!chars)
        return;
    const Key process{pid, starttime};
    if (!network_ || network_->process != process) {
        // A network service started again after the mark reads from nothing; what the one
        // before it read stays counted.
        const std::uint64_t before = network_ ? network_->last - network_->base : 0;
        network_ = NetworkAccount{process, atMark ? *chars : 0, 0};
        network_->carried = before;
    }
    network_->last = std::max(network_->last, *chars);
}

void BrowserWorkMeter::Count(const ProcStat& stat, bool atMark) {
    const std::uint64_t ticks = stat.utime + stat.stime;
    auto [it, added] = accounts_.try_emplace(Key{stat.pid, stat.starttime});
    Account& a = it->second;
    if (added) {
        a.base = atMark ? ticks : 0;
        a.fresh = !atMark;
    }
    a.last = std::max(a.last, ticks);
    // A zombie has ended; only its parent has not collected it yet.
    a.running = stat.state != 'Z' && stat.state != 'X';
    if (std::optional<std::uint64_t> waited = source_.WaitedNs(stat.pid)) {
        // A process that started after the mark waited all of its wait since then; one whose
        // wait could not be read at the mark counts from the first read.
        if (!a.waitBase)
            a.waitBase = a.fresh ? 0 : *waited;
        a.waitLast = std::max(a.waitLast, *waited);
        waitTold_ = true;
    }
}

std::optional<ProcStat> BrowserWorkMeter::Read(int pid) {
    auto line = source_.StatLine(pid);
    auto stat = line ? ParseProcStat(*line) : std::nullopt;
    if (!stat || stat->pid != pid)
        return std::nullopt;
    return stat;
}

// Whether a process descends from the root, by its parents as the meter read them.
bool BrowserWorkMeter::IsOurs(int pid, int depth) {
    auto it = seen_.find(pid);
    if (it == seen_.end() || depth > 64)
        return false;
    if (it->second.ours)
        return true;
    int parent = it->second.ppid;
    if (parent == root_) {
        auto r = seen_.find(root_);
        return r != seen_.end() && r->second.starttime == rootStart_;
    }
    return parent > 1 && parent != pid && IsOurs(parent, depth + 1);
}

void BrowserWorkMeter::Mark(int rootPid) {
    marked_ = true;
    known_ = false;
    waitTold_ = false;
    root_ = rootPid;
    seen_.clear();
    accounts_.clear();
    network_.reset();
    if (rootPid <= 0)
        return;
    auto pids = source_.Pids();
    if (!pids)
        return;
    std::map<int, ProcStat> stats;
    for (int pid : *pids)
        if (auto stat = Read(pid)) {
            seen_[pid] = Seen{stat->starttime, stat->ppid, false};
            stats.emplace(pid, std::move(*stat));
        }
    auto root = seen_.find(root_);
    if (root == seen_.end())
        return; // the window's process cannot be read: its helpers cannot be told apart
    rootStart_ = root->second.starttime;
    known_ = true;
    for (auto& [pid, seen] : seen_)
        if (pid != root_ && IsOurs(pid, 0))
            seen.ours = true;
    for (auto& [pid, seen] : seen_)
        if (seen.ours) {
            Count(stats.at(pid), true);
            if ((seen.network = IsNetworkService(pid)))
                CountNetwork(pid, seen.starttime, true);
        }
}

WorkSample BrowserWorkMeter::Sample() {
    WorkSample sample;
    if (!marked_ || !known_)
        return sample;
    auto pids = source_.Pids();
    if (!pids)
        return sample;
    // A pid missing from the list has ended; if it comes back it is another process.
    std::set<int> listed(pids->begin(), pids->end());
    for (auto it = seen_.begin(); it != seen_.end();)
        it = listed.count(it->first) ? std::next(it) : seen_.erase(it);
    std::vector<int> added;
    for (int pid : *pids)
        if (!seen_.count(pid))
            if (auto stat = Read(pid)) {
                seen_[pid] = Seen{stat->starttime, stat->ppid, false};
                added.push_back(pid);
            }
    for (int pid : added)
        if (pid != root_ && IsOurs(pid, 0)) {
            Seen& seen = seen_[pid];
            seen.ours = true;
            seen.network = IsNetworkService(pid);
        }

    for (auto& [key, account] : accounts_)
        account.running = false;
    for (auto it = seen_.begin(); it != seen_.end();) {
        auto& [pid, seen] = *it;
        if (!seen.ours) {
            ++it;
            continue;
        }
        auto stat = Read(pid);
        if (!stat || stat->starttime != seen.starttime) {
            // Ended since the list was read, or its pid already went to another process:
            // read that one afresh next time.
            it = seen_.erase(it);
            continue;
        }
        seen.ppid = stat->ppid;
        Count(*stat, false);
        if (seen.network)
            CountNetwork(pid, seen.starttime, false);
        ++it;
    }

    sample.known = true;
    if (network_)
        sample.networkRead = network_->carried + (network_->last - network_->base);
    if (waitTold_)
        sample.waitedNs = 0;
    for (const auto& [key, account] : accounts_) {
        sample.ticks += account.last - account.base;
        if (sample.waitedNs && account.waitBase)
            *sample.waitedNs += account.waitLast - *account.waitBase;
        if (account.running) {
            ++sample.processes;
            if (account.fresh)
                ++sample.fresh;
        }
    }
    return sample;
}

} // namespace sclinux
