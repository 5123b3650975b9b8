/*
 * Runs lists of arguments through ParseCommandLine and compares the options or the error that come
 * back. Accepted and refused lines each have a table whose rows hold the arguments and what is
 * expected of them, and one loop per table walks the rows. An empty error string is the sign of an
 * accepted line, so the options are compared only after that is established. Joined puts a row's
 * arguments into the failure message, since a failed check inside a loop would not otherwise tell
 * which row it was.
 */
#include "CommandLine.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace sclinux;

namespace {
// Puts a space after each argument, the last one too, so an empty argument still shows:
// {"--browser", ""} ends in two spaces.
std::string Joined(const std::vector<std::string>& args) {
    std::string joined;
    for (const auto& a : args)
        joined += a + " ";
    return joined;
}
} // namespace

TEST(CommandLine, Valid) {
    // Rows are filled by position, so a new field belongs at the end or every row needs changing;
    // swapping the two bools would still compile.
    struct Case {
        std::vector<std::string> args;
        bool once, hotkeyMode;
        // An {} in a row is an empty optional: an option that was not given must come back without
        // a value, which differs from an empty string.
        std::optional<std::string> browser, output, saveDir;
        unsigned modifiers;
        unsigned long keysym;
    } cases[] = {
        // The window grabs the default hotkey too.
        {{}, false, false, {}, {}, {}, Hotkey::Ctrl | Hotkey::Alt, XK_u},
        {{"--once", "--browser", "firefox-esr", "--output", "out.html"},
         true,
         false,
         "firefox-esr",
         "out.html",
         {},
         Hotkey::Ctrl | Hotkey::Alt,
         XK_u},
        {{"--browser=chromium", "--report=/tmp/r"},
         false,
         false,
         "chromium",
         {},
         {},
         Hotkey::Ctrl | Hotkey::Alt,
         XK_u},
        {{"--hotkey"}, false, true, {}, {}, {}, Hotkey::Ctrl | Hotkey::Alt, XK_u},
        {{"--hotkey", "Ctrl+Shift+F5", "--save-dir", "/tmp/s"},
         false,
         true,
         {},
         {},
         "/tmp/s",
         Hotkey::Ctrl | Hotkey::Shift,
         XK_F5},
        {{"--save-dir=/tmp/s", "--hotkey", "meta+s"},
         false,
         true,
         {},
         {},
         "/tmp/s",
         Hotkey::Meta,
         XK_s},
    };
    for (const Case& c : cases) {
        const auto p = ParseCommandLine(c.args);
        // Ends the whole test at the first refused row, while the checks below it carry on after a
        // mismatch.
        ASSERT_TRUE(p.error.empty()) << Joined(c.args) << ": " << p.error;
        EXPECT_EQ(p.options.once, c.once) << Joined(c.args);
        EXPECT_EQ(p.options.hotkeyMode, c.hotkeyMode) << Joined(c.args);
        EXPECT_EQ(p.options.browser, c.browser) << Joined(c.args);
        EXPECT_EQ(p.options.output, c.output) << Joined(c.args);
        EXPECT_EQ(p.options.saveDir, c.saveDir) << Joined(c.args);
        EXPECT_EQ(p.options.hotkey.modifiers, c.modifiers) << Joined(c.args);
        EXPECT_EQ(p.options.hotkey.keysym, c.keysym) << Joined(c.args);
    }
    EXPECT_EQ(ParseCommandLine({"--report", "/tmp/r"}).options.report, "/tmp/r");
    EXPECT_TRUE(ParseCommandLine({"--help"}).options.help);
    EXPECT_TRUE(ParseCommandLine({"-h"}).options.help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).options.version);
    // With 0 as the start, rfind can match only at the front, so this asks for a prefix and leaves
    // the rest of the text open.
    EXPECT_EQ(VersionText("sourcecapture").rfind("sourcecapture ", 0), 0u);
    EXPECT_TRUE(ParseCommandLine({"--capture-now"}).options.captureNow);
    EXPECT_TRUE(ParseCommandLine({"--quit"}).options.quit);
    // A bare --hotkey and a spelled-out Ctrl+Alt+U lead to the same keys; hotkeyGiven is what
    // tells them apart.
    EXPECT_FALSE(ParseCommandLine({"--hotkey"}).options.hotkeyGiven);
    EXPECT_TRUE(ParseCommandLine({"--hotkey", "Ctrl+Alt+U"}).options.hotkeyGiven);
}

TEST(CommandLine, UsageErrorsAreOneLineAndHelpKeepsTestOptionsOut) {
    const std::string line = UsageError("sourcecapture", "unknown option 'x'");
    EXPECT_EQ(line, "sourcecapture: unknown option 'x'; see sourcecapture --help\n");
    // The parser accepts --report, yet the help must not mention it.
    EXPECT_EQ(Usage("sourcecapture").find("--report"), std::string::npos);
}

TEST(CommandLine, Errors) {
    struct Case {
        std::vector<std::string> args;
        std::string says; // a part of the message
    } cases[] = {
        {{"--browser"}, "--browser"},
        {{"--browser", ""}, "--browser"},
        {{"--browser=/usr/bin/chromium"}, "not a path"},
        {{"--output", "x"}, "--output is for --once"},
        {{"--once", "--output"}, "--output"},
        {{"--onc"}, "onc"},
        {{"stray"}, "stray"},
        {{"--once=yes"}, "--once"},
        {{"--save-dir", "/tmp"}, "--save-dir is for --hotkey"},
        {{"--hotkey", "--save-dir"}, "--save-dir"},
        {{"--hotkey", "Ctrl+Alt+U", "more"}, "more"},
        {{"--hotkey", "--once"}, "choose one"},
        {{"--hotkey", "U"}, "needs Ctrl, Alt or Meta"},
        {{"--hotkey", "Ctrl+Nothing"}, "names no key"},
        {{"--version", "extra"}, "--version takes nothing"},
        {{"--version", "--once"}, "--version takes nothing"},
        {{"--help", "--version"}, "ask one"},
        {{"--quit", "--browser", "x"}, "--quit asks the running"},
        {{"--capture-now", "--once"}, "choose one"},
    };
    for (const Case& c : cases) {
        const std::string error = ParseCommandLine(c.args).error;
        // A row accepted by mistake fails here too: its error is empty, and no part of a message
        // is found in an empty string.
        EXPECT_NE(error.find(c.says), std::string::npos)
            << Joined(c.args) << ": \"" << error << "\"";
    }
}
