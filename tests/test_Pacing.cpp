// The pacing policy as a table of the rules it follows: a story of the browser's work, the
// presses and the copies, and what comes next at a given moment. Ctrl+U goes out at 0 and the
// source tab shows at 100 ms unless a story says otherwise.
#include "capture/Pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using capture::Millis;
using Kind = capture::Pacing::Action::Kind;

// Stands for "no end": far past the latest moment a row asks about (300100 ms), and the sums below
// cut each span off at the moment sampled, so a span ending here simply goes on.
constexpr Millis kForever = 1'000'000'000;

// One answer to a press, `at` being the moment the text lands and not the moment of the press.
// Nothing ties it to a particular press: the story has to give times that fit, such as a press at
// 300 and its copy at 330.
struct Copy {
    Millis at;
    std::size_t length;
    std::size_t bytes; // 0: as many as the length
    bool endsDocument;
};

// What happens around the policy, written down in advance: the presses happen when the story says,
// whether or not the policy would have asked for them. The defaults describe a Chromium tab with
// no work at all, on a machine with free cores, whose shell tells neither the wait for a processor
// nor the bytes read. Spans in `busy` are added up, so where two of them overlap the helpers use
// two cores. Entries in `reads` must be in order of time, as the last one reached is the one used.
struct Story {
    bool workKnown = true;
    bool freshPerTab = true;                     // Chromium's process per source tab
    bool readsPageAgain = true;                  // Chromium's source tab downloads the page
    Millis shownAt = 100;                        // when the source tab's title shows
    Millis freshAt = 100;                        // when that process shows (-1: never)
    std::vector<std::pair<Millis, Millis>> busy; // the helper processes at one core
    Millis backgroundPercent = 0;                // and this share of a core throughout
    // A machine of 4 cores, with none free in these spans (other programs' work): the helpers
    // then get crowdedPercent of a core where they would take one.
    std::vector<std::pair<Millis, Millis>> crowded;
    Millis crowdedPercent = 15;
    bool tellsWait = false; // the shell tells how long the helpers waited for a processor
    // Chromium's network service: the bytes it has read in all from each time on; none: the
    // shell does not tell.
    std::vector<std::pair<Millis, std::uint64_t>> reads;
    std::vector<Millis> presses;
    std::vector<Copy> copies;
};

// One expectation: the story is played up to `at` and the policy is asked at that same moment.
// What the story holds after `at` is not played, so one story can serve rows on both sides of a
// limit, as the lost press does at 700 and 800 ms.
struct Row {
    const char* rule;
    Story story;
    Millis at;
    Kind expected;
};

// The length two spans have in common: {100, 180} and {0, 150} give 50. The floor of 0 matters for
// spans that do not meet, and for spans that end before they start, which the callers make when
// they cut a span at a moment before its beginning.
Millis Overlap(std::pair<Millis, Millis> a, std::pair<Millis, Millis> b) {
    return std::max<Millis>(0, std::min(a.second, b.second) - std::max(a.first, b.first));
}

// The part of the span in which no core was free. Crowded spans are summed one by one, so they
// must not overlap each other, or the shared time counts twice.
Millis CrowdedTime(const Story& s, std::pair<Millis, Millis> span) {
    Millis in = 0;
    for (auto crowd : s.crowded)
        in += Overlap(span, crowd);
    return in;
}

// The helpers' CPU time up to t, and the machine's unused time.
Millis CpuAt(const Story& s, Millis t) {
    // This and the two sums below it are totals since time 0, not rates: the policy gets
    // ever-growing counters, and they must not fall from one sample to the next.
    Millis cpu = s.backgroundPercent * t / 100;
    for (auto [from, to] : s.busy) {
        // Each busy span counts fully while cores are free and at crowdedPercent while none is.
        // With a span from 100 on, a machine crowded throughout and t = 1000, `ran` and `starved`
        // are both 900, so 900 - 900 + 900 * 15 / 100 = 135 ms.
        const Millis ran = Overlap({from, to}, {0, t});
        const Millis starved = CrowdedTime(s, {from, std::min(to, t)});
        cpu += ran - starved + starved * s.crowdedPercent / 100;
    }
    return cpu;
}

// The share of the crowded time that CpuAt does not grant, so the two together make up the whole
// busy time: in the same example 900 * 85 / 100 = 765 ms waited, beside 135 ms run.
Millis WaitedAt(const Story& s, Millis t) {
    Millis waited = 0;
    for (auto [from, to] : s.busy)
        waited += CrowdedTime(s, {from, std::min(to, t)}) * (100 - s.crowdedPercent) / 100;
    return waited;
}

Millis SpareAt(const Story& s, Millis t) {
    // Four cores' worth of the time that was not crowded; crowded time yields nothing. With work
    // from 100 to 180 and no crowd, t = 300 gives 4 * 300 - 80 = 1120 ms.
    Millis spare = 4 * (t - CrowdedTime(s, {0, t}));
    for (auto [from, to] : s.busy)
        spare -= Overlap({from, to}, {0, t}) - CrowdedTime(s, {from, std::min(to, t)});
    return spare;
}

// Plays the story up to `at` (work sampled every 50 ms, as the core samples it).
capture::Pacing PlayUpTo(const Story& s, Millis at) {
    // The rules keep their default values, so the times in the table below hold for those defaults
    // and have to be looked at again when one of them changes.
    capture::Rules rules;
    capture::Pacing pacing(rules);
    pacing.Start(0, s.freshPerTab, s.readsPageAgain);
    // One thing the policy is told. `index` points into the story's presses or copies, as `order`
    // says, and means nothing for a sample.
    struct Event {
        Millis at;
        int order; // samples first, then presses, then copies, at the same time
        std::size_t index;
    };
    std::vector<Event> events;
    // A sample falls on `at` itself when that is a multiple of 50. Otherwise the policy answers
    // from an older one: asked at 330, it last saw the work at 300.
    for (Millis t = 0; t <= at; t += 50)
        events.push_back({t, 0, 0});
    for (std::size_t i = 0; i < s.presses.size(); ++i)
        events.push_back({s.presses[i], 1, i});
    for (std::size_t i = 0; i < s.copies.size(); ++i)
        events.push_back({s.copies[i].at, 2, i});
    // At equal times the sample must come first, so that a press at 300 is judged with the work up
    // to 300 already known. The stable sort keeps the story's own order among events that agree in
    // both time and kind.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    bool shown = false;
    for (const Event& e : events) {
        if (e.at > at)
            break;
        // The title is reported once, before the first event at or after shownAt is handled, and
        // with its own time rather than the event's. A story stopped before shownAt never reports
        // it, which is what the row with the title at 200, asked at 150, relies on.
        if (!shown && e.at >= s.shownAt) {
            pacing.SourceTabShown(s.shownAt);
            shown = true;
        }
        if (e.order == 0) {
            capture::BrowserWork w;
            w.known = s.workKnown;
            w.cpu = CpuAt(s, e.at);
            // A freshAt of -1 keeps this false for the whole story; without the check for it, the
            // comparison alone would hold from the first sample on.
            w.fresh = s.freshAt >= 0 && e.at >= s.freshAt;
            w.spare = SpareAt(s, e.at);
            // Set only when the shell tells it; otherwise the field keeps the default that
            // BrowserWork gives it. The same goes for the bytes read below.
            if (s.tellsWait)
                w.waited = WaitedAt(s, e.at);
            if (!s.reads.empty()) {
                // Starting from 0 tells "nothing read yet" apart from a shell that does not tell.
                // The loop then keeps the last total reached, so a read becomes visible at the
                // next sample: one at 640 is first seen at 650, still ahead of a copy landing at
                // 660.
                w.networkRead = 0;
                for (auto [from, read] : s.reads)
                    if (from <= e.at)
                        w.networkRead = read;
            }
            pacing.Work(e.at, w);
        } else if (e.order == 1) {
            pacing.Pressed(e.at);
        } else {
            const Copy& c = s.copies[e.index];
            pacing.Copied(c.at, c.length, c.bytes ? c.bytes : c.length, c.endsDocument);
        }
    }
    // The policy is handed back as the last event left it, without having been asked for its next
    // step, so the caller can put more than one question to it.
    return pacing;
}

// Compares the kind of action alone; whatever else the action holds is not tested by the table.
Kind NextAt(const Row& row) {
    return PlayUpTo(row.story, row.at).Next(row.at).kind;
}

// A tab at work from 100 ms, when its title shows, to `until`, with further spans appended.
// Loads(0) makes the span {100, 0}, which Overlap counts as nothing: a tab that shows no work.
Story Loads(Millis until, std::vector<std::pair<Millis, Millis>> more = {}) {
    Story s;
    s.busy = {{100, until}};
    s.busy.insert(s.busy.end(), more.begin(), more.end());
    return s;
}
// Replaces the presses and copies of the story and leaves the rest. The story is taken by value,
// so one base can be used for several rows.
Story With(Story s, std::vector<Millis> presses, std::vector<Copy> copies = {}) {
    s.presses = std::move(presses);
    s.copies = std::move(copies);
    return s;
}
// Loads for good, on a machine with no free core from `from` on.
Story Starved(Millis from = 0) {
    // Crowded from the start, the helpers gain 7 or 8 ms of CPU time between two samples instead
    // of 50, although they have work throughout.
    Story s = Loads(kForever);
    s.crowded = {{from, kForever}};
    return s;
}
// Firefox: no process of its own for a source tab, and a source view built from the page it
// has, nothing read from the network.
Story Firefox(Story s) {
    s.freshPerTab = false;
    s.readsPageAgain = false;
    s.freshAt = -1;
    return s;
}
// The network service read `bytes` of the page at these times, in equal parts.
Story Reads(Story s, std::vector<Millis> at, std::uint64_t bytes) {
    // The totals are running ones: times {20, 250} and 24000 bytes give 12000 at 20 and 24000 at
    // 250. Multiplying before dividing makes the last total exactly `bytes`, whatever the number
    // of parts. The times must rise.
    for (std::size_t i = 0; i < at.size(); ++i)
        s.reads.push_back({at[i], bytes * (i + 1) / at.size()});
    return s;
}
// A fast server: the whole page read 20 ms after Ctrl+U.
Story ReadAtOnce(Story s, std::uint64_t bytes) {
    return Reads(std::move(s), {20}, bytes);
}
// A slow server: a read every 62 ms up to `until`.
Story ReadSlowly(Story s, Millis until, std::uint64_t bytes) {
    std::vector<Millis> at;
    // Up to 600 this makes ten reads, at 20, 82 and so on to 578. A press at 300 thus has reads on
    // both sides of it, at 268 and 330.
    for (Millis t = 20; t <= until; t += 62)
        at.push_back(t);
    return Reads(std::move(s), at, bytes);
}
// The samples still arrive every 50 ms with their figures filled in; just the flag changes, and it
// alone tells the policy not to go by them.
Story ByText(Story s) {
    s.workKnown = false;
    return s;
}

TEST(Pacing, FollowsTheRules) {
    // Idle but for a page's script until Chromium's fresh process starts at 600 ms and loads.
    Story busyBeforeFresh = Loads(kForever);
    // Takes the place of the endless span that Loads made. The script's 6 percent come to 3 ms per
    // sample, little enough to pass for idle, so a press at 450 falls before the fresh process and
    // its copy at 1500 into the load.
    busyBeforeFresh.busy = {{600, 3000}};
    busyBeforeFresh.backgroundPercent = 6;
    busyBeforeFresh.freshAt = 600;
    // The tab pauses from 180 to 400 ms. A press at 300 and its copy at 330 both fall into the
    // pause, and the work that follows is the rest of the load.
    Story loadGoesOn = Loads(180);
    loadGoesOn.busy.push_back({400, 900});
    // A small page's fresh process at work from 20 to 60 ms after Ctrl+U, before its title.
    Story readyEarly = Loads(0);
    // The sample at 50 shows the fresh process with 30 ms of work, the one at 100 the last 10 ms,
    // and the one at 150 no more: work and then idle, all before 250 ms.
    readyEarly.busy = {{20, 60}};
    readyEarly.freshAt = 50;
    // The same work as readyEarly, so that the one difference at 150 ms is that the fresh process
    // has not shown. titledLate does the same for Firefox with the title.
    Story freshLate = readyEarly;
    freshLate.freshAt = 300;
    Story titledLate = Firefox(readyEarly);
    titledLate.shownAt = 200;
    // Idle from 180 ms on, with one copy of 10000 bytes and no end tag. The rows add reads to it:
    // a total of 12000 covers the copy, one of 3000 does not.
    const Story oneCopy = With(Loads(180), {300}, {{330, 10000, 0, false}});
    // A copy pressed at 600 ms, after which the browser works on it for 150 ms.
    const Story lateCopy = With(Loads(180, {{630, 780}}), {600}, {{630, 10000, 0, false}});
    // Each copy, at 330 and 630, is followed 10 ms later by 100 ms of work. The last of it ends at
    // 740, so the row asking at 950 leaves more than 200 ms of idle after it.
    Story copyAftermath = Loads(180);
    copyAftermath.busy.push_back({340, 440});
    copyAftermath.busy.push_back({640, 740});

    // Rules starting with "and", "then" or "once" read on from the row above, yet each row plays
    // its own story from time 0, so no row depends on what an earlier one did. Many limits come as
    // a pair, one row just short of the limit and one at or past it.
    const Row rows[] = {
        // The browser's work known.
        {"the first press goes at the first idle point after 250 ms", Loads(180), 300, Kind::Press},
        {"not before 250 ms while the tab is still at work", Loads(180), 240, Kind::Wait},
        {"a fresh process seen at work and then idle takes the first press before 250 ms",
         readyEarly, 150, Kind::Press},
        {"not before the fresh process showed: the idle before it is no evidence", freshLate, 150,
         Kind::Wait},
        {"a Firefox tab titled, seen at work and then idle takes the first press before 250 ms",
         Firefox(readyEarly), 150, Kind::Press},
        {"not before its title showed: the idle of a tab not there yet is no evidence", titledLate,
         150, Kind::Wait},
        {"while the tab loads, the first press waits", Loads(5000), 400, Kind::Wait},
        {"a Firefox tab still at work then gets none either: its copy would hold its load up",
         Firefox(Loads(5000)), 500, Kind::Wait},
        {"a Firefox tab that shows no work by then gets the early copy", Firefox(Loads(150)), 500,
         Kind::Press},
        {"a Chromium tab still at work then gets none: the copy would hold its load up",
         Loads(5000), 500, Kind::Wait},
        {"its first press goes at the idle point", Loads(5000), 5150, Kind::Press},
        {"a Chromium tab that shows no work by then gets the early copy",
         Loads(150), 500, Kind::Press},
        {"a copy pressed at an idle point that ends with the end tag is whole",
         With(Loads(180), {300}, {{330, 10000, 0, true}}), 330, Kind::Complete},
        {"a copy pressed while the tab loads is not whole, end tag or not",
         With(Loads(3000), {500}, {{1500, 1 << 20, 0, true}}), 1500, Kind::Wait},
        {"and the next press waits for the tab to fall idle",
         With(Loads(3000), {500}, {{1500, 1 << 20, 0, true}}), 3050, Kind::Wait},
        {"then goes", With(Loads(3000), {500}, {{1500, 1 << 20, 0, true}}), 3150, Kind::Press},
        {"a copy without the end tag is not whole alone: a slow network pauses a load too",
         With(Loads(180), {300}, {{330, 10000, 0, false}}), 450, Kind::Press},
        {"nor when the copy before it, made at an idle point, was shorter",
         With(Loads(180, {{340, 440}}), {300, 600},
              {{330, 9000, 0, false}, {630, 10000, 0, false}}),
         900, Kind::Press},
        {"one as long as the copy before it waits for the idle after it",
         With(Loads(180, {{340, 440}}), {300, 600},
              {{330, 10000, 0, false}, {630, 10000, 0, false}}),
         750, Kind::Wait},
        {"and is whole once the tab stayed idle 200 ms after it",
         With(Loads(180, {{340, 440}}), {300, 600},
              {{330, 10000, 0, false}, {630, 10000, 0, false}}),
         850, Kind::Complete},
        {"the browser's own work right after the copy is no sign of more to come",
         With(copyAftermath, {300, 600}, {{330, 10000, 0, false}, {630, 10000, 0, false}}), 950,
         Kind::Complete},
        {"the larger the copy, the longer that work may take: as long as the copy took to land",
         With(Loads(180, {{300, 2000}, {2000, 2900}, {3000, 4700}, {4700, 5600}}), {300, 3000},
              {{2000, 1'000'000, 0, false}, {4700, 1'000'000, 0, false}}),
         5850, Kind::Complete},
        {"three copies made at idle points that agree are whole, whatever the tab did after",
         With(Loads(180, {{340, 700}, {640, 1000}, {1140, 1500}}), {300, 1100, 1700},
              {{330, 10000, 0, false}, {1130, 10000, 0, false}, {1730, 10000, 0, false}}),
         1730, Kind::Complete},
        {"more work after the copy than the copy took is the load going on",
         With(Loads(180, {{650, 900}}), {300, 600},
              {{330, 10000, 0, false}, {630, 10000, 0, false}}),
         1100, Kind::Press},
        {"but not when the load goes on after it",
         With(loadGoesOn, {300}, {{330, 10000, 0, false}}), 1100, Kind::Press},
        {"Chromium's network service read the page whole before the press and nothing since: "
         "one such copy waits for the idle after it",
         ReadAtOnce(oneCopy, 12000), 450, Kind::Wait},
        {"and is whole once the tab and the network stayed quiet 200 ms after it",
         ReadAtOnce(oneCopy, 12000), 550, Kind::Complete},
        {"a slow server's reads go on past the press: the copy needs one that agrees",
         ReadSlowly(oneCopy, 600, 24000), 450, Kind::Press},
        {"a pause in the reads shorter than 0.4 s is not yet the end",
         Reads(oneCopy, {20, 250}, 24000), 550, Kind::Wait},
        {"once the reads have stopped for 0.4 s, it is", Reads(oneCopy, {20, 250}, 24000), 700,
         Kind::Complete},
        {"so does one after which the network service read more (the server sent the rest)",
         Reads(oneCopy, {20, 400}, 24000), 550, Kind::Press},
        {"and one whose page was read in fewer bytes than the copy holds (compressed)",
         ReadAtOnce(oneCopy, 3000), 450, Kind::Press},
        {"a copy pressed once the network had been quiet 0.4 s is whole as it lands, the "
         "browser's work on it notwithstanding",
         ReadAtOnce(lateCopy, 12000), 630, Kind::Complete},
        {"not so where the reads stopped less than 0.4 s before the press: the idle after it "
         "decides",
         Reads(lateCopy, {20, 300}, 24000), 630, Kind::Wait},
        {"nor where the network read more after that press, before the copy landed",
         Reads(With(Loads(180), {600}, {{660, 10000, 0, false}}), {20, 640}, 24000), 700,
         Kind::Press},
        {"nor for a compressed page, read in fewer bytes than the copy holds",
         ReadAtOnce(lateCopy, 3000), 630, Kind::Wait},
        {"in Firefox, which reads nothing for its source view, one such copy waits for the "
         "idle after it",
         Firefox(With(Loads(180), {300}, {{330, 10000, 0, false}})), 450, Kind::Wait},
        {"and is whole once the tab stayed idle 200 ms after it",
         Firefox(With(Loads(180), {300}, {{330, 10000, 0, false}})), 550, Kind::Complete},
        {"but not when its load goes on after it (a long load's pause)",
         Firefox(With(loadGoesOn, {300}, {{330, 10000, 0, false}})), 1100, Kind::Press},
        {"the idle before Chromium's fresh process is no evidence: its answer at a load step "
         "ending with the end tag is not whole",
         With(busyBeforeFresh, {450}, {{1500, 1 << 20, 0, true}}), 1500, Kind::Wait},
        {"a lost press is repeated after 0.5 s", With(Loads(180), {300}), 700, Kind::Wait},
        {"once the 0.5 s have passed", With(Loads(180), {300}), 800, Kind::Press},
        {"then after 1 s", With(Loads(180), {300, 800}), 1700, Kind::Wait},
        {"once the 1 s has passed", With(Loads(180), {300, 800}), 1800, Kind::Press},
        {"a tab that never falls idle gets a press every 20 s", With(Loads(kForever), {500}), 20400,
         Kind::Wait},
        {"once the 20 s have passed", With(Loads(kForever), {500}), 20500, Kind::Press},
        {"nothing copied: the capture gives up 30 s after the source tab showed, the tab idle",
         With(Loads(180), {300}), 30100, Kind::GiveUp},
        {"it never gives up while the tab works", With(Loads(kForever), {500}), 60000, Kind::Press},
        {"but at 300 s whatever it does", With(Loads(kForever), {500}), 300100, Kind::GiveUp},

        // A machine with no free core: the tab at work gets too small a share to tell from idle.
        {"with no core free, a tab that uses little of one is not idle: no press",
         With(Starved(), {500}, {{600, 300000, 0, false}}), 1000, Kind::Wait},
        {"when that lasts, copies that agree are not whole: the text decides",
         With(Starved(), {500, 1700, 2900},
              {{600, 5000, 0, false}, {1800, 5000, 0, false}, {3000, 5000, 0, false}}),
         3000, Kind::Wait},
        {"and a copy that ends with the end tag is whole by the text",
         With(Starved(), {500}, {{1600, 5000, 0, true}}), 1600, Kind::Complete},
        {"where the shell tells the wait for a processor, a starved tab at work is at work",
         [] {
             // At 2000 ms the helpers have run 285 ms and waited 1615 ms since 100. The row after
             // this one plays the same story without the wait told, and expects the opposite
             // answer.
             Story s = With(Starved(), {500}, {{600, 300000, 0, false}});
             s.tellsWait = true;
             return s;
         }(),
         2000, Kind::Wait},
        {"without it, the copies' text decides: the next press goes",
         With(Starved(), {500}, {{600, 300000, 0, false}}), 2000, Kind::Press},
        {"a machine full for less than a second leaves the work counting",
         [] {
             Story s = With(Loads(180), {1000, 1300},
                            {{1030, 10000, 0, false}, {1330, 10000, 0, false}});
             // The crowd lasts 600 ms and begins after the load ended at 180, so it takes no CPU
             // time from the helpers; what changes is the spare time, which stands still from 300
             // to 900.
             s.crowded = {{300, 900}};
             return s;
         }(),
         1550, Kind::Complete},

        // The work not known: the copies' text decides.
        {"by the text, a copy that ends with the end tag is whole",
         ByText(With(Loads(0), {250}, {{300, 10000, 0, true}})), 300, Kind::Complete},
        {"by the text, after a copy that took 3 s to land the next waits twice that",
         ByText(With(Loads(0), {250}, {{3250, 500000, 0, false}})), 9200, Kind::Wait},
        {"6 s after it landed", ByText(With(Loads(0), {250}, {{3250, 500000, 0, false}})), 9250,
         Kind::Press},
        {"by the text, after the answer to a queued press the next is spaced from the latest "
         "press",
         ByText(With(Loads(0), {250, 750, 1750},
                     {{3000, 1'000'000, 0, false}, {4300, 1'000'000, 0, false}})),
         7000, Kind::Press},
        {"by the text, a copy at a 1 MiB load step of UTF-8 is waited for 60 s",
         ByText(With(Loads(0), {250}, {{1000, 900'000, 1u << 20, false}})), 21000, Kind::Press},
        {"so is one a few bytes short of the step (a character or a tag straddles it)",
         ByText(With(Loads(0), {250}, {{1000, 900'000, (2u << 20) - 13, false}})), 21000,
         Kind::Press},
        {"by the text, a stub is copied again after 0.3 s",
         ByText(With(Loads(0), {250}, {{300, 200, 0, false}})), 600, Kind::Press},
        {"but not a third time so soon when it came again unchanged",
         ByText(With(Loads(0), {250, 600}, {{300, 200, 0, false}, {650, 200, 0, false}})), 950,
         Kind::Wait},
        {"a copy of the same length off the step is given up on after 8 s",
         ByText(With(Loads(0), {250}, {{1000, 900'000, 900'000, false}})), 21000, Kind::GiveUp},
    };
    // EXPECT rather than ASSERT, so a changed rule shows every row it breaks in one run, each
    // named by its rule and moment.
    for (const Row& row : rows)
        EXPECT_EQ(NextAt(row), row.expected) << row.rule << " (at " << row.at << " ms)";
}

TEST(Pacing, SaysWhenTheMachineHadNoRoomToTell) {
    // Two equal copies without an end tag, on a machine that never has a free core. On a quiet
    // machine such agreement could make the copy whole; here it must not.
    const Story starved =
        With(Starved(), {500, 1700}, {{600, 5000, 0, false}, {1800, 5000, 0, false}});
    // By 12000 ms more than 8 s have passed since the last copy at 1800, the time after which the
    // table gives up by the text on a copy that ends off a load step.
    capture::Pacing given = PlayUpTo(starved, 12000);
    EXPECT_EQ(given.Next(12000).kind, Kind::GiveUp);
    EXPECT_TRUE(given.Crowded());
    // The counterpart at the same moment: with cores free throughout, the spare time reaches 4 *
    // 12000 - 80 = 47920 ms, and the machine must not be blamed.
    EXPECT_FALSE(PlayUpTo(With(Loads(180), {300}, {{330, 10000, 0, false}}), 12000).Crowded());
}

} // namespace
