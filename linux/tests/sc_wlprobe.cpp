// A stand-in browser for the Wayland port's test: a Wayland client with one top-level window
// (its app id and title as told), the keys it gets through the seat's keyboard, copies made as
// the browsers make them (the same flavours and marks, written into the reader's pipe in 64 KB
// chunks from the client's own loop), and helper processes whose CPU time it controls. It is
// run as a file named "chromium", so that the port takes it for the browser, and as another
// program's window beside it.
//
//   sc_wlprobe APP_ID TITLE      then one command a line on standard input, one answer a line:
//   pid                 -> "pid N"
//   title TEXT          sets the window's title -> "ok" (once the compositor has it)
//   keys                -> "keys" and " ctrl+u" ... for every key press it got
//   copy KIND TEXT      a copy of KIND (chromium-source, chromium-page, firefox-source,
//                       firefox-page, plain, chromium-source-mute: its text/html never
//                       answered) -> "ok" once the compositor has made it the selection
//   copy-big N          a chromium-source copy of N bytes of text whose text/html is 4 times
//                       as long
//   slow MS             from now on, MS between the chunks it writes -> "ok"
//   served              -> "served N" for the flavours it finished writing since the start
//   helper-burn MS      the helper process that runs since the start uses MS of CPU -> "ok"
//   spawn MS            starts a helper that starts another, which uses MS of CPU -> "ok"
//   end-spawned         ends those two -> "ok"
//
//   sc_wlprobe keyboard          a virtual keyboard of its own, held while it runs (the
//                                browser takes a new keyboard's first keys for its set-up):
//   key COMBO           e.g. ctrl+l, Return, shift -> "ok"
//   type TEXT           the characters of TEXT (a US layout's) -> "ok"
//
//   sc_wlprobe clipboard         a reader of the clipboard, for the benchmark's floor:
//   mark                takes in every selection announced so far, so that the next wait
//                       reads only one made after it -> "ok"
//   wait MS FILE        waits up to MS for a selection newer than the last one seen, writes
//                       its text/plain;charset=utf-8 to FILE -> "copied BYTES AT" (AT: the
//                       monotonic clock's milliseconds when it was read whole), or "none"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Spends CPU time, not wall time: if the process clock reads 12 ms and ms is 50, the loop runs
// until it reads 62, however long the process is kept waiting in between.
void Burn(int ms) {
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        // Milliseconds with a fraction: 1 s and 250,000,000 ns give 1250.0.
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    const double until = cpu() + ms;
    // volatile keeps the compiler from dropping the loop, whose result nobody reads. The clock is
    // read once per 10,000 additions.
    volatile unsigned long spin = 0;
    while (cpu() < until)
        for (int i = 0; i < 10000; ++i)
            spin = spin + 1;
}

// Returns twice, as fork does: 0 in the child, the child's pid (or -1) in the caller. The death
// signal is not inherited over fork, so each helper sets its own and is killed when the process
// that forked it ends.
pid_t ForkHelper() {
    pid_t pid = fork();
    if (pid == 0)
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    return pid;
}

// Works through the input once, so the "&" of an entity it has just written is not escaped again:
// "a<b" becomes "a&lt;b". Quotes stay as they are, which suits text between tags but not attribute
// values.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// Appends a zero high byte to each character, which is right for ASCII only: "ab" becomes the
// bytes 61 00 62 00. No byte order mark and no terminator are added.
std::string Utf16Le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// One reader's pipe and what it is still to get. The data is a copy of the flavour, so a later
// Copy that clears the flavours leaves a transfer under way intact. WriteChunks closes fd when the
// transfer ends.
struct Write {
    int fd;
    std::string data;
    std::size_t sent = 0;
    // The earliest time of the next chunk.
    std::chrono::steady_clock::time_point next{};
};

// The window client. All of it runs on one thread: Start sets up the window and the helper, then
// Run alternates between Wayland events, due chunks and commands. The static functions are
// libwayland callbacks that get the Probe back through their data pointer; they leave their
// results in the fields, on which Start and Copy wait by dispatching until a flag turns true.
struct Probe {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    zwlr_data_control_manager_v1* dataControl = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xsurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    bool configured = false;

    xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    // Every recorded press since the start, each with a leading space; it is not cleared when
    // reported.
    std::string keys;

    // The source of our latest copy, null once the compositor has cancelled it.
    zwlr_data_control_source_v1* source = nullptr;
    // The current copy's bytes by MIME type, from which Send serves the readers.
    std::map<std::string, std::string> flavours;
    std::string mute; // a flavour whose pipe is kept open and never written
    // The pipes held open for the mute flavour, until the next Copy closes them.
    std::vector<int> muted;
    std::vector<Write> writes;
    int slowMs = 0;
    // Counts flavours and not copies: a reader that takes two flavours of one copy adds 2.
    int served = 0;
    // Cleared by Copy before its request and set by the Selection event.
    bool selectionSet = false;

    // Process ids, 0 while there is none. The spawned one is also the id of its process group,
    // which EndSpawned kills as a whole.
    pid_t helper = 0, spawned = 0;
    int toHelper = -1, fromHelper = -1;

    // --- globals
    static void Global(void* data, wl_registry* r, std::uint32_t name, const char* iface,
                       std::uint32_t version) {
        auto* p = static_cast<Probe*>(data);
        // A std::string, so that the comparisons below are of the text and not of pointers.
        const std::string i = iface;
        // Binding a version above the advertised one is a protocol error, hence the minimum for
        // the seat: 5 where the compositor offers 7, 3 where it offers 3. Of several seats the
        // first is kept.
        if (i == wl_compositor_interface.name)
            p->compositor =
                static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
        else if (i == wl_shm_interface.name)
            p->shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        else if (i == xdg_wm_base_interface.name)
            p->wm = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
        else if (i == wl_seat_interface.name && !p->seat)
            p->seat = static_cast<wl_seat*>(
                wl_registry_bind(r, name, &wl_seat_interface, std::min(version, 5u)));
        else if (i == zwlr_data_control_manager_v1_interface.name)
            p->dataControl = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(r, name, &zwlr_data_control_manager_v1_interface, 1));
    }
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    // A compositor may treat a client that leaves pings unanswered as hung.
    static void Ping(void*, xdg_wm_base* wm, std::uint32_t serial) { xdg_wm_base_pong(wm, serial); }
    // The acknowledgement has to come before the commit that answers it. xdg-shell forbids
    // attaching a buffer before the first configure, so the buffer is made here, once, and reused
    // for later ones; its size stays 320 by 200 whatever the compositor proposes.
    static void SurfaceConfigure(void* data, xdg_surface* s, std::uint32_t serial) {
        auto* p = static_cast<Probe*>(data);
        xdg_surface_ack_configure(s, serial);
        if (!p->buffer)
            p->buffer = p->MakeBuffer(320, 200);
        wl_surface_attach(p->surface, p->buffer, 0, 0);
        wl_surface_commit(p->surface);
        p->configured = true;
    }
    static void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
    static void ToplevelClose(void*, xdg_toplevel*) {}

    // --- keyboard
    static void Keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
        // The descriptor is ours from here on, so each path closes it.
        auto* p = static_cast<Probe*>(data);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            close(fd);
            return;
        }
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        // The mapping stays valid after its descriptor is closed.
        close(fd);
        if (map == MAP_FAILED)
            return;
        // A keyboard may send a new keymap at any time; the references to the old state and keymap
        // are dropped before they are replaced.
        if (p->state)
            xkb_state_unref(p->state);
        if (p->keymap)
            xkb_keymap_unref(p->keymap);
        p->keymap =
            xkb_keymap_new_from_string(p->xkb, static_cast<const char*>(map),
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(map, size);
        // Without a compiled keymap the state is null, and Key and Modifiers then ignore their
        // events.
        p->state = p->keymap ? xkb_state_new(p->keymap) : nullptr;
    }
    static void Enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void Leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    // Records a press under its keysym's name. Releases are skipped, and so is Ctrl by itself:
    // holding Ctrl and pressing U adds " ctrl+u", one entry.
    static void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                    std::uint32_t pressed) {
        auto* p = static_cast<Probe*>(data);
        if (!p->state || pressed != WL_KEYBOARD_KEY_STATE_PRESSED)
            return;
        // Wayland sends evdev key codes, and xkb's are higher by 8: U is 22 on the wire and 30
        // here.
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(p->state, key + 8);
        if (sym == XKB_KEY_Control_L || sym == XKB_KEY_Control_R)
            return;
        char name[64];
        xkb_keysym_get_name(sym, name, sizeof name);
        // The call gives 1 for active, 0 for inactive and -1 for a modifier the keymap does not
        // know, so the test is for a positive value.
        const bool ctrl =
            xkb_state_mod_name_is_active(p->state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
        p->keys += std::string(" ") + (ctrl ? "ctrl+" : "") + name;
    }
    // The compositor keeps track of the modifiers and sends them as masks, so the state is set
    // from these and not from the key events. The group is passed as the locked layout.
    static void Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
        auto* p = static_cast<Probe*>(data);
        if (p->state)
            xkb_state_update_mask(p->state, depressed, latched, locked, 0, 0, group);
    }
    // Repeating a held key is the client's task at this seat version; this one does not, so a held
    // key is recorded once.
    static void Repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
    // Can come more than once; the second condition keeps it to a single keyboard object. The
    // listener is static because libwayland stores its address and not a copy.
    static void Capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
        auto* p = static_cast<Probe*>(data);
        if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !p->keyboard) {
            p->keyboard = wl_seat_get_keyboard(seat);
            static const wl_keyboard_listener listener{Keymap, Enter,     Leave,
                                                       Key,    Modifiers, Repeat};
            wl_keyboard_add_listener(p->keyboard, &listener, p);
        }
    }
    static void SeatName(void*, wl_seat*, const char*) {}

    // --- copies
    static void Send(void* data, zwlr_data_control_source_v1*, const char* type, int fd) {
        auto* p = static_cast<Probe*>(data);
        if (p->mute == type) {
            // Kept open with nothing written, so the reader gets neither data nor an end of file.
            p->muted.push_back(fd);
            return;
        }
        auto it = p->flavours.find(type);
        if (it == p->flavours.end()) {
            close(fd);
            return;
        }
        // A full pipe must not block the loop: write then fails with EAGAIN and WriteChunks tries
        // again later.
        fcntl(fd, F_SETFL, O_NONBLOCK);
        p->writes.push_back({fd, it->second, 0, std::chrono::steady_clock::now()});
    }
    // Another selection has replaced this source. After a second Copy the event is about the older
    // source while the field already names the newer, so the field is cleared only on a match.
    static void Cancelled(void* data, zwlr_data_control_source_v1* s) {
        auto* p = static_cast<Probe*>(data);
        if (p->source == s)
            p->source = nullptr;
        zwlr_data_control_source_v1_destroy(s);
    }
    // The probe does not read the clipboard, so offers are destroyed on arrival. Selection and
    // Primary must therefore leave their offer argument alone.
    static void DataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* o) {
        zwlr_data_control_offer_v1_destroy(o);
    }
    // The announcement itself is what Copy waits for.
    static void Selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {
        static_cast<Probe*>(data)->selectionSet = true;
    }
    static void DeviceFinished(void*, zwlr_data_control_device_v1*) {}
    static void Primary(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}

    // Four bytes a pixel: 320 by 200 gives a stride of 1280 and 256,000 bytes, all 0xff and so
    // white.
    wl_buffer* MakeBuffer(int width, int height) {
        const int stride = width * 4, size = stride * height;
        const int fd = memfd_create("sc-wlprobe", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, size) != 0)
            std::exit(3);
        void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        std::memset(pixels, 0xff, size);
        munmap(pixels, size);
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
        wl_buffer* b =
            wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
        // The pool and the descriptor can go now: the buffer keeps the shared memory alive on the
        // compositor's side, and libwayland has duplicated the descriptor for its queued request.
        wl_shm_pool_destroy(pool);
        close(fd);
        return b;
    }

    // The order counts: globals first, then listeners before the events they are for, then the
    // window with its role, then the helper. Exit status 2 stands for a missing connection or
    // global, 3 for a failed system call.
    void Start(const char* appId, const char* title) {
        display = wl_display_connect(nullptr);
        if (!display)
            std::exit(2);
        static const wl_registry_listener registry{Global, GlobalRemove};
        wl_registry_add_listener(wl_display_get_registry(display), &registry, this);
        // The compositor announces its globals in answer to the registry request; once this
        // returns they have been through Global, so a pointer still null means the interface is
        // not offered.
        wl_display_roundtrip(display);
        if (!compositor || !shm || !wm || !seat || !dataControl)
            std::exit(2);
        static const xdg_wm_base_listener wmListener{Ping};
        xdg_wm_base_add_listener(wm, &wmListener, this);
        static const wl_seat_listener seatListener{Capabilities, SeatName};
        wl_seat_add_listener(seat, &seatListener, this);
        surface = wl_compositor_create_surface(compositor);
        xsurface = xdg_wm_base_get_xdg_surface(wm, surface);
        static const xdg_surface_listener surfaceListener{SurfaceConfigure};
        xdg_surface_add_listener(xsurface, &surfaceListener, this);
        toplevel = xdg_surface_get_toplevel(xsurface);
        // The two null entries belong to events of later xdg-shell versions, which a base bound at
        // version 1 does not send.
        static const xdg_toplevel_listener toplevelListener{ToplevelConfigure, ToplevelClose,
                                                            nullptr, nullptr};
        xdg_toplevel_add_listener(toplevel, &toplevelListener, this);
        xdg_toplevel_set_app_id(toplevel, appId);
        xdg_toplevel_set_title(toplevel, title);
        // A first commit without a buffer is how xdg-shell asks for the first configure;
        // SurfaceConfigure then attaches the pixels.
        wl_surface_commit(surface);
        device = zwlr_data_control_manager_v1_get_data_device(dataControl, seat);
        static const zwlr_data_control_device_v1_listener deviceListener{DataOffer, Selection,
                                                                         DeviceFinished, Primary};
        zwlr_data_control_device_v1_add_listener(device, &deviceListener, this);
        // Ends as well when the connection fails.
        while (!configured && wl_display_dispatch(display) >= 0) {
        }

        // One pipe carries the orders to the helper, the other one byte back for each order done.
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0)
            std::exit(3);
        // Forked once and kept, so that its CPU time adds up over the orders. Each line it reads
        // is a number of milliseconds to burn.
        helper = ForkHelper();
        if (helper == 0) {
            char line[32];
            FILE* in = fdopen(to[0], "r");
            while (std::fgets(line, sizeof line, in)) {
                Burn(std::atoi(line));
                if (write(from[1], "d", 1) != 1)
                    _exit(0);
            }
            // _exit skips the exit handlers and stdio buffers that the child inherited from the
            // probe.
            _exit(0);
        }
        toHelper = to[1];
        fromHelper = from[0];
    }

    // Builds the flavours of the given kind, offers them as a new selection and returns once the
    // compositor has announced a selection. A kind not named below, such as plain, gets the two
    // text flavours alone.
    void Copy(const std::string& kind, const std::string& text, std::size_t bigText = 0) {
        // Readers still waiting on the previous mute copy now see an end of file.
        for (int fd : muted)
            close(fd);
        muted.clear();
        flavours.clear();
        std::string body = text;
        // Grows by whole lines of 34 bytes, so the body may end up longer than asked: from the 16
        // bytes that copy-big passes, a request for 100 gives 16 + 3 * 34 = 118.
        while (body.size() < bigText)
            body += "<p>lorem ipsum dolor sit amet</p>\n";
        flavours["text/plain;charset=utf-8"] = body;
        flavours["UTF8_STRING"] = body;
        const std::string meta =
            R"(<meta http-equiv="content-type" content="text/html; charset=utf-8">)";
        if (kind == "chromium-source" || kind == "chromium-source-mute") {
            std::string html = R"(<table style="color: rgb(0, 0, 0);"><tbody>)";
            std::size_t start = 0;
            // "<=" gives a final row even after a trailing newline or for an empty body. The value
            // attribute holds the line's byte offset, not its number: "a\nb" makes rows with 0 and
            // 2, and the next start, 4, is past the size of 3.
            while (start <= body.size()) {
                std::size_t end = body.find('\n', start);
                if (end == std::string::npos)
                    end = body.size();
                html += R"(<tr><td class="line-number" value=")" + std::to_string(start) +
                        R"("></td><td class="line-content">)" +
                        Escape(body.substr(start, end - start)) + "</td></tr>";
                start = end + 1;
            }
            html += "</tbody></table>";
            flavours["text/html"] = html;
            flavours["chromium/x-source-url"] = "http://127.0.0.1/a";
        } else if (kind == "chromium-page") {
            flavours["text/html"] = "<p>" + Escape(body) + "</p>";
            flavours["chromium/x-source-url"] = "http://127.0.0.1/a";
        } else if (kind == "firefox-source" || kind == "firefox-page") {
            // Both kinds get the same HTML; what tells source from page is the body's id in the
            // context flavour. The two Mozilla flavours are UTF-16.
            flavours["text/html"] = meta + "<pre>" + Escape(body);
            flavours["text/_moz_htmlcontext"] =
                Utf16Le(kind == "firefox-source"
                            ? R"(<html><body id="viewsource" style="tab-size: 4"></body></html>)"
                            : "<html><body></body></html>");
            flavours["text/x-moz-url-priv"] = Utf16Le("http://127.0.0.1");
        }
        // Set anew on each copy, so that a mute copy does not silence the next one. The muted
        // text/html is still offered below.
        mute = kind == "chromium-source-mute" ? "text/html" : "";
        zwlr_data_control_source_v1* s =
            zwlr_data_control_manager_v1_create_data_source(dataControl);
        static const zwlr_data_control_source_v1_listener listener{Send, Cancelled};
        zwlr_data_control_source_v1_add_listener(s, &listener, this);
        // All types must be offered before set_selection; the protocol forbids it afterwards. They
        // go out in the map's sorted order.
        for (const auto& [type, data] : flavours)
            zwlr_data_control_source_v1_offer(s, type.c_str());
        // Cleared before the request, so that an announcement handled earlier does not end the
        // wait below.
        selectionSet = false;
        zwlr_data_control_device_v1_set_selection(device, s);
        // Set before the dispatching below, which may deliver Cancelled for the previous source.
        source = s;
        // Readers may already ask during this wait: Send queues their pipes, and the chunks flow
        // once Run comes round again.
        while (!selectionSet && wl_display_dispatch(display) >= 0) {
        }
    }

    // Writes one chunk of each pipe that is due; the loop's wait until the next is due.
    int WriteChunks() {
        const auto now = std::chrono::steady_clock::now();
        // -1 makes poll wait without a limit, which is right while no pipe is open.
        int wait = -1;
        // The index moves on only for entries that stay, as erasing one shifts its successor into
        // its place.
        for (std::size_t i = 0; i < writes.size();) {
            Write& w = writes[i];
            if (now < w.next) {
                const int left = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(w.next - now).count());
                wait = wait < 0 ? left : std::min(wait, left);
                ++i;
                continue;
            }
            constexpr std::size_t kChunk = 64 * 1024;
            // The pipe may take less than was offered, so sent moves by what was written. 100,000
            // bytes go out as 65,536 and 34,464 at best.
            const ssize_t n =
                write(w.fd, w.data.data() + w.sent, std::min(kChunk, w.data.size() - w.sent));
            if (n > 0) {
                w.sent += static_cast<std::size_t>(n);
                w.next = now + std::chrono::milliseconds(slowMs);
            }
            // Done when all is sent, which an empty flavour is at once, or when the write fails
            // for another reason than a full pipe, such as a reader that has gone. Only a complete
            // one counts as served.
            if (w.sent == w.data.size() || (n < 0 && errno != EAGAIN)) {
                served += w.sent == w.data.size() ? 1 : 0;
                close(w.fd);
                writes.erase(writes.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // The pipes are not polled for room but tried again by time: after slowMs, or after 5
            // ms when no delay is set. The shortest wait of all pipes wins.
            wait = wait < 0 ? (slowMs ? slowMs : 5) : std::min(wait, slowMs ? slowMs : 5);
            ++i;
        }
        return wait;
    }

    // The guard matters for kill's special cases: 0 would address the probe's own process group,
    // and the -1 of a failed fork would turn into pid 1.
    void EndSpawned() {
        if (spawned <= 0)
            return;
        // A negative pid means the whole group, which takes in the second helper too. Only the
        // first is our child, so it is the one waited for.
        kill(-spawned, SIGKILL);
        waitpid(spawned, nullptr, 0);
        spawned = 0;
    }

    // Carries out one line, without its newline, and returns the answer, also without one. The
    // loop stands still meanwhile: no chunk is written until the command returns.
    std::string Command(const std::string& line) {
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "pid")
            return "pid " + std::to_string(getpid());
        if (verb == "title") {
            xdg_toplevel_set_title(toplevel, rest.c_str());
            wl_surface_commit(surface);
            // The roundtrip makes "ok" mean that the compositor has processed the new title.
            wl_display_roundtrip(display);
            return "ok";
        }
        if (verb == "keys") {
            // Takes in key events that the compositor sent before this point, so that the answer
            // includes them.
            wl_display_roundtrip(display);
            return "keys" + keys;
        }
        if (verb == "copy") {
            // Splits once more, so the text may hold spaces: "copy plain a b" has the kind plain
            // and the text "a b".
            const std::size_t split = rest.find(' ');
            Copy(rest.substr(0, split), split == std::string::npos ? "" : rest.substr(split + 1));
            return "ok";
        }
        if (verb == "copy-big") {
            Copy("chromium-source", "<!DOCTYPE html>\n", std::strtoul(rest.c_str(), nullptr, 10));
            return "ok";
        }
        if (verb == "slow") {
            slowMs = std::atoi(rest.c_str());
            return "ok";
        }
        if (verb == "served")
            return "served " + std::to_string(served);
        if (verb == "helper-burn") {
            const std::string order = rest + "\n";
            char done = 0;
            // Blocks until the helper's byte says that the time is spent.
            if (write(toHelper, order.data(), order.size()) < 0 || read(fromHelper, &done, 1) != 1)
                return "error";
            return "ok";
        }
        if (verb == "spawn") {
            // At most one pair exists at a time; a new one ends the old.
            EndSpawned();
            const int ms = std::atoi(rest.c_str());
            int ready[2];
            if (pipe(ready) != 0)
                return "error";
            spawned = ForkHelper();
            if (spawned == 0) {
                // The child and the probe both set the group, as either may run first after the
                // fork; it thus exists before EndSpawned can signal it.
                setpgid(0, 0);
                // The second helper burns and reports, then both sleep on: their CPU time stays
                // visible until EndSpawned kills them.
                if (ForkHelper() == 0) {
                    Burn(ms);
                    if (write(ready[1], "d", 1) != 1)
                        _exit(1);
                    for (;;)
                        pause();
                }
                for (;;)
                    pause();
            }
            setpgid(spawned, spawned);
            // The probe's own write end is closed, so that the read below returns 0 instead of
            // hanging if the helpers die without reporting.
            close(ready[1]);
            char done = 0;
            const bool ok = read(ready[0], &done, 1) == 1;
            close(ready[0]);
            return ok ? "ok" : "error";
        }
        if (verb == "end-spawned") {
            EndSpawned();
            return "ok";
        }
        return "unknown command: " + line;
    }

    void Run() {
        std::string input;
        for (;;) {
            // Requests wait in libwayland's buffer until flushed, and the poll below may sleep for
            // long.
            wl_display_flush(display);
            const int wait = WriteChunks();
            pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
            if (poll(fds, 2, wait) < 0 && errno != EINTR)
                return;
            if (fds[0].revents & POLLIN) {
                if (wl_display_dispatch(display) < 0)
                    return;
            } else {
                // Handles events that an earlier call read off the socket but left queued; poll
                // would not report them.
                wl_display_dispatch_pending(display);
            }
            // A closed standard input shows up as POLLHUP; the read then returns 0 and ends the
            // probe.
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                char chunk[4096];
                const ssize_t n = read(0, chunk, sizeof chunk);
                if (n <= 0)
                    return;
                // Reads do not respect line ends: after "pid\nke" the first command runs and "ke"
                // stays in input for the next read.
                input.append(chunk, static_cast<std::size_t>(n));
                for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                    const std::string answer = Command(input.substr(0, end)) + "\n";
                    input.erase(0, end + 1);
                    if (write(1, answer.data(), answer.size()) < 0)
                        return;
                }
            }
        }
    }
};

// A virtual keyboard for the real-browser suite: types into the window in front.
struct Typist {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    // Bit masks of the modifiers in our own keymap, filled by Start.
    std::uint32_t shiftMask = 0, ctrlMask = 0, altMask = 0;

    static void Global(void* data, wl_registry* r, std::uint32_t name, const char* iface,
                       std::uint32_t) {
        auto* t = static_cast<Typist*>(data);
        const std::string i = iface;
        if (i == wl_seat_interface.name && !t->seat)
            t->seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
        else if (i == zwp_virtual_keyboard_manager_v1_interface.name)
            t->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(r, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    // Brings its own US keymap and hands it to the compositor, so the codes that Find returns keep
    // their meaning whatever layout the desktop uses.
    void Start() {
        display = wl_display_connect(nullptr);
        if (!display)
            std::exit(2);
        static const wl_registry_listener registry{Global, GlobalRemove};
        wl_registry_add_listener(wl_display_get_registry(display), &registry, this);
        wl_display_roundtrip(display);
        if (!seat || !manager)
            std::exit(2);
        xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap = xkb_keymap_new_from_names(xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap)
            std::exit(2);
        // From a modifier's index to its bit: index 2 becomes the mask 4.
        shiftMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        ctrlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        altMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        // The terminating null counts, as the compositor reads the keymap as a C string from the
        // shared memory.
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("sc-wlprobe-keymap", MFD_CLOEXEC);
        if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size))
            std::exit(3);
        std::free(text);
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
        // Has to come before the first key, since the protocol treats a key without a keymap as an
        // error.
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
        close(fd);
        wl_display_roundtrip(display);
    }

    // The key code and shift level that type `sym`; false when the layout has none.
    bool Find(xkb_keysym_t sym, std::uint32_t& code, bool& shifted) {
        // Tries the first layout only, levels 0 (plain) and 1 (with Shift), and takes the lowest
        // key code that fits. "A" is found on xkb key 38 at level 1, which gives code 30 with
        // shifted true.
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap);
             ++k)
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms);
                for (int i = 0; i < n; ++i)
                    if (syms[i] == sym) {
                        code = k - 8;
                        shifted = level == 1;
                        return true;
                    }
            }
        return false;
    }

    static std::uint32_t Now() {
        using namespace std::chrono;
        // Cut to the protocol's 32 bits, so the value wraps after about 49.7 days.
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    // The modifiers are sent before the key, so that they apply to it, and cleared after its
    // release, so that they do not leak into the next one. The two pauses make each key last at
    // least 30 ms; ten characters take 300 ms or more.
    void Press(std::uint32_t code, std::uint32_t mods) {
        zwp_virtual_keyboard_v1_modifiers(keyboard, mods, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(keyboard, Now(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_display_roundtrip(display);
        usleep(15000);
        zwp_virtual_keyboard_v1_key(keyboard, Now(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        wl_display_roundtrip(display);
        usleep(15000);
    }

    bool Combo(const std::string& combo) {
        std::uint32_t mods = 0;
        std::string rest = combo;
        // Strips one modifier per turn: "ctrl+l" leaves the mask of Ctrl and "l". An unknown
        // modifier adds nothing, and a "+" in first place ends the loop.
        for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus > 0;) {
            const std::string mod = rest.substr(0, plus);
            mods |= mod == "ctrl"    ? ctrlMask
                    : mod == "alt"   ? altMask
                    : mod == "shift" ? shiftMask
                                     : 0;
            rest.erase(0, plus + 1);
        }
        // "shift" alone is no keysym name, so it is mapped by hand. Names are case-sensitive: "L"
        // is found on the shifted level, and Shift is then added below.
        const xkb_keysym_t sym = rest == "shift"
                                     ? XKB_KEY_Shift_L
                                     : xkb_keysym_from_name(rest.c_str(), XKB_KEYSYM_NO_FLAGS);
        std::uint32_t code = 0;
        bool shifted = false;
        if (sym == XKB_KEY_NoSymbol || !Find(sym, code, shifted))
            return false;
        Press(code, mods | (shifted ? shiftMask : 0));
        return true;
    }

    // Takes each byte for a character, which holds for ASCII. It stops at the first one the layout
    // lacks, when those before it have already been typed.
    bool Type(const std::string& text) {
        for (unsigned char c : text) {
            std::uint32_t code = 0;
            bool shifted = false;
            if (!Find(xkb_utf32_to_keysym(c), code, shifted))
                return false;
            Press(code, shifted ? shiftMask : 0);
        }
        return true;
    }

    void Run() {
        char line[8192];
        while (std::fgets(line, sizeof line, stdin)) {
            std::string command(line);
            if (!command.empty() && command.back() == '\n')
                command.pop_back();
            const std::size_t space = command.find(' ');
            const std::string verb = command.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : command.substr(space + 1);
            bool ok = false;
            if (verb == "key")
                ok = Combo(rest);
            else if (verb == "type")
                ok = Type(rest);
            std::printf("%s\n", ok ? "ok" : "error");
            // Standard output to a pipe is buffered in full, so without the flush whoever waits
            // for the answer would not get it.
            std::fflush(stdout);
        }
    }
};

// Reads each new selection's text, for the benchmark's floor.
struct Reader {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;
    // The offer of the latest selection, null while the clipboard is empty.
    zwlr_data_control_offer_v1* current = nullptr;
    // serial counts the announcements and taken is its value at the last one seen: with both at 3
    // there is nothing new, and the next announcement makes serial 4.
    std::uint64_t serial = 0, taken = 0;

    static void Global(void* data, wl_registry* r, std::uint32_t name, const char* iface,
                       std::uint32_t) {
        auto* c = static_cast<Reader*>(data);
        const std::string i = iface;
        if (i == wl_seat_interface.name && !c->seat)
            c->seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
        else if (i == zwlr_data_control_manager_v1_interface.name)
            c->manager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(r, name, &zwlr_data_control_manager_v1_interface, 1));
    }
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static void Offered(void* data, zwlr_data_control_offer_v1* o, const char* type) {
        static_cast<Reader*>(data)->offers[o].emplace_back(type);
    }
    // The listener has to be added right here, since the offer's types follow as its next events.
    static void DataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* o) {
        static const zwlr_data_control_offer_v1_listener listener{Offered};
        zwlr_data_control_offer_v1_add_listener(o, &listener, data);
    }
    // The client has to destroy the offer that a new selection replaces. A null offer, an emptied
    // clipboard, raises serial too, which is why Wait also looks at current.
    static void Selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* o) {
        auto* c = static_cast<Reader*>(data);
        if (c->current && c->current != o) {
            c->offers.erase(c->current);
            zwlr_data_control_offer_v1_destroy(c->current);
        }
        c->current = o;
        ++c->serial;
    }
    static void Finished(void*, zwlr_data_control_device_v1*) {}
    static void Primary(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* o) {
        if (o)
            zwlr_data_control_offer_v1_destroy(o);
    }

    void Start() {
        display = wl_display_connect(nullptr);
        if (!display)
            std::exit(2);
        static const wl_registry_listener registry{Global, GlobalRemove};
        wl_registry_add_listener(wl_display_get_registry(display), &registry, this);
        wl_display_roundtrip(display);
        if (!seat || !manager)
            std::exit(2);
        auto* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
        static const zwlr_data_control_device_v1_listener listener{DataOffer, Selection, Finished,
                                                                   Primary};
        zwlr_data_control_device_v1_add_listener(device, &listener, this);
        wl_display_roundtrip(display);
        // The selection that stood before the start counts as seen.
        taken = serial;
    }

    // Selections announced while no wait ran are still queued on the connection: without
    // this, the next wait would take the newest of them (another program's earlier copy of
    // the whole source) for the one that follows its keys.
    std::string Mark() {
        // The roundtrip returns after the events already on their way have been dispatched, so
        // serial is up to date when it is copied.
        if (wl_display_roundtrip(display) < 0)
            return "error";
        taken = serial;
        return "ok";
    }

    std::string Wait(int ms, const std::string& file) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (serial == taken || !current) {
            // Worked out anew on each turn, as other events also wake the poll; less than a
            // millisecond left rounds down to 0 and ends the wait.
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  until - std::chrono::steady_clock::now())
                                                  .count());
            if (left <= 0)
                return "none";
            wl_display_flush(display);
            pollfd p{wl_display_get_fd(display), POLLIN, 0};
            if (poll(&p, 1, left) > 0 && wl_display_dispatch(display) < 0)
                return "none";
        }
        // Several announcements handled in one dispatch count as one, and the newest is read.
        taken = serial;
        int fds[2];
        if (pipe(fds) != 0)
            return "none";
        zwlr_data_control_offer_v1_receive(current, "text/plain;charset=utf-8", fds[1]);
        // The request must leave our buffer before the blocking read below, or the owner would not
        // learn of it.
        wl_display_flush(display);
        // Our own write end must be closed, or the read loop would not see an end of file when the
        // owner is done.
        close(fds[1]);
        std::string text;
        char chunk[65536];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
        close(fds[0]);
        using namespace std::chrono;
        // Taken before the file is written, so that the disk's time stays out of the measurement.
        // The steady clock can be compared between processes of one machine.
        const long long at =
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return "copied " + std::to_string(text.size()) + " " + std::to_string(at);
    }

    void Run() {
        char line[8192];
        while (std::fgets(line, sizeof line, stdin)) {
            int ms = 0;
            char file[4096] = "";
            std::string answer = "error";
            // The width leaves room for the terminator in the 4096 bytes of file. %s stops at
            // white space, so the path must have none.
            if (std::sscanf(line, "wait %d %4095s", &ms, file) == 2)
                answer = Wait(ms, file);
            else if (std::strncmp(line, "mark", 4) == 0)
                answer = Mark();
            std::printf("%s\n", answer.c_str());
            std::fflush(stdout);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    // The helper modes take exactly one argument, so a window whose app id is "keyboard" still
    // works, as it comes with a title.
    if (argc == 2 && std::strcmp(argv[1], "clipboard") == 0) {
        Reader reader;
        reader.Start();
        reader.Run();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "keyboard") == 0) {
        Typist typist;
        typist.Start();
        typist.Run();
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: sc_wlprobe APP_ID TITLE | keyboard | clipboard\n");
        return 64;
    }
    // A reader may close its pipe early. With the signal ignored, write returns an error, which
    // WriteChunks handles, instead of ending the probe.
    std::signal(SIGPIPE, SIG_IGN);
    Probe probe;
    probe.Start(argv[1], argv[2]);
    probe.Run();
    return 0;
}
