// The model of a loading source tab that the simulated browser, the fake desktop and the
// stand-in browser share: what a copy holds, in the browser's own units.
#include "browsermodel/SourceLoad.h"
#include "browsermodel/SourceTabWork.h"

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

} // namespace
