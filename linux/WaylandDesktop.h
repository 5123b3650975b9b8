// Our own connection to a Wayland compositor, beside the toolkit's: the list of windows
// (zwlr_foreign_toplevel_manager_v1: title, app id, whether it is active; activate one), one
// virtual keyboard held for the connection's life (zwp_virtual_keyboard_v1, with a keymap of
// its own), and the clipboard without a window (zwlr_data_control_manager_v1: every new
// selection is announced with its flavours, read through a pipe). It knows nothing of Qt: the
// caller watches fd() and calls Dispatch().
#pragma once

#include "capture/Port.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sclinux {

// One top-level window as the compositor describes it.
struct Toplevel {
    std::uint64_t id = 0; // ours, unique for the connection's life
    std::string title;
    std::string appId;
    bool activated = false; // the compositor's active window: it has the keyboard focus
    // When it was last seen to become active (0: never), on a counter of ours: the most recent
    // browser window is the one the user worked in last.
    std::uint64_t activatedAt = 0;
};

// The clipboard's current content as announced: nothing when it is empty.
struct Selection {
    std::uint64_t serial = 0; // counts every new selection, the empty one too
    bool empty = true;
    std::vector<std::string> flavours; // MIME types, as offered
};

class WaylandDesktop {
public:
    // Connects to the compositor that WAYLAND_DISPLAY names and learns its globals; throws
    // std::runtime_error when there is none.
    WaylandDesktop();
    ~WaylandDesktop();
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    // The protocols the compositor lacks of those a capture needs, named for the user (empty
    // when it offers them all). Every other call needs them.
    std::vector<std::string> Missing() const;
    // Sets up the windows' list, the keyboard and the clipboard device; the keyboard's error
    // for the user stays in KeyboardError. Needs Missing() to be empty.
    void Start();

    int fd() const;
    // Reads what the compositor sent and runs the handlers; false once the connection is lost.
    bool Dispatch();
    // Sends what is queued.
    void Flush();
    // Waits until the compositor has handled every request so far (and its answers are in).
    bool Roundtrip();

    const std::vector<Toplevel>& Toplevels() const;
    // Asks the compositor to activate the window (give it the keyboard focus).
    void Activate(std::uint64_t id);

    // Empty when the virtual keyboard is ready and its keymap has Ctrl and every key of the
    // shortcuts; otherwise what is missing, for the user.
    const std::string& KeyboardError() const;
    // Ctrl plus the shortcut's key, down and up; false (and nothing sent) when the keyboard is
    // not ready.
    bool Play(capture::Shortcut shortcut);

    const Selection& CurrentSelection() const;
    // Called (from Dispatch) whenever a new selection is announced, the empty one too.
    void OnSelection(std::function<void()> handler);
    // Asks the current selection's owner to write one flavour into a pipe; the read end, or
    // -1 when there is no such selection. The caller closes it.
    int Receive(std::uint64_t serial, const std::string& flavour);
    // Empties the clipboard.
    void ClearSelection();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace sclinux
