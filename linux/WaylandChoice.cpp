/*
 * Picks the browser's window from a list in one pass: IsBrowserToplevel filters by app id and
 * executable, and ChooseBrowserToplevel keeps the highest-ranked window that passes, or gives
 * nullopt when none does.
 */
#include "WaylandChoice.h"

#include "WindowChoice.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace sclinux {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Named(const std::string& name, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

bool IsBrowserToplevel(const WaylandWindow& window, const std::vector<std::string>& names) {
    std::string app = Lower(window.appId);
    constexpr std::string_view desktop = ".desktop";
    // Only the app id is lowered, so `names` must be in lower case: "Firefox.desktop" is looked up
    // as "firefox".
    if (app.size() > desktop.size() && app.ends_with(desktop))
        app.resize(app.size() - desktop.size());
    if (!Named(app, names))
        return false;
    return window.executable.empty() || Named(ExecutableBaseName(window.executable), names);
}

std::optional<WaylandWindow> ChooseBrowserToplevel(const std::vector<WaylandWindow>& windows,
                                                   const std::vector<std::string>& names) {
    std::optional<WaylandWindow> best;
    // Tuples compare from left to right: an active window beats an inactive one, then the later
    // activatedAt wins, then the higher id.
    auto rank = [](const WaylandWindow& w) {
        return std::make_tuple(w.activated, w.activatedAt, w.id);
    };
    for (const WaylandWindow& w : windows)
        if (IsBrowserToplevel(w, names) && (!best || rank(w) > rank(*best)))
            best = w;
    return best;
}

} // namespace sclinux
