// The settings that last between runs (QSettings in the XDG config folder:
// ~/.config/SourceCapture/sourcecapture.conf): the hotkey, the save folder, the browser to
// prefer, and the last captures saved. The command line's flags take their place for one run.
#pragma once

#include "CommandLine.h"

#include <QString>
#include <QStringList>

#include <vector>

class QSettings;

namespace sclinux {

struct RecentCapture {
    QString path;    // the file it was saved to
    QString address; // the page's
    QString outcome; // "complete", "may be incomplete", "may be altered by the browser"
};

struct StoredSettings {
    QString hotkey;                    // in Qt's shortcut names; empty: the default
    QString saveDir;                   // empty: hotkey captures show in the window
    QString browser;                   // an executable's name; empty: any of the default list
    std::vector<RecentCapture> recent; // newest first, at most kRecentLimit
};

inline constexpr std::size_t kRecentLimit = 10;

// The settings file of the user (QSettings' INI format, the XDG config folder).
QSettings* OpenUserSettings();

StoredSettings LoadSettings(QSettings& settings);
void StoreSettings(QSettings& settings, const StoredSettings& stored);

// Puts `capture` first in `stored.recent`, once (an older entry of the same file goes), and
// keeps at most kRecentLimit.
void AddRecent(StoredSettings& stored, RecentCapture capture);

// Fills what the command line left open from the settings: the hotkey unless KEYS were given,
// the save folder for --hotkey unless --save-dir was, the browser unless --browser was. Empty,
// or what is wrong with a stored value (which is then left out).
std::string ApplySettings(const StoredSettings& stored, Options& options);

// Why `folder` cannot take a capture's file ("there is no such folder", "it cannot be
// written"), or empty when it can.
std::string FolderProblem(const std::string& folder);
// Why a file cannot be written at `path` (its folder missing or read-only, the path a
// folder), or empty.
std::string OutputProblem(const std::string& path);

} // namespace sclinux
