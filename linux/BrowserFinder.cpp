/*
 * Lists the top-level client windows from the top of the stack down, describes each one, and lets
 * ChooseBrowserWindow pick from the records by executable name. The list comes from the window
 * manager when it gives a non-empty one, otherwise from a walk over the root window's children. A
 * window can vanish between two requests, so the tree and attribute queries run under an
 * X11ErrorTrap, and a window whose attributes cannot be read keeps a record of default values
 * besides its id.
 */
#include "BrowserFinder.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace sclinux {

std::string ProcessExecutable(unsigned long pid) {
    if (!pid)
        return {};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[PATH_MAX];
    ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
    // readlink adds no terminating zero and cuts silently at the buffer's size, so a result that
    // fills the buffer may be incomplete and counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::optional<WindowRecord> BrowserFinder::Find() {
    return ChooseBrowserWindow(ClientWindowsTopFirst(), names_);
}

std::vector<Window> BrowserFinder::StackingClientsTopFirst() {
    std::vector<Window> clients;
    if (!x_.WindowManagerRunning())
        return clients;
    auto stacking = x_.Cardinals(x_.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (!stacking)
        return clients;
    // The list runs from the bottom of the stack to the top.
    clients.assign(stacking->rbegin(), stacking->rend());
    return clients;
}

// Below a window manager's frame, the client window is the one with WM_STATE; without a
// window manager nobody sets it, and the top-level window is the client.
Window BrowserFinder::ClientOf(Window w, int depth) {
    if (x_.HasProperty(w, "WM_STATE"))
        return w;
    // A child of the root has depth 0, so windows down to three levels below it are tested before
    // the search gives up with 0.
    if (depth >= 3)
        return 0;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    X11ErrorTrap trap(x_.display());
    const Status queried = XQueryTree(x_.display(), w, &rootReturn, &parent, &children, &count);
    XOwned<Window> owned(children);
    // Children come bottom first, so counting down tries the topmost one first, and the first
    // client found ends the search.
    if (queried && !trap.Failed())
        for (unsigned int i = count; i-- > 0 && !found;)
            found = ClientOf(children[i], depth + 1);
    return found;
}

WindowRecord BrowserFinder::Describe(Window client, Window topLevel) {
    WindowRecord record;
    record.id = client;
    Display* d = x_.display();
    {
        X11ErrorTrap trap(d);
        XWindowAttributes top{}, own{};
        bool ok = XGetWindowAttributes(d, topLevel, &top);
        // The second query is skipped when both are the same window; `own` is then copied from
        // `top` below.
        ok = ok && (client == topLevel || XGetWindowAttributes(d, client, &own));
        if (!ok || trap.Failed())
            return record; // gone: not viewable
        if (client == topLevel)
            own = top;
        // A client inside a frame counts as viewable only if its frame is too, while
        // override-redirect on either of them marks the record.
        record.viewable = top.map_state == IsViewable && own.map_state == IsViewable;
        record.overrideRedirect = top.override_redirect || own.override_redirect;
        record.inputOnly = own.c_class == InputOnly;
        Window owner = 0;
        // Only whether the hint exists matters; the owner it names is not used.
        record.transient = XGetTransientForHint(d, client, &owner) != 0;
    }
    if (auto types = x_.Cardinals(client, "_NET_WM_WINDOW_TYPE", XA_ATOM); types) {
        Atom normal = x_.atom("_NET_WM_WINDOW_TYPE_NORMAL");
        // A window may list several types in order of preference; the normal type anywhere in the
        // list is enough.
        record.normalType = std::find(types->begin(), types->end(), normal) != types->end();
    }
    // Only a window that can be the browser's main window costs a look at its process.
    if (record.viewable && !record.overrideRedirect && !record.inputOnly && !record.transient &&
        record.normalType) {
        record.pid = x_.WindowPid(client);
        record.executable = ProcessExecutable(record.pid);
    }
    return record;
}

std::vector<WindowRecord> BrowserFinder::ClientWindowsTopFirst() {
    std::vector<WindowRecord> records;
    std::vector<Window> clients = StackingClientsTopFirst();
    // An empty list stands for three cases: no window manager, no stacking property, or a property
    // without entries. Each leads to the walk below.
    if (!clients.empty()) {
        for (Window client : clients)
            records.push_back(Describe(client, client));
        return records;
    }
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    X11ErrorTrap trap(x_.display());
    const Status queried =
        XQueryTree(x_.display(), x_.root(), &rootReturn, &parent, &children, &count);
    XOwned<Window> owned(children);
    if (!queried || trap.Failed())
        return records;
    // The root's children run from the bottom of the stack to the top.
    for (unsigned int i = count; i-- > 0;) {
        Window client = ClientOf(children[i], 0);
        // A root child without a WM_STATE window below it is described as its own client.
        records.push_back(Describe(client ? client : children[i], children[i]));
    }
    return records;
}

} // namespace sclinux
