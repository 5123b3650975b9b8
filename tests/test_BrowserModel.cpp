// The model of a loading source tab that the simulated browser, the fake desktop and the
// stand-in browser share: what a copy holds, in the browser's own units.
#include "browsermodel/SourceLoad.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
