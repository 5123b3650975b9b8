#include "Pacing.h"

#include <algorithm>

namespace capture {

namespace {

// A copy whose UTF-8 size sits at or just below a whole number of Chromium's load steps is
// most likely one of them, however long it stays that size.
bool LooksLikeLoadStep(const Rules& rules, std::size_t bytes) {
    if (bytes + rules.loadStepSlack < rules.loadStepBytes)
        return false;
    std::size_t over = bytes % rules.loadStepBytes;
    return over == 0 || over + rules.loadStepSlack >= rules.loadStepBytes;
}

} // namespace

// --- what comes in -------------------------------------------------------------------------

void Pacing::Start(Millis viewSourceAt, bool freshPerSourceTab, bool readsPageAgain) {
    *this = Pacing(rules_);
    viewSourceAt_ = viewSourceAt;
    freshPerTab_ = freshPerSourceTab;
    readsAgain_ = readsPageAgain;
    lastWorkAt_ = viewSourceAt;
    silenceGap_ = rules_.silenceGap;
}

void Pacing::SourceTabShown(Millis at) {
    sourceSeenAt_ = at;
    grewAt_ = at;
    lastWorkAt_ = std::max(lastWorkAt_, at);
    nextPressAt_ = std::max(at, viewSourceAt_ + rules_.firstCopyAfter);
}

void Pacing::Work(Millis at, const BrowserWork& work) {
    if (!work.known) {
        // Measurements that stop coming are no evidence of anything: the copies' text decides
        // from here on, by the rules kept up all along.
        known_ = false;
        samples_.clear();
        return;
    }
    if (crowded_)
        return; // a machine that had no room for the tab's work is not trusted again
    known_ = true;
    Millis cpu = work.cpu + work.waited.value_or(0);
    Millis spare = work.spare.value_or(0);
    spareKnown_ = spareKnown_ && work.spare.has_value();
    if (!samples_.empty()) {
        if (at <= samples_.back().at)
            return;
        cpu = std::max(cpu, samples_.back().cpu);
        spare = std::max(spare, samples_.back().spare);
    }
    samples_.push_back({at, cpu, spare});
    // Little use while the machine had no free core says nothing of the tab: at work, it
    // would get no more. When that lasts, the copies' text decides.
    const Millis recent = at - rules_.idleBeforePress;
    if (CpuQuietState(recent, at) == Tri::Yes && !Roomy(recent, at)) {
        if (crowdedSince_ < 0)
            crowdedSince_ = at;
        if (at - crowdedSince_ >= rules_.crowdLimit) {
            crowded_ = true;
            known_ = false;
            samples_.clear();
            return;
        }
    } else {
        crowdedSince_ = -1;
    }
    if (work.fresh > 0 && freshAt_ < 0)
        freshAt_ = at;
    bool freshEnough = !freshPerTab_ || freshAt_ >= 0 || at >= viewSourceAt_ + rules_.freshLimit;
    if (startedAt_ < 0 && cpu >= rules_.workSeen && freshEnough)
        startedAt_ = at;
    if (QuietState(at - rules_.idleBeforePress, at) == Tri::No)
        lastWorkAt_ = at;
    if (verdict_ == Verdict::Confirming) {
        // The browser works on right after a copy (its selection, the clipboard's flavours),
        // the more the larger the copy (Chromium some 100 ms of CPU after 100 KB, Firefox
        // 0.7 s after 1 MB): the idle that confirms the copy may begin after that much work.
        // More work than that after the copy is the load going on.
        const Millis window = ConfirmWindow();
        const Millis allowance = std::max(rules_.copyAftermathCpu, copyCost_);
        const Millis landedCpu = CpuAfter(lastCopyAt_);
        if (at >= lastCopyAt_ + window && CpuBefore(at - window) - landedCpu <= allowance &&
            QuietState(at - window, at) == Tri::Yes)
            verdict_ = Verdict::Whole;
        else if (!rules_.Idle(at - lastCopyAt_, cpu - landedCpu - allowance) ||
                 at >= lastCopyAt_ + window + std::max(rules_.copyAftermath, lastLanded_))
            verdict_ = Verdict::NotWhole;
    }
}

void Pacing::Pressed(Millis at) {
    // A press that brought nothing is repeated after a gap that doubles each time.
    if (awaiting_)
        silenceGap_ = std::min(silenceGap_ * rules_.silenceGapGrowth, rules_.silenceGapCap);
    awaiting_ = true;
    lastPressAt_ = at;
    nextPressAt_ = at + std::max(silenceGap_, copyGap_);
    // An idle tab has no copy under way: the presses before this one were lost.
    if (known_ && Settled(at))
        unanswered_.clear();
    unanswered_.push_back(at);
}

void Pacing::Copied(Millis at, std::size_t length, std::size_t bytes, bool endsDocument) {
    // The browser answers presses in order: a copy answers the oldest press still unanswered
    // (a lost press makes later copies look older than they are, which only makes them less
    // likely to count as whole).
    Millis pressAt = lastPressAt_;
    if (!unanswered_.empty()) {
        pressAt = unanswered_.front();
        unanswered_.erase(unanswered_.begin());
    }

    // How long a copy takes the browser: from the press it answers, or, when the browser
    // answers queued presses one after another, from the answer before it.
    Millis landed = lastPressAt_ >= 0 ? at - std::max(lastPressAt_, lastCopyAt_) : 0;
    // A copy after another one since the latest press answers a press made earlier.
    const bool answersQueuedPress = lastPressAt_ >= 0 && lastCopyAt_ > lastPressAt_;
    lastCopyAt_ = at;
    lastLanded_ = landed;
    awaiting_ = false;
    silenceGap_ = rules_.silenceGap;

    const bool grew = !hasCopy_ || length > lastLength_;
    if (!hasCopy_ || length > bestLength_)
        grewAt_ = at;
    if (!hasCopy_ || length >= bestLength_) {
        bestLength_ = length;
        bestAtLoadStep_ = LooksLikeLoadStep(rules_, bytes);
    }
    hasCopy_ = true;
    lastLength_ = length;

    // By the work: the copy holds what the tab held when the press reached it; a tab that had
    // begun its work and then fallen idle before the press held all of it. The end tag only
    // shortens the idle that proves it.
    // A source that ends otherwise (text, JSON, a comment after the end tag) and a pause in
    // the middle of a load look alike at the press (a slow network pauses Chromium's load
    // between its reads): such a copy is whole when the copy before it, also asked for at an
    // idle point, was as long, and the tab stays idle after it, since a load that was only
    // paused goes on. A browser that reads nothing from the network for its source view
    // (Firefox) has no such pauses: its copy is whole once the tab stays idle after it (its
    // long loads pause for a moment, less than the idle that confirms the copy).
    verdict_ = Verdict::NotWhole;
    if (known_ && Settled(pressAt)) {
        idleAgree_ = idleCopyLength_ == length ? idleAgree_ + 1 : 1;
        idleCopyLength_ = length;
        // Enough copies made at idle points that agree are whole even where the browser kept
        // working after each (its after-work then is its own, not a load's).
        if (endsDocument || idleAgree_ >= rules_.idleCopiesWhole)
            verdict_ = Verdict::Whole;
        else if (idleAgree_ >= rules_.idleCopiesToConfirm || !readsAgain_)
            verdict_ = Verdict::Confirming;
        copyCost_ = CpuAfter(at) - CpuBefore(pressAt);
    }

    // By the text, for when the work is not known: the longest copy so far (never shorter than
    // the one before it), ending with the end tag.
    wholeByText_ = length == bestLength_ && endsDocument;
    if (wholeByText_)
        return;
    // Copying too often slows a loading source tab down, in Chromium and Firefox alike: the
    // presses are spread out in proportion to the time the source has taken so far (so their
    // number grows with the logarithm of the load time, and the last comes soon after the
    // load ends), within the bounds; and never closer than twice the time the copy took to
    // land (copyGapLandings), whatever the bounds, since a browser that takes seconds for each copy
    // (Firefox at a few megabytes) would otherwise be kept copying back to back, its load all but
    // held. A busy Chromium tab answers queued presses one after another, seconds late: for those
    // answers the spread runs from the latest press, not from the answer (a gap from the last
    // of them left the capture idle for seconds once the queue had run out).
    // A stub (the first few bytes, as Firefox hands out at first) is copied again soon; one
    // that came again unchanged is a short source, spread out like any other.
    Millis elapsed = at - viewSourceAt_;
    if (length < rules_.stubLength && grew) {
        copyGap_ = rules_.copyGapMin;
        nextPressAt_ = at + copyGap_;
        return;
    }
    Millis spread =
        std::clamp(elapsed * rules_.copyGapPercent / 100, rules_.copyGapMin, rules_.copyGapCap);
    Millis afterCopy = std::max(rules_.copyGapMin, rules_.copyGapLandings * landed);
    // Also the least wait after each further press: a copy that takes seconds is not asked for
    // again before it can have landed.
    copyGap_ = std::max(spread, afterCopy);
    Millis spreadFrom = answersQueuedPress ? lastPressAt_ : at;
    nextPressAt_ = std::max(spreadFrom + spread, at + afterCopy);
}

// --- what goes out -------------------------------------------------------------------------

Pacing::Action Pacing::Next(Millis now) const {
    return known_ ? NextByWork(now) : NextByText(now);
}

Pacing::Action Pacing::NextByWork(Millis now) const {
    if (verdict_ == Verdict::Whole)
        return {Action::Complete, now};
    // The capture gives up only once the source tab has stopped working: nothing whole for as
    // long as without the work (no copy for the nothing limit, none grown for the least stall)
    // and idle for a while; and at the generous bound whatever it does.
    Millis base = hasCopy_ ? grewAt_ + rules_.stallMin : sourceSeenAt_ + rules_.nothingLimit;
    Millis giveUp = std::max(base, lastWorkAt_ + rules_.idleLimit);
    giveUp = std::min(giveUp, sourceSeenAt_ + rules_.workLimit);
    if (now >= giveUp)
        return {Action::GiveUp, now};
    const Millis poll = std::min(now + rules_.workPoll, giveUp);
    if (verdict_ == Verdict::Confirming)
        return {Action::Wait, poll};

    Millis earliest = viewSourceAt_ + rules_.firstCopyAfter;
    if (now < earliest)
        return {Action::Wait, std::min(earliest, giveUp)};
    const bool settled = Settled(now);
    if (lastPressAt_ < 0) {
        // The one early copy: at the first idle point, or a moment later in any case, so that a
        // small page is whole at once and a large one shows how far it got. A Chromium-family
        // tab still seen at work by then holds a large source: a copy asked now is answered at
        // one of its load steps and costs the load what it copies (3 s of a 5 MB capture), so
        // its first copy waits for the idle point (or, for a tab that never falls idle, the
        // busy gap).
        Millis early = earliest + rules_.earlyPressWait;
        if (settled)
            return {Action::Press, now};
        const bool working = freshPerTab_ && Started(now - rules_.idleBeforePress) &&
                             QuietState(now - rules_.idleBeforePress, now) == Tri::No;
        if (working) {
            const Millis busyFirst = earliest + rules_.busyPressGap;
            if (now >= busyFirst)
                return {Action::Press, now};
            return {Action::Wait, std::min(poll, busyFirst)};
        }
        if (now >= early)
            return {Action::Press, now};
        return {Action::Wait, std::min(poll, early)};
    }
    if (awaiting_ && now < lastPressAt_ + silenceGap_)
        return {Action::Wait, std::min(lastPressAt_ + silenceGap_, giveUp)};
    if (settled)
        return {Action::Press, now};
    // A tab that never falls idle still shows, now and then, how far it got.
    // Each such copy holds the load up by what it copies, so they grow sparser as it goes on.
    Millis busyPress = std::max(lastPressAt_, lastCopyAt_) +
                       std::max(rules_.busyPressGap, lastPressAt_ - viewSourceAt_);
    if (now >= busyPress)
        return {Action::Press, now};
    return {Action::Wait, std::min(poll, busyPress)};
}

Pacing::Action Pacing::NextByText(Millis now) const {
    if (wholeByText_)
        return {Action::Complete, now};
    Millis giveUp = hasCopy_ ? GiveUpByText() : sourceSeenAt_ + rules_.nothingLimit;
    if (now >= giveUp)
        return {Action::GiveUp, now};
    if (now >= nextPressAt_)
        return {Action::Press, now};
    return {Action::Wait, std::min(nextPressAt_, giveUp)};
}

bool Pacing::Loading() const {
    if (!known_ || startedAt_ < 0 || samples_.empty())
        return false;
    Millis latest = samples_.back().at;
    return QuietState(latest - rules_.idleBeforePress, latest) != Tri::Yes;
}

// --- the work ------------------------------------------------------------------------------

const Pacing::Sample& Pacing::SampleBefore(Millis at) const {
    // The first sample after `at`, less one: the latest at or before it. Before the first
    // sample the counts are those of the mark, 0.
    static constexpr Sample kMark{0, 0, 0};
    auto it = std::upper_bound(samples_.begin(), samples_.end(), at,
                               [](Millis t, const Sample& s) { return t < s.at; });
    return it == samples_.begin() ? kMark : *std::prev(it);
}

const Pacing::Sample& Pacing::SampleAfter(Millis at) const {
    auto it = std::lower_bound(samples_.begin(), samples_.end(), at,
                               [](const Sample& s, Millis t) { return s.at < t; });
    return it == samples_.end() ? samples_.back() : *it;
}

Millis Pacing::CpuBefore(Millis at) const {
    return SampleBefore(at).cpu;
}

Millis Pacing::CpuAfter(Millis at) const {
    return SampleAfter(at).cpu;
}

bool Pacing::Roomy(Millis from, Millis to) const {
    if (!spareKnown_ || samples_.empty())
        return true;
    return SampleAfter(to).spare - SampleBefore(from).spare >=
           (to - from) * rules_.roomPercent / 100;
}

Pacing::Tri Pacing::QuietState(Millis from, Millis to) const {
    const Tri quiet = CpuQuietState(from, to);
    return quiet == Tri::Yes && !Roomy(from, to) ? Tri::Unknown : quiet;
}

Pacing::Tri Pacing::CpuQuietState(Millis from, Millis to) const {
    if (samples_.empty())
        return Tri::Unknown;
    const Millis start = CpuBefore(from);
    const Sample& latest = samples_.back();
    if (latest.at >= to)
        return rules_.Idle(to - from, CpuAfter(to) - start) ? Tri::Yes : Tri::No;
    return rules_.Idle(to - from, latest.cpu - start) ? Tri::Unknown : Tri::No;
}

bool Pacing::Started(Millis at) const {
    if (startedAt_ >= 0 && startedAt_ <= at)
        return true;
    // No work at all for a while after the source tab showed: too little to measure. Where
    // the source tab has a process of its own, not before that process runs.
    const bool freshEnough = !freshPerTab_ || (freshAt_ >= 0 && freshAt_ <= at) ||
                             at >= viewSourceAt_ + rules_.freshLimit;
    return startedAt_ < 0 && freshEnough && sourceSeenAt_ >= 0 &&
           at >= sourceSeenAt_ + rules_.startGrace;
}

bool Pacing::Settled(Millis at) const {
    const Millis from = at - rules_.idleBeforePress;
    return Started(from) && QuietState(from, at) == Tri::Yes;
}

Millis Pacing::ConfirmWindow() const {
    // Pauses in a load were seen in long loads only (300 ms at 10 MB in Firefox): the idle
    // that confirms a copy grows with the time the source has taken.
    return std::clamp((lastCopyAt_ - viewSourceAt_) * rules_.idleAfterCopyPercent / 100,
                      rules_.idleAfterCopy, rules_.idleAfterCopyMax);
}

// --- by the text ---------------------------------------------------------------------------

Millis Pacing::GiveUpByText() const {
    // A press still waiting for its answer gets time to bring it: a busy browser answers late,
    // and giving up just after a press would throw away what it is about to copy. The wait is
    // bounded all the same by the longest stall.
    Millis stalled = grewAt_ + StallLimit();
    Millis answer = lastPressAt_ + std::clamp(rules_.answerLandings * lastLanded_, rules_.answerMin,
                                              rules_.answerMax);
    if (awaiting_ && answer > stalled)
        return std::min(answer, grewAt_ + rules_.stallMax);
    return stalled;
}

Millis Pacing::StallLimit() const {
    // As long as the capture took to get this far, within bounds; a copy that stopped at one
    // of Chromium's load steps gets the longest wait, because large pages stay at a step for
    // tens of seconds before the rest comes.
    if (bestAtLoadStep_)
        return rules_.stallMax;
    return std::clamp(grewAt_ - viewSourceAt_, rules_.stallMin, rules_.stallMax);
}

} // namespace capture
