#include "WindowChoice.h"

#include <algorithm>

namespace sclinux {

namespace {
// The browsers looked for by default, and whether each titles its source tab "view-source:".
struct KnownBrowser {
    const char* executable;
    bool titlesViewSource;
};
constexpr KnownBrowser kKnownBrowsers[] = {
    {"msedge", true},        {"microsoft-edge", true}, {"chromium", true},     {"chrome", true},
    {"google-chrome", true}, {"firefox", false},       {"firefox-esr", false},
};
} // namespace

std::vector<std::string> DefaultBrowserNames() {
    std::vector<std::string> names;
    for (const KnownBrowser& b : kKnownBrowsers)
        names.emplace_back(b.executable);
    return names;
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
    std::string base = ExecutableBaseName(executable);
    for (const KnownBrowser& b : kKnownBrowsers)
        if (base == b.executable)
            return b.titlesViewSource;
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
