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

SourceTabWork::Ms SourceTabWork::PausedBy(Ms at) const {
    Ms paused = 0;
    for (const Span& span : pauses_)
        if (at > span.from)
            paused += std::min(at, span.to) - span.from;
    return paused;
}

SourceTabWork::Ms SourceTabWork::Progress(Ms at) const {
    return std::clamp<Ms>(at - PausedBy(at), 0, loadTime_);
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
    return {start, done};
}

} // namespace browsermodel
