#include "SessionPort.h"

#include "WaylandSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QStringList>

// Xlib after Qt: its Bool, Status and None macros break Qt's headers.
#include "BrowserFinder.h"
#include "BrowserWorkMeter.h"
#include "FlavourText.h"
#include "HotkeyGrab.h"
#include "KeyPlayer.h"
#include "SelectionReader.h"
#include "X11Connection.h"

#include "capture/CopyMarks.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace sclinux {

struct SessionPort::X {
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

} // namespace

SessionPort::SessionPort(std::vector<std::string> names, const Hotkey& hotkey, bool wayland) {
    if (wayland) {
        wl_ = std::make_unique<WaylandSession>(
            std::move(names), [this](const QString& what) { emit Traced(what); });
        wl_->OnClipboardChanged([this] { emit ClipboardChanged(); });
        return;
    }
    x_ = std::make_unique<X>(std::move(names), hotkey);
    notifier_ = new QSocketNotifier(ConnectionNumber(x_->connection.display()),
                                    QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
}

SessionPort::~SessionPort() = default;

bool SessionPort::WindowManagerRunning() {
    return x_ && x_->connection.WindowManagerRunning();
}

std::string SessionPort::GrabHotkey() {
    std::string error = x_->hotkey.Grab();
    XFlush(x_->connection.display());
    return error;
}

std::string SessionPort::RegrabHotkey(const Hotkey& hotkey) {
    std::string error = x_->hotkey.Regrab(hotkey);
    XFlush(x_->connection.display());
    return error;
}

bool SessionPort::HotkeyKeysHeld() {
    return x_ && x_->hotkey.Held();
}

std::string SessionPort::HotkeyText() const {
    return x_ ? x_->hotkey.hotkey().text : "";
}

void SessionPort::SetNames(std::vector<std::string> names) {
    if (wl_)
        wl_->SetNames(std::move(names));
    else
        x_->finder.SetNames(std::move(names));
}

std::string SessionPort::MissingKeys() const {
    return wl_ ? wl_->MissingKeys() : x_->keys.MissingKeys();
}

void SessionPort::Drain() {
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
                emit Traced(QStringLiteral("clipboard owner %1").arg(notify.owner));
                emit ClipboardChanged();
            }
        } else if (event.type == KeyPress && x_->hotkey.Matches(event.xkey)) {
            emit HotkeyDown();
        } else if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer)
                emit KeyboardMapChanged();
        }
    }
    draining_ = false;
}

bool SessionPort::FindBrowser() {
    return wl_ ? wl_->FindBrowser() : (x_->browser = x_->finder.Find()).has_value();
}

void SessionPort::BringBrowserForward(unsigned long raiseOver) {
    if (wl_) {
        wl_->BringBrowserForward();
        return;
    }
    if (!x_->browser)
        return;
    emit Traced(QStringLiteral("bring the browser forward"));
    x_->Activate(x_->browser->id);
    // Without a window manager nothing keeps our window above: put it back over the browser.
    if (raiseOver && !x_->connection.WindowManagerRunning())
        x_->Raise(raiseOver);
}

bool SessionPort::BrowserInFront(QString* seen) {
    if (wl_) {
        const bool inFront = wl_->BrowserInFront();
        if (seen)
            *seen = inFront ? QStringLiteral("browser in front")
                            : QStringLiteral("browser not in front");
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
    if (seen)
        *seen = QStringLiteral("browser %1 (focus 0x%2, active 0x%3)")
                    .arg(inFront ? QStringLiteral("in front") : QStringLiteral("not in front"))
                    .arg(focus, 0, 16)
                    .arg(active.value_or(0), 0, 16);
    return inFront;
}

std::optional<std::string> SessionPort::BrowserTitle() {
    if (wl_)
        return wl_->BrowserTitle();
    if (!x_->browser)
        return std::nullopt;
    return x_->connection.Utf8Title(x_->browser->id);
}

bool SessionPort::TitlesViewSource() {
    if (wl_)
        return wl_->TitlesViewSource();
    return x_->browser && sclinux::TitlesViewSource(x_->browser->executable);
}

bool SessionPort::Play(capture::Shortcut shortcut) {
    if (wl_) {
        if (!wl_->MissingKeys().empty()) {
            emit KeyMissing(QString::fromStdString(wl_->MissingKeys()));
            return true;
        }
        // The browser lost the focus since the core looked: nothing went out.
        return wl_->Play(shortcut);
    }
    if (x_->keys.Play(shortcut))
        return true;
    emit KeyMissing(QString::fromStdString(x_->keys.MissingKeys()));
    return true;
}

void SessionPort::ClearClipboard() {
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

capture::ClipboardRead SessionPort::ReadClipboard() {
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
    emit Traced(QStringLiteral("read %1 characters").arg(read.text.size()));
    return read;
}

bool SessionPort::CopyIsBrowsers() {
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

capture::CopyMarks SessionPort::MarksOfCopy() {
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
            emit Traced(QStringLiteral("marks: %1 not read").arg(html));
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
    emit Traced(
        QStringLiteral("marks: %1 bytes of HTML%2, %3")
            .arg(marks.html.size())
            .arg(marks.sourceUrl.empty() ? QString()
                                         : QStringLiteral(", from ") + FromU16(marks.sourceUrl))
            .arg(proven() ? QStringLiteral("source tab") : QStringLiteral("not a source tab")));
    return marks;
}

std::optional<std::string> SessionPort::SourceViewMarkup() {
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
        emit Traced(QStringLiteral("markup: not read"));
        return std::nullopt;
    }
    std::string markup = FlavourToUtf8(whole->bytes, kLimit);
    emit Traced(QStringLiteral("markup: %1 bytes in %2 ms")
                    .arg(markup.size())
                    .arg(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count()));
    return markup;
}

unsigned long SessionPort::BrowserPid() const {
    return wl_ ? wl_->BrowserPid() : (x_->browser ? x_->browser->pid : 0);
}

BrowserWorkMeter& SessionPort::Work() {
    return wl_ ? wl_->Work() : x_->work;
}

void SessionPort::SetTopmost(unsigned long own, bool on) {
    // Wayland lets no client keep its window above others: the window is brought forward at
    // the capture's end instead.
    if (wl_ || !own)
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

void SessionPort::BringOwnWindowForward(unsigned long own, unsigned long frontAtPress) {
    if (wl_) {
        wl_->BringOwnWindowForward();
        return;
    }
    if (own) {
        x_->Activate(own);
        return;
    }
    if (frontAtPress && x_->browser && frontAtPress != x_->browser->id &&
        x_->connection.Exists(frontAtPress))
        x_->Activate(frontAtPress);
}

unsigned long SessionPort::ActiveWindow() {
    if (!x_ || !x_->connection.WindowManagerRunning())
        return 0;
    return x_->connection.Cardinal(x_->connection.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW)
        .value_or(0);
}

} // namespace sclinux
