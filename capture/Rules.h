// The capture's rules in one table: every timing, factor and count the core and its pacing
// go by. The defaults come from what Chromium and Firefox were measured to do with the
// capture's keys; tests may pass others, which must fit together (Misfit).
#pragma once

#include "Port.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace capture {

struct Rules {
    // Foreground: how often to look whether the browser came forward, how long a switch
    // must have been in force before a key goes out (a switch can lag the system's answer),
    // how long to wait for it at most before sending nothing, and how often to ask again
    // while it does not come.
    Millis foregroundPoll = 10;
    Millis foregroundSettle = 30;
    Millis foregroundLimit = 2000;
    Millis foregroundAgain = 250;

    // The source tab: its title is looked at this often after Ctrl+U, and the capture gives
    // up when it has not appeared within the limit (view-source disabled, or Ctrl+U lost).
    Millis titlePoll = 20;
    Millis sourceTabLimit = 15000; // Firefox titles a multi-megabyte source tab after 5 s and more

    // Before Ctrl+U, for a browser whose text fields can take it for an edit: Ctrl+L moves the
    // focus to the address bar, Ctrl+C there copies the page's address (the proof that the
    // focus has left the page), and for Firefox F6 moves it on to the page's document. Ctrl+C
    // goes fieldProbeAfter after Ctrl+L, again after a gap that doubles, until the address
    // comes or fieldProbeLimit after Ctrl+L has passed (then no Ctrl+U at all); Ctrl+U waits
    // fieldSettle after the focus moved.
    Millis fieldProbeAfter = 15;   // answered within 5 ms in both browsers (traces)
    Millis fieldProbeLimit = 8000; // a busy Firefox answers them seconds late
    Millis fieldProbeGrowth = 2;   // the gap between those Ctrl+C grows by this factor
    Millis fieldSettle = 50;
    // Firefox runs the page and its source tabs in one content process, which gets the page's
    // keys first: while it works (it tears a closed 2.5 MB source tab down for 1.7 s at a full
    // core), Ctrl+L waits in it (a Ctrl+C sent meanwhile reaches the page), and the focus that
    // F6 moves into the page comes only once it is free (a Ctrl+U before that is lost). The
    // address bar's Ctrl+C waits until its helper processes have used no more than the idle
    // share of a core since Ctrl+L, over the last idleBeforePress (at least workPoll), at
    // most focusQuietLimit.
    Millis focusQuietLimit = 5000;

    // The first Ctrl+A, Ctrl+C goes no earlier than this after Ctrl+U (the least pause the
    // product has always kept, and past Chromium's dead zone right after it).
    Millis firstCopyAfter = 250;
    // A press that brought no copy is repeated after this gap, doubling each time up to the
    // cap: keys sent before the source tab is ready are lost, and copying too often slows a
    // loading source tab down.
    Millis silenceGap = 500;
    Millis silenceGapCap = 8000;
    Millis silenceGapGrowth = 2; // the factor the gap grows by after each press without a copy
    // After a copy that was not the whole source the next press waits this share (in percent)
    // of the time since Ctrl+U, within the bounds, and never less than copyGapLandings times
    // the time that copy took to land (a copy that takes seconds is not asked for again before
    // it can have landed); after a stub of fewer units than stubLength it waits the least gap.
    Millis copyGapPercent = 75;
    Millis copyGapMin = 300;
    Millis copyGapCap = 5000;
    Millis copyGapLandings = 2;
    std::size_t stubLength = 1024;

    // The browser's work (the CPU time of its helper processes) is sampled this often while a
    // capture waits for the source. They are idle over a window when they used no more than
    // idlePercent of one core in it, give or take one tick of the system's CPU accounting.
    Millis workPoll = 50;
    Millis idlePercent = 10;
    Millis cpuTick = 10;
    // Such a window proves them idle only when the machine left roomPercent of one core
    // unused in it (where the shell tells): a tab at work on a machine with no free core gets
    // too small a share to tell. When their use is that low but the machine has had no room
    // for crowdLimit, the work is no evidence for the rest of the capture: the copies' text
    // decides, as without it.
    Millis roomPercent = 50;
    Millis crowdLimit = 1000;
    // A press made once they have been idle this long gets the whole source when the copy ends
    // with the document's end tag; a copy that does not is whole when they are idle after it
    // landed for idleAfterCopyPercent of the time since Ctrl+U, within the bounds. The browser
    // works on for a while after a copy lands, the more the larger the copy: that idle may
    // begin after as much CPU time as the copy took from its press to its landing, or
    // copyAftermathCpu, and within as long as the copy took to land, or copyAftermath.
    Millis idleBeforePress = 100;
    Millis idleAfterCopy = 200;
    Millis idleAfterCopyPercent = 5;
    Millis idleAfterCopyMax = 1000;
    Millis copyAftermath = 500;
    Millis copyAftermathCpu = 150;
    // A copy that does not end with the end tag, asked for at an idle point, is confirmed by
    // the idle after it once the copy before it (also at an idle point) was as long
    // (idleCopiesToConfirm copies in a row); idleCopiesWhole such copies in a row are whole
    // even where the browser kept working after each (its after-work then is its own, not a
    // load's).
    int idleCopiesToConfirm = 2;
    int idleCopiesWhole = 3;
    // The source tab's work counts as begun once the helper processes used workSeen of CPU
    // since Ctrl+U and, for a browser that starts one for every source tab, a fresh one runs
    // (its idle before that process started is no evidence); without a fresh process within
    // freshLimit after Ctrl+U, or any work within startGrace after the source tab showed, it
    // counts as begun all the same.
    Millis workSeen = 10;
    Millis freshLimit = 2000;
    Millis startGrace = 400;
    // The first press waits for the tab to fall idle at most this long after firstCopyAfter
    // (one early copy: a small page is whole by then).
    Millis earlyPressWait = 250;
    // A tab that never falls idle is asked for a copy after this long all the same (it shows
    // how far the load got), and then after as long as the capture has taken at least.
    Millis busyPressGap = 20000;
    // Giving up with the work known: with no whole copy by the limits below (no copy within
    // nothingLimit, none grown for stallMin), once the helper processes have been idle this
    // long, and in any case this long after the source tab showed.
    Millis idleLimit = 2000;
    Millis workLimit = 300000;

    // Giving up: with no copy at all this long after the source tab opened; or, once copies
    // come, when none has grown for as long as the capture has taken so far, at least the
    // lower and at most the upper bound.
    Millis nothingLimit = 30000;
    Millis stallMin = 8000;
    Millis stallMax = 60000;
    // A press that has not been answered yet postpones giving up by answerLandings times as
    // long as the last copy took to land, within these bounds (and never past the longest
    // stall). A copy of the browser's up to answerMax after a capture's end may be one it
    // asked for.
    Millis answerLandings = 4;
    Millis answerMin = 2000;
    Millis answerMax = 30000; // Firefox's copies of a 5 MB source take up to 10 s and more

    // Chromium hands out a loading source tab in steps of loadStepBytes of UTF-8, cut up to
    // loadStepSlack bytes short when a character or a tag straddles the step. A copy whose
    // size sits at or that little below a whole number of steps is most likely one of them,
    // however long it stays that size: the capture waits stallMax for the rest.
    std::size_t loadStepBytes = std::size_t(1) << 20;
    std::size_t loadStepSlack = 64;

    // The pause after Ctrl+F4 for the tab to close, before the text is shown. The title must
    // then leave the source tab's within closeConfirmLimit, or a source tab still provably the
    // capture's own gets Ctrl+F4 again, up to closeTries in all (the browser can miss one
    // right after a copy).
    Millis closeTabPause = 50;
    Millis closeConfirmLimit = 1000;
    int closeTries = 2;
    // Firefox shows the title of the tab behind the closed one before it hands that tab the
    // keys: while it still tears a large source tab down, a Ctrl+U within about 100 ms of the
    // title was lost every time (none from 150 ms on). Its close counts as done, and the next
    // capture may begin, once the title has shown another tab for this long.
    Millis tabSwitchSettle = 400;
    // Presses that come while a capture runs (a double click, a burst of them) hold every
    // key until none has come for this long: keys in flight while the user clicks our window
    // would reach it instead of the browser, split.
    Millis pressQuiet = 250;

    // Progress shows in the caption once a capture has taken this long.
    Millis progressAfter = 500;

    // A source tab takes its first press as soon as its work has been seen and then idle, no
    // earlier than this after Ctrl+U: in the Chromium family once its own process was (traces:
    // a 10 KB source tab's renderer idles 0.15 to 0.2 s after Ctrl+U, and one copy pressed 0.1 s
    // after it was whole), in Firefox once its title showed the page's address and the content
    // process was (titled 40 to 100 ms after Ctrl+U, idle from 0.15 s at 10 KB and 100 KB, and
    // the copy pressed then was whole in every trial); a tab that never shows that waits for
    // firstCopyAfter.
    Millis readyCopyAfter = 100;
    // Chromium's network service reads a page from a fast server within 25 ms of Ctrl+U and
    // nothing after it (traces, 10 KB to 1 MB); a slow server's reads come every few tens of
    // ms. A copy pressed at an idle point after the network service's last read, of at least
    // as many bytes, needs no second, equal copy: it is whole once the tab stayed idle after
    // it and no read has come for networkQuiet (about the silence the second copy needed: a
    // server that pauses longer than either is taken for one that has finished).
    Millis networkQuiet = 400;
    // Ctrl+U waits this long after the address bar's copy proved the focus there (the browser
    // takes its keys in order: Ctrl+U after the answered Ctrl+C goes from the address bar);
    // after F6, which nothing proves, it waits fieldSettle.
    Millis addressBarSettle = 10;

    // The idle rule: the helper processes used no more than idlePercent of one core over
    // `window`, give or take one tick of the system's CPU accounting.
    constexpr bool Idle(Millis window, Millis cpu) const {
        return cpu <= window * idlePercent / 100 + cpuTick;
    }

    // Whether the rules fit together: nothing when they do, else what does not fit. A rule
    // set that does not fit would leave a capture waiting for what can never come (a poll
    // past the limit that ends its wait, a cap below its minimum), or spinning (a poll of 0).
    constexpr std::optional<std::string_view> Misfit() const;
    constexpr bool Fit() const { return !Misfit(); }
};

constexpr std::optional<std::string_view> Rules::Misfit() const {
    struct Below {
        Millis low, high;
        std::string_view what;
    };
    // Each wait is shorter than the limit that ends it, each minimum at most its cap.
    const Below below[] = {
        {foregroundPoll, foregroundLimit, "foregroundPoll must be below foregroundLimit"},
        {foregroundSettle, foregroundLimit, "foregroundSettle must be below foregroundLimit"},
        {foregroundAgain, foregroundLimit, "foregroundAgain must be below foregroundLimit"},
        {titlePoll, sourceTabLimit, "titlePoll must be below sourceTabLimit"},
        {fieldProbeAfter, fieldProbeLimit, "fieldProbeAfter must be below fieldProbeLimit"},
        {workPoll, focusQuietLimit, "workPoll must be below focusQuietLimit"},
        {silenceGap, silenceGapCap + 1, "silenceGap must be at most silenceGapCap"},
        {copyGapMin, copyGapCap + 1, "copyGapMin must be at most copyGapCap"},
        {idleAfterCopy, idleAfterCopyMax + 1, "idleAfterCopy must be at most idleAfterCopyMax"},
        {stallMin, stallMax + 1, "stallMin must be at most stallMax"},
        {answerMin, answerMax + 1, "answerMin must be at most answerMax"},
        // The quiet after Ctrl+L is measured over idleBeforePress, at least workPoll
        // of it: a longer poll never fills the window.
        {workPoll, idleBeforePress + 1, "workPoll must be at most idleBeforePress"},
        {idleBeforePress, idleLimit, "idleBeforePress must be below idleLimit"},
        {idleLimit, workLimit, "idleLimit must be below workLimit"},
        {stallMax, workLimit + 1, "stallMax must be at most workLimit"},
        {nothingLimit, workLimit + 1, "nothingLimit must be at most workLimit"},
        {closeTabPause, closeConfirmLimit, "closeTabPause must be below closeConfirmLimit"},
        {titlePoll, closeConfirmLimit, "titlePoll must be below closeConfirmLimit"},
        {progressAfter, sourceTabLimit, "progressAfter must be below sourceTabLimit"},
        {readyCopyAfter, firstCopyAfter + 1, "readyCopyAfter must be at most firstCopyAfter"},
        {addressBarSettle, fieldProbeLimit, "addressBarSettle must be below fieldProbeLimit"},
    };
    for (const Below& b : below)
        if (b.low >= b.high)
            return b.what;
    // Every poll and pause takes time (a capture that waits 0 ms spins), and every factor
    // grows what it multiplies.
    const Millis positive[] = {foregroundPoll,  foregroundLimit, foregroundAgain, titlePoll,
                               fieldProbeAfter, workPoll,        silenceGap,      copyGapMin,
                               idleBeforePress, idleAfterCopy,   closeTabPause,   pressQuiet,
                               readyCopyAfter,  networkQuiet,    addressBarSettle};
    for (Millis m : positive)
        if (m <= 0)
            return "a poll, pause or gap of 0 ms or less";
    if (fieldProbeGrowth < 1 || silenceGapGrowth < 1 || copyGapLandings < 1 || answerLandings < 1)
        return "a growth factor below 1";
    const Millis percents[] = {copyGapPercent, idlePercent, roomPercent, idleAfterCopyPercent};
    for (Millis p : percents)
        if (p < 0 || p > 100)
            return "a share outside 0 to 100 percent";
    if (idleCopiesToConfirm < 1 || idleCopiesWhole <= idleCopiesToConfirm)
        return "idleCopiesToConfirm must be 1 or more, and below idleCopiesWhole";
    if (loadStepSlack >= loadStepBytes)
        return "loadStepSlack must be below loadStepBytes";
    if (closeTries < 1)
        return "closeTries must be 1 or more";
    return std::nullopt;
}

static_assert(Rules{}.Fit(), "the default rules do not fit together");

} // namespace capture
