// Which port the Linux edition runs on, chosen once at start-up from the session: Wayland
// where WAYLAND_DISPLAY names a compositor that offers the protocols a capture needs, else X11
// (an X11 session, or XWayland on a Wayland desktop that lacks them).
#pragma once

#include <string>

namespace sclinux {

struct SessionChoice {
    bool wayland = false;
    // For the user, on a Wayland desktop whose compositor lacks the protocols: what it lacks,
    // and that only browsers under XWayland can be reached (empty otherwise).
    std::string note;
    // Neither route works: why (the program cannot start).
    std::string error;
};

SessionChoice ChooseSession();

} // namespace sclinux
