// Reads a selection's flavours on our own X connection, apart from the toolkit's clipboard:
// the target list, and the start of one flavour without keeping the rest of it. A large
// flavour comes in chunks (INCR); the transfer is always run to its end, since an owner left
// in the middle of one (Chromium) serves no other transfer until its own time limit passes.
#pragma once

#include "X11Connection.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sclinux {

class SelectionReader {
public:
    // `stepMs` bounds the wait for each answer of the owner.
    SelectionReader(X11Connection& x, int stepMs) : x_(x), stepMs_(stepMs) {}

    // The targets the owner offers; nothing when there is no owner or it does not answer.
    std::optional<std::vector<Atom>> Targets(Atom selection);
    // The first `limit` bytes of a flavour (all of it when shorter), and its whole size;
    // nothing when the owner refuses it or does not answer in time.
    struct Prefix {
        std::string bytes;
        std::size_t size = 0;
    };
    std::optional<Prefix> Read(Atom selection, Atom target, std::size_t limit);

private:
    // Waits for an event of `type` for `w` (and `property`), leaving every other event queued.
    bool WaitFor(Window w, int type, Atom property, XEvent& event);

    X11Connection& x_;
    int stepMs_;
};

} // namespace sclinux
