// What the user sees of a capture: the window (window mode) or standard streams (one-shot
// mode). The shell turns the core's requests into calls of this interface.
#pragma once

#include "capture/Port.h"

#include <QString>

namespace sclinux {

class View {
public:
    virtual ~View() = default;
    // A capture starts (a press of the button, the hotkey or the tray's Capture now).
    virtual void Started() {}
    // The X window of our own top-level window, or 0 when none is shown.
    virtual unsigned long OwnWindow() const = 0;
    virtual void ShowText(const QString& text) = 0;
    virtual QString ShownText() const = 0;
    // How a capture is going (empty: nothing to show); the window shows it after its caption.
    virtual void ShowProgress(const QString& status) = 0;
    virtual void TellUser(const QString& message) = 0;
    // The end of a capture; `address` is the page's, from its source tab (empty when no
    // source tab was seen).
    virtual void Finished(capture::Outcome outcome, const QString& address) = 0;
};

// A view without a window of its own (--once, --hotkey --save-dir): it keeps the text for the
// capture's end and shows no progress.
class WindowlessView : public View {
public:
    unsigned long OwnWindow() const override { return 0; }
    void ShowText(const QString& text) override { text_ = text; }
    QString ShownText() const override { return text_; }
    void ShowProgress(const QString&) override {}

protected:
    QString text_;
};

} // namespace sclinux
