// Which of the compositor's windows is the browser's, and which process is behind a window as
// sway's tree tells it: tables, without a compositor.
#include "SwayIpc.h"
#include "WaylandChoice.h"
#include "WindowChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using sclinux::WaylandWindow;

// Checks two steps that need no running desktop. ChooseBrowserToplevel picks one window out of a
// list by app id, executable and activity. ParseSwayTree turns sway's JSON into a flat list of
// windows, and SwayPidOf looks up the process behind one of them. Each has its own answer for
// "cannot tell": an empty optional for no window or unreadable JSON, and 0 for a process. The
// tests share no state, so their order does not matter.
TEST(WaylandChoice, TakesTheBrowserWindowTheUserWorkedInLast) {
    const std::vector<std::string> names = sclinux::DefaultBrowserNames();
    struct Case {
        const char* what;
        // Fields in order: id, app id, active now, order of last activity (0 for never), process
        // id (0 for unknown) and executable path (empty for unknown).
        std::vector<WaylandWindow> windows;
        std::optional<std::uint64_t> chosen;
    } cases[] = {
        {"the active browser window over one active before",
         {{1, "chromium", false, 5, 10, "/usr/lib/chromium/chromium"},
          {2, "chromium", true, 7, 10, "/usr/lib/chromium/chromium"}},
         2},
        {"none active: the one active last",
         {{1, "firefox-esr", false, 9, 20, "/usr/lib/firefox-esr/firefox-esr"},
          {2, "chromium", false, 4, 10, "/usr/lib/chromium/chromium"},
          {3, "foot", true, 12, 30, "/usr/bin/foot"}},
         1},
        {"none ever active: the newest",
         {{4, "chromium", false, 0, 0, ""}, {6, "chromium", false, 0, 0, ""}},
         6},
        {"another program that takes a browser's app id",
         {{1, "chromium", true, 3, 40, "/usr/bin/python3.11"}},
         std::nullopt},
        {"a browser's own app id with its process unknown (no sway IPC)",
         {{1, "firefox-esr", true, 3, 0, ""}},
         1},
        {"app ids as some desktops write them", {{1, "Chromium.desktop", true, 1, 0, ""}}, 1},
        {"our own window and a terminal are no browser's",
         {{1, "sourcecapture", true, 3, 50, "/usr/bin/sourcecapture"},
          {2, "foot", false, 2, 60, "/usr/bin/foot"}},
         std::nullopt},
        {"a browser's web app window (another app id)",
         {{1, "chrome-abcdef-Default", true, 3, 10, "/opt/google/chrome/chrome"}},
         std::nullopt},
        {"a deleted executable (after an upgrade) still runs the browser",
         {{1, "chromium", true, 1, 10, "/usr/lib/chromium/chromium (deleted)"}},
         1},
    };
    for (const Case& c : cases) {
        const auto chosen = sclinux::ChooseBrowserToplevel(c.windows, names);
        // The explicit optional gives both branches one type, so "no window" compares equal to
        // nullopt instead of being dereferenced.
        EXPECT_EQ(chosen ? std::optional<std::uint64_t>(chosen->id) : std::nullopt, c.chosen)
            << c.what;
    }
    // --browser names one browser: the others are passed over.
    const std::vector<WaylandWindow> both = {{1, "chromium", true, 5, 0, ""},
                                             {2, "firefox-esr", false, 4, 0, ""}};
    // Window 1 is active and has the later activity, 5 against 4, yet window 2 wins: the names
    // decide which windows count before activity does.
    EXPECT_EQ(sclinux::ChooseBrowserToplevel(both, {"firefox-esr"})->id, 2u);
}

TEST(SwayIpc, ReadsTheWindowsOfTheTree) {
    // Windows sit at three places: directly in the workspace, inside a split container, and among
    // the floating nodes. The expected order is pids 10, 20, 30, so floating windows come after
    // the tiled ones.
    const char* tree = R"({"type": "root", "nodes": [{"type": "output", "nodes": [
        {"type": "workspace", "nodes": [
            {"type": "con", "pid": 10, "app_id": "chromium", "name": "a - Chromium",
             "focused": true, "nodes": []},
            {"type": "con", "layout": "splith", "nodes": [
                {"type": "con", "pid": 20, "app_id": "firefox-esr",
                 "name": "b — Mozilla Firefox", "nodes": []}]}],
         "floating_nodes": [{"type": "floating_con", "pid": 30, "app_id": null,
                             "name": "xterm", "nodes": []}]}]}]})";
    const auto windows = sclinux::ParseSwayTree(tree);
    ASSERT_TRUE(windows.has_value());
    // Stops the test on a wrong count, since the lines below index up to element 2.
    ASSERT_EQ(windows->size(), 3u) << "the split container is no window";
    EXPECT_EQ((*windows)[0].pid, 10u);
    EXPECT_TRUE((*windows)[0].focused);
    EXPECT_EQ((*windows)[1].title, "b — Mozilla Firefox");
    EXPECT_EQ((*windows)[2].appId, "") << "an XWayland window has no app id";
    // JSON cut off in the middle gives no value, which a caller can tell from a tree without
    // windows.
    EXPECT_FALSE(sclinux::ParseSwayTree("{\"type\": ").has_value());
}

TEST(SwayIpc, TellsTheProcessOfAWindowOnlyWhenItIsOne) {
    // Fields in order: app id, title, process id (0 for unknown), focused.
    const std::vector<sclinux::SwayWindow> windows = {
        {"chromium", "a - Chromium", 10, false},
        {"chromium", "b - Chromium", 10, true},
        {"firefox-esr", "same", 20, false},
        {"firefox-esr", "same", 21, false},
        {"firefox-esr", "other — Firefox", 22, false},
        {"foot", "shell", 0, false},
    };
    struct Case {
        const char* appId;
        const char* title;
        unsigned long pid;
    } cases[] = {
        {"chromium", "b - Chromium", 10},
        {"chromium", "a title sway has not seen yet", 10}, // every window of the app: one pid
        {"firefox-esr", "other — Firefox", 22},
        {"firefox-esr", "same", 0}, // two processes with the same title: cannot be told
        {"firefox-esr", "unknown", 0},
        {"foot", "shell", 0},
        {"nothing", "", 0},
    };
    // A title that fits one process settles it: "other — Firefox" gives 22 although the app has
    // three. Without a title match, the app id must lead to a single pid: chromium gives 10 from
    // both windows, while firefox-esr has 20, 21 and 22 and so gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(sclinux::SwayPidOf(windows, c.appId, c.title), c.pid)
            << c.appId << " " << c.title;
}

} // namespace
