/*
 * Reads and writes the settings that last between runs, merges them into one run's options, and
 * tests whether a folder or file can be written. A StoredSettings value comes from LoadSettings,
 * and ApplySettings copies from it what the options left open. AddRecent changes only the value in
 * memory, so StoreSettings must follow for the change to reach the file. The checks answer in
 * text, where an empty string means that nothing is wrong.
 */
#include "Settings.h"

#include <QFileInfo>
#include <QSettings>

#include <cstdlib>
#include <unistd.h>

namespace sclinux {

namespace {
const QString kHotkey = QStringLiteral("hotkey");
const QString kSaveDir = QStringLiteral("saveFolder");
const QString kBrowser = QStringLiteral("browser");
const QString kRecent = QStringLiteral("recentCaptures");
} // namespace

QSettings* OpenUserSettings() {
    // The object has no parent, so the caller owns it and must delete it.
    return new QSettings(QSettings::IniFormat, QSettings::UserScope,
                         QStringLiteral("SourceCapture"), QStringLiteral("sourcecapture"));
}

StoredSettings LoadSettings(QSettings& settings) {
    StoredSettings stored;
    stored.hotkey = settings.value(kHotkey).toString();
    stored.saveDir = settings.value(kSaveDir).toString();
    stored.browser = settings.value(kBrowser).toString();
    const int n = settings.beginReadArray(kRecent);
    // The limit counts the entries kept, not the index, so entries without a path take no place:
    // with 12 stored and the first two empty, indexes 2 to 11 still fill all ten.
    for (int i = 0; i < n && stored.recent.size() < kRecentLimit; ++i) {
        settings.setArrayIndex(i);
        RecentCapture r{settings.value(QStringLiteral("path")).toString(),
                        settings.value(QStringLiteral("address")).toString(),
                        settings.value(QStringLiteral("outcome")).toString()};
        if (!r.path.isEmpty())
            stored.recent.push_back(std::move(r));
    }
    // Leaves the array's key prefix; without this, later reads through the same object would look
    // under recentCaptures.
    settings.endArray();
    return stored;
}

void StoreSettings(QSettings& settings, const StoredSettings& stored) {
    auto put = [&](const QString& key, const QString& value) {
        // An empty value removes its key, and a missing key loads as an empty string, so "not set"
        // survives the round trip.
        if (value.isEmpty())
            settings.remove(key);
        else
            settings.setValue(key, value);
    };
    put(kHotkey, stored.hotkey);
    put(kSaveDir, stored.saveDir);
    put(kBrowser, stored.browser);
    // Writing an array replaces only the indexes written. Without the removal, a list that shrinks
    // from five to three would leave the old fourth and fifth entries in the file.
    settings.remove(kRecent);
    settings.beginWriteArray(kRecent, static_cast<int>(stored.recent.size()));
    for (std::size_t i = 0; i < stored.recent.size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(QStringLiteral("path"), stored.recent[i].path);
        settings.setValue(QStringLiteral("address"), stored.recent[i].address);
        settings.setValue(QStringLiteral("outcome"), stored.recent[i].outcome);
    }
    settings.endArray();
    settings.sync();
}

void AddRecent(StoredSettings& stored, RecentCapture capture) {
    // The comparison needs capture.path, so it must come before the move below. Saving B into A,
    // B, C gives B, A, C.
    std::erase_if(stored.recent, [&](const RecentCapture& r) { return r.path == capture.path; });
    stored.recent.insert(stored.recent.begin(), std::move(capture));
    if (stored.recent.size() > kRecentLimit)
        stored.recent.resize(kRecentLimit);
}

std::string ApplySettings(const StoredSettings& stored, Options& options) {
    std::string problems;
    auto problem = [&](const std::string& text) {
        problems += (problems.empty() ? "" : " ") + text;
    };
    // options.hotkey holds a value either way, so a separate flag tells whether the command line
    // gave it. A stored hotkey that does not parse leaves that value as it is.
    if (!options.hotkeyGiven && !stored.hotkey.isEmpty()) {
        ParsedHotkey parsed = ParseHotkey(stored.hotkey.toStdString());
        if (parsed.hotkey)
            options.hotkey = *parsed.hotkey;
        else
            problem("The hotkey of the settings (" + stored.hotkey.toStdString() +
                    ") is left out: " + parsed.error);
    }
    if (!options.browser && !stored.browser.isEmpty()) {
        const std::string name = stored.browser.toStdString();
        if (name.find('/') == std::string::npos)
            options.browser = name;
        else
            problem("The browser of the settings (" + name +
                    ") is left out: it must be an executable's name, not a path.");
    }
    if (options.hotkeyMode && !options.saveDir && !stored.saveDir.isEmpty())
        options.saveDir = stored.saveDir.toStdString();
    return problems;
}

std::string FolderProblem(const std::string& folder) {
    const QFileInfo info(QString::fromStdString(folder));
    if (!info.exists())
        return "there is no such folder";
    if (!info.isDir())
        return "it is not a folder";
    // A file made and taken away again: the permission bits do not tell (root writes past
    // them; a read-only or immutable folder refuses root too).
    std::string probe = folder + "/.sourcecapture-XXXXXX";
    // mkstemp fills in the X's within probe itself, so probe then holds the real name that unlink
    // needs.
    const int fd = mkstemp(probe.data());
    if (fd < 0)
        return "the folder cannot be written";
    close(fd);
    unlink(probe.c_str());
    return {};
}

std::string OutputProblem(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    // An existing ordinary file is no problem here; only its folder is tested further. A bare name
    // such as page.html is tested in the current folder.
    if (info.isDir())
        return "it is a folder";
    // The file is written beside its name and renamed onto it: its folder must take a file.
    const std::string folder = info.absolutePath().toStdString();
    // The missing folder is told apart by FolderProblem's exact words, so a change of that
    // sentence must be made in both functions.
    if (std::string problem = FolderProblem(folder); !problem.empty())
        return problem == "there is no such folder" ? "its folder " + folder + " does not exist"
                                                    : "its folder " + folder + " cannot be written";
    return {};
}

} // namespace sclinux
