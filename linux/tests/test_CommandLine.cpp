/*
 * Checks ParseCommandLine on argument lists without the program's name: an accepted list leaves
 * the error empty and fills the options, a refused one sets the error.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace sclinux;

TEST(CommandLine, Valid) {
    auto p = ParseCommandLine({});
    EXPECT_TRUE(p.error.empty());
    EXPECT_FALSE(p.options.once);
    EXPECT_FALSE(p.options.browser);

    p = ParseCommandLine({"--once", "--browser", "firefox-esr", "--output", "out.html"});
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_TRUE(p.options.once);
    EXPECT_EQ(p.options.browser, "firefox-esr");
    EXPECT_EQ(p.options.output, "out.html");

    // The value may also follow an equals sign. The report path is accepted without --once, the
    // output path is not.
    p = ParseCommandLine({"--browser=chromium", "--report=/tmp/r"});
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.options.browser, "chromium");
    EXPECT_EQ(p.options.report, "/tmp/r");

    EXPECT_TRUE(ParseCommandLine({"--help"}).options.help);
}

TEST(CommandLine, Errors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--browser"},          {"--browser", ""}, {"--browser=/usr/bin/chromium"},
        {"--output", "x"}, // only with --once
        {"--once", "--output"}, {"--onc"},         {"stray"},
        {"--once=yes"},
    };
    // The arguments are joined so that a failure names its case; the parser gets them separately.
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_FALSE(ParseCommandLine(args).error.empty()) << joined;
    }
}
