// What the user sees of a capture: the window (window mode) or standard streams (one-shot
// mode). The shell turns the core's requests into calls of this interface.
#pragma once

#include "capture/Port.h"

#include <QString>

namespace sclinux {

class View {
public:
    virtual ~View() = default;
    // The X window of our own top-level window, or 0 when none is shown.
    virtual unsigned long OwnWindow() const = 0;
    virtual void ShowText(const QString& text) = 0;
    virtual QString ShownText() const = 0;
    virtual void ShowCaption(const QString& caption) = 0;
    virtual void TellUser(const QString& message) = 0;
    virtual void Finished(capture::Outcome outcome) = 0;
};

} // namespace sclinux
