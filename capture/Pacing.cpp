#include "Pacing.h"

#include <algorithm>

namespace capture {

// --- what comes in -------------------------------------------------------------------------

void Pacing::Start(Millis viewSourceAt, bool freshPerSourceTab, bool readsPageAgain) {
    *this = Pacing(rules_);
    tab_.viewSourceAt = viewSourceAt;
    tab_.freshPerTab = freshPerSourceTab;
    tab_.readsAgain = readsPageAgain;
    work_.lastWorkAt = viewSourceAt;
    presses_.silenceGap = rules_.silenceGap;
}

void Pacing::SourceTabShown(Millis at) {
    tab_.shownAt = at;
    copies_.grewAt = at;
    work_.lastWorkAt = std::max(work_.lastWorkAt, at);
    text_.nextPressAt = std::max(at, tab_.viewSourceAt + rules_.firstCopyAfter);
}

void Pacing::Work(Millis at, const BrowserWork& work) {
    if (!work.known) {
        // Measurements that stop coming are no evidence of anything: the copies' text decides
        // from here on, by the rules kept up all along.
        work_.known = false;
        work_.samples.clear();
        return;
    }
    if (work_.crowded)
        return; // a machine that had no room for the tab's work is not trusted again
    work_.known = true;
    Millis cpu = work.cpu + work.waited.value_or(0);
    Millis spare = work.spare.value_or(0);
    work_.spareKnown = work_.spareKnown && work.spare.has_value();
    if (!work_.samples.empty()) {
        if (at <= work_.samples.back().at)
            return;
        cpu = std::max(cpu, work_.samples.back().cpu);
        spare = std::max(spare, work_.samples.back().spare);
    }
    work_.samples.push_back({at, cpu, spare});
    // A count that is not told in every sample tells nothing of the reads between.
    work_.networkKnown = work_.networkKnown && work.networkRead.has_value();
    if (work_.networkKnown)
        work_.network.push_back(
            {at,
             std::max(*work.networkRead, work_.network.empty() ? 0 : work_.network.back().read)});
    else
        work_.network.clear();
    // Little use while the machine had no free core says nothing of the tab: at work, it
    // would get no more. When that lasts, the copies' text decides.
    const Millis recent = at - rules_.idleBeforePress;
    if (CpuQuietState(recent, at) == Tri::Yes && !Roomy(recent, at)) {
        if (!work_.crowdedSince)
            work_.crowdedSince = at;
        if (at - *work_.crowdedSince >= rules_.crowdLimit) {
            work_.crowded = true;
            work_.known = false;
            work_.samples.clear();
            return;
        }
    } else {
        work_.crowdedSince.reset();
    }
    if (work.fresh > 0 && !work_.freshAt)
        work_.freshAt = at;
    const bool freshEnough =
        !tab_.freshPerTab || work_.freshAt || at >= tab_.viewSourceAt + rules_.freshLimit;
    if (!work_.startedAt && cpu >= rules_.workSeen && freshEnough)
        work_.startedAt = at;
    if (QuietState(at - rules_.idleBeforePress, at) == Tri::No)
        work_.lastWorkAt = at;
    if (copies_.verdict == Verdict::Confirming) {
        // The browser works on right after a copy (its selection, the clipboard's flavours),
        // the more the larger the copy (Chromium some 100 ms of CPU after 100 KB, Firefox
        // 0.7 s after 1 MB): the idle that confirms the copy may begin after that much work.
        // More work than that after the copy is the load going on, and so is any read of the
        // network service where it had told that the page had come whole.
        const Millis copyAt = *copies_.lastAt;
        const Millis window = ConfirmWindow();
        const Millis allowance = std::max(rules_.copyAftermathCpu, copies_.cost);
        const Millis landedCpu = CpuAfter(copyAt);
        const std::optional<std::uint64_t> read = NetworkReadAt(at);
        const bool readOn = copies_.networkAtPress && (!read || *read > *copies_.networkAtPress);
        // Where the network decides, its reads must have stopped long enough before: a server
        // that pauses is told from one that has finished only by the length of its silence.
        const bool networkQuiet =
            !copies_.networkAtPress || at >= NetworkReadSince() + rules_.networkQuiet;
        if (readOn)
            copies_.verdict = Verdict::NotWhole;
        else if (at >= copyAt + window && CpuBefore(at - window) - landedCpu <= allowance &&
                 QuietState(at - window, at) == Tri::Yes && networkQuiet)
            copies_.verdict = Verdict::Whole;
        else if (!rules_.Idle(at - copyAt, cpu - landedCpu - allowance) ||
                 at >= copyAt + window + std::max(rules_.copyAftermath, copies_.lastLanded))
            copies_.verdict = Verdict::NotWhole;
    }
}

void Pacing::Pressed(Millis at) {
    // A press that brought nothing is repeated after a gap that doubles each time.
    if (presses_.awaiting)
        presses_.silenceGap =
            std::min(presses_.silenceGap * rules_.silenceGapGrowth, rules_.silenceGapCap);
    presses_.awaiting = true;
    presses_.lastAt = at;
    text_.nextPressAt = at + std::max(presses_.silenceGap, text_.copyGap);
    // An idle tab has no copy under way: the presses before this one were lost.
    if (work_.known && Settled(at))
        presses_.unanswered.clear();
    presses_.unanswered.push_back(at);
}

void Pacing::Copied(Millis at, std::size_t length, std::size_t bytes, bool endsDocument) {
    // The browser answers presses in order: a copy answers the oldest press still unanswered
    // (a lost press makes later copies look older than they are, which only makes them less
    // likely to count as whole).
    std::optional<Millis> pressAt = presses_.lastAt;
    if (!presses_.unanswered.empty()) {
        pressAt = presses_.unanswered.front();
        presses_.unanswered.erase(presses_.unanswered.begin());
    }

    // How long a copy takes the browser: from the press it answers, or, when the browser
    // answers queued presses one after another, from the answer before it.
    const std::optional<Millis> lastPress = presses_.lastAt;
    const Millis landed =
        lastPress ? at - std::max(*lastPress, copies_.lastAt.value_or(*lastPress)) : 0;
    // A copy after another one since the latest press answers a press made earlier.
    const bool answersQueuedPress = lastPress && copies_.lastAt && *copies_.lastAt > *lastPress;
    const bool first = !copies_.lastAt;
    copies_.lastAt = at;
    copies_.lastLanded = landed;
    presses_.awaiting = false;
    presses_.silenceGap = rules_.silenceGap;

    const bool grew = first || length > copies_.lastLength;
    if (first || length > copies_.bestLength)
        copies_.grewAt = at;
    if (first || length >= copies_.bestLength) {
        copies_.bestLength = length;
        copies_.bestAtLoadStep = LooksLikeLoadStep(bytes);
    }
    copies_.lastLength = length;

    // By the work: the copy holds what the tab held when the press reached it; a tab that had
    // begun its work and then fallen idle before the press held all of it. The end tag only
    // shortens the idle that proves it.
    // A source that ends otherwise (text, JSON, a comment after the end tag) and a pause in
    // the middle of a load look alike at the press (a slow network pauses Chromium's load
    // between its reads): such a copy is whole when the copy before it, also asked for at an
    // idle point, was as long, and the tab stays idle after it, since a load that was only
    // paused goes on. A browser that reads nothing from the network for its source view
    // (Firefox) has no such pauses: its copy is whole once the tab stays idle after it (its
    // long loads pause for a moment, less than the idle that confirms the copy). Nor has one
    // whose network service shows the page read whole and nothing read since, from a moment
    // before the press (a fast server sends it all within 250 ms of Ctrl+U, and the tab then
    // works for seconds on a large source): its copy too is whole once the tab and the
    // network stay quiet after it. A slow server's reads come in between, and its copies
    // still need one that agrees.
    copies_.verdict = Verdict::NotWhole;
    copies_.networkAtPress.reset();
    if (work_.known && pressAt && Settled(*pressAt)) {
        copies_.idleAgree = copies_.idleLength == length ? copies_.idleAgree + 1 : 1;
        copies_.idleLength = length;
        // Copies made at idle points that agree are whole even where the browser kept working
        // after each (its after-work then is its own, not a load's).
        const bool readWhole = tab_.readsAgain && PageReadBefore(*pressAt, bytes);
        // Where the network service had already been silent for networkQuiet at the press,
        // the silence that tells a finished server from a pausing one is over before the
        // copy: the idle after it would only wait out the browser's own work on the copy
        // (0.3 to 0.5 s at a few megabytes).
        const bool readEnded = readWhole && *pressAt >= NetworkReadSince() + rules_.networkQuiet;
        if (endsDocument || readEnded || copies_.idleAgree >= rules_.idleCopiesWhole)
            copies_.verdict = Verdict::Whole;
        else if (copies_.idleAgree >= rules_.idleCopiesToConfirm || !tab_.readsAgain || readWhole)
            copies_.verdict = Verdict::Confirming;
        if (readWhole && copies_.verdict == Verdict::Confirming)
            copies_.networkAtPress = NetworkReadAt(*pressAt);
        copies_.cost = CpuAfter(at) - CpuBefore(*pressAt);
    }

    // By the text, for when the work is not known.
    text_.whole = length == copies_.bestLength && endsDocument;
    if (text_.whole)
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
    const Millis elapsed = at - tab_.viewSourceAt;
    if (length < rules_.stubLength && grew) {
        text_.copyGap = rules_.copyGapMin;
        text_.nextPressAt = at + text_.copyGap;
        return;
    }
    const Millis spread =
        std::clamp(elapsed * rules_.copyGapPercent / 100, rules_.copyGapMin, rules_.copyGapCap);
    const Millis afterCopy = std::max(rules_.copyGapMin, rules_.copyGapLandings * landed);
    // Also the least wait after each further press: a copy that takes seconds is not asked for
    // again before it can have landed.
    text_.copyGap = std::max(spread, afterCopy);
    const Millis spreadFrom = answersQueuedPress ? *lastPress : at;
    text_.nextPressAt = std::max(spreadFrom + spread, at + afterCopy);
}

// --- what goes out -------------------------------------------------------------------------

Pacing::Action Pacing::Next(Millis now) const {
    return work_.known ? NextByWork(now) : NextByText(now);
}

Pacing::Action Pacing::NextByWork(Millis now) const {
    if (copies_.verdict == Verdict::Whole)
        return {Action::Complete, now};
    // The capture gives up only once the source tab has stopped working: nothing whole for as
    // long as without the work (no copy for the nothing limit, none grown for the least stall)
    // and idle for a while; and at the generous bound whatever it does.
    const Millis shownAt = tab_.shownAt.value_or(tab_.viewSourceAt);
    const Millis base =
        HasCopy() ? copies_.grewAt + rules_.stallMin : shownAt + rules_.nothingLimit;
    Millis giveUp = std::max(base, work_.lastWorkAt + rules_.idleLimit);
    giveUp = std::min(giveUp, shownAt + rules_.workLimit);
    if (now >= giveUp)
        return {Action::GiveUp, now};
    const Millis poll = std::min(now + rules_.workPoll, giveUp);
    if (copies_.verdict == Verdict::Confirming)
        return {Action::Wait, poll};

    // A source tab of a process of its own (the Chromium family) is ready for keys once that
    // process has been seen at work and then idle: its first press goes then, however soon
    // after Ctrl+U (a small page is whole within 0.2 s). A press it did not take is repeated
    // after the silence gap.
    const Millis ready = tab_.viewSourceAt + rules_.readyCopyAfter;
    if (now < ready)
        return {Action::Wait, std::min(ready, giveUp)};
    const bool settled = Settled(now);
    const Millis earliest = tab_.viewSourceAt + rules_.firstCopyAfter;
    if (!presses_.lastAt) {
        // Firefox's source tab has no process of its own: it takes keys once its title has
        // shown the page's address and its content process has been seen at work and then
        // idle (traces: 10 KB and 100 KB sources titled 40 ms after Ctrl+U, idle by 0.2 s, and
        // one copy pressed then whole).
        if (settled && (tab_.freshPerTab || tab_.shownAt))
            return {Action::Press, now};
        if (now < earliest)
            return {Action::Wait, std::min(tab_.freshPerTab ? poll : earliest, giveUp)};
        // The one early copy: at the first idle point, or a moment later in any case, so that a
        // small page is whole at once. A tab still seen at work by then holds a large source: a
        // copy asked now costs the load what it copies (Chromium answers it at one of its load
        // steps, 3 s of a 5 MB capture; Firefox with 60 to 75 % of a 1 MB source, 0.4 to 0.5 s
        // later, and its load ends that much later), so its first copy waits for the idle
        // point (or, for a tab that never falls idle, the busy gap).
        const Millis early = earliest + rules_.earlyPressWait;
        if (settled)
            return {Action::Press, now};
        const bool working = Started(now - rules_.idleBeforePress) &&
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
    const Millis lastPress = *presses_.lastAt;
    if (presses_.awaiting && now < lastPress + presses_.silenceGap)
        return {Action::Wait, std::min(lastPress + presses_.silenceGap, giveUp)};
    if (settled)
        return {Action::Press, now};
    // A tab that never falls idle still shows, now and then, how far it got.
    // Each such copy holds the load up by what it copies, so they grow sparser as it goes on.
    const Millis busyPress = std::max(lastPress, copies_.lastAt.value_or(lastPress)) +
                             std::max(rules_.busyPressGap, lastPress - tab_.viewSourceAt);
    if (now >= busyPress)
        return {Action::Press, now};
    return {Action::Wait, std::min(poll, busyPress)};
}

Pacing::Action Pacing::NextByText(Millis now) const {
    if (text_.whole)
        return {Action::Complete, now};
    const Millis giveUp =
        HasCopy() ? GiveUpByText() : tab_.shownAt.value_or(tab_.viewSourceAt) + rules_.nothingLimit;
    if (now >= giveUp)
        return {Action::GiveUp, now};
    if (now >= text_.nextPressAt)
        return {Action::Press, now};
    return {Action::Wait, std::min(text_.nextPressAt, giveUp)};
}

bool Pacing::Loading() const {
    if (!work_.known || !work_.startedAt || work_.samples.empty())
        return false;
    const Millis latest = work_.samples.back().at;
    return QuietState(latest - rules_.idleBeforePress, latest) != Tri::Yes;
}

// --- the work ------------------------------------------------------------------------------

const Pacing::Sample& Pacing::SampleBefore(Millis at) const {
    // The first sample after `at`, less one: the latest at or before it. Before the first
    // sample the counts are those of the mark, 0.
    static constexpr Sample kMark{0, 0, 0};
    auto it = std::upper_bound(work_.samples.begin(), work_.samples.end(), at,
                               [](Millis t, const Sample& s) { return t < s.at; });
    return it == work_.samples.begin() ? kMark : *std::prev(it);
}

const Pacing::Sample& Pacing::SampleAfter(Millis at) const {
    auto it = std::lower_bound(work_.samples.begin(), work_.samples.end(), at,
                               [](const Sample& s, Millis t) { return s.at < t; });
    return it == work_.samples.end() ? work_.samples.back() : *it;
}

Millis Pacing::CpuBefore(Millis at) const {
    return SampleBefore(at).cpu;
}

Millis Pacing::CpuAfter(Millis at) const {
    return SampleAfter(at).cpu;
}

bool Pacing::Roomy(Millis from, Millis to) const {
    if (!work_.spareKnown || work_.samples.empty())
        return true;
    return SampleAfter(to).spare - SampleBefore(from).spare >=
           (to - from) * rules_.roomPercent / 100;
}

Pacing::Tri Pacing::QuietState(Millis from, Millis to) const {
    const Tri quiet = CpuQuietState(from, to);
    return quiet == Tri::Yes && !Roomy(from, to) ? Tri::Unknown : quiet;
}

Pacing::Tri Pacing::CpuQuietState(Millis from, Millis to) const {
    if (work_.samples.empty())
        return Tri::Unknown;
    const Millis start = CpuBefore(from);
    const Sample& latest = work_.samples.back();
    if (latest.at >= to)
        return rules_.Idle(to - from, CpuAfter(to) - start) ? Tri::Yes : Tri::No;
    return rules_.Idle(to - from, latest.cpu - start) ? Tri::Unknown : Tri::No;
}

bool Pacing::Started(Millis at) const {
    if (work_.startedAt && *work_.startedAt <= at)
        return true;
    // No work at all for a while after the source tab showed: too little to measure. Where
    // the source tab has a process of its own, not before that process runs.
    const bool freshEnough = !tab_.freshPerTab || (work_.freshAt && *work_.freshAt <= at) ||
                             at >= tab_.viewSourceAt + rules_.freshLimit;
    return !work_.startedAt && freshEnough && tab_.shownAt &&
           at >= *tab_.shownAt + rules_.startGrace;
}

bool Pacing::Settled(Millis at) const {
    const Millis from = at - rules_.idleBeforePress;
    return Started(from) && QuietState(from, at) == Tri::Yes;
}

Millis Pacing::ConfirmWindow() const {
    // Pauses in a load were seen in long loads only (300 ms at 10 MB in Firefox): the idle
    // that confirms a copy grows with the time the source has taken.
    return std::clamp((copies_.lastAt.value_or(tab_.viewSourceAt) - tab_.viewSourceAt) *
                          rules_.idleAfterCopyPercent / 100,
                      rules_.idleAfterCopy, rules_.idleAfterCopyMax);
}

std::optional<std::uint64_t> Pacing::NetworkReadAt(Millis at) const {
    if (!work_.networkKnown || work_.network.empty())
        return std::nullopt;
    auto it = std::upper_bound(work_.network.begin(), work_.network.end(), at,
                               [](Millis t, const NetworkSample& s) { return t < s.at; });
    if (it == work_.network.begin())
        return std::nullopt; // nothing told by then
    return std::prev(it)->read;
}

bool Pacing::PageReadBefore(Millis pressAt, std::size_t bytes) const {
    // The count by the press against the latest: a read after the press is more of the page
    // than the copy can hold. The page (its headers besides) is at least as many bytes as its
    // source's text; a compressed page, read in fewer, is not told by it.
    const std::optional<std::uint64_t> before = NetworkReadAt(pressAt);
    return before && *before >= bytes && work_.network.back().read == *before;
}

Millis Pacing::NetworkReadSince() const {
    // The first sample that showed the latest count: the last read came at or before it.
    auto it = std::find_if(work_.network.begin(), work_.network.end(), [&](const NetworkSample& n) {
        return n.read == work_.network.back().read;
    });
    return it == work_.network.end() ? tab_.viewSourceAt : it->at;
}

bool Pacing::LooksLikeLoadStep(std::size_t bytes) const {
    // Chromium hands out a loading source tab in steps of loadStepBytes bytes of UTF-8, cut a few
    // bytes short when a character or a tag straddles the step: a copy whose size sits at or
    // just below a whole number of steps is most likely one of them, however long it stays.
    if (bytes + rules_.loadStepSlack < rules_.loadStepBytes)
        return false;
    const std::size_t over = bytes % rules_.loadStepBytes;
    return over == 0 || over + rules_.loadStepSlack >= rules_.loadStepBytes;
}

// --- by the text ---------------------------------------------------------------------------

Millis Pacing::GiveUpByText() const {
    // A press still waiting for its answer gets time to bring it: a busy browser answers late,
    // and giving up just after a press would throw away what it is about to copy. The wait is
    // bounded all the same by the longest stall.
    const Millis stalled = copies_.grewAt + StallLimit();
    if (!presses_.awaiting || !presses_.lastAt)
        return stalled;
    const Millis answer = *presses_.lastAt + std::clamp(rules_.answerLandings * copies_.lastLanded,
                                                        rules_.answerMin, rules_.answerMax);
    if (answer > stalled)
        return std::min(answer, copies_.grewAt + rules_.stallMax);
    return stalled;
}

Millis Pacing::StallLimit() const {
    // As long as the capture took to get this far, within bounds; a copy that stopped at one
    // of Chromium's load steps gets the longest wait, because large pages stay at a step for
    // tens of seconds before the rest comes.
    if (copies_.bestAtLoadStep)
        return rules_.stallMax;
    return std::clamp(copies_.grewAt - tab_.viewSourceAt, rules_.stallMin, rules_.stallMax);
}

} // namespace capture
