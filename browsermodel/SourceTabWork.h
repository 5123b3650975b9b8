// When a source tab's renderer loads and when it copies (its load, and the copies asked of it
// in turn, each holding the load up while the source still loads), and which keys it loses.
#pragma once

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

class SourceTabWork {
public:
    // Milliseconds; Progress and Loading count from the load's start at 0.
    using Ms = std::int64_t;

    // A load of `loadTime` ms of work (0: whole at once). A load that `stalls` never ends: its
    // renderer stays at work for good.
    explicit SourceTabWork(Ms loadTime, bool stalls = false)
        : loadTime_(loadTime), stalls_(stalls) {}

    Ms LoadTime() const { return loadTime_; }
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
    Ms loadTime_;
    bool stalls_;
    std::vector<Span> pauses_; // in order, none overlapping
    Ms copiesUntil_ = 0;
};

} // namespace browsermodel
