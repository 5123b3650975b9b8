/*
 * Checks which window is taken for the browser's, from plain records and without a display. The
 * list runs from the topmost window down, and the first record that passes every condition wins.
 * The helper makes a record that passes; the tests then change its executable, one of its flags or
 * its place in the list, and tell the records apart by id.
 */
#include "WindowChoice.h"

#include <gtest/gtest.h>

using namespace sclinux;

namespace {

// The flags not set here keep their defaults, which must describe an ordinary main window, or the
// tests below find nothing.
WindowRecord Browser(unsigned long id, std::string exe = "/usr/lib/chromium/chromium") {
    WindowRecord w;
    w.id = id;
    w.viewable = true;
    w.pid = 100 + id;
    w.executable = std::move(exe);
    return w;
}

} // namespace

// Linux adds " (deleted)" to the executable's path when the file is gone, as after an update under
// a running browser. It is dropped only at the end of the path, not inside a directory's name.
TEST(ExecutableBaseName, Cases) {
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {
        {"/usr/lib/chromium/chromium", "chromium"},
        {"/usr/lib/firefox-esr/firefox-esr (deleted)", "firefox-esr"},
        {"firefox", "firefox"},
        {"/opt/a (deleted)/chrome", "chrome"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecutableBaseName(c.path), c.base) << c.path;
}

TEST(ChooseBrowserWindow, TakesTheTopmostMatchingWindowOnly) {
    auto names = DefaultBrowserNames();
    WindowRecord other = Browser(1, "/usr/bin/xterm");
    WindowRecord firefox = Browser(2, "/usr/lib/firefox-esr/firefox-esr");
    WindowRecord chromium = Browser(3);
    // Window 1 is on top but is no browser; window 2 wins over 3 by its place, not by the order of
    // the names.
    auto chosen = ChooseBrowserWindow({other, firefox, chromium}, names);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, 2u);

    // --browser chromium: Firefox above it is passed over.
    chosen = ChooseBrowserWindow({other, firefox, chromium}, {"chromium"});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, 3u);

    // No match and no windows at all both give an empty result.
    EXPECT_FALSE(ChooseBrowserWindow({other}, names));
    EXPECT_FALSE(ChooseBrowserWindow({}, names));
}

TEST(ChooseBrowserWindow, PassesOverWindowsThatAreNotABrowsersMainWindow) {
    struct Case {
        const char* what;
        void (*spoil)(WindowRecord&);
    } cases[] = {
        {"unmapped", [](WindowRecord& w) { w.viewable = false; }},
        {"override-redirect popup", [](WindowRecord& w) { w.overrideRedirect = true; }},
        {"input-only", [](WindowRecord& w) { w.inputOnly = true; }},
        {"transient dialog", [](WindowRecord& w) { w.transient = true; }},
        {"menu or tooltip type", [](WindowRecord& w) { w.normalType = false; }},
        {"process unknown", [](WindowRecord& w) { w.executable.clear(); }},
        {"a name that only contains a browser's",
         [](WindowRecord& w) { w.executable = "/usr/bin/chromium-wrapper"; }},
        {"a name in another letter case", [](WindowRecord& w) { w.executable = "/x/Chromium"; }},
    };
    for (const Case& c : cases) {
        WindowRecord spoilt = Browser(1);
        c.spoil(spoilt);
        // The spoilt window lies above a good one, so getting window 2 shows both that it was
        // refused and that the search went on below it.
        auto chosen = ChooseBrowserWindow({spoilt, Browser(2)}, DefaultBrowserNames());
        ASSERT_TRUE(chosen) << c.what;
        EXPECT_EQ(chosen->id, 2u) << c.what;
    }
}

// The path's last part decides, also with the deleted suffix; an empty path, from an unknown
// process, gives false.
TEST(TitlesViewSource, ChromiumFamilyOnly) {
    EXPECT_TRUE(TitlesViewSource("/usr/lib/chromium/chromium"));
    EXPECT_TRUE(TitlesViewSource("/opt/microsoft/msedge/msedge"));
    EXPECT_TRUE(TitlesViewSource("/opt/google/chrome/chrome (deleted)"));
    EXPECT_FALSE(TitlesViewSource("/usr/lib/firefox-esr/firefox-esr"));
    EXPECT_FALSE(TitlesViewSource(""));
}
