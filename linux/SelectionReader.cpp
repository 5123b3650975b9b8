#include "SelectionReader.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <poll.h>

namespace sclinux {

namespace {

struct Match {
    Window window;
    int type;
    Atom property;
};

Bool Matches(Display*, XEvent* e, XPointer arg) {
    const Match& m = *reinterpret_cast<const Match*>(arg);
    if (e->type != m.type)
        return False;
    if (e->type == SelectionNotify)
        return e->xselection.requestor == m.window;
    if (e->type == PropertyNotify)
        return e->xproperty.window == m.window && e->xproperty.atom == m.property &&
               e->xproperty.state == PropertyNewValue;
    return False;
}

// A window of our own that receives one transfer; destroyed with it, so that nothing of an
// owner's late answer can be taken for the next transfer's.
class Requestor {
public:
    explicit Requestor(Display* d) : d_(d) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        w_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWEventMask, &attributes);
    }
    ~Requestor() {
        XDestroyWindow(d_, w_);
        XFlush(d_);
    }
    Requestor(const Requestor&) = delete;
    Requestor& operator=(const Requestor&) = delete;
    Window id() const { return w_; }

private:
    Display* d_;
    Window w_;
};

} // namespace

bool SelectionReader::WaitFor(Window w, int type, Atom property, XEvent& event) {
    Display* d = x_.display();
    Match match{w, type, property};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stepMs_);
    XFlush(d);
    for (;;) {
        if (XCheckIfEvent(d, &event, Matches, reinterpret_cast<XPointer>(&match)))
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
        // Reads whatever came into Xlib's queue, where XCheckIfEvent looks.
        XEventsQueued(d, QueuedAfterReading);
    }
}

std::optional<std::vector<Atom>> SelectionReader::Targets(Atom selection) {
    auto read = Read(selection, x_.atom("TARGETS"), 4096 * sizeof(long));
    if (!read)
        return std::nullopt;
    // Xlib hands 32-bit items to the client as longs.
    std::vector<Atom> targets(read->bytes.size() / sizeof(long));
    for (std::size_t i = 0; i < targets.size(); ++i)
        targets[i] = reinterpret_cast<const long*>(read->bytes.data())[i];
    return targets;
}

std::optional<SelectionReader::Prefix> SelectionReader::Read(Atom selection, Atom target,
                                                             std::size_t limit) {
    Display* d = x_.display();
    Requestor requestor(d);
    const Window w = requestor.id();
    const Atom property = x_.atom("SC_SELECTION");
    const Atom incr = x_.atom("INCR");
    XConvertSelection(d, selection, target, property, w, CurrentTime);
    XEvent event;
    if (!WaitFor(w, SelectionNotify, None, event) || event.xselection.property == None)
        return std::nullopt;

    Prefix prefix;
    // Takes up to what the prefix still lacks of the property and deletes it, which asks the
    // owner for the next chunk of a transfer. The items are read for their size only when the
    // prefix is full: the owner still has to send them, we need not copy them.
    auto take = [&](Atom& type, std::size_t& bytes) -> bool {
        const long wanted = static_cast<long>((limit - prefix.bytes.size() + 3) / 4);
        std::optional<PropertyData> p = ReadProperty(d, w, property, wanted, AnyPropertyType);
        if (!p)
            return false;
        type = p->type;
        unsigned char* data = p->data.get();
        // Xlib widens 32-bit items to longs in memory.
        const std::size_t unit =
            p->format == 32 ? sizeof(long) : static_cast<std::size_t>(p->format / 8);
        const std::size_t got = p->count * unit;
        bytes = p->count * static_cast<std::size_t>(p->format / 8) + p->after; // as sent
        if (type == incr) {
            bytes = p->count ? static_cast<std::size_t>(*reinterpret_cast<long*>(data)) : 0;
        } else if (data && prefix.bytes.size() < limit) {
            prefix.bytes.append(reinterpret_cast<char*>(data),
                                std::min(got, limit - prefix.bytes.size()));
        }
        XDeleteProperty(d, w, property);
        XFlush(d);
        return true;
    };
    // The owner set the property before it answered: that notice is queued already and must not
    // be taken for a chunk's (the first chunk comes only once the property is deleted below).
    Match answered{w, PropertyNotify, property};
    while (XCheckIfEvent(d, &event, Matches, reinterpret_cast<XPointer>(&answered))) {
    }
    Atom type = None;
    std::size_t bytes = 0;
    if (!take(type, bytes))
        return std::nullopt;
    if (type != incr) {
        prefix.size = bytes;
        return prefix;
    }
    // The owner sends the chunks one by one, each after we deleted the one before; a chunk
    // of no bytes ends the transfer.
    for (;;) {
        if (!WaitFor(w, PropertyNotify, property, event))
            return std::nullopt;
        if (!take(type, bytes))
            return std::nullopt;
        if (bytes == 0)
            return prefix;
        prefix.size += bytes;
    }
}

} // namespace sclinux
