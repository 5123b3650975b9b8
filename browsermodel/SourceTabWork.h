// When a source tab's renderer loads and when it copies (its load, and the copies asked of it
// in turn, each holding the load up while the source still loads), and which keys it loses.
#pragma once

#include "SourceLoad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace browsermodel {

// Which of the Ctrl+A and Ctrl+C that reach a source tab it loses, by the ms since it opened:
// those before it is ready, and those in a stretch when it is too busy loading to answer.
struct LostKeys {
    std::int64_t readyAt = 0;
    std::int64_t deafFrom = -1;
    std::int64_t deafUntil = -1;
    bool Lost(std::int64_t sinceOpen) const {
        return sinceOpen < readyAt || (sinceOpen >= deafFrom && sinceOpen < deafUntil);
    }
};

// Where a load waits on the network, its renderer idle: one gap of `length` ms `at` ms into
// the load, or, with `every`, one after every so many ms of work (a slow network).
struct LoadGaps {
    std::int64_t at = -1;
    std::int64_t length = 0;
    std::int64_t every = 0;
    // The work done in the first `span` ms of the load, the gaps left out.
    std::int64_t WorkIn(std::int64_t span) const;
};

// Spans of a process's work, [from, to) each, for the CPU time they add up to.
class WorkSpans {
public:
    using Ms = std::int64_t;
    void Add(Ms from, Ms to) { spans_.push_back({from, to}); }
    // The CPU time of the spans by `at`, a core for each.
    Ms By(Ms at) const;

private:
    struct Span {
        Ms from;
        Ms to;
    };
    std::vector<Span> spans_;
};

// A page script keeps `percent` of a core busy from 0 on: its CPU time by `at`.
constexpr std::int64_t ScriptCpu(std::int64_t percent, std::int64_t at) {
    return percent * at / 100;
}

class SourceTabWork {
public:
    // Milliseconds; Progress and Loading count from the tab's opening at 0.
    using Ms = std::int64_t;

    // Opening a source tab costs its process this much work, however small the page.
    static constexpr Ms kOpenWork = 20;
    // A copy costs its renderer at least this much work, however little it holds.
    static constexpr Ms kLeastCopyWork = 20;

    // How one source tab's process loads.
    struct Timing {
        // The load's work (0: whole at once, once the process runs).
        Ms loadTime = 0;
        // The load never ends: its renderer stays at work for good, a copy holding the step
        // before the end.
        bool stalls = false;
        // The process starts this late after the tab opened (a fresh one): before that the
        // tab holds nothing and does no work.
        Ms startDelay = 0;
        // Where the load waits on the network, idle: on the load's own time, from the
        // process's start, less the time copies held it up.
        LoadGaps gaps;
        // A server that stops sending: a copy never holds more than this many units (0: it
        // sends the whole source).
        std::size_t stopsAt = 0;
        // The process works this long after the tab closed, tearing it down.
        Ms teardown = 0;
    };

    // A load of `loadTime` ms of work (0: whole at once). A load that `stalls` never ends: its
    // renderer stays at work for good.
    explicit SourceTabWork(Ms loadTime, bool stalls = false)
        : SourceTabWork(WithLoad(loadTime, stalls)) {}
    explicit SourceTabWork(const Timing& timing)
        : timing_(timing), loadTime_(timing.loadTime), stalls_(timing.stalls) {}

    Ms LoadTime() const { return loadTime_; }
    const Timing& timing() const { return timing_; }
    // The tab's process runs at `at` (it has started; it may have ended since).
    bool Started(Ms at) const { return at >= timing_.startDelay; }
    // The tab closed at `at`: its process loads no more from then on, and tears it down.
    void Close(Ms at) {
        if (closedAt_ < 0)
            closedAt_ = at;
    }
    bool Closed() const { return closedAt_ >= 0; }
    // When the process is done tearing the closed tab down (-1: the tab is open).
    Ms TornDownAt() const { return closedAt_ < 0 ? -1 : closedAt_ + timing_.teardown; }
    // The CPU time the process has spent by `at`: its load (at least kOpenWork), its copies
    // and its teardown.
    Ms Cpu(Ms at) const;
    // Work the process does beside its turns (a copy made at once, holding nothing up).
    void Spend(Ms from, Ms to) { side_.Add(from, to); }
    // What a copy of `units` of a source of `whole` units costs, `wholeCost` for all of it.
    static Ms CopyCost(std::size_t units, std::size_t whole, Ms wholeCost);
    // The time copies held the load up before `at`.
    Ms PausedBy(Ms at) const;
    // The load's work done by `at`, the pauses left out: 0 to LoadTime().
    Ms Progress(Ms at) const;
    bool Loading(Ms at) const { return stalls_ || Progress(at) < loadTime_; }
    // How far through the load `at` is, 0 to 1.
    double Part(Ms at) const;

    // A copy's turn on the renderer: its work runs from `start` to `done`.
    struct Turn {
        Ms start;
        Ms done;
    };
    // When a copy asked at `at` could start: once the copies asked before it are done.
    Ms FreeAt(Ms at) const { return at > copiesUntil_ ? at : copiesUntil_; }
    // A copy asked at `at` that needs `work` ms of the renderer takes the next turn; with
    // `holdsLoad` the load waits for it meanwhile. A copy of no work takes no turn.
    Turn Copy(Ms at, Ms work, bool holdsLoad);
    // The same, holding the load up when it is still loading at `at`.
    Turn Copy(Ms at, Ms work) { return Copy(at, work, Loading(at)); }
    // The renderer is at work at `at`: loading, or copying.
    bool Working(Ms at) const { return Loading(at) || at < copiesUntil_; }

private:
    struct Span {
        Ms from;
        Ms to;
    };
    // The load's work done by `at`, not capped at LoadTime().
    Ms LoadWork(Ms at) const;
    static Timing WithLoad(Ms loadTime, bool stalls) {
        Timing timing;
        timing.loadTime = loadTime;
        timing.stalls = stalls;
        return timing;
    }
    Timing timing_;
    Ms loadTime_;
    bool stalls_;
    Ms closedAt_ = -1;
    WorkSpans side_;           // work beside the turns
    WorkSpans turns_;          // the copies' turns
    std::vector<Span> pauses_; // in order, none overlapping
    Ms copiesUntil_ = 0;
};

// The units of `load`'s source that a copy made at `at` holds, by the tab's load `work`.
std::size_t Held(const SourceLoad& load, const SourceTabWork& work, SourceTabWork::Ms at);

} // namespace browsermodel
