/*
 * Picks a browser's window out of plain records, without a single request to the X server. A
 * record passes on its flags and on the exact base name of its executable, and the scan relies on
 * the caller's stacking order: it returns a copy of the first record that passes.
 */
#include "WindowChoice.h"

#include <algorithm>

namespace sclinux {

std::vector<std::string> DefaultBrowserNames() {
    return {"msedge",        "microsoft-edge", "chromium",   "chrome",
            "google-chrome", "firefox",        "firefox-esr"};
}

std::string ExecutableBaseName(std::string_view path) {
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() >= deleted.size() && path.substr(path.size() - deleted.size()) == deleted)
        path.remove_suffix(deleted.size());
    // "/usr/lib/firefox/firefox (deleted)" has lost its last 10 characters by now and gives
    // "firefox"; a path without a slash is returned whole.
    std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool TitlesViewSource(std::string_view executable) {
    static const char* const kChromiumFamily[] = {"msedge", "microsoft-edge", "chromium", "chrome",
                                                  "google-chrome"};
    std::string base = ExecutableBaseName(executable);
    for (const char* name : kChromiumFamily)
        if (base == name)
            return true;
    return false;
}

bool IsBrowserWindow(const WindowRecord& window, const std::vector<std::string>& names) {
    if (!window.viewable || window.overrideRedirect || window.inputOnly || window.transient ||
        !window.normalType || window.executable.empty())
        return false;
    std::string base = ExecutableBaseName(window.executable);
    // Whole names are compared, with case, so "chromium-browser" does not match "chromium".
    return std::find(names.begin(), names.end(), base) != names.end();
}

std::optional<WindowRecord> ChooseBrowserWindow(const std::vector<WindowRecord>& topFirst,
                                                const std::vector<std::string>& names) {
    for (const WindowRecord& window : topFirst)
        if (IsBrowserWindow(window, names))
            return window;
    return std::nullopt;
}

} // namespace sclinux
