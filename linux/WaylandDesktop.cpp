/*
 * Acts as a Wayland client that keeps a list of the compositor's windows, plays shortcuts through
 * a virtual keyboard and follows the clipboard. The constructor connects and binds the globals,
 * Missing names those that are absent, and Start, which needs them all, adds the listeners and
 * sets up the keyboard. From then on events reach Impl's static callbacks while Dispatch or
 * Roundtrip runs, and update the state that Toplevels and CurrentSelection return by reference.
 * Requests such as Activate and Play are flushed at once, without waiting for their effect.
 */
#include "WaylandDesktop.h"

// The protocols' client code, made by wayland-scanner in the build folder.
#include <virtual-keyboard-unstable-v1-client.h>
#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client.h>
#include <wlr-foreign-toplevel-management-unstable-v1-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace sclinux {

namespace {

// The versions we speak: the oldest that has what we use.
constexpr std::uint32_t kSeatVersion = 1;
constexpr std::uint32_t kToplevelVersion = 1;
constexpr std::uint32_t kDataControlVersion = 1;
constexpr std::uint32_t kVirtualKeyboardVersion = 1;

struct ShortcutKey {
    capture::Shortcut shortcut;
    xkb_keysym_t keysym;
    const char* name;
};

// The keysyms are those of the unshifted level, where codeOf looks: XKB_KEY_u is found there,
// XKB_KEY_U would not be. A shortcut that is absent from this table cannot be played, as Play
// finds the code 0 for it.
constexpr ShortcutKey kShortcutKeys[] = {
    {capture::Shortcut::ViewSource, XKB_KEY_u, "U"},
    {capture::Shortcut::SelectAll, XKB_KEY_a, "A"},
    {capture::Shortcut::Copy, XKB_KEY_c, "C"},
    {capture::Shortcut::CloseTab, XKB_KEY_F4, "F4"},
    {capture::Shortcut::AddressBar, XKB_KEY_l, "L"},
    {capture::Shortcut::NextPane, XKB_KEY_F6, "F6"},
};

// Wraps around after 2^32 ms, about 49.7 days of the steady clock.
std::uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Its address is handed to libwayland as the callbacks' data, so it must not move while the
// connection lives; the unique_ptr keeps it in place.
struct WaylandDesktop::Impl {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevels = nullptr;
    zwlr_data_control_manager_v1* dataControl = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    zwlr_data_control_device_v1* device = nullptr;

    // The windows: what the compositor said so far of each handle, and what its last "done"
    // made true (a handle's changes count together).
    struct Handle {
        Toplevel pending;
        bool announced = false; // its first "done" came
    };
    std::map<zwlr_foreign_toplevel_handle_v1*, Handle> handles;
    std::vector<Toplevel> list;
    // Ids are not reused, so one kept from a closed window matches nothing in Activate.
    std::uint64_t nextId = 1;
    // A counter in place of a clock: the window that became active last has the highest
    // activatedAt, and 0 is left for one never seen active.
    std::uint64_t activations = 0;

    // The keyboard's keymap and the key codes of what we play (evdev codes, as the protocol
    // wants them).
    std::string keyboardError = "The virtual keyboard is not set up.";
    // In these codes and in `keys`, 0 means that the keymap has no such key.
    std::uint32_t ctrlKey = 0;
    std::uint32_t ctrlMask = 0;
    std::map<capture::Shortcut, std::uint32_t> keys;

    // The clipboard: offers introduced and their flavours, the current one.
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;
    // Null, or a key of `offers`, which holds its flavours.
    zwlr_data_control_offer_v1* current = nullptr;
    Selection selection;
    std::function<void()> onSelection;

    // The map is ordered by the handles' addresses, so the list is sorted by id to run from the
    // oldest window to the newest. It is refilled in place: a reference from Toplevels stays
    // valid, but references to its elements do not survive a rebuild, so copy what must outlast a
    // dispatch.
    void Rebuild() {
        list.clear();
        for (const auto& [handle, h] : handles)
            if (h.announced)
                list.push_back(h.pending);
        std::sort(list.begin(), list.end(),
                  [](const Toplevel& a, const Toplevel& b) { return a.id < b.id; });
    }

    // --- the registry
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* iface,
                       std::uint32_t version) {
        auto* self = static_cast<Impl*>(data);
        // Binding a higher version than the compositor offers is a protocol error that ends the
        // connection, hence the min: offered 3 and wanted 1 gives 1.
        auto bind = [&](const wl_interface* interface, std::uint32_t wanted) {
            return wl_registry_bind(registry, name, interface, std::min(version, wanted));
        };
        const std::string interface = iface;
        // With several seats the first one announced is kept; the keyboard, the clipboard and
        // Activate all use it.
        if (interface == wl_seat_interface.name && !self->seat)
            self->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
        else if (interface == zwlr_foreign_toplevel_manager_v1_interface.name)
            self->toplevels = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                bind(&zwlr_foreign_toplevel_manager_v1_interface, kToplevelVersion));
        else if (interface == zwlr_data_control_manager_v1_interface.name)
            self->dataControl = static_cast<zwlr_data_control_manager_v1*>(
                bind(&zwlr_data_control_manager_v1_interface, kDataControlVersion));
        else if (interface == zwp_virtual_keyboard_manager_v1_interface.name)
            self->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
                bind(&zwp_virtual_keyboard_manager_v1_interface, kVirtualKeyboardVersion));
    }
    // libwayland aborts on an event whose handler is null, so events we ignore need an empty
    // function too.
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

    // --- the windows
    static void Title(void* data, zwlr_foreign_toplevel_handle_v1* h, const char* title) {
        static_cast<Impl*>(data)->handles[h].pending.title = title ? title : "";
    }
    static void AppId(void* data, zwlr_foreign_toplevel_handle_v1* h, const char* id) {
        static_cast<Impl*>(data)->handles[h].pending.appId = id ? id : "";
    }
    static void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    // The array holds all the states now in force, so a window without ACTIVATED in it is
    // inactive. The counter moves only on the change from inactive to active: when A, B and A
    // again become active, A gets 1, B gets 2 and A then 3, while a repeated state changes
    // nothing.
    static void State(void* data, zwlr_foreign_toplevel_handle_v1* h, wl_array* states) {
        auto* self = static_cast<Impl*>(data);
        bool activated = false;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            activated = activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        Toplevel& t = self->handles[h].pending;
        if (activated && !t.activated)
            t.activatedAt = ++self->activations;
        t.activated = activated;
    }
    // A handle stays out of the list until this first comes, so that callers do not see a new
    // window before its description is complete.
    static void Done(void* data, zwlr_foreign_toplevel_handle_v1* h) {
        auto* self = static_cast<Impl*>(data);
        self->handles[h].announced = true;
        self->Rebuild();
    }
    // The entry goes and the list is rebuilt along with the proxy, so that neither Activate nor
    // the destructor uses a destroyed handle.
    static void Closed(void* data, zwlr_foreign_toplevel_handle_v1* h) {
        auto* self = static_cast<Impl*>(data);
        self->handles.erase(h);
        zwlr_foreign_toplevel_handle_v1_destroy(h);
        self->Rebuild();
    }
    // The entries stand in the protocol's order. The last is the parent event, which exists from
    // version 3 on and is not sent at kToplevelVersion 1; raising that version that far needs a
    // handler here.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandle{
        Title, AppId, OutputEnter, OutputLeave, State, Done, Closed, nullptr};

    static void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                            zwlr_foreign_toplevel_handle_v1* h) {
        auto* self = static_cast<Impl*>(data);
        self->handles[h].pending.id = self->nextId++;
        // Added within the callback that introduces the handle, because events dispatched to a
        // proxy without a listener are dropped.
        zwlr_foreign_toplevel_handle_v1_add_listener(h, &kHandle, self);
    }
    // With the pointer null the destructor sends no stop, and Missing names the list of windows
    // again.
    static void ManagerFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        static_cast<Impl*>(data)->toplevels = nullptr;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager{NewToplevel,
                                                                        ManagerFinished};

    // --- the clipboard
    static void OfferFlavour(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
        static_cast<Impl*>(data)->offers[offer].emplace_back(type ? type : "");
    }
    static constexpr zwlr_data_control_offer_v1_listener kOffer{OfferFlavour};

    static void DataOffer(void* data, zwlr_data_control_device_v1*,
                          zwlr_data_control_offer_v1* offer) {
        auto* self = static_cast<Impl*>(data);
        // Makes an entry even if no flavour follows, so that the destructor finds this offer as
        // well.
        self->offers[offer];
        zwlr_data_control_offer_v1_add_listener(offer, &kOffer, self);
    }
    // Takes null too, as there is no earlier offer at the first selection or after an empty one.
    void Forget(zwlr_data_control_offer_v1* offer) {
        if (!offer)
            return;
        offers.erase(offer);
        zwlr_data_control_offer_v1_destroy(offer);
    }
    // An offer and its flavours are introduced before it is named as the selection, so `offers`
    // already holds the full list; a null offer means an empty clipboard. The serial grows with
    // each event, which lets Receive refuse a request meant for an earlier selection. The handler
    // comes last, when `selection` is complete, and runs inside Dispatch or Roundtrip.
    static void NewSelection(void* data, zwlr_data_control_device_v1*,
                             zwlr_data_control_offer_v1* offer) {
        auto* self = static_cast<Impl*>(data);
        if (self->current != offer)
            self->Forget(self->current);
        self->current = offer;
        self->selection.serial++;
        self->selection.empty = offer == nullptr;
        self->selection.flavours = offer ? self->offers[offer] : std::vector<std::string>{};
        if (self->onSelection)
            self->onSelection();
    }
    // From here on ClearSelection does nothing, and the destructor does not destroy the device a
    // second time.
    static void DeviceFinished(void* data, zwlr_data_control_device_v1* device) {
        auto* self = static_cast<Impl*>(data);
        zwlr_data_control_device_v1_destroy(device);
        self->device = nullptr;
    }
    static void PrimarySelection(void* data, zwlr_data_control_device_v1*,
                                 zwlr_data_control_offer_v1* offer) {
        // Only the clipboard counts; the primary selection's offers are let go at once.
        auto* self = static_cast<Impl*>(data);
        if (offer && offer != self->current)
            self->Forget(offer);
    }
    static constexpr zwlr_data_control_device_v1_listener kDevice{DataOffer, NewSelection,
                                                                  DeviceFinished, PrimarySelection};

    // --- the keyboard
    void SetUpKeyboard() {
        // Each early return leaves `keyboard` null and a reason in keyboardError, so Play refuses;
        // only a full set-up clears the message.
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context) {
            keyboardError = "The keyboard library could not start, so no keys can be sent to "
                            "the browser.";
            return;
        }
        // A US layout of our own: the browser reads our keys through it, whatever the user's.
        xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        xkb_keymap* keymap =
            xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) {
            xkb_context_unref(context);
            keyboardError = "No keyboard map could be made (xkb-data missing?), so no keys can "
                            "be sent to the browser.";
            return;
        }
        // Looks at the first layout's unshifted level and takes the first key that gives the
        // keysym. Left Ctrl, for example, is 37 in XKB and comes back as 29.
        auto codeOf = [&](xkb_keysym_t wanted) -> std::uint32_t {
            for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
                 code <= xkb_keymap_max_keycode(keymap); ++code) {
                const xkb_keysym_t* syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
                for (int i = 0; i < n; ++i)
                    if (syms[i] == wanted)
                        return code - 8; // xkb key codes are evdev codes + 8
            }
            return 0;
        };
        std::string missing;
        ctrlKey = codeOf(XKB_KEY_Control_L);
        // A modifier's index is its bit in the mask: Control normally has index 2, so ctrlMask is
        // 1 << 2 = 4.
        const xkb_mod_index_t ctrl = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        if (!ctrlKey || ctrl == XKB_MOD_INVALID)
            missing = "Ctrl";
        else
            ctrlMask = 1u << ctrl;
        // Goes through the whole table before failing, so that one message can name several keys,
        // as in "Ctrl, F4".
        for (const ShortcutKey& k : kShortcutKeys) {
            const std::uint32_t code = codeOf(k.keysym);
            if (!code)
                missing += std::string(missing.empty() ? "" : ", ") + k.name;
            keys[k.shortcut] = code;
        }
        // The string is a copy of its own, so the keymap and the context can go now; it must be
        // released with free on every path.
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        if (!missing.empty() || !text) {
            std::free(text);
            keyboardError = "The keyboard map has no key for " + missing +
                            ", so the shortcuts cannot be sent to the browser.";
            return;
        }
        // The compositor maps the keymap from a file; its size counts the final NUL.
        const std::size_t size = std::strlen(text) + 1;
        // A file in memory has no name on disk to clean up and lives as long as someone holds it
        // open or mapped.
        const int fd = memfd_create("sourcecapture-keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
        std::free(text);
        if (!written) {
            if (fd >= 0)
                close(fd);
            keyboardError = "The keyboard map could not be handed to the compositor, so no "
                            "keys can be sent to the browser.";
            return;
        }
        // The keymap must be sent before the first key, since the protocol treats a key without
        // one as an error.
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
        // libwayland duplicates the descriptor when it queues the request, so ours can be closed
        // before anything is flushed.
        close(fd);
        keyboardError.clear();
    }
};

WaylandDesktop::WaylandDesktop() : impl_(std::make_unique<Impl>()) {
    impl_->display = wl_display_connect(nullptr);
    if (!impl_->display)
        throw std::runtime_error("no Wayland compositor answers on WAYLAND_DISPLAY");
    impl_->registry = wl_display_get_registry(impl_->display);
    wl_registry_add_listener(impl_->registry, &Impl::kRegistry, impl_.get());
    // The answer to a round trip comes after the globals have been announced, so Missing can be
    // asked as soon as the constructor returns.
    if (wl_display_roundtrip(impl_->display) < 0)
        throw std::runtime_error("the Wayland compositor closed the connection");
}

// What the managers created is destroyed before the managers themselves. The current offer is
// among `offers`, so it needs no step of its own, and pointers that a "finished" event set to null
// are passed over.
WaylandDesktop::~WaylandDesktop() {
    Impl& i = *impl_;
    if (!i.display)
        return;
    for (auto& [offer, flavours] : i.offers)
        zwlr_data_control_offer_v1_destroy(offer);
    for (auto& [handle, h] : i.handles)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (i.device)
        zwlr_data_control_device_v1_destroy(i.device);
    if (i.keyboard)
        zwp_virtual_keyboard_v1_destroy(i.keyboard);
    if (i.keyboards)
        zwp_virtual_keyboard_manager_v1_destroy(i.keyboards);
    if (i.dataControl)
        zwlr_data_control_manager_v1_destroy(i.dataControl);
    if (i.toplevels)
        zwlr_foreign_toplevel_manager_v1_stop(i.toplevels);
    if (i.seat)
        wl_seat_destroy(i.seat);
    wl_registry_destroy(i.registry);
    // Disconnecting does not send what is still buffered, so the requests above go out first.
    wl_display_flush(i.display);
    wl_display_disconnect(i.display);
}

// Must be empty before Start is called: Start and SetUpKeyboard use these four without checking
// them.
std::vector<std::string> WaylandDesktop::Missing() const {
    std::vector<std::string> missing;
    if (!impl_->seat)
        missing.emplace_back("a seat (wl_seat)");
    if (!impl_->toplevels)
        missing.emplace_back("the list of windows (zwlr_foreign_toplevel_manager_v1)");
    if (!impl_->keyboards)
        missing.emplace_back("virtual keyboards (zwp_virtual_keyboard_manager_v1)");
    if (!impl_->dataControl)
        missing.emplace_back("the clipboard without a window (zwlr_data_control_manager_v1)");
    return missing;
}

// Must come before any other dispatch: events for the window manager object would be dropped while
// it has no listener. A keyboard that fails does not stop it; KeyboardError tells.
void WaylandDesktop::Start() {
    Impl& i = *impl_;
    zwlr_foreign_toplevel_manager_v1_add_listener(i.toplevels, &Impl::kManager, &i);
    i.device = zwlr_data_control_manager_v1_get_data_device(i.dataControl, i.seat);
    zwlr_data_control_device_v1_add_listener(i.device, &Impl::kDevice, &i);
    i.SetUpKeyboard();
    // The windows, their titles and the clipboard's content as they are now.
    Roundtrip();
    // A second trip takes in what the compositor had not yet sent when it answered the first.
    Roundtrip();
}

int WaylandDesktop::fd() const {
    return wl_display_get_fd(impl_->display);
}

// Never blocks, so it suits an event loop that watches fd(). prepare_read fails while events are
// still queued, so these are dispatched first; once it succeeds, it must be paired with
// read_events or cancel_read, which is why the branch without input cancels. False means that the
// connection is lost or in error.
bool WaylandDesktop::Dispatch() {
    wl_display* d = impl_->display;
    while (wl_display_prepare_read(d) != 0)
        if (wl_display_dispatch_pending(d) < 0)
            return false;
    wl_display_flush(d);
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        if (wl_display_read_events(d) < 0)
            return false;
    } else {
        wl_display_cancel_read(d);
    }
    return wl_display_dispatch_pending(d) >= 0 && wl_display_get_error(d) == 0;
}

void WaylandDesktop::Flush() {
    wl_display_flush(impl_->display);
}

bool WaylandDesktop::Roundtrip() {
    return wl_display_roundtrip(impl_->display) >= 0;
}

const std::vector<Toplevel>& WaylandDesktop::Toplevels() const {
    return impl_->list;
}

// An unknown id does nothing. The seat is the one whose focus is to move; whether the window did
// become active shows only in a later State event.
void WaylandDesktop::Activate(std::uint64_t id) {
    for (auto& [handle, h] : impl_->handles)
        if (h.pending.id == id) {
            zwlr_foreign_toplevel_handle_v1_activate(handle, impl_->seat);
            Flush();
            return;
        }
}

const std::string& WaylandDesktop::KeyboardError() const {
    return impl_->keyboardError;
}

bool WaylandDesktop::Play(capture::Shortcut shortcut) {
    Impl& i = *impl_;
    // A shortcut that is not in the map is added with code 0, which the next check refuses.
    const std::uint32_t key = i.keys[shortcut];
    if (!i.keyboard || !i.ctrlKey || !key)
        return false;
    constexpr std::uint32_t kUp = WL_KEYBOARD_KEY_STATE_RELEASED;
    constexpr std::uint32_t kDown = WL_KEYBOARD_KEY_STATE_PRESSED;
    // The compositor takes the modifiers as we state them, beside the keys themselves. F6
    // (the next pane) goes alone; every other shortcut with Ctrl.
    if (shortcut == capture::Shortcut::NextPane) {
        zwp_virtual_keyboard_v1_modifiers(i.keyboard, 0, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(i.keyboard, NowMs(), key, kDown);
        zwp_virtual_keyboard_v1_key(i.keyboard, NowMs(), key, kUp);
        Flush();
        return true;
    }
    // Ctrl's modifier state must be stated before the key, or the browser would read a plain
    // letter; it is set back to 0 at the end, or Ctrl would still count as held for later keys.
    // True means that the events were sent, not that the browser acted on them.
    zwp_virtual_keyboard_v1_key(i.keyboard, NowMs(), i.ctrlKey, kDown);
    zwp_virtual_keyboard_v1_modifiers(i.keyboard, i.ctrlMask, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(i.keyboard, NowMs(), key, kDown);
    zwp_virtual_keyboard_v1_key(i.keyboard, NowMs(), key, kUp);
    zwp_virtual_keyboard_v1_key(i.keyboard, NowMs(), i.ctrlKey, kUp);
    zwp_virtual_keyboard_v1_modifiers(i.keyboard, 0, 0, 0, 0);
    Flush();
    return true;
}

const Selection& WaylandDesktop::CurrentSelection() const {
    return impl_->selection;
}

// Holds one handler, so a second call replaces the first. Set it before Start to hear of the
// selection that is there at the beginning.
void WaylandDesktop::OnSelection(std::function<void()> handler) {
    impl_->onSelection = std::move(handler);
}

// Returns the reading end of a pipe, which the caller must close, or -1 when the selection has
// changed since `serial` or no pipe could be made. The data comes later, from the program that
// owns the clipboard.
int WaylandDesktop::Receive(std::uint64_t serial, const std::string& flavour) {
    Impl& i = *impl_;
    if (!i.current || serial != i.selection.serial)
        return -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    zwlr_data_control_offer_v1_receive(i.current, flavour.c_str(), fds[1]);
    Flush();
    // Our copy of the writing end must go, or the reader would never see the end of the data.
    close(fds[1]);
    return fds[0];
}

void WaylandDesktop::ClearSelection() {
    if (!impl_->device)
        return;
    // A null source empties the clipboard for the whole seat, not just for this program.
    zwlr_data_control_device_v1_set_selection(impl_->device, nullptr);
    Flush();
}

} // namespace sclinux
