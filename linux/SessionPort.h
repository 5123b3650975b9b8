// The desktop side of the Linux shell: the browser's window, the keys sent to it, the clipboard
// and the browser's work, over our X connection or on Wayland. It answers the capture core's
// questions about the desktop and signals what the desktop does meanwhile (a copy, the hotkey,
// a new keyboard map); it knows nothing of the capture's steps or of our window.
#pragma once

#include "capture/Port.h"

#include "Hotkey.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace sclinux {

class BrowserWorkMeter;
class WaylandSession;

class SessionPort : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when the X display or one of the extensions that the port
    // needs (XFixes) is missing, or on `wayland` the compositor or one of its protocols.
    SessionPort(std::vector<std::string> names, const Hotkey& hotkey, bool wayland);
    ~SessionPort() override;

    bool Wayland() const { return wl_ != nullptr; }
    // Where a window manager runs on X (false on Wayland, whose compositor is one).
    bool WindowManagerRunning();

    // The hotkey on the X server (empty: ours, else why not). Wayland has none of ours.
    std::string GrabHotkey();
    std::string RegrabHotkey(const Hotkey& hotkey);
    bool HotkeyKeysHeld();
    std::string HotkeyText() const;

    void SetNames(std::vector<std::string> names);
    // The keys the keyboard map lacks for the capture's shortcuts (empty: none).
    std::string MissingKeys() const;

    bool FindBrowser();
    // `raiseOver`: our window, put back over the browser where nothing else keeps it above.
    void BringBrowserForward(unsigned long raiseOver);
    // `seen` (when given) says what was looked at, for the trace.
    bool BrowserInFront(QString* seen);
    std::optional<std::string> BrowserTitle();
    bool TitlesViewSource();
    // As the core's Play: false when nothing went out (the browser left the front). A key
    // that the keyboard map lacks is signalled (KeyMissing), and the capture goes on as
    // with keys that the browser did not take.
    bool Play(capture::Shortcut shortcut);
    void ClearClipboard();
    capture::ClipboardRead ReadClipboard();
    bool CopyIsBrowsers();
    capture::CopyMarks MarksOfCopy();
    std::optional<std::string> SourceViewMarkup();
    unsigned long BrowserPid() const;
    BrowserWorkMeter& Work();

    // Our own window: kept above the others or not.
    void SetTopmost(unsigned long own, bool on);
    // At the capture's end: our window `own` to the front; with none (--once), the front goes
    // back to `frontAtPress` when it still exists and the capture had to bring another window
    // (the browser) forward.
    void BringOwnWindowForward(unsigned long own, unsigned long frontAtPress);
    // The window in front now (0: none known, or no window manager says).
    unsigned long ActiveWindow();

    // Handles whatever our X connection queued (Xlib reads events into its own queue during
    // any round trip, where the socket notifier cannot see them).
    void Drain();

signals:
    void ClipboardChanged();
    void HotkeyDown();
    // Another program changed the keyboard map.
    void KeyboardMapChanged();
    void KeyMissing(const QString& message);
    void Traced(const QString& what);

private:
    struct X;
    std::unique_ptr<X> x_;
    std::unique_ptr<WaylandSession> wl_; // on Wayland, in place of x_
    QSocketNotifier* notifier_ = nullptr;
    bool draining_ = false;
};

} // namespace sclinux
