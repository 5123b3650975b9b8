// Our own connection to the X server, beside Qt's: the finder, the keys and the clipboard
// watcher talk to the server through it, so that their requests and events never mix with
// the toolkit's. Include Qt headers before this one: Xlib defines Bool and Status as macros.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sclinux {

// What Xlib allocates for the client, freed with XFree when its owner goes.
struct XFreeDeleter {
    void operator()(void* p) const {
        if (p)
            XFree(p);
    }
};
template <typename T> using XOwned = std::unique_ptr<T, XFreeDeleter>;

// A property as XGetWindowProperty returned it, its data owned.
struct PropertyData {
    Atom type = None;
    int format = 0;
    unsigned long count = 0; // items of `format` bits
    unsigned long after = 0; // bytes left unread
    XOwned<unsigned char> data;
};
// Reads up to `longs` 32-bit units of `property` of `w` (`type` or AnyPropertyType), nothing
// when the request fails.
std::optional<PropertyData> ReadProperty(Display* d, Window w, Atom property, long longs, Atom type,
                                         Bool remove = False);

class X11Connection {
public:
    // Opens the display named by DISPLAY; throws std::runtime_error when it cannot.
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return root_; }
    Atom atom(const char* name);

    // Whether an EWMH window manager runs: _NET_SUPPORTING_WM_CHECK on the root names a
    // live window that names itself.
    bool WindowManagerRunning();

    // Properties; nothing when the window or the property is missing.
    std::optional<std::vector<unsigned long>> Cardinals(Window w, const char* property, Atom type);
    std::optional<unsigned long> Cardinal(Window w, const char* property, Atom type);
    std::optional<std::string> Utf8Title(Window w);
    bool HasProperty(Window w, const char* property);

    // The process behind a window: its _NET_WM_PID, else the X-Resource extension's answer
    // for the client that made it (0 when neither tells).
    unsigned long WindowPid(Window w);
    // The X-Resource extension's answer alone: the process of the client that made `w`.
    unsigned long ClientPid(Window w);

    // Whether `inner` is `outer` or one of its descendants.
    bool IsInside(Window inner, Window outer);
    bool Exists(Window w);

private:
    Display* display_ = nullptr;
    Window root_ = 0;
    bool xres_ = false;
};

// Counts the X errors that arrive while it lives (Xlib reports them asynchronously; this
// syncs at both ends so that every error of the requests in between is counted).
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
    // Syncs and tells whether any request since the trap was set failed.
    bool Failed();

private:
    Display* display_;
    unsigned long before_;
};

} // namespace sclinux
