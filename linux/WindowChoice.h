// The finder's choice, apart from X: given the top-level client windows from the top of the
// stack down, which one is the browser's. Pure, so that it is tested without a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sclinux {

// The browsers the finder looks for when the user names none: executables' base names.
std::vector<std::string> DefaultBrowserNames();

struct WindowRecord {
    unsigned long id = 0;
    bool viewable = false;
    bool overrideRedirect = false;
    bool inputOnly = false;
    bool transient = false; // has WM_TRANSIENT_FOR: a dialog or a popup of another window
    bool normalType = true; // _NET_WM_WINDOW_TYPE is absent or says normal
    unsigned long pid = 0;  // 0: unknown
    std::string executable; // the target of /proc/PID/exe, or empty
};

// The base name of an executable's path, without the " (deleted)" that the kernel appends
// once the file was replaced (as after a package upgrade, while the old browser runs on).
std::string ExecutableBaseName(std::string_view path);

// Whether the browser of this executable titles its source tab "view-source:" and the
// address: the Chromium family (Edge among it) does, Firefox does not.
bool TitlesViewSource(std::string_view executable);

// Whether a record is a browser's main window.
bool IsBrowserWindow(const WindowRecord& window, const std::vector<std::string>& names);

// The first browser window of `topFirst` (ordered from the top of the stack down).
std::optional<WindowRecord> ChooseBrowserWindow(const std::vector<WindowRecord>& topFirst,
                                                const std::vector<std::string>& names);

} // namespace sclinux
