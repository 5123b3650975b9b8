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
//   sc_xprobe locks           prints which of CapsLock and NumLock are on ("caps num")
//   sc_xprobe await-copy [S]  prints "ready", waits for the next copy (a new clipboard owner)
//                             and prints its text as paste does; exit status 1 when none came
//                             within S seconds (default 60)
//   sc_xprobe browser         a stand-in for a browser's window, for the X11 port's test (run
//                             it as a file named like a browser): commands on standard input,
//                             one a line, each answered with one line (see Browser below)
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Ends the process with status 3 when there is no display, so callers use the returned pointer
// without a null check.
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

// Writes a temporary file beside the target and renames it over it, so a reader that polls FILE
// sees the old count or the new one, not an empty or half-written file. If the temporary file
// can't be opened, the old count stays.
void WriteCount(const char* file, long count) {
    std::string tmp = std::string(file) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fprintf(f, "%ld\n", count);
        std::fclose(f);
        std::rename(tmp.c_str(), file);
    }
}

// Selects key presses before the window is mapped, so none that reach it are missed. The count of
// 0 is written after the map request is flushed. Modifier keys count as presses too, since the
// keysym isn't looked at.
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

// Owns the selection through an unmapped 1x1 window and answers requests until the deadline or a
// SelectionClear. X keeps no copy of the text: once this process ends, there is nothing left to
// paste.
int Copy(const std::string& text, int seconds) {
    Display* d = Open();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom targets = XInternAtom(d, "TARGETS", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom textAtom = XInternAtom(d, "TEXT", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    // XSetSelectionOwner reports no failure, so the server is asked who the owner is before
    // "copied" is printed.
    if (XGetSelectionOwner(d, clipboard) != w)
        return 1;
    std::puts("copied");
    // Stdout is block-buffered on a pipe; without the flush a waiting script would not see the
    // line while this keeps serving.
    std::fflush(stdout);
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        XEvent e;
        // Waits in slices of 100 ms so that the deadline is looked at even when nobody asks for
        // the clipboard.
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
        // Old-style requestors may pass no property; by the ICCCM convention the target's name
        // then serves as the property.
        reply.xselection.property = r.property ? r.property : r.target;
        if (r.target == targets) {
            // Format 32 data is handed to Xlib as an array of longs, whatever their size in
            // memory, and Atom is such a type, so the array can be passed as it is.
            Atom offered[] = {targets, utf8, XA_STRING, textAtom};
            XChangeProperty(d, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 4);
        } else if (r.target == utf8 || r.target == XA_STRING || r.target == textAtom) {
            // The same bytes go out for all three text targets. Just the type differs: STRING is
            // labelled STRING, while UTF8_STRING and TEXT are both labelled UTF8_STRING.
            XChangeProperty(d, r.requestor, reply.xselection.property,
                            r.target == XA_STRING ? XA_STRING : utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        } else {
            // A notification with property None is how a selection owner refuses a target; without
            // a reply the requestor would wait for its timeout.
            reply.xselection.property = None;
        }
        // Sent after the property is written, because the requestor reads it as soon as the
        // notification arrives.
        XSendEvent(d, r.requestor, False, 0, &reply);
        XFlush(d);
    }
    return 0;
}

// Asks the owner to convert the clipboard to UTF-8 into a property of a private window, then reads
// that property, in one piece or chunk by chunk. The text is gathered first and printed at the
// end, so a transfer that fails halfway prints nothing. The time limit applies to each wait for an
// event, not to the whole transfer.
int Paste(int seconds, Display* d = nullptr) {
    if (!d)
        d = Open();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Must be selected before the conversion is requested: chunks are announced by PropertyNotify
    // events, which are not delivered for changes made earlier.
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
    // Also swallows the PropertyNotify for the owner's first write, which comes before its
    // SelectionNotify. The chunk loop below therefore doesn't mistake the INCR announcement for a
    // chunk.
    do {
        if (!NextEvent(d, e, ms))
            return 1;
    } while (e.type != SelectionNotify);
    if (e.xselection.property == None)
        return 1;
    std::string out;
    // Reads the property and deletes it in the same request (the True argument). In a chunked
    // transfer that deletion is the signal for the owner to send the next piece. The length limit
    // is in 32-bit units, so 1L << 28 allows 1 GiB.
    auto readProperty = [&](Atom& type) -> bool {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, 1L << 28, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            return false;
        // An INCR property holds a size announcement and not text, so it is deleted but not
        // appended. `count` is in items of `format` bits: 500 items of format 8 are 500 bytes.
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
            // Our own deletions raise PropertyNotify as well, with state PropertyDelete; reading
            // on those would find no property and look like the empty last chunk.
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

// Returns 1 when the root window lacks the property, which shows as a type of None, as happens
// without a window manager that keeps the list. Window IDs are printed in decimal, one a line.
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
    // Xlib returns format 32 items as longs even where a long has 64 bits, so the data must not be
    // read as 32-bit integers.
    auto* windows = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i)
        std::printf("%lu\n", windows[i]);
    XFree(data);
    return 0;
}

// Changes the server's own keymap, so it holds for every client and outlasts this process. Returns
// 64 for a name that is no keysym and 1 when no key carries it.
int Unmap(const char* name) {
    Display* d = Open();
    KeySym target = XStringToKeysym(name);
    if (target == NoSymbol)
        return 64;
    KeySym lower = 0, upper = 0;
    // Both cases are searched for, so "a" and "A" find the same key.
    XConvertCase(target, &lower, &upper);
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(d, &first, &last);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perCode);
    int changed = 0;
    for (int code = first; code <= last; ++code) {
        // The mapping is one flat array with `perCode` keysyms for each keycode. With first = 8
        // and perCode = 7, the entries of keycode 38 start at (38 - 8) * 7 = 210.
        KeySym* syms = map + (code - first) * perCode;
        bool hit = false;
        for (int i = 0; i < perCode; ++i)
            hit = hit || syms[i] == lower || syms[i] == upper;
        if (!hit)
            continue;
        // Blanks all columns of the key, not just the matching ones, so no shift level or layout
        // group of it types anything. The loop goes on afterwards, since several keycodes may
        // carry the letter.
        for (int i = 0; i < perCode; ++i)
            syms[i] = NoSymbol;
        XChangeKeyboardMapping(d, code, perCode, syms, 1);
        ++changed;
    }
    XFree(map);
    // Requests sit in a local buffer; leaving without this could lose the last changes.
    XSync(d, False);
    return changed ? 0 : 1;
}

int Locks() {
    Display* d = Open();
    XkbStateRec state{};
    if (XkbGetState(d, XkbUseCoreKbd, &state) != Success)
        return 1;
    // NumLock has no fixed modifier bit as CapsLock has, so it is looked up in the current keymap;
    // 0 means that it is bound to none.
    const unsigned num = XkbKeysymToModifiers(d, XK_Num_Lock);
    std::string on;
    // Reads the locked modifiers, not the effective ones, so a modifier that is merely held down
    // doesn't count. With neither lock on, an empty line is printed.
    if (state.locked_mods & LockMask)
        on = "caps";
    if (num && (state.locked_mods & num))
        on += on.empty() ? "num" : " num";
    std::printf("%s\n", on.c_str());
    XCloseDisplay(d);
    return 0;
}

// Sets the owner to None; a program that owned the clipboard gets a SelectionClear. The sync makes
// sure that the server has handled the request before the process ends.
int Clear() {
    Display* d = Open();
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), None, CurrentTime);
    XSync(d, False);
    return 0;
}

// Watches for a change of owner through XFixes, then leaves the reading to Paste on a connection
// of its own. Paste gets the full `seconds` again, so the whole call can take longer than that.
// Returns 3 when the server has no XFixes.
int AwaitCopy(int seconds) {
    Display* d = Open();
    int event = 0, error = 0;
    if (!XFixesQueryExtension(d, &event, &error))
        return 3;
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), clipboard,
                               XFixesSetSelectionOwnerNotifyMask);
    // The subscription must have reached the server before "ready" is printed, or a copy made in
    // response to that line could be missed.
    XSync(d, False);
    std::puts("ready");
    std::fflush(stdout);
    auto until = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Recomputed on each round, so events that don't count can't stretch the wait past the
        // deadline.
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        XEvent e;
        if (left <= 0 || !NextEvent(d, e, left))
            return 1;
        // Extension events are numbered from a base that the server assigns, hence the sum. An
        // owner of None means that the clipboard was emptied, which is no copy, so the wait goes
        // on.
        if (e.type == event + XFixesSelectionNotify &&
            reinterpret_cast<XFixesSelectionNotifyEvent&>(e).owner != None)
            break;
    }
    XCloseDisplay(d);
    return Paste(seconds);
}

// Checks every 50 ms for the property that an EWMH window manager sets on the root window, and
// takes exactly one item of type WINDOW as a yes. With 0 seconds it returns 1 without looking.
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

// --- the stand-in browser ------------------------------------------------------------------
//   pid                 -> "pid N"
//   window              -> "window ID" (the main window, mapped)
//   title TEXT          sets the window's title (UTF-8) -> "ok"
//   focus-inner         puts the keyboard focus on a window inside the main one -> "ok"
//   keys                -> "keys" and the key presses so far, e.g. " ctrl+u ctrl+a"
//   copy KIND TEXT      takes the clipboard with TEXT and the flavours a browser puts beside
//                       it; KIND: chromium-source, chromium-page (the view-source table or the
//                       page's markup as text/html, chromium/x-source-url), firefox-source,
//                       firefox-page (text/html "<pre>" for both, as for a text/plain page;
//                       only text/_moz_htmlcontext tells, as UTF-16), chromium-source-mute
//                       (offers text/html, never answers for it) -> "ok"
//   copy-big N          a chromium-source copy whose text/html has N bytes (sent in chunks)
//   transfers           -> "transfers STARTED FINISHED" of chunked answers
//   helper-burn MS      the helper process that runs since the start uses MS of CPU -> "ok"
//   self-burn MS        the window's own process uses MS of CPU -> "ok"
//   spawn MS            starts a helper that starts another, which uses MS of CPU; both stay
//                       -> "ok"
//   end-spawned         ends those two -> "ok"

void Burn(int ms) {
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    const double until = cpu() + ms;
    // Volatile, so that the compiler can't drop the loop as having no effect.
    volatile unsigned long spin = 0;
    while (cpu() < until)
        for (int i = 0; i < 10000; ++i)
            spin = spin + 1;
}

// A child that dies with its parent.
pid_t ForkHelper() {
    pid_t pid = fork();
    // The death signal is not inherited through fork, so a helper started by a helper has to set
    // its own, which it does by coming through here.
    if (pid == 0)
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    return pid;
}

std::string Escape(const std::string& text) {
    std::string out;
    // A single pass over the input, so the ampersands of the entities it inserts are not escaped
    // again. The last branch is a std::string, which makes the whole conditional one.
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// Puts a zero byte after each byte, which is valid UTF-16LE for ASCII input only: "AB" becomes the
// four bytes 41 00 42 00. No byte order mark is added.
std::string Utf16Le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// What the clipboard holds now: a target atom and its bytes for each flavour, in the order in
// which TARGETS lists them.
struct Offer {
    std::vector<std::pair<Atom, std::string>> flavours;
};

// One chunked (INCR) answer under way. It is found again by requestor and property, and it has its
// own copy of the data, so a later copy command doesn't change what is being sent. `sent` runs
// from 0 to data.size().
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string data;
    std::size_t sent = 0;
};

// One thread serves both X events and commands from standard input: Run turns events over to
// Handle and lines to Command. A long command such as a burn therefore also delays clipboard
// answers. Child processes do the CPU work that must not show up under this process's own ID.
class Browser {
public:
    Browser() : d_(Open()) {
        clipboard_ = Intern("CLIPBOARD");
        targets_ = Intern("TARGETS");
        utf8_ = Intern("UTF8_STRING");
        incr_ = Intern("INCR");
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 100, 100, 640, 400, 1,
                                 BlackPixel(d_, 0), WhitePixel(d_, 0));
        // A long and not a pid_t, because Xlib reads format 32 properties from longs.
        long pid = getpid();
        XChangeProperty(d_, w_, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        XClassHint hint{const_cast<char*>("chromium"), const_cast<char*>("Chromium")};
        XSetClassHint(d_, w_, &hint);
        SetTitle("Probe page - Chromium");
        XSelectInput(d_, w_, KeyPressMask | ExposureMask);
        // A browser's keyboard focus can sit on a window inside its main one.
        inner_ = XCreateSimpleWindow(d_, w_, 10, 10, 200, 100, 0, 0, WhitePixel(d_, 0));
        XSelectInput(d_, inner_, KeyPressMask);
        XMapWindow(d_, inner_);
        XMapRaised(d_, w_);
        // The clipboard's owner is a window of its own, without _NET_WM_PID, as the real
        // browsers' are: only the client's process tells whose it is.
        owner_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        // Sends everything buffered before the fork, so the child starts with no pending X
        // requests in its copy of the buffer.
        XSync(d_, False);
        // One pipe carries orders to the helper, a number of milliseconds a line; the other brings
        // back one byte for each finished order.
        int toHelper[2], fromHelper[2];
        if (pipe(toHelper) != 0 || pipe(fromHelper) != 0)
            std::exit(3);
        helper_ = ForkHelper();
        if (helper_ == 0) {
            // Closes just the child's descriptor. XCloseDisplay would talk to the server over the
            // connection that the parent still uses.
            close(ConnectionNumber(d_));
            char line[32];
            FILE* in = fdopen(toHelper[0], "r");
            while (std::fgets(line, sizeof line, in)) {
                Burn(std::atoi(line));
                if (write(fromHelper[1], "d", 1) != 1)
                    _exit(0);
            }
            _exit(0);
        }
        toHelper_ = toHelper[1];
        fromHelper_ = fromHelper[0];
    }

    int Run() {
        std::string input;
        for (;;) {
            // Must come before poll: Xlib may already have read events from the socket into its
            // own queue, where poll can't see them.
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                Handle(e);
            }
            pollfd fds[2] = {{ConnectionNumber(d_), POLLIN, 0}, {0, POLLIN, 0}};
            poll(fds, 2, 100);
            // POLLHUP is included so that a closed pipe leads to a read, which returns 0 and ends
            // the loop.
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                char buffer[4096];
                ssize_t n = read(0, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                input.append(buffer, static_cast<std::size_t>(n));
                // One read may bring several commands or part of one; whatever follows the last
                // newline stays in `input` for the next read.
                for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                    std::string line = input.substr(0, end);
                    input.erase(0, end + 1);
                    Command(line);
                }
            }
        }
        EndSpawned();
        kill(helper_, SIGKILL);
        waitpid(helper_, nullptr, 0);
        return 0;
    }

private:
    Atom Intern(const char* name) { return XInternAtom(d_, name, False); }

    void Reply(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    // Sets both names: _NET_WM_NAME as UTF-8 for EWMH readers and the older WM_NAME through
    // XStoreName. It needs utf8_, so the constructor calls it after interning the atoms.
    void SetTitle(const std::string& title) {
        XChangeProperty(d_, w_, Intern("_NET_WM_NAME"), utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        XStoreName(d_, w_, title.c_str());
    }

    // Builds the flavours for `kind` and then takes the clipboard. The two plain text flavours are
    // offered for any kind; a kind that isn't known gets just those. `bigHtml` matters for the
    // chromium-source kinds alone.
    void Copy(const std::string& kind, const std::string& text, std::size_t bigHtml = 0) {
        Offer offer;
        offer.flavours.push_back({utf8_, text});
        offer.flavours.push_back({Intern("text/plain;charset=utf-8"), text});
        const std::string meta =
            R"(<meta http-equiv="content-type" content="text/html; charset=utf-8">)";
        if (kind == "chromium-source" || kind == "chromium-source-mute") {
            std::string html = R"(<table style="color: rgb(0, 0, 0);"><tbody>)";
            html += R"(<tr><td class="line-content">)" + Escape(text) + "</td></tr>";
            // Adds whole rows until the size is reached and then the closing tags, so the result
            // is somewhat larger than `bigHtml`. With 0 no filler row is added.
            while (html.size() < bigHtml)
                html += R"(<tr><td class="line-content"><span class="html-tag">&lt;p&gt;</span>)"
                        R"(lorem ipsum dolor sit amet</td></tr>)";
            html += "</tbody></table>";
            offer.flavours.push_back({Intern("text/html"), html});
            offer.flavours.push_back({Intern("chromium/x-source-url"), "http://127.0.0.1/a"});
        } else if (kind == "chromium-page") {
            offer.flavours.push_back({Intern("text/html"), "<p>" + Escape(text) + "</p>"});
            offer.flavours.push_back({Intern("chromium/x-source-url"), "http://127.0.0.1/a"});
        } else if (kind == "firefox-source" || kind == "firefox-page") {
            offer.flavours.push_back({Intern("text/html"), meta + "<pre>" + Escape(text)});
            offer.flavours.push_back(
                {Intern("text/_moz_htmlcontext"),
                 Utf16Le(kind == "firefox-source"
                             ? R"(<html><body id="viewsource" style="tab-size: 4"></body></html>)"
                             : "<html><body></body></html>")});
            offer.flavours.push_back({Intern("text/x-moz-url-priv"), Utf16Le("http://127.0.0.1")});
        }
        // The offer and the muted flavour are in place before ownership is taken, so a request
        // that the new ownership brings finds the new data. The sync lets the "ok" follow only
        // once the server has processed the change.
        offer_ = offer;
        mute_ = kind == "chromium-source-mute" ? Intern("text/html") : None;
        XSetSelectionOwner(d_, clipboard_, owner_, CurrentTime);
        XSync(d_, False);
    }

    // Answers in one of four ways: the list of targets, a refusal, an INCR announcement or the
    // data itself. The notification goes out last in all of them, when the property is ready to be
    // read.
    void Answer(const XSelectionRequestEvent& r) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = r.property ? r.property : r.target;
        const Atom property = reply.xselection.property;
        if (r.target == targets_) {
            std::vector<Atom> offered{targets_};
            for (const auto& [atom, data] : offer_.flavours)
                offered.push_back(atom);
            XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered.data()),
                            static_cast<int>(offered.size()));
        } else {
            const std::string* data = nullptr;
            for (const auto& [atom, bytes] : offer_.flavours)
                if (atom == r.target)
                    data = &bytes;
            if (!data) {
                reply.xselection.property = None;
            } else if (data->size() > kChunk) {
                // Too large for one request: announced as INCR, then sent a chunk at a time,
                // each once the requestor has deleted the one before.
                XSelectInput(d_, r.requestor, PropertyChangeMask);
                long size = static_cast<long>(data->size());
                XChangeProperty(d_, r.requestor, property, incr_, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                transfers_.push_back({r.requestor, property, r.target, *data, 0});
                ++started_;
            } else {
                XChangeProperty(d_, r.requestor, property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data->data()),
                                static_cast<int>(data->size()));
            }
        }
        XSendEvent(d_, r.requestor, False, 0, &reply);
        XFlush(d_);
    }

    // Called for each deleted property; sends the next piece if it belongs to a transfer. 150000
    // bytes go out as 65536, 65536 and 18928, and the deletion after that brings an empty chunk,
    // which tells the requestor that all has been sent. The transfer is then dropped, so the
    // deletion of the empty chunk matches nothing.
    void NextChunk(const XPropertyEvent& p) {
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != p.window || it->property != p.atom)
                continue;
            std::size_t n = std::min(kChunk, it->data.size() - it->sent);
            XChangeProperty(d_, it->requestor, it->property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->data.data() + it->sent),
                            static_cast<int>(n));
            it->sent += n;
            XFlush(d_);
            if (n == 0) {
                ++finished_;
                transfers_.erase(it);
            }
            // Leaves right after the erase, which has made the iterator invalid.
            return;
        }
    }

    void Handle(XEvent& e) {
        if (e.type == KeyPress) {
            // Index 0 is the key's unshifted keysym, so Shift+A is recorded as "a"; Control is the
            // one modifier that is noted.
            KeySym sym = XLookupKeysym(&e.xkey, 0);
            if (IsModifierKey(sym))
                return; // Ctrl itself: the keys it modifies say it
            const char* name = XKeysymToString(sym);
            keys_ += std::string(" ") + ((e.xkey.state & ControlMask) ? "ctrl+" : "") +
                     (name ? name : "?");
        } else if (e.type == SelectionRequest) {
            // A request for the muted flavour gets no reply at all, not even a refusal, so the
            // requestor runs into its own timeout. Other flavours are answered as usual.
            if (e.xselectionrequest.target != mute_ || mute_ == None)
                Answer(e.xselectionrequest);
        } else if (e.type == SelectionClear) {
            offer_ = {};
        } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
            NextChunk(e.xproperty);
        }
    }

    // The guard matters: with spawned_ at 0, kill would signal this process's own group. The
    // negative ID reaches the helper and the one it started, as both are in the helper's group;
    // just the direct child can be reaped here.
    void EndSpawned() {
        if (spawned_ <= 0)
            return;
        kill(-spawned_, SIGKILL);
        waitpid(spawned_, nullptr, 0);
        spawned_ = 0;
    }

    void Command(const std::string& line) {
        // Splits at the first space, so "title a b" gives the verb "title" and the rest "a b".
        // Without a space the whole line is the verb and the rest is empty.
        std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "pid") {
            Reply("pid " + std::to_string(getpid()));
        } else if (verb == "window") {
            Reply("window " + std::to_string(w_));
        } else if (verb == "title") {
            SetTitle(rest);
            XSync(d_, False);
            Reply("ok");
        } else if (verb == "focus-inner") {
            XSetInputFocus(d_, inner_, RevertToParent, CurrentTime);
            XSync(d_, False);
            Reply("ok");
        } else if (verb == "keys") {
            // Fetches the events that the server has already sent and handles them first, so the
            // answer includes presses that the main loop hasn't got to yet.
            XSync(d_, False);
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                Handle(e);
            }
            Reply("keys" + keys_);
        } else if (verb == "copy") {
            std::size_t split = rest.find(' ');
            Copy(rest.substr(0, split), split == std::string::npos ? "" : rest.substr(split + 1));
            Reply("ok");
        } else if (verb == "copy-big") {
            Copy("chromium-source", "<!DOCTYPE html>", std::strtoul(rest.c_str(), nullptr, 10));
            Reply("ok");
        } else if (verb == "transfers") {
            Reply("transfers " + std::to_string(started_) + " " + std::to_string(finished_));
        } else if (verb == "helper-burn") {
            // The newline ends the helper's fgets. The read then blocks until the helper has used
            // the CPU time, so "ok" means that it is done.
            std::string order = rest + "\n";
            char done = 0;
            if (write(toHelper_, order.data(), order.size()) < 0 ||
                read(fromHelper_, &done, 1) != 1)
                Reply("error");
            else
                Reply("ok");
        } else if (verb == "self-burn") {
            Burn(std::atoi(rest.c_str()));
            Reply("ok");
        } else if (verb == "spawn") {
            // One spawned pair is kept at a time; an earlier one is ended first.
            EndSpawned();
            const int ms = std::atoi(rest.c_str());
            int ready[2];
            if (pipe(ready) != 0) {
                Reply("error");
                return;
            }
            spawned_ = ForkHelper();
            if (spawned_ == 0) {
                // Done before the second fork, so the inner helper inherits the group. The parent
                // makes the same call, so the group exists whichever of the two runs first and
                // EndSpawned can rely on it.
                setpgid(0, 0);
                if (ForkHelper() == 0) {
                    Burn(ms);
                    if (write(ready[1], "d", 1) != 1)
                        _exit(1);
                    // Stays alive after the burn, so that its CPU time can still be read from a
                    // running process.
                    for (;;)
                        pause();
                }
                for (;;)
                    pause();
            }
            setpgid(spawned_, spawned_);
            // With the parent's write end closed, the read below returns 0 instead of hanging if
            // no helper is left, or if the fork failed, and the reply is then "error".
            close(ready[1]);
            char done = 0;
            Reply(read(ready[0], &done, 1) == 1 ? "ok" : "error");
            close(ready[0]);
        } else if (verb == "end-spawned") {
            EndSpawned();
            Reply("ok");
        } else {
            Reply("unknown command: " + line);
        }
    }

    // The most bytes put into a property at once. Data of exactly this size is still sent whole;
    // one byte more makes it a chunked transfer.
    static constexpr std::size_t kChunk = 64 * 1024;
    Display* d_;
    Window w_ = 0, inner_ = 0, owner_ = 0;
    Atom clipboard_, targets_, utf8_, incr_;
    Offer offer_;
    Atom mute_ = None; // a flavour offered but never answered
    std::vector<Transfer> transfers_;
    // Counted at the INCR announcement and at the empty last chunk, so they differ while a
    // transfer is running or when a requestor gave up on one.
    int started_ = 0, finished_ = 0;
    std::string keys_;
    // spawned_ doubles as the process group ID of the spawned pair; 0 means that there is none.
    pid_t helper_ = 0, spawned_ = 0;
    int toHelper_ = -1, fromHelper_ = -1;
};

} // namespace

// Picks the command by name and number of arguments; whatever matches nothing, including no
// command at all, gets the usage text and status 64. Times go through atoi, so one that isn't a
// number counts as 0 seconds.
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
    if (command == "locks")
        return Locks();
    if (command == "await-copy")
        return AwaitCopy(argc > 2 ? std::atoi(argv[2]) : 60);
    if (command == "wait-wm")
        return WaitWm(argc > 2 ? std::atoi(argv[2]) : 10);
    if (command == "browser" && argc == 2) {
        // With the signal ignored, writing to a helper that is gone fails with an error that
        // Command can report, instead of killing the process. The setting is inherited by the
        // forked helpers.
        std::signal(SIGPIPE, SIG_IGN);
        return Browser().Run();
    }
    std::fprintf(stderr,
                 "usage: sc_xprobe sentinel FILE | copy TEXT [S] | paste [S] | "
                 "wait-wm [S] | stacking | unmap NAME | clear | await-copy [S] | browser\n");
    return 64;
}
