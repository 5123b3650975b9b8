// The capture's timing rules in one table. The defaults come from what Chromium and Firefox
// were measured to do with the capture's keys; tests may pass others.
#pragma once

#include "Port.h"

#include <cstddef>

namespace capture {

struct Rules {
    // Foreground: how often to look whether the browser came forward, how long a switch
    // must have been in force before a key goes out (a switch can lag the system's answer),
    // and how long to wait for it at most before sending nothing.
    Millis foregroundPoll = 10;
    Millis foregroundSettle = 30;
    Millis foregroundLimit = 2000;

    // The source tab: its title is looked at this often after Ctrl+U, and the capture gives
    // up when it has not appeared within the limit (view-source disabled, or Ctrl+U lost).
    Millis titlePoll = 20;
    Millis sourceTabLimit = 15000; // Firefox titles a multi-megabyte source tab after 5 s and more

    // The first Ctrl+A, Ctrl+C goes no earlier than this after Ctrl+U (the least pause the
    // product has always kept, and past Chromium's dead zone right after it).
    Millis firstCopyAfter = 250;
    // A press that brought no copy is repeated after this gap, doubling each time up to the
    // cap: keys sent before the source tab is ready are lost, and copying too often slows a
    // loading source tab down.
    Millis silenceGap = 500;
    Millis silenceGapCap = 8000;
    // After a copy that was not the whole source the next press waits this share (in percent)
    // of the time since Ctrl+U, within the bounds, and never less than twice the time that
    // copy took to land; after a stub of fewer units than stubLength it waits the least gap.
    Millis copyGapPercent = 75;
    Millis copyGapMin = 300;
    Millis copyGapCap = 5000;
    std::size_t stubLength = 1024;

    // Giving up: with no copy at all this long after the source tab opened; or, once copies
    // come, when none has grown for as long as the capture has taken so far, at least the
    // lower and at most the upper bound.
    Millis nothingLimit = 30000;
    Millis stallMin = 8000;
    Millis stallMax = 60000;
    // A press that has not been answered yet postpones giving up by four times as long as the
    // last copy took to land, within these bounds (and never past the longest stall).
    Millis answerMin = 2000;
    Millis answerMax = 30000; // Firefox's copies of a 5 MB source take up to 10 s and more

    // The pause after Ctrl+F4 for the tab to close, before the text is shown.
    Millis closeTabPause = 50;
    // After Ctrl+F4 for a new press, how long to wait for the page tab's title to return.
    Millis restartLimit = 1000;

    // Progress shows in the caption once a capture has taken this long.
    Millis progressAfter = 500;
};

} // namespace capture
