// The model of a loading source tab that the simulated browser, the fake desktop and the
// stand-in browser share: what a copy holds, in the browser's own units.
#include "browsermodel/SourceLoad.h"
#include "browsermodel/SourceTabWork.h"
#include "browsermodel/Tabs.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using browsermodel::kMiB;
using browsermodel::LoadedUnits;
using browsermodel::LoadSteps;

TEST(SourceLoad, ChromiumStepsCountUtf8BytesNotUtf16Units) {
    // Two bytes of UTF-8 a unit: a 1 MiB step holds half a Mi units.
    const std::u16string accents(3 * kMiB / 2, u'\u00e9');
    struct Row {
        double part;
        std::size_t units;
    } rows[] = {
        {0.3, 0},         // 0.9 MiB of 3 MiB: no whole step yet
        {0.34, kMiB / 2}, // past the first MiB
        {0.67, kMiB},     // past the second
        {0.99, kMiB},     // the third step is the end
        {1.0, accents.size()},
    };
    for (const Row& r : rows)
        EXPECT_EQ(LoadedUnits(accents, LoadSteps::Chromium, r.part), r.units) << r.part;
    EXPECT_EQ(browsermodel::Utf8Size(accents), 3 * kMiB);
}

TEST(SourceLoad, ACharacterThatStraddlesAStepWaitsForTheNext) {
    // One byte short of the MiB, then a character of four bytes outside the BMP.
    std::u16string source(kMiB - 1, u'a');
    source += u"\U0001F600";
    source += std::u16string(kMiB, u'b');
    EXPECT_EQ(LoadedUnits(source, LoadSteps::Chromium, 0.6), kMiB - 1);
    // A stalled load stays at its last step before the end (2 MiB of 2 MiB and 3 bytes).
    EXPECT_EQ(LoadedUnits(source, LoadSteps::Chromium, 1.0, true), source.size() - 3);
}

TEST(SourceLoad, NoStepOfAnyKindEndsInHalfACharacterOrWholeBeforeTheEnd) {
    std::u16string source = u"<meta charset=\"utf-8\">";
    while (source.size() < 300000)
        source += u"line \U0001F600 \u00e9\u4e2d<br>\n";
    for (LoadSteps steps : {LoadSteps::Even, LoadSteps::Chromium, LoadSteps::Firefox}) {
        std::size_t before = 0;
        for (double part = 0; part < 1.0; part += 0.01) {
            const std::size_t n = LoadedUnits(source, steps, part);
            EXPECT_LT(n, source.size()) << int(steps) << " at " << part;
            EXPECT_GE(n, before) << "a load that shrinks";
            ASSERT_FALSE(n > 0 && source[n - 1] >= 0xD800 && source[n - 1] <= 0xDBFF)
                << int(steps) << " at " << part << " ends in half a character";
            before = n;
        }
        EXPECT_EQ(LoadedUnits(source, steps, 1.0), source.size());
        EXPECT_LT(LoadedUnits(source, steps, 1.0, true), source.size()) << "a stalled load";
    }
    // Firefox's first plateau is the source up to its charset declaration.
    EXPECT_EQ(LoadedUnits(source, LoadSteps::Firefox, 0.01),
              std::u16string(u"<meta charset=\"utf-8\">").size());
}

// A 1,000 ms load; copies asked at the times of a table, each with its work.
TEST(SourceTabWork, CopiesTakeTurnsAndHoldTheLoadUpWhileItLoads) {
    using browsermodel::SourceTabWork;
    SourceTabWork work(1000);
    struct Ask {
        SourceTabWork::Ms at, work, start, done;
    };
    // The second is asked while the first works, so it waits its turn; the third is asked
    // after the load, which the two pauses (300 ms) pushed to 1,300 ms; no work, no turn.
    const Ask asks[] = {
        {200, 100, 200, 300}, {250, 200, 300, 500}, {1400, 50, 1400, 1450}, {1420, 0, 1420, 1420}};
    for (const Ask& a : asks) {
        const auto turn = work.Copy(a.at, a.work);
        EXPECT_EQ(turn.start, a.start) << a.at;
        EXPECT_EQ(turn.done, a.done) << a.at;
    }
    // The load stands still while a copy made during it works, and ends 300 ms late.
    EXPECT_EQ(work.Progress(200), 200);
    EXPECT_EQ(work.Progress(450), 200);
    EXPECT_EQ(work.Progress(600), 300);
    EXPECT_TRUE(work.Loading(1299));
    EXPECT_FALSE(work.Loading(1300));
    EXPECT_DOUBLE_EQ(work.Part(1300), 1.0);
    // A copy after the load holds nothing up, and keeps the renderer at work.
    EXPECT_EQ(work.PausedBy(2000), 300);
    EXPECT_TRUE(work.Working(1449));
    EXPECT_FALSE(work.Working(1450));
}

TEST(SourceTabWork, AStalledLoadWorksForGoodAndNothingLoadsAtOnce) {
    browsermodel::SourceTabWork stalled(500, true);
    EXPECT_TRUE(stalled.Loading(1'000'000));
    EXPECT_DOUBLE_EQ(stalled.Part(1'000'000), 1.0);
    browsermodel::SourceTabWork instant(0);
    EXPECT_FALSE(instant.Loading(0));
    EXPECT_DOUBLE_EQ(instant.Part(0), 1.0);
}

// A fresh process 100 ms late, a network gap of 300 ms 200 ms into the load, a copy holding
// the load up from 400 to 500 ms, another made beside it from 600 to 650 ms, the tab closed at
// 2,000 ms and torn down for 400 ms.
TEST(SourceTabWork, AProcessLoadsWhenItRunsAndCountsItsCpuByWhatItDoes) {
    using browsermodel::SourceTabWork;
    SourceTabWork::Timing timing;
    timing.loadTime = 1000;
    timing.startDelay = 100;
    timing.gaps = {200, 300, 0};
    timing.teardown = 400;
    SourceTabWork work(timing);
    EXPECT_EQ(work.Copy(400, 100, true).done, 500);
    work.Spend(600, 650);
    work.Close(2000);
    struct Row {
        SourceTabWork::Ms at, progress, cpu;
    };
    // The load's own time: 200 ms of work by 300, then the copy's 100 ms puts the gap off, so
    // the load waits from 300 to 700 ms and ends 400 ms late, at 1,500 ms.
    const Row rows[] = {
        {50, 0, 0},         {300, 200, 200},    {450, 200, 250},    {500, 200, 300},
        {700, 200, 350},    {800, 300, 450},    {1499, 999, 1149},  {1500, 1000, 1150},
        {2000, 1000, 1150}, {2300, 1000, 1450}, {5000, 1000, 1550},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(work.Progress(r.at), r.progress) << r.at;
        EXPECT_EQ(work.Cpu(r.at), r.cpu) << r.at;
    }
    EXPECT_FALSE(work.Started(99));
    EXPECT_TRUE(work.Started(100));
    EXPECT_EQ(work.TornDownAt(), 2400);
    // However small the page, opening its source costs some work; a stalled load works on.
    SourceTabWork instant(0), stalled(500, true);
    EXPECT_EQ(instant.Cpu(1000), SourceTabWork::kOpenWork);
    EXPECT_EQ(stalled.Cpu(3000), 3000);
}

// What a copy holds by the tab's load: nothing before its process runs, the part loaded, never
// more than a server that stops sends, the step before the end for a load that stalls.
TEST(SourceTabWork, ACopyHoldsWhatTheLoadHasReached) {
    using browsermodel::SourceTabWork;
    const std::u16string source = u"0123456789";
    const browsermodel::SourceLoad load(source, LoadSteps::Even);
    struct Row {
        const char* name;
        std::size_t stopsAt;
        bool stalls;
        SourceTabWork::Ms at;
        std::size_t held;
    } rows[] = {
        {"before the process runs", 0, false, 5, 0},
        {"half way", 0, false, 60, 5},
        {"loaded", 0, false, 110, 10},
        {"a server that stops", 3, false, 60, 3},
        {"stopped, long after", 3, false, 5000, 3},
        {"stalled", 0, true, 5000, 9},
    };
    for (const Row& r : rows) {
        SourceTabWork::Timing timing;
        timing.loadTime = 100;
        timing.startDelay = 10;
        timing.stopsAt = r.stopsAt;
        timing.stalls = r.stalls;
        EXPECT_EQ(browsermodel::Held(load, SourceTabWork(timing), r.at), r.held) << r.name;
    }
}

TEST(LostKeys, BeforeTheTabIsReadyAndWhileItIsDeaf) {
    const browsermodel::LostKeys keys{100, 400, 600};
    for (auto [at, lost] : {std::pair{0, true},
                            {99, true},
                            {100, false},
                            {399, false},
                            {400, true},
                            {599, true},
                            {600, false}})
        EXPECT_EQ(keys.Lost(at), lost) << at;
    EXPECT_FALSE(browsermodel::LostKeys{}.Lost(0)) << "a tab that takes keys at once";
}

TEST(LoadGaps, TheRendererIdlesInAGapOrAfterEveryStretchOfWork) {
    const browsermodel::LoadGaps one{100, 50, 0}, every{-1, 30, 100};
    for (auto [span, work] : {std::pair{0, 0}, {100, 100}, {130, 100}, {150, 100}, {200, 150}})
        EXPECT_EQ(one.WorkIn(span), work) << span;
    for (auto [span, work] : {std::pair{100, 100}, {120, 100}, {130, 100}, {180, 150}, {300, 240}})
        EXPECT_EQ(every.WorkIn(span), work) << span;
    EXPECT_EQ(browsermodel::LoadGaps{}.WorkIn(1234), 1234);
}

// Each source tab is titled by its own page, so a source tab of another page is told from the
// capture's; and which tab comes forward when one closes decides which tab the next key hits.
TEST(TabStrip, SourceTabsOfTheirOwnPagesAndTheTabThatComesForwardOnClose) {
    using browsermodel::Family;
    using browsermodel::TabStrip;
    TabStrip edge(Family::Chromium, u"127.0.0.1/a.html");
    EXPECT_EQ(edge.Title(u"Article", 0), u"Article - Microsoft Edge");
    ASSERT_NE(edge.OpenSource(10), nullptr);
    EXPECT_EQ(edge.Title(u"Article", 10), u"view-source:127.0.0.1/a.html - Microsoft Edge");
    EXPECT_EQ(edge.OpenSource(20), nullptr) << "a source of a source";
    edge.Open(true, u"127.0.0.1/other.html", 30);
    EXPECT_EQ(edge.Title(u"Article", 30), u"view-source:127.0.0.1/other.html - Microsoft Edge");
    EXPECT_NE(edge.tabs()[1].process, edge.tabs()[2].process) << "a process of each its own";
    EXPECT_TRUE(edge.OwnProcess(edge.active()));

    // Closing a tab that was opened from the one in front brings that one back; once the user
    // chose a tab, or with closeForgetsOpener, the tab after it comes, else the one before.
    struct Row {
        const char* name;
        bool forget;
        bool userChose;
        int forward; // the tab in front after the capture's source tab closed: 0 the page's
    } rows[] = {{"opener", false, false, 0},
                {"forgotten", true, false, 2},
                {"user chose a tab", false, true, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TabStrip tabs(Family::Chromium, u"h/a.html");
        tabs.Open(true, u"h/b.html", 0); // the user's, right of the page
        tabs.Activate(0);
        tabs.closeForgetsOpener = r.forget;
        tabs.OpenSource(5); // the capture's, between them
        if (r.userChose) {
            tabs.Activate(0);
            tabs.Activate(1);
        }
        ASSERT_EQ(tabs.activeIndex(), 1u);
        auto closed = tabs.CloseActive(9);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->address, u"h/a.html");
        EXPECT_EQ(closed->closedAt, 9);
        EXPECT_EQ(closed->RunFor(100, 1), 3) << "its process ran from 6 until the close at 9";
        EXPECT_EQ(tabs.active().address, r.forward == 0 ? u"h/a.html" : u"h/b.html");
    }
    TabStrip behind(Family::Chromium, u"h/a.html");
    behind.OpenSource(0);
    ASSERT_TRUE(behind.Close(0, 1)) << "a key that reached the page tab behind";
    EXPECT_EQ(behind.activeIndex(), 0u);
    EXPECT_TRUE(behind.active().source) << "the tab in front stays in front";
    EXPECT_FALSE(behind.Close(1, 2));
    TabStrip last(Family::Chromium, u"h/a.html");
    last.Open(false, u"h/b.html", 0);
    last.CloseActive(1);
    EXPECT_EQ(last.activeIndex(), 0u) << "the last tab closed: the one before it";
    last.CloseActive(2);
    EXPECT_TRUE(last.empty());
    EXPECT_EQ(last.Title(u"Article", 3), u"");
    EXPECT_FALSE(last.CloseActive(4));

    // Firefox: the source tab is untitled at first, and rendered in the page's process.
    TabStrip firefox(Family::Firefox, u"127.0.0.1/a.html");
    firefox.firefoxTitleDelay = 300;
    firefox.OpenSource(100);
    EXPECT_EQ(firefox.Title(u"Article", 399), u"Mozilla Firefox");
    EXPECT_EQ(firefox.Title(u"Article", 400), u"http://127.0.0.1/a.html \u2014 Mozilla Firefox");
    EXPECT_EQ(firefox.tabs()[0].process, firefox.tabs()[1].process);
    EXPECT_FALSE(firefox.OwnProcess(firefox.active()));
    EXPECT_EQ(firefox.TitleOf(firefox.tabs()[0], u"Article", 0), u"Article \u2014 Mozilla Firefox");
}

} // namespace
