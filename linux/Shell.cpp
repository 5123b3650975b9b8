#include "Shell.h"

#include "GlobalShortcuts.h"
#include "LineBreaks.h"
#include "WaylandSession.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStringList>

// Xlib after Qt: its Bool, Status and None macros break Qt's headers.
#include "BrowserFinder.h"
#include "BrowserWorkMeter.h"
#include "FlavourText.h"
#include "HotkeyGrab.h"
#include "KeyPlayer.h"
#include "SaveFile.h"
#include "SelectionReader.h"
#include "X11Connection.h"

#include "capture/CopyMarks.h"
#include "capture/Messages.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace sclinux {

struct Shell::X {
    X11Connection connection;
    BrowserFinder finder;
    KeyPlayer keys;
    // Each answer of the clipboard's owner gets 2 s: Firefox takes 0.6 s to start the HTML of
    // a 10 MB copy.
    SelectionReader selection{connection, 2000};
    ProcFs procs;
    BrowserWorkMeter work{procs};
    Atom clipboard = None;
    int fixesEvent = 0;
    std::optional<WindowRecord> browser;

    HotkeyGrab hotkey;

    X(std::vector<std::string> names, const Hotkey& combination)
        : finder(connection, std::move(names)), keys(connection), hotkey(connection, combination) {
        Display* d = connection.display();
        int error = 0;
        if (!XFixesQueryExtension(d, &fixesEvent, &error))
            throw std::runtime_error("the X server has no XFixes extension, so copies cannot "
                                     "be noticed");
        int major = 0, minor = 0;
        XFixesQueryVersion(d, &major, &minor);
        clipboard = connection.atom("CLIPBOARD");
        // Every change of the clipboard's owner: a new copy, an emptied clipboard, and the
        // owner's window or connection going away.
        XFixesSelectSelectionInput(d, connection.root(), clipboard,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(d);
    }

    void SendClientMessage(Window w, const char* type, long a0, long a1, long a2, long a3) {
        Display* d = connection.display();
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = connection.atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = a0;
        e.xclient.data.l[1] = a1;
        e.xclient.data.l[2] = a2;
        e.xclient.data.l[3] = a3;
        XSendEvent(d, connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &e);
        XFlush(d);
    }

    // Hands the focus to a top-level window: through the window manager where one runs (as
    // a pager asks, which window managers grant), directly without one.
    void Activate(Window w) {
        Display* d = connection.display();
        if (connection.WindowManagerRunning()) {
            constexpr long kFromPager = 2;
            SendClientMessage(w, "_NET_ACTIVE_WINDOW", kFromPager, CurrentTime, 0, 0);
            return;
        }
        X11ErrorTrap trap(d);
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        trap.Failed();
    }

    void Raise(Window w) {
        X11ErrorTrap trap(connection.display());
        XRaiseWindow(connection.display(), w);
        trap.Failed();
    }
};

namespace {

QString FromU16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

const char* OutcomeName(capture::Outcome outcome) {
    switch (outcome) {
    case capture::Outcome::Complete:
        return "complete";
    case capture::Outcome::MaybeIncomplete:
        return "maybe-incomplete";
    case capture::Outcome::MaybeAltered:
        return "maybe-altered";
    case capture::Outcome::NothingCopied:
        return "nothing";
    case capture::Outcome::Cancelled:
        return "cancelled";
    }
    return "unknown";
}

} // namespace

Shell::Shell(const Options& options, bool wayland, std::string sessionNote)
    : sessionNote_(std::move(sessionNote)), options_(options) {
    std::vector<std::string> names =
        options.browser ? std::vector<std::string>{*options.browser} : DefaultBrowserNames();
    capture_ = std::make_unique<capture::Capture>(*this);
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, [this] { Dispatch([this] { capture_->Wake(); }); });
    if (wayland) {
        wl_ = std::make_unique<WaylandSession>(
            std::move(names), [this](const QString& what) { Trace(what); });
        wl_->OnClipboardChanged([this] { Dispatch([this] { capture_->ClipboardChanged(); }); });
        return;
    }
    x_ = std::make_unique<X>(std::move(names), options.hotkey);

    notifier_ = new QSocketNotifier(ConnectionNumber(x_->connection.display()),
                                    QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { DrainX(); });
    released_.setInterval(20);
    connect(&released_, &QTimer::timeout, this, [this] { CheckHotkeyReleased(); });
}

std::string Shell::GrabHotkey() {
    if (wl_ || PortalUnderXWayland())
        return BindDesktopHotkey(options_.hotkey);
    std::string error = x_->hotkey.Grab();
    XFlush(x_->connection.display());
    hotkeyWanted_ = error.empty();
    return error;
}

std::string Shell::ChangeHotkey(const Hotkey& hotkey) {
    if (wl_ || portalOnX_) {
        std::string error = BindDesktopHotkey(hotkey); // the desktop's, on Wayland
        if (error.empty())
            options_.hotkey = hotkey;
        return error;
    }
    std::string error = x_->hotkey.Regrab(hotkey);
    XFlush(x_->connection.display());
    if (error.empty()) {
        options_.hotkey = hotkey;
        hotkeyWanted_ = true;
        hotkeyLostTold_ = false;
    }
    return error;
}

bool Shell::PortalUnderXWayland() {
    // Under XWayland an X grab sees the keys only while an X window has the focus: where the
    // Wayland desktop has the shortcut portal (KDE Plasma), the hotkey is bound through it.
    if (!portalOnX_ && x_ && qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        portalOnX_ = Portal().Available();
    return portalOnX_;
}

GlobalShortcuts& Shell::Portal() {
    if (portal_)
        return *portal_;
    portal_ = std::make_unique<GlobalShortcuts>();
    portal_->OnActivated([this] {
        Trace(QStringLiteral("the desktop's shortcut was pressed"));
        if (wl_) {
            Press(); // the capture's keys come from a keyboard of our own
            return;
        }
        // Through XTest the capture's keys would join the user's held Ctrl and Alt: the
        // capture starts once the portal says the shortcut was let go (at most 10 s).
        portalHeld_.start();
    });
    portal_->OnDeactivated([this] {
        if (!portalHeld_.isActive())
            return;
        portalHeld_.stop();
        Press();
    });
    portal_->OnBound([this](const QString& trigger) {
        hotkeyWanted_ = true;
        if (desktopHotkey_)
            desktopHotkey_(QStringLiteral("The desktop's shortcut %1 captures the page of the "
                                          "browser in front.")
                               .arg(trigger),
                           true);
    });
    portal_->OnRefused([this](const QString& message) {
        hotkeyWanted_ = false;
        if (desktopHotkey_)
            desktopHotkey_(message + QStringLiteral(" A key bound in the desktop's settings to "
                                                    "run \"sourcecapture --capture-now\" "
                                                    "captures too."),
                           false);
    });
    portalHeld_.setSingleShot(true);
    portalHeld_.setInterval(10000);
    connect(&portalHeld_, &QTimer::timeout, this, [this] {
        const QString message =
            QStringLiteral("The keys of the hotkey (%1) were held down for 10 s, so no capture "
                           "started and no keys were sent to the browser.")
                .arg(QString::fromStdString(options_.hotkey.text));
        lastMessage_ = message;
        if (view_)
            view_->TellUser(message);
    });
    return *portal_;
}

std::string Shell::BindDesktopHotkey(const Hotkey& hotkey) {
    // No Wayland client may grab keys. Where the desktop has the GlobalShortcuts portal, it
    // binds the combination for us (its answer comes later); elsewhere the user binds one in
    // the compositor that runs --capture-now.
    GlobalShortcuts& portal = Portal();
    if (portal.Available()) {
        hotkeyWanted_ = true;
        portal.Bind(hotkey);
        return {};
    }
    if (qEnvironmentVariableIsSet("SWAYSOCK"))
        return "On Wayland the desktop owns the hotkeys: bind one in the compositor to run "
               "\"sourcecapture --capture-now\" (sway: bindsym Ctrl+Alt+u exec sourcecapture "
               "--capture-now; see the README).";
    return "This Wayland desktop lets no program have a hotkey: it offers neither the "
           "GlobalShortcuts portal nor sway's key bindings. Bind a key in the desktop's keyboard "
           "settings to run \"sourcecapture --capture-now\" (see the README).";
}

void Shell::ChangeBrowser(const std::optional<std::string>& browser) {
    options_.browser = browser;
    std::vector<std::string> names =
        browser ? std::vector<std::string>{*browser} : DefaultBrowserNames();
    if (wl_)
        wl_->SetNames(std::move(names));
    else
        x_->finder.SetNames(std::move(names));
}

void Shell::KeyboardMapChanged() {
    // The grab holds key codes: a new map may have put the hotkey's key or its modifiers on
    // others, so it is grabbed again from the new map.
    if (!hotkeyWanted_ || !x_ || portalOnX_)
        return; // no grab of ours: the portal's
    const std::string error = x_->hotkey.Grab();
    XFlush(x_->connection.display());
    Trace(QStringLiteral("keyboard map changed: hotkey %1")
              .arg(error.empty() ? QStringLiteral("grabbed again") : QStringLiteral("lost")));
    if (error.empty()) {
        hotkeyLostTold_ = false;
        return;
    }
    if (std::exchange(hotkeyLostTold_, true))
        return; // told already
    const QString message =
        QStringLiteral("The keyboard map changed, and the hotkey could not be kept: %1")
            .arg(QString::fromStdString(error));
    lastMessage_ = message;
    if (view_)
        view_->TellUser(message);
}

void Shell::HotkeyPressed() {
    if (released_.isActive())
        return; // the same press: its key repeats while it is held
    hotkeyAt_ = std::chrono::steady_clock::now();
    released_.start();
}

void Shell::CheckHotkeyReleased() {
    // Up to 10 s: a user who keeps a modifier down meant something else, and any key sent
    // then would reach the browser with that modifier.
    constexpr auto kReleaseLimit = std::chrono::seconds(10);
    if (x_->hotkey.Held()) {
        if (std::chrono::steady_clock::now() - hotkeyAt_ < kReleaseLimit)
            return;
        released_.stop();
        const QString message =
            QStringLiteral("The keys of the hotkey (%1) were held down for 10 s, so no capture "
                           "started and no keys were sent to the browser.")
                .arg(QString::fromStdString(x_->hotkey.hotkey().text));
        lastMessage_ = message;
        if (view_)
            view_->TellUser(message);
        return;
    }
    released_.stop();
    Press();
    Trace(QStringLiteral("hotkey pressed %1 ms before the press")
              .arg(std::chrono::duration_cast<std::chrono::milliseconds>(pressedAt_ - hotkeyAt_)
                       .count()));
}

Shell::~Shell() = default;

void Shell::Dispatch(const std::function<void()>& event) {
    event();
    DrainX();
}

void Shell::DrainX() {
    if (!x_ || draining_)
        return; // the loop below is already running further up the stack
    draining_ = true;
    Display* d = x_->connection.display();
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == x_->fixesEvent + XFixesSelectionNotify) {
            auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
            if (notify.selection == x_->clipboard) {
                Trace(QStringLiteral("clipboard owner %1").arg(notify.owner));
                capture_->ClipboardChanged();
            }
        } else if (event.type == KeyPress && x_->hotkey.Matches(event.xkey)) {
            HotkeyPressed();
        } else if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer)
                KeyboardMapChanged();
        }
    }
    draining_ = false;
}

void Shell::Press() {
    std::string missing = wl_ ? wl_->MissingKeys() : x_->keys.MissingKeys();
    if (!missing.empty()) {
        // Sending a different key than the one meant could do anything in the browser.
        TellUser(QString::fromStdString(missing).toStdU16String());
        Finished(capture::Outcome::NothingCopied);
        return;
    }
    keyErrorTold_ = false;
    pressedAt_ = std::chrono::steady_clock::now();
    shownAt_ = {};
    lastMessage_.clear();
    trace_.clear();
    tracedFocus_.clear();
    tracedTitle_.clear();
    address_.clear();
    frontAtPress_ = 0;
    if (!wl_ && view_ && !view_->OwnWindow() && x_->connection.WindowManagerRunning())
        frontAtPress_ =
            x_->connection.Cardinal(x_->connection.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW)
                .value_or(0);
    if (view_)
        view_->Started();
    noteDue_ = false;
    Trace("press");
    Dispatch([this] { capture_->Press(); });
}

void Shell::Cancel() {
    Dispatch([this] { capture_->Cancel(); });
}

bool Shell::FindBrowser() {
    const bool found = wl_ ? wl_->FindBrowser() : (x_->browser = x_->finder.Find()).has_value();
    noteDue_ = !found && !sessionNote_.empty();
    return found;
}

void Shell::BringBrowserForward() {
    if (wl_) {
        wl_->BringBrowserForward();
        return;
    }
    if (!x_->browser)
        return;
    Trace(QStringLiteral("bring the browser forward"));
    x_->Activate(x_->browser->id);
    // Without a window manager nothing keeps our window above: put it back over the browser.
    if (topmost_ && view_ && view_->OwnWindow() && !x_->connection.WindowManagerRunning())
        x_->Raise(view_->OwnWindow());
}

bool Shell::BrowserInFront() {
    if (wl_) {
        const bool inFront = wl_->BrowserInFront();
        const QString seen =
            inFront ? QStringLiteral("browser in front") : QStringLiteral("browser not in front");
        if (options_.report && seen != tracedFocus_)
            Trace(tracedFocus_ = seen);
        return inFront;
    }
    if (!x_->browser)
        return false;
    Display* d = x_->connection.display();
    const Window browser = x_->browser->id;
    std::optional<unsigned long> active;
    if (x_->connection.WindowManagerRunning())
        active = x_->connection.Cardinal(x_->connection.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const bool inFront = !(active && *active != browser) && focus != None && focus != PointerRoot &&
                         x_->connection.IsInside(focus, browser);
    if (options_.report) {
        QString seen =
            QStringLiteral("browser %1 (focus 0x%2, active 0x%3)")
                .arg(inFront ? QStringLiteral("in front") : QStringLiteral("not in front"))
                .arg(focus, 0, 16)
                .arg(active.value_or(0), 0, 16);
        if (seen != tracedFocus_)
            Trace(tracedFocus_ = seen);
    }
    return inFront;
}

std::optional<std::u16string> Shell::BrowserTitle() {
    if (!wl_ && !x_->browser)
        return std::nullopt;
    auto title = wl_ ? wl_->BrowserTitle() : x_->connection.Utf8Title(x_->browser->id);
    if (!title)
        return std::nullopt;
    QString text = QString::fromUtf8(title->data(), static_cast<qsizetype>(title->size()));
    if (options_.report && text != tracedTitle_)
        Trace(QStringLiteral("title ") + (tracedTitle_ = text));
    return text.toStdU16String();
}

bool Shell::TitlesViewSource() {
    if (wl_)
        return wl_->TitlesViewSource();
    return x_->browser && sclinux::TitlesViewSource(x_->browser->executable);
}

capture::LeaveFields Shell::FieldsBeforeViewSource() {
    // Measured: Firefox's inputs take Ctrl+U for "delete to the start of the line", and so does
    // its address bar; Chromium's editable elements take it for underline, and its address
    // bar opens the source.
    return TitlesViewSource() ? capture::LeaveFields::AddressBar
                              : capture::LeaveFields::PageDocument;
}

bool Shell::Play(capture::Shortcut shortcut) {
    static const char* const kNames[] = {"Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4", "Ctrl+L", "F6"};
    Trace(kNames[static_cast<int>(shortcut)]);
    // Ctrl+A goes only while the source tab shows, and its title carries the page's address.
    if (shortcut == capture::Shortcut::SelectAll && (wl_ || x_->browser))
        if (auto title = wl_ ? wl_->BrowserTitle() : x_->connection.Utf8Title(x_->browser->id))
            if (std::string address = PageAddressFromTitle(*title); !address.empty())
                address_ = QString::fromStdString(address);
    if (wl_) {
        if (!wl_->MissingKeys().empty()) {
            if (!std::exchange(keyErrorTold_, true))
                TellUser(QString::fromStdString(wl_->MissingKeys()).toStdU16String());
            return true;
        }
        // The browser lost the focus since the core looked: nothing went out.
        return wl_->Play(shortcut);
    }
    if (x_->keys.Play(shortcut))
        return true;
    // The keyboard map lacks a key: the user is told once, and the capture goes on as with
    // keys that the browser did not take.
    if (!std::exchange(keyErrorTold_, true))
        TellUser(QString::fromStdString(x_->keys.MissingKeys()).toStdU16String());
    return true;
}

void Shell::ClearClipboard() {
    if (wl_) {
        wl_->ClearClipboard();
        return;
    }
    // Giving up the selection with the server's own time always takes effect, whoever owns
    // it; a toolkit's clear with an older time stamp can be ignored and leave an old copy.
    Display* d = x_->connection.display();
    XSetSelectionOwner(d, x_->clipboard, None, CurrentTime);
    XFlush(d);
}

capture::ClipboardRead Shell::ReadClipboard() {
    if (wl_)
        return wl_->ReadClipboard();
    capture::ClipboardRead read;
    Display* d = x_->connection.display();
    if (XGetSelectionOwner(d, x_->clipboard) == None) {
        read.kind = capture::ClipboardRead::NoText;
        return read;
    }
    // QClipboard handles the incremental transfer that large copies use, and gives up on an
    // owner that stops answering (each step of the transfer has its own time limit), so a
    // read cannot hold the window forever.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) {
        read.kind = capture::ClipboardRead::Unreadable;
        return read;
    }
    const QStringList formats = data->formats();
    if (formats.isEmpty()) {
        // An owner that offers nothing did not answer in time.
        read.kind = capture::ClipboardRead::Unreadable;
        return read;
    }
    if (!data->hasText()) {
        read.kind = capture::ClipboardRead::NoText;
        return read;
    }
    read.kind = capture::ClipboardRead::Text;
    read.text = data->text().toStdU16String();
    Trace(QStringLiteral("read %1 characters").arg(read.text.size()));
    return read;
}

bool Shell::CopyIsBrowsers() {
    if (wl_)
        return wl_->CopyIsBrowsers();
    if (!x_->browser || !x_->browser->pid)
        return false;
    X11Connection& c = x_->connection;
    Window owner = XGetSelectionOwner(c.display(), x_->clipboard);
    if (owner == None)
        return false;
    // Browsers copy through windows of their own other than the main one; what counts is
    // the process behind the owner.
    if (c.WindowPid(owner) == x_->browser->pid)
        return true;
    unsigned long ownerClient = c.ClientPid(owner);
    return ownerClient && ownerClient == c.ClientPid(x_->browser->id);
}

capture::CopyMarks Shell::MarksOfCopy() {
    // The flavour that tells, cheapest first: Firefox's context of the selection (about 100
    // bytes; "<body id=\"viewsource\">" in a source tab, also for a text/plain source, whose
    // text/html is a page's "<pre>"), which decides alone (its text/html, 0.6 s to start at
    // 10 MB, tells nothing more); else the start of the HTML (Chromium's source view is a table
    // of "line-content" cells; its HTML is 3 to 4 times the text and cannot be left
    // half-read); then the address, where the browser names one.
    if (wl_)
        return wl_->MarksOfCopy();
    capture::CopyMarks marks;
    const auto targets = x_->selection.Targets(x_->clipboard);
    if (!targets)
        return marks;
    auto offered = [&](const char* name) {
        return std::find(targets->begin(), targets->end(), x_->connection.atom(name)) !=
               targets->end();
    };
    auto read = [&](const char* name) -> std::optional<std::string> {
        auto prefix = x_->selection.Read(x_->clipboard, x_->connection.atom(name),
                                         2 * capture::kMarksHtmlLimit);
        if (!prefix)
            return std::nullopt;
        return FlavourToUtf8(prefix->bytes, capture::kMarksHtmlLimit);
    };
    auto proven = [&] { return capture::OriginOf(marks) == capture::CopyOrigin::SourceTab; };
    // A flavour offered and not read leaves the copy's origin unknown, not a page's: no marks.
    for (const char* html : {"text/_moz_htmlcontext", "text/html"}) {
        if (!offered(html))
            continue;
        auto text = read(html);
        if (!text) {
            Trace(QStringLiteral("marks: %1 not read").arg(html));
            return {};
        }
        marks.html = std::move(*text);
        break;
    }
    if (!proven())
        for (const char* url : {"chromium/x-source-url", "text/x-moz-url-priv"})
            if (offered(url))
                if (auto text = read(url)) {
                    QString address = QString::fromStdString(FirstLine(*text));
                    marks.sourceUrl = address.toStdU16String();
                    break;
                }
    Trace(QStringLiteral("marks: %1 bytes of HTML%2, %3")
              .arg(marks.html.size())
              .arg(marks.sourceUrl.empty() ? QString()
                                           : QStringLiteral(", from ") + FromU16(marks.sourceUrl))
              .arg(proven() ? QStringLiteral("source tab") : QStringLiteral("not a source tab")));
    return marks;
}

std::optional<std::string> Shell::SourceViewMarkup() {
    // The whole of text/html, which browsers put on X11 as UTF-8 (Chromium's source view: a
    // table of its lines; Firefox's: a span a line), read only for the copy that is shown.
    if (wl_)
        return wl_->SourceViewMarkup();
    if (!CopyIsBrowsers())
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    constexpr std::size_t kLimit = std::size_t{1} << 31; // far beyond any page's markup
    auto whole = x_->selection.Read(x_->clipboard, x_->connection.atom("text/html"), kLimit);
    if (!whole || whole->bytes.size() != whole->size) {
        Trace(QStringLiteral("markup: not read"));
        return std::nullopt;
    }
    std::string markup = FlavourToUtf8(whole->bytes, kLimit);
    Trace(QStringLiteral("markup: %1 bytes in %2 ms")
              .arg(markup.size())
              .arg(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count()));
    return markup;
}

void Shell::MarkBrowserWork() {
    const auto start = std::chrono::steady_clock::now();
    const unsigned long pid = wl_ ? wl_->BrowserPid() : (x_->browser ? x_->browser->pid : 0);
    BrowserWorkMeter& meter = wl_ ? wl_->Work() : x_->work;
    meter.Mark(static_cast<int>(pid));
    const WorkSample sample = meter.Sample();
    tracedWork_ = WorkTrace{{{Now(), 0}}, false, sample.fresh, sample.processes};
    using namespace std::chrono;
    Trace(sample.known
              ? QStringLiteral("work: %1 helper processes of pid %2 (%3 ms to read)")
                    .arg(sample.processes)
                    .arg(pid)
                    .arg(duration_cast<microseconds>(steady_clock::now() - start).count() / 1000.0)
              : QStringLiteral("work: not known"));
}

capture::BrowserWork Shell::SampleBrowserWork() {
    const WorkSample sample = (wl_ ? wl_->Work() : x_->work).Sample();
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    capture::BrowserWork work;
    work.known = sample.known && ticksPerSecond > 0;
    if (!work.known)
        return work;
    work.cpu = static_cast<capture::Millis>(sample.ticks * 1000 /
                                            static_cast<std::uint64_t>(ticksPerSecond));
    work.fresh = sample.fresh;
    if (sample.waitedNs)
        work.waited = static_cast<capture::Millis>(*sample.waitedNs / 1'000'000);
    if (options_.report) {
        // Busy or idle as the core judges it: more than a tenth of a core, give or take one
        // clock tick (10 ms), over the last 100 ms or more.
        WorkTrace& t = tracedWork_;
        const capture::Millis now = Now();
        const capture::Millis tick = 1000 / ticksPerSecond;
        t.samples.emplace_back(now, work.cpu);
        while (t.samples.size() > 2 && now - t.samples[1].first >= 100)
            t.samples.pop_front();
        const auto [since, cpuThen] = t.samples.front();
        const bool changedProcesses = sample.fresh != t.fresh || sample.processes != t.processes;
        if (now - since >= 100 || changedProcesses) {
            const bool busy = (work.cpu - cpuThen) * 10 > now - since + 10 * tick;
            if (busy != t.busy || changedProcesses)
                Trace(QStringLiteral("work %1: %2 ms of CPU, %3 fresh of %4 processes")
                          .arg(busy ? QStringLiteral("busy") : QStringLiteral("idle"))
                          .arg(work.cpu)
                          .arg(sample.fresh)
                          .arg(sample.processes));
            t.busy = busy;
            t.fresh = sample.fresh;
            t.processes = sample.processes;
        }
    }
    return work;
}

void Shell::ShowText(std::u16string text) {
    NormalizeToLf(text);
    if (view_)
        view_->ShowText(FromU16(text));
    shownAt_ = std::chrono::steady_clock::now();
    Trace(QStringLiteral("shown %1 characters").arg(text.size()));
    if (options_.report) {
        QSaveFile file(QString::fromStdString(*options_.report + ".text"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(view_ ? view_->ShownText().toUtf8() : FromU16(text).toUtf8());
            file.commit();
        }
    }
}

void Shell::SetTopmost(bool on) {
    topmost_ = on;
    // Wayland lets no client keep its window above others: the window is brought forward at
    // the capture's end instead.
    if (wl_)
        return;
    unsigned long own = view_ ? view_->OwnWindow() : 0;
    if (!own)
        return;
    if (x_->connection.WindowManagerRunning()) {
        constexpr long kRemove = 0, kAdd = 1, kFromPager = 2;
        x_->SendClientMessage(own, "_NET_WM_STATE", on ? kAdd : kRemove,
                              static_cast<long>(x_->connection.atom("_NET_WM_STATE_ABOVE")), 0,
                              kFromPager);
        // Leaving the layer above puts the window back among the others, where the window
        // manager may put it at the bottom; it was over all of them a moment ago, so it stays
        // over them (a restack, which moves no focus).
        if (!on)
            x_->SendClientMessage(own, "_NET_RESTACK_WINDOW", kFromPager, None, Above, 0);
    } else if (on) {
        x_->Raise(own);
    }
}

void Shell::BringOwnWindowForward() {
    if (wl_) {
        wl_->BringOwnWindowForward();
        return;
    }
    if (unsigned long own = view_ ? view_->OwnWindow() : 0) {
        x_->Activate(own);
        return;
    }
    // Without a window of ours (--once), the front goes back to the window that had it when
    // the capture had to bring another browser forward.
    if (frontAtPress_ && x_->browser && frontAtPress_ != x_->browser->id &&
        x_->connection.Exists(frontAtPress_))
        x_->Activate(frontAtPress_);
}

void Shell::ShowProgress(std::u16string_view status) {
    if (view_)
        view_->ShowProgress(FromU16(status));
}

void Shell::TellUser(std::u16string_view message) {
    lastMessage_ = FromU16(message);
    if (options_.browser && message == capture::kNoBrowser)
        lastMessage_ = QStringLiteral("No window of %1 was found (--browser %1). Open the page "
                                      "in %1, then try again.")
                           .arg(QString::fromStdString(*options_.browser));
    if (std::exchange(noteDue_, false))
        lastMessage_ += QStringLiteral("\n\n") + QString::fromStdString(sessionNote_);
    if (view_)
        view_->TellUser(lastMessage_);
}

void Shell::Finished(capture::Outcome outcome) {
    WriteReport(outcome);
    if (view_)
        view_->Finished(outcome, address_);
}

void Shell::Trace(const QString& what) {
    if (!options_.report)
        return;
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now() - pressedAt_).count();
    trace_ << QStringLiteral("%1 %2").arg(ms).arg(what);
}

void Shell::WriteReport(capture::Outcome outcome) {
    if (!options_.report)
        return;
    Trace(QStringLiteral("finished %1").arg(OutcomeName(outcome)));
    {
        QSaveFile trace(QString::fromStdString(*options_.report + ".trace"));
        if (trace.open(QIODevice::WriteOnly)) {
            trace.write((trace_.join('\n') + '\n').toUtf8());
            trace.commit();
        }
    }
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    long long shownMs = shownAt_ == std::chrono::steady_clock::time_point{}
                            ? -1
                            : duration_cast<milliseconds>(shownAt_ - pressedAt_).count();
    QSaveFile file(QString::fromStdString(*options_.report + ".outcome"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray out = QByteArray("outcome=") + OutcomeName(outcome) +
                     "\nshown_ms=" + QByteArray::number(shownMs) +
                     "\nmessage=" + lastMessage_.toUtf8().replace('\n', ' ') +
                     "\naddress=" + address_.toUtf8() + "\n";
    file.write(out);
    file.commit();
}

capture::Millis Shell::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Shell::WakeAt(capture::Millis at) {
    capture::Millis wait = at - Now();
    wake_.start(static_cast<int>(std::clamp<capture::Millis>(wait, 0, 24 * 3600 * 1000)));
}

} // namespace sclinux
