// The scenarios that every browser double runs the whole capture against: the core's fake
// desktop (tests/test_Capture.cpp), the simulated desktop (tests/test_Workflow.cpp) and, under
// Wine, the stand-in browser (e2e/driver/Scenarios.cpp). Each row is a browser that behaves as
// real ones were measured to, what the user does meanwhile and what must come of it; each
// double also checks, for every row, that no key reached a window or tab the capture did not
// mean, that no tab the capture opened is left open unless the row says so, and that the text
// shown is the source exactly.
#pragma once

#include "SourceLoad.h"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace browsermodel {

// Keys lost for this long are lost for good.
inline constexpr int kForGood = 86'400'000;

enum class UserDoes {
    Nothing,
    // Brings a source tab of another page forward (its title another) while the capture
    // waits for a copy.
    BringsAnotherPagesSourceTab,
    // Presses once more while the capture copies.
    PressesAgain,
    // Another program's window comes in front of the browser, then the capture's window is
    // closed.
    ClosesTheWindowWithTheBrowserBehind,
};

enum class Result {
    Exact,         // the source, exactly, and no message
    NoSourceTab,   // capture::kNoSourceTab
    NothingCopied, // capture::kNothingCopied
    NotInFront,    // capture::kNotInFront
    Stopped,       // the window closed: no message, nothing shown
};

enum class PageKind {
    Article, // about 10 KB
    Steps,   // 2,000,000 units, so that Chromium's steps of 1 MiB show
};

struct Scenario {
    const char* name;
    // The browser, in ms.
    int sourceTabDelay = 0; // Ctrl+U opens the source tab this late
    int keysLost = 0;       // Ctrl+A, Ctrl+C this soon after the source tab opened are lost
    int loadTime = 0;       // the source tab holds all of the source this late (0: at once)
    LoadSteps loadSteps = LoadSteps::Chromium;
    int copyLatency = 0;       // a copy lands this long after Ctrl+C
    bool doubleCopy = false;   // each copy changes the clipboard twice
    bool noViewSource = false; // Ctrl+U opens nothing
    bool refusesFront = false; // the browser will not come to the front
    int closesIgnored = 0;     // the first Ctrl+F4s are not taken
    PageKind page = PageKind::Article;
    // What the user does, this long after the press.
    UserDoes user = UserDoes::Nothing;
    int userAt = 0;
    // What must come of it.
    Result result = Result::Exact;
    int opens = 1;    // Ctrl+U the browser receives
    int closes = 1;   // Ctrl+F4 the browser receives
    int tabsLeft = 1; // the browser's tabs at the end
    // Ctrl+A, Ctrl+C pairs: a capture may take a second when the early copy came before the
    // source tab's renderer was seen at work, more while it loads or loses keys.
    int minPairs = 1;
    int maxPairs = 2;
    bool progress = false; // the capture lasts long enough to show its progress
};

// Tests print a row by its name.
inline std::ostream& operator<<(std::ostream& os, const Scenario& row) {
    return os << row.name;
}

// A row's name as a test's: letters and digits, each run of anything else one underscore.
inline std::string TestName(const Scenario& row) {
    std::string name;
    for (const char* c = row.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    return name;
}

inline const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> rows{
        {.name = "capture with SourceCapture's own window in front"},
        {.name = "a source tab that opens 700 ms late", .sourceTabDelay = 700, .progress = true},
        {.name = "keys lost for 600 ms after the source tab opened",
         .sourceTabDelay = 150,
         .keysLost = 600,
         .minPairs = 2,
         .maxPairs = 6,
         .progress = true},
        {.name = "copies that land 1.2 s after Ctrl+C",
         .copyLatency = 1200,
         .maxPairs = 4,
         .progress = true},
        {.name = "two clipboard changes a copy", .doubleCopy = true},
        {.name = "a source that loads in 1 MiB steps at no cost a copy",
         .sourceTabDelay = 150,
         .keysLost = 200,
         .loadTime = 3000,
         .copyLatency = 30,
         .page = PageKind::Steps,
         .maxPairs = 12,
         .progress = true},
        {.name = "a Ctrl+F4 the source tab does not take",
         .sourceTabDelay = 150,
         .keysLost = 200,
         .copyLatency = 30,
         .closesIgnored = 1,
         .closes = 2,
         .maxPairs = 3},
        {.name = "a view-source that never opens",
         .noViewSource = true,
         .result = Result::NoSourceTab,
         .closes = 0,
         .minPairs = 0,
         .maxPairs = 0,
         .progress = true},
        {.name = "a browser that will not come to the front",
         .refusesFront = true,
         .result = Result::NotInFront,
         .opens = 0,
         .closes = 0,
         .minPairs = 0,
         .maxPairs = 0,
         .progress = true},
        {.name = "a source tab that never takes the keys",
         .keysLost = kForGood,
         .result = Result::NothingCopied,
         .maxPairs = 20,
         .progress = true},
        // A source tab of another page is a source tab, but not the capture's: from the
        // moment it is in front it gets no key at all, above all no Ctrl+F4, and the
        // capture's own stays behind it.
        {.name = "another page's source tab brought forward during the capture",
         .keysLost = kForGood,
         .user = UserDoes::BringsAnotherPagesSourceTab,
         .userAt = 1500,
         .result = Result::NothingCopied,
         .closes = 0,
         .tabsLeft = 3,
         .maxPairs = 20},
        // The press restarts the capture: its source tab is closed first, then a new one opens.
        {.name = "a second press while the source loads",
         .sourceTabDelay = 150,
         .keysLost = 200,
         .loadTime = 3000,
         .copyLatency = 30,
         .page = PageKind::Steps,
         .user = UserDoes::PressesAgain,
         .userAt = 1200,
         .opens = 2,
         .closes = 2,
         .maxPairs = 24},
        // With another window in front of the browser a Ctrl+F4 would reach that window: the
        // capture's source tab is left to the user.
        {.name = "the window closed with the browser behind another window",
         .keysLost = kForGood,
         .user = UserDoes::ClosesTheWindowWithTheBrowserBehind,
         .userAt = 1500,
         .result = Result::Stopped,
         .closes = 0,
         .tabsLeft = 2,
         .maxPairs = 20},
    };
    return rows;
}

} // namespace browsermodel
