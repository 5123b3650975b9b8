/*
 * Answers questions about windows that may vanish at any moment, giving nothing, false or 0
 * instead of ending the program. A query sets a trap, sends its requests and, before it believes
 * the reply, asks the trap, whose sync brings in late errors. The error count is shared by the
 * whole process and does not look at the display, so an error on another connection can also make
 * a trap report failure.
 */
#include "X11Connection.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

#include <atomic>
#include <stdexcept>

namespace sclinux {

namespace {

// Xlib calls one process-wide handler for every error; the default one ends the program. A
// window that closes between our look and our request is normal here, so errors are only
// counted, and the trap that asked reads the count.
std::atomic<unsigned long> ErrorCount{0};

int CountError(Display*, XErrorEvent*) {
    ++ErrorCount;
    return 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
    // Errors of earlier requests must arrive before the count is taken, or this trap would answer
    // for them.
    XSync(display_, False);
    before_ = ErrorCount.load();
}

X11ErrorTrap::~X11ErrorTrap() = default;

bool X11ErrorTrap::Failed() {
    XSync(display_, False);
    return ErrorCount.load() != before_;
}

X11Connection::X11Connection() {
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
    root_ = DefaultRootWindow(display_);
    // Installed only once the display is open, so a constructor that throws leaves the process's
    // handler as it was.
    XSetErrorHandler(CountError);
    int event = 0, error = 0;
    xres_ = XResQueryExtension(display_, &event, &error);
    if (xres_) {
        int major = 0, minor = 0;
        // Client ids (pids) came with version 1.2.
        xres_ =
            XResQueryVersion(display_, &major, &minor) && (major > 1 || (major == 1 && minor >= 2));
    }
}

X11Connection::~X11Connection() {
    if (display_)
        XCloseDisplay(display_);
}

std::optional<PropertyData> ReadProperty(Display* d, Window w, Atom property, long longs, Atom type,
                                         Bool remove) {
    PropertyData p;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, w, property, 0, longs, remove, type, &p.type,
                                          &p.format, &p.count, &p.after, &data);
    // Ownership is taken before the status is looked at, so the buffer is freed on either way out.
    p.data.reset(data);
    if (status != Success)
        return std::nullopt;
    return p;
}

Atom X11Connection::atom(const char* name) {
    return XInternAtom(display_, name, False);
}

std::optional<std::vector<unsigned long>> X11Connection::Cardinals(Window w, const char* property,
                                                                   Atom type) {
    X11ErrorTrap trap(display_);
    std::optional<PropertyData> p = ReadProperty(display_, w, atom(property), 1 << 20, type);
    // A missing property is no failed request: it comes back as type None and format 0. One of
    // another type reports its real type without data. Neither may pass for an empty list.
    if (!p || trap.Failed() || p->type != type || p->format != 32)
        return std::nullopt;
    // Xlib hands 32-bit items to the client as longs.
    auto* items = reinterpret_cast<unsigned long*>(p->data.get());
    return std::vector<unsigned long>(items, items + p->count);
}

std::optional<unsigned long> X11Connection::Cardinal(Window w, const char* property, Atom type) {
    auto items = Cardinals(w, property, type);
    if (!items || items->empty())
        return std::nullopt;
    return items->front();
}

bool X11Connection::HasProperty(Window w, const char* property) {
    X11ErrorTrap trap(display_);
    // A length of 0 fetches no data but still reports the type, which is None when the property is
    // missing.
    std::optional<PropertyData> p = ReadProperty(display_, w, atom(property), 0, AnyPropertyType);
    return p && !trap.Failed() && p->type != None;
}

std::optional<std::string> X11Connection::Utf8Title(Window w) {
    X11ErrorTrap trap(display_);
    auto read = [&](const char* property, Atom type) -> std::optional<std::string> {
        std::optional<PropertyData> p = ReadProperty(display_, w, atom(property), 1 << 16, type);
        if (!p || p->type == None || p->format != 8)
            return std::nullopt;
        return std::string(reinterpret_cast<char*>(p->data.get()), p->count);
    };
    auto title = read("_NET_WM_NAME", atom("UTF8_STRING"));
    if (!title)
        title = read("WM_NAME", AnyPropertyType); // Latin-1 for STRING; ASCII in practice
    if (trap.Failed())
        return std::nullopt;
    // A live window without a title gives an empty string, while a failed request gives nothing.
    if (!title)
        return std::string();
    return title;
}

bool X11Connection::WindowManagerRunning() {
    // The root's property can outlast the manager that set it. The second read catches that: a
    // window that is gone, or whose id now belongs to something else, does not name itself.
    auto check = Cardinal(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!check || !*check)
        return false;
    auto self = Cardinal(*check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return self && *self == *check;
}

unsigned long X11Connection::ClientPid(Window w) {
    if (!xres_)
        return 0;
    X11ErrorTrap trap(display_);
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    unsigned long pid = 0;
    if (XResQueryClientIds(display_, 1, &spec, &count, &values) == Success && !trap.Failed()) {
        for (long i = 0; i < count; ++i) {
            pid_t p = XResGetClientPid(&values[i]);
            if (p > 0) {
                pid = static_cast<unsigned long>(p);
                break;
            }
        }
    }
    // Outside the condition above, since a reply may have been allocated even when the trap
    // reports a failure.
    if (values)
        XResClientIdsDestroy(count, values);
    return pid;
}

unsigned long X11Connection::WindowPid(Window w) {
    // A property that holds 0 counts as missing and falls through to the extension.
    if (auto pid = Cardinal(w, "_NET_WM_PID", XA_CARDINAL); pid && *pid)
        return *pid;
    return ClientPid(w);
}

bool X11Connection::Exists(Window w) {
    X11ErrorTrap trap(display_);
    XWindowAttributes attributes;
    bool ok = XGetWindowAttributes(display_, w, &attributes);
    return ok && !trap.Failed();
}

bool X11Connection::IsInside(Window inner, Window outer) {
    X11ErrorTrap trap(display_);
    // Climbs from `inner` through its parents, with one round trip for each level. The walk stops
    // before it compares the root, so the root as `outer` gives false.
    for (Window w = inner; w && w != root_;) {
        if (w == outer)
            return true;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status queried = XQueryTree(display_, w, &rootReturn, &parent, &children, &count);
        // The list of children is not needed, but it is allocated at each level and must be freed
        // on the early return too.
        XOwned<Window> owned(children);
        if (!queried)
            return false;
        w = parent;
    }
    return false;
}

} // namespace sclinux
