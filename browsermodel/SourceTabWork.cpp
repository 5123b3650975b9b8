#include "SourceTabWork.h"

#include <algorithm>

namespace browsermodel {

std::int64_t LoadGaps::WorkIn(std::int64_t span) const {
    if (every > 0) {
        const std::int64_t period = every + length;
        return span / period * every + std::min(span % period, every);
    }
    if (at >= 0)
        span -= std::clamp<std::int64_t>(span - at, 0, length);
    return span;
}

std::int64_t WorkSpans::By(std::int64_t at) const {
    std::int64_t cpu = 0;
    for (const Span& span : spans_)
        cpu += std::clamp<std::int64_t>(at - span.from, 0, span.to - span.from);
    return cpu;
}

SourceTabWork::Ms SourceTabWork::LoadWork(Ms at) const {
    if (closedAt_ >= 0)
        at = std::min(at, closedAt_);
    // The load's own time runs from the process's start, stands still while a copy holds it
    // up, and its network gaps lie on that time (a copy puts them off too).
    return timing_.gaps.WorkIn(std::max<Ms>(0, at - timing_.startDelay - PausedBy(at)));
}

SourceTabWork::Ms SourceTabWork::Cpu(Ms at) const {
    // The load works until its work is done (for good when it stalls), idle in its gaps and
    // never while a copy holds it up: that time is the copy's.
    Ms load = LoadWork(at);
    if (!stalls_)
        load = std::min(load, std::max(loadTime_, kOpenWork));
    const Ms teardown = closedAt_ < 0 ? 0 : std::clamp<Ms>(at - closedAt_, 0, timing_.teardown);
    return load + turns_.By(at) + side_.By(at) + teardown;
}

SourceTabWork::Ms SourceTabWork::CopyCost(std::size_t units, std::size_t whole, Ms wholeCost) {
    const double share = whole > 0 ? static_cast<double>(units) / static_cast<double>(whole) : 1.0;
    return std::max(kLeastCopyWork, static_cast<Ms>(static_cast<double>(wholeCost) * share));
}

SourceTabWork::Ms SourceTabWork::PausedBy(Ms at) const {
    Ms paused = 0;
    for (const Span& span : pauses_)
        if (at > span.from)
            paused += std::min(at, span.to) - span.from;
    return paused;
}

SourceTabWork::Ms SourceTabWork::Progress(Ms at) const {
    return std::min(LoadWork(at), loadTime_);
}

double SourceTabWork::Part(Ms at) const {
    if (loadTime_ <= 0)
        return 1.0;
    return static_cast<double>(Progress(at)) / static_cast<double>(loadTime_);
}

SourceTabWork::Turn SourceTabWork::Copy(Ms at, Ms work, bool holdsLoad) {
    if (work <= 0)
        return {at, at};
    const Ms start = FreeAt(at);
    const Ms done = start + work;
    // Turns follow one another, so the pauses stay in order and apart.
    if (holdsLoad)
        pauses_.push_back({start, done});
    copiesUntil_ = done;
    turns_.Add(start, done);
    return {start, done};
}

std::size_t Held(const SourceLoad& load, const SourceTabWork& work, SourceTabWork::Ms at) {
    const std::size_t whole = load.Whole();
    std::size_t held = 0;
    if (!work.Started(at))
        held = 0;
    else if (work.LoadTime() <= 0 || !work.Loading(at))
        held = whole;
    else
        held = load.Loaded(work.Part(at), work.timing().stalls);
    const std::size_t stopsAt = work.timing().stopsAt;
    return stopsAt > 0 ? std::min(held, stopsAt) : held;
}

} // namespace browsermodel
