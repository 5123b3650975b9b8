#include "BrowserWorkMeter.h"

#include "winapi/Handles.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

uint64_t Value(const FILETIME& t) {
    return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

using Times = TBrowserWorkMeter::Times;

// A process's creation time and CPU time, or nothing when it cannot be opened or asked; with
// `checkMirror`, whether the system gave our own CPU time for it.
bool TimesOf(DWORD pid, Times& out, bool checkMirror = true) {
    winapi::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return false;
    // Our own times read just before and just after theirs: a system that answers with our
    // own gives a value between the two, however busy our other thread is meanwhile.
    FILETIME ownCreated{}, ownExited{}, before[2]{}, after[2]{};
    const bool haveBefore = checkMirror && GetProcessTimes(GetCurrentProcess(), &ownCreated,
                                                           &ownExited, &before[0], &before[1]);
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user))
        return false;
    const bool haveAfter = haveBefore && GetProcessTimes(GetCurrentProcess(), &ownCreated,
                                                         &ownExited, &after[0], &after[1]);
    auto within = [](const FILETIME& low, const FILETIME& value, const FILETIME& high) {
        return Value(low) <= Value(value) && Value(value) <= Value(high);
    };
    const bool mirrors = haveAfter && Value(after[0]) + Value(after[1]) > 0 &&
                         within(before[0], kernel, after[0]) && within(before[1], user, after[1]);
    out = {Value(created), Value(kernel) + Value(user), mirrors};
    return true;
}

// The CPU time of the threads named, those that can be read; nothing when none can.
std::optional<uint64_t> ThreadsCpu(const std::vector<DWORD>& threads) {
    std::optional<uint64_t> sum;
    for (DWORD tid : threads) {
        winapi::UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid));
        FILETIME created{}, exited{}, kernel{}, user{};
        if (thread && GetThreadTimes(thread.get(), &created, &exited, &kernel, &user))
            sum = sum.value_or(0) + Value(kernel) + Value(user);
    }
    return sum;
}

// The idle time of all the machine's processors, summed.
std::optional<uint64_t> IdleTime() {
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user))
        return std::nullopt;
    return Value(idle);
}

// Whether every process read gave our own times: the system does not tell theirs.
bool AllMirrorOurs(const auto& found) {
    if (found.empty())
        return false;
    for (const auto& [pid, seen] : found)
        if (!seen.mirrorsOurs)
            return false;
    return true;
}

} // namespace

bool TBrowserWorkMeter::Read(DWORD pid, Times& out) const {
    // Measured by threads, the process's times give only its creation time.
    if (!TimesOf(pid, out, !FByThreads))
        return false;
    if (!FByThreads)
        return true;
    auto threads = FThreadsOf.find(pid);
    std::optional<uint64_t> cpu =
        threads == FThreadsOf.end() ? std::nullopt : ThreadsCpu(threads->second);
    if (!cpu)
        return false;
    out.cpu = *cpu;
    out.mirrorsOurs = false;
    return true;
}

void TBrowserWorkMeter::Mark(DWORD browserPid) {
    FBrowserPid = browserPid;
    FBrowserCreated = 0;
    FTracked.clear();
    FTotal = 0;
    FMarked = false;
    if (!browserPid)
        return;
    Times browser{};
    if (TimesOf(browserPid, browser))
        FBrowserCreated = browser.created;
    FFreshSeen = false;
    FIdleAtMark = IdleTime();
    FLookedAt = GetTickCount();
    FMarkedAt = FLookedAt;
    std::unordered_map<DWORD, Seen> found;
    std::unordered_map<DWORD, bool> present;
    FMarked = Look(found, present, {});
    // With no helper running yet (the stand-in starts none before a source tab), the
    // browser's own process tells: the switch then comes at the mark, not with the sample
    // that first finds the source tab's renderer, which would tell nothing.
    const bool mirrors =
        found.empty() ? FBrowserCreated != 0 && browser.mirrorsOurs : AllMirrorOurs(found);
    if (!FByThreads && mirrors) {
        // The system tells us our own times for theirs: their threads' times it tells truly.
        FByThreads = true;
        Mark(browserPid);
        return;
    }
    for (const auto& [pid, seen] : found)
        FTracked[pid] = {seen.created, seen.cpu, true};
}

capture::BrowserWork TBrowserWorkMeter::Sample() {
    if (!FBrowserPid)
        return {};
    if (!FMarked) {
        // The mark could not see the processes: the first look that can is the mark.
        Mark(FBrowserPid);
        return {};
    }
    std::unordered_map<DWORD, Seen> found;
    std::unordered_map<DWORD, bool> present;
    DWORD now = GetTickCount();
    const DWORD every = FFreshSeen                      ? kLookEvery
                        : now - FMarkedAt < kFreshWatch ? 0
                                                        : kFreshLookEvery;
    bool look = now - FLookedAt >= every;
    if (!look && !Reread(found))
        look = true;
    if (look) {
        // The times just read again are not asked a second time.
        std::unordered_map<DWORD, Seen> read = std::move(found);
        found.clear();
        FLookedAt = now;
        if (!Look(found, present, read))
            return {};
    }
    if (!FByThreads && AllMirrorOurs(found)) {
        // Measured by the helpers' threads from here on: the processes of the mark count from
        // now, those started since it from nothing (all their time is since then).
        FByThreads = true;
        std::unordered_map<DWORD, Tracked> before = std::move(FTracked);
        FTracked.clear();
        FTotal = 0;
        found.clear();
        present.clear();
        FLookedAt = now;
        if (!Look(found, present, {}))
            return {};
        for (const auto& [pid, seen] : found) {
            auto it = before.find(pid);
            bool atMark =
                it != before.end() && it->second.created == seen.created && it->second.atMark;
            FTracked[pid] = {seen.created, seen.cpu, atMark};
            if (!atMark)
                FTotal += seen.cpu;
        }
        return {};
    }
    capture::BrowserWork work;
    work.known = true;
    for (const auto& [pid, seen] : found) {
        auto it = FTracked.find(pid);
        if (it == FTracked.end() || it->second.created != seen.created) {
            // New since the mark (a reused id is a new process): all its time is since then.
            // The process that had the id before keeps the share it was seen to use.
            FTotal += seen.cpu;
            FTracked[pid] = {seen.created, seen.cpu, false};
        } else {
            if (seen.cpu > it->second.cpu)
                FTotal += seen.cpu - it->second.cpu;
            it->second.cpu = std::max(it->second.cpu, seen.cpu);
        }
        if (!FTracked[pid].atMark)
            ++work.fresh;
    }
    FFreshSeen = FFreshSeen || work.fresh > 0;
    // Processes gone from the tree keep what they used; their entries are no longer needed. One
    // that could not be read this time keeps its entry, so that its time is not counted twice.
    if (look)
        for (auto it = FTracked.begin(); it != FTracked.end();)
            it = found.count(it->first) || present.count(it->first) ? std::next(it)
                                                                    : FTracked.erase(it);
    work.cpu = static_cast<capture::Millis>(FTotal / 10000);
    if (std::optional<uint64_t> idle = IdleTime(); idle && FIdleAtMark)
        work.spare = static_cast<capture::Millis>((*idle - std::min(*idle, *FIdleAtMark)) / 10000);
    return work;
}

bool TBrowserWorkMeter::Reread(std::unordered_map<DWORD, Seen>& found) {
    for (const auto& [pid, tracked] : FTracked) {
        Times times{};
        if (!Read(pid, times))
            return false;
        found[pid] = {times.created, times.cpu, times.mirrorsOurs};
        if (times.created != tracked.created)
            return false;
    }
    return true;
}

bool TBrowserWorkMeter::Look(std::unordered_map<DWORD, Seen>& found,
                             std::unordered_map<DWORD, bool>& present,
                             const std::unordered_map<DWORD, Seen>& read) {
    std::vector<std::pair<DWORD, DWORD>> entries; // id, parent id
    {
        winapi::UniqueHandle snapshot(
            CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | (FByThreads ? TH32CS_SNAPTHREAD : 0), 0));
        if (!snapshot)
            return false;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry))
            entries.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
        FThreadsOf.clear();
        THREADENTRY32 thread{};
        thread.dwSize = sizeof(thread);
        if (FByThreads)
            for (BOOL more = Thread32First(snapshot.get(), &thread); more;
                 more = Thread32Next(snapshot.get(), &thread))
                FThreadsOf[thread.th32OwnerProcessID].push_back(thread.th32ThreadID);
    }
    std::unordered_multimap<DWORD, DWORD> children;
    for (const auto& [pid, parent] : entries)
        if (pid != parent)
            children.emplace(parent, pid);

    // Down from the browser's process. A child must have started after its parent: Windows
    // gives the ids of processes that ended to new ones, and a process whose parent ended
    // names an id that may now be another program's.
    struct Step {
        DWORD pid;
        uint64_t parentCreated; // 0: not known
        bool orphan = false;    // reached by its id alone, its parent gone
    };
    std::vector<Step> todo;
    auto addChildren = [&](DWORD parent, uint64_t parentCreated) {
        auto [from, to] = children.equal_range(parent);
        for (auto it = from; it != to; ++it)
            todo.push_back({it->second, parentCreated});
    };
    int failed = 0; // helpers that could not be read
    std::unordered_map<DWORD, bool> visited;
    auto walk = [&] {
        while (!todo.empty()) {
            Step step = todo.back();
            todo.pop_back();
            if (step.pid == FBrowserPid || visited.count(step.pid))
                continue;
            Times times{};
            bool ok = true;
            if (auto cached = read.find(step.pid); cached != read.end())
                times = {cached->second.created, cached->second.cpu, cached->second.mirrorsOurs};
            else
                ok = Read(step.pid, times);
            visited[step.pid] = ok;
            if (!ok) {
                ++failed;
                present[step.pid] = false; // maybe one of the tree
                continue;
            }
            if (step.orphan && FTracked.at(step.pid).created != times.created)
                continue; // an orphan's id that went to another process
            if (step.parentCreated != 0 && times.created < step.parentCreated)
                continue; // older than its "parent": not its child
            found[step.pid] = {times.created, times.cpu, times.mirrorsOurs};
            present[step.pid] = true;
            addChildren(step.pid, times.created);
        }
    };
    addChildren(FBrowserPid, FBrowserCreated);
    walk();
    // Then the processes of the tree whose parent has ended since (Windows leaves their parent
    // id as it was): known by id and creation time.
    for (const auto& [pid, parent] : entries)
        if (FTracked.count(pid) && !visited.count(pid))
            todo.push_back({pid, 0, true});
    walk();
    return failed == 0 || !found.empty();
}
