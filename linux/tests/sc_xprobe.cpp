// Small X clients for the real-browser suite and the benchmark:
//   sc_xprobe sentinel FILE   a window titled "sentinel" that writes how many key presses it
//                             got to FILE after each one (0 at the start); runs until killed
//   sc_xprobe copy TEXT [S]   copies TEXT to the clipboard as another program would, prints
//                             "copied" once it owns it, serves it until another copy replaces
//                             it or S seconds (default 60) pass
//   sc_xprobe paste [S]       prints the clipboard's text (UTF-8), also when it comes in
//                             chunks; exit status 1 when there is none within S seconds
//   sc_xprobe wait-wm [S]     waits until an EWMH window manager runs
//   sc_xprobe stacking        prints the window manager's client windows, bottom to top
//   sc_xprobe unmap NAME      takes the key that types the letter NAME out of the keymap
//   sc_xprobe clear           empties the clipboard
//   sc_xprobe await-copy [S]  prints "ready", waits for the next copy (a new clipboard owner)
//                             and prints its text as paste does; exit status 1 when none came
//                             within S seconds (default 60)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Display* Open() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "sc_xprobe: cannot open the display\n");
        std::exit(3);
    }
    return d;
}

// Waits for an event on `d` for at most `ms`; false on timeout.
bool NextEvent(Display* d, XEvent& e, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!XPending(d)) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XNextEvent(d, &e);
    return true;
}

void WriteCount(const char* file, long count) {
    std::string tmp = std::string(file) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fprintf(f, "%ld\n", count);
        std::fclose(f);
        std::rename(tmp.c_str(), file);
    }
}

int Sentinel(const char* file) {
    Display* d = Open();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 700, 320, 160, 1, BlackPixel(d, 0),
                                   WhitePixel(d, 0));
    XStoreName(d, w, "sentinel");
    XSelectInput(d, w, KeyPressMask);
    XMapRaised(d, w);
    XFlush(d);
    long count = 0;
    WriteCount(file, count);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == KeyPress)
            WriteCount(file, ++count);
    }
}

int Copy(const std::string& text, int seconds) {
    Display* d = Open();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom targets = XInternAtom(d, "TARGETS", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom textAtom = XInternAtom(d, "TEXT", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    if (XGetSelectionOwner(d, clipboard) != w)
        return 1;
    std::puts("copied");
    std::fflush(stdout);
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        XEvent e;
        if (!NextEvent(d, e, 100))
            continue;
        if (e.type == SelectionClear)
            return 0;
        if (e.type != SelectionRequest)
            continue;
        XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = r.property ? r.property : r.target;
        if (r.target == targets) {
            Atom offered[] = {targets, utf8, XA_STRING, textAtom};
            XChangeProperty(d, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 4);
        } else if (r.target == utf8 || r.target == XA_STRING || r.target == textAtom) {
            XChangeProperty(d, r.requestor, reply.xselection.property,
                            r.target == XA_STRING ? XA_STRING : utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        } else {
            reply.xselection.property = None;
        }
        XSendEvent(d, r.requestor, False, 0, &reply);
        XFlush(d);
    }
    return 0;
}

int Paste(int seconds, Display* d = nullptr) {
    if (!d)
        d = Open();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom incr = XInternAtom(d, "INCR", False);
    Atom property = XInternAtom(d, "SC_XPROBE_PASTE", False);
    if (XGetSelectionOwner(d, clipboard) == None)
        return 1;
    XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
    XFlush(d);
    const int ms = seconds * 1000;
    XEvent e;
    do {
        if (!NextEvent(d, e, ms))
            return 1;
    } while (e.type != SelectionNotify);
    if (e.xselection.property == None)
        return 1;
    std::string out;
    auto readProperty = [&](Atom& type) -> bool {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, 1L << 28, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            return false;
        if (type != incr && data)
            out.append(reinterpret_cast<char*>(data), count * static_cast<unsigned>(format / 8));
        if (data)
            XFree(data);
        return true;
    };
    Atom type = None;
    if (!readProperty(type))
        return 1;
    if (type == incr) {
        for (;;) {
            do {
                if (!NextEvent(d, e, ms))
                    return 1;
            } while (!(e.type == PropertyNotify && e.xproperty.atom == property &&
                       e.xproperty.state == PropertyNewValue));
            std::size_t before = out.size();
            if (!readProperty(type))
                return 1;
            if (out.size() == before)
                break; // the empty chunk ends the transfer
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int Stacking() {
    Display* d = Open();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d),
                           XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0, 1 << 16, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
        type != XA_WINDOW)
        return 1;
    auto* windows = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i)
        std::printf("%lu\n", windows[i]);
    XFree(data);
    return 0;
}

int Unmap(const char* name) {
    Display* d = Open();
    KeySym target = XStringToKeysym(name);
    if (target == NoSymbol)
        return 64;
    KeySym lower = 0, upper = 0;
    XConvertCase(target, &lower, &upper);
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(d, &first, &last);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perCode);
    int changed = 0;
    for (int code = first; code <= last; ++code) {
        KeySym* syms = map + (code - first) * perCode;
        bool hit = false;
        for (int i = 0; i < perCode; ++i)
            hit = hit || syms[i] == lower || syms[i] == upper;
        if (!hit)
            continue;
        for (int i = 0; i < perCode; ++i)
            syms[i] = NoSymbol;
        XChangeKeyboardMapping(d, code, perCode, syms, 1);
        ++changed;
    }
    XFree(map);
    XSync(d, False);
    return changed ? 0 : 1;
}

int Clear() {
    Display* d = Open();
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), None, CurrentTime);
    XSync(d, False);
    return 0;
}

int AwaitCopy(int seconds) {
    Display* d = Open();
    int event = 0, error = 0;
    if (!XFixesQueryExtension(d, &event, &error))
        return 3;
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), clipboard,
                               XFixesSetSelectionOwnerNotifyMask);
    XSync(d, False);
    std::puts("ready");
    std::fflush(stdout);
    auto until = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        XEvent e;
        if (left <= 0 || !NextEvent(d, e, left))
            return 1;
        if (e.type == event + XFixesSelectionNotify &&
            reinterpret_cast<XFixesSelectionNotifyEvent&>(e).owner != None)
            break;
    }
    XCloseDisplay(d);
    return Paste(seconds);
}

int WaitWm(int seconds) {
    Display* d = Open();
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            count == 1) {
            XFree(data);
            return 0;
        }
        if (data)
            XFree(data);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "sentinel" && argc == 3)
        return Sentinel(argv[2]);
    if (command == "copy" && (argc == 3 || argc == 4))
        return Copy(argv[2], argc == 4 ? std::atoi(argv[3]) : 60);
    if (command == "paste")
        return Paste(argc > 2 ? std::atoi(argv[2]) : 30);
    if (command == "stacking")
        return Stacking();
    if (command == "unmap" && argc == 3)
        return Unmap(argv[2]);
    if (command == "clear")
        return Clear();
    if (command == "await-copy")
        return AwaitCopy(argc > 2 ? std::atoi(argv[2]) : 60);
    if (command == "wait-wm")
        return WaitWm(argc > 2 ? std::atoi(argv[2]) : 10);
    std::fprintf(stderr, "usage: sc_xprobe sentinel FILE | copy TEXT [S] | paste [S] | "
                         "wait-wm [S] | stacking | unmap NAME | clear | await-copy [S]\n");
    return 64;
}
