/*
 * Follows the stored settings from the file to the options a run uses. StoreSettings and
 * LoadSettings must carry them through an INI file unchanged, and ApplySettings then fills in what
 * the parsed command line left open, returning a text that names the values it could not use. The
 * last test covers the checks on a save folder and an output path, which report a problem as text
 * and return an empty string when there is none.
 */
#include "Settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace sclinux;

TEST(Settings, RoundTripThroughTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("sourcecapture.conf");
    StoredSettings stored;
    stored.hotkey = "Ctrl+Shift+F5";
    // Comma, semicolon and equals sign have a meaning of their own in an INI file, so this path
    // shows that values are escaped on the way.
    stored.saveDir = "/home/user/Captures, with ; odd = characters";
    stored.browser = "firefox-esr";
    for (int i = 0; i < 12; ++i)
        AddRecent(stored, {QStringLiteral("/tmp/page-%1.html").arg(i),
                           QStringLiteral("http://example.com/%1?a=b&c").arg(i), "complete"});
    // An entry is known by its path, as the address differs here. Page 5 moves to the front with
    // its new outcome, so the ten kept are 5, 11, 10, 9, 8, 7, 6, 4, 3 and 2.
    AddRecent(stored, {"/tmp/page-5.html", "http://example.com/5", "may be incomplete"});
    {
        // Destroyed at the closing brace, which writes the file before the next object opens it.
        QSettings settings(file, QSettings::IniFormat);
        StoreSettings(settings, stored);
    }
    QSettings settings(file, QSettings::IniFormat);
    const StoredSettings back = LoadSettings(settings);
    EXPECT_EQ(back.hotkey, stored.hotkey);
    EXPECT_EQ(back.saveDir, stored.saveDir);
    EXPECT_EQ(back.browser, stored.browser);
    // Newest first, once each, at most ten.
    ASSERT_EQ(back.recent.size(), kRecentLimit);
    EXPECT_EQ(back.recent[0].path, "/tmp/page-5.html");
    EXPECT_EQ(back.recent[0].outcome, "may be incomplete");
    EXPECT_EQ(back.recent[1].path, "/tmp/page-11.html");
    EXPECT_EQ(back.recent[1].address, "http://example.com/11?a=b&c");
    int fives = 0;
    for (const RecentCapture& r : back.recent)
        fives += r.path == "/tmp/page-5.html";
    EXPECT_EQ(fives, 1);

    // An emptied setting goes from the file, so the default comes back.
    StoredSettings cleared = back;
    cleared.hotkey.clear();
    // Shrinks the list from ten to two: storing a shorter list must not leave the older entries
    // readable behind it.
    cleared.recent.resize(2);
    StoreSettings(settings, cleared);
    // The first object is still open; QSettings objects on one file in the same process see each
    // other's changes at once.
    QSettings again(file, QSettings::IniFormat);
    EXPECT_FALSE(again.contains("hotkey"));
    EXPECT_EQ(LoadSettings(again).recent.size(), 2u);
}

TEST(Settings, TheCommandLineOverridesThem) {
    StoredSettings stored;
    stored.hotkey = "Meta+S";
    stored.saveDir = "/stored";
    stored.browser = "chromium";
    struct Case {
        std::vector<std::string> args;
        unsigned long keysym;
        std::optional<std::string> saveDir, browser;
    } cases[] = {
        {{"--hotkey"}, XK_s, "/stored", "chromium"},
        {{"--hotkey", "Ctrl+Alt+U", "--save-dir", "/given", "--browser", "firefox"},
         XK_u,
         "/given",
         "firefox"},
        // The window mode saves through its dialog: no folder for it.
        {{}, XK_s, std::nullopt, "chromium"},
    };
    // A value given on the command line wins, and the stored one fills a gap: a bare --hotkey
    // takes the stored Meta+S, hence XK_s, while "--hotkey Ctrl+Alt+U" keeps XK_u.
    for (const Case& c : cases) {
        ParsedCommandLine parsed = ParseCommandLine(c.args);
        ASSERT_TRUE(parsed.error.empty()) << parsed.error;
        EXPECT_EQ(ApplySettings(stored, parsed.options), "");
        // The number of arguments, 1, 6 or 0, tells which row failed.
        EXPECT_EQ(parsed.options.hotkey.keysym, c.keysym) << c.args.size();
        EXPECT_EQ(parsed.options.saveDir, c.saveDir) << c.args.size();
        EXPECT_EQ(parsed.options.browser, c.browser) << c.args.size();
    }
}

TEST(Settings, AStoredValueThatCannotBeUsedIsNamedAndLeftOut) {
    StoredSettings stored;
    stored.hotkey = "Ctrl+U"; // the capture's own shortcut
    stored.browser = "/usr/bin/chromium";
    ParsedCommandLine parsed = ParseCommandLine({"--hotkey"});
    // Both bad values must be named in one text, so the first problem may not end the checking.
    const std::string problems = ApplySettings(stored, parsed.options);
    EXPECT_NE(problems.find("Ctrl+U"), std::string::npos) << problems;
    EXPECT_NE(problems.find("/usr/bin/chromium"), std::string::npos) << problems;
    // With the stored combination left out, a bare --hotkey falls back to the built-in default.
    EXPECT_EQ(parsed.options.hotkey.text, "Ctrl+Alt+U");
    EXPECT_EQ(parsed.options.browser, std::nullopt);
}

TEST(SaveTargets, CheckedBeforeTheCapture) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string file = root + "/a-file";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // checks.
    std::ofstream(file) << "x";
    const std::string locked = root + "/locked";
    ::mkdir(locked.c_str(), 0555);
    struct Case {
        std::string folder;
        std::string problem; // a part of it; empty: none
    } folders[] = {
        {root, ""},
        {root + "/missing", "no such folder"},
        {file, "not a folder"},
    };
    for (const Case& c : folders) {
        const std::string problem = FolderProblem(c.folder);
        // An empty part would be found in any message, so a row that expects no problem is
        // compared whole.
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.folder;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.folder << ": " << problem;
        }
    }
    // Root writes past the permission bits: the folder is read-only only for others.
    if (geteuid() != 0) {
        EXPECT_EQ(FolderProblem(locked), "the folder cannot be written");
    }
    // A file that does not exist yet is no problem as long as its folder does. The final count of
    // two, a-file and locked, shows that the check does not leave out.html behind.
    EXPECT_EQ(OutputProblem(root + "/out.html"), "");
    EXPECT_NE(OutputProblem(root + "/missing/out.html").find("does not exist"), std::string::npos);
    EXPECT_NE(OutputProblem(root).find("is a folder"), std::string::npos);
    // Nothing of the check's own is left in the folder.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        2);
}
