/*
 * Probes the session by building a temporary WaylandDesktop, and turns what it lacks, or the
 * exception it throws, into the sentence that opens either the note or the error.
 */
#include "Session.h"

#include "WaylandDesktop.h"

#include <cstdlib>
#include <exception>

namespace sclinux {

namespace {

// A variable set to an empty string counts as unset.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

SessionChoice ChooseSession() {
    SessionChoice choice;
    if (!Set("WAYLAND_DISPLAY"))
        return choice; // X11, as the session is
    std::string lacking;
    try {
        WaylandDesktop desktop;
        const auto missing = desktop.Missing();
        if (missing.empty()) {
            choice.wayland = true;
            return choice;
        }
        // Missing "a" and "b" give "a, b": the first gets no separator, as lacking is still empty.
        for (const std::string& m : missing)
            lacking += (lacking.empty() ? "" : ", ") + m;
        lacking = "This Wayland desktop's compositor does not offer " + lacking + ".";
    } catch (const std::exception& e) {
        // The exception's text continues this sentence, so it should carry no full stop of its
        // own.
        lacking = std::string("On this Wayland desktop ") + e.what() + ".";
    }
    // wayland is still false here, so the note accompanies the X11 choice.
    if (Set("DISPLAY")) {
        choice.note = lacking + " SourceCapture can reach only browsers that run under "
                                "XWayland here (Chromium without --ozone-platform=wayland, "
                                "Firefox with MOZ_ENABLE_WAYLAND=0). Native Wayland browsers "
                                "are reached on sway and other wlroots compositors.";
        return choice;
    }
    choice.error = lacking + " There is no X display (DISPLAY) either, so no browser can be "
                             "reached. SourceCapture works on X11 desktops, under XWayland, and "
                             "on sway and other wlroots compositors.";
    return choice;
}

} // namespace sclinux
