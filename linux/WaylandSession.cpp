#include "WaylandSession.h"

#include "FlavourText.h"
#include "PipeReader.h"
#include "SwayIpc.h"
#include "WindowChoice.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>

// Xlib (by way of the finder's header, for ProcessExecutable) after Qt: its macros break Qt's.
#include "BrowserFinder.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace sclinux {

namespace {

// Each answer of the clipboard's owner gets 2 s: Firefox takes 0.6 s to start the HTML of a
// 10 MB copy. The whole markup of the shown copy gets 30 s in all (it takes 0.2 s at 10 MB).
constexpr int kSilenceMs = 2000;
constexpr auto kMarkupLimit = std::chrono::seconds(30);
constexpr std::size_t kWhole = std::size_t{1} << 31; // far beyond any page's text or markup

// The text flavours, best first: the browsers' UTF-8 text is byte-exact; Firefox's plain
// "text/plain" is ASCII with escapes.
constexpr const char* kTextFlavours[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                         "TEXT", "STRING"};
// The flavour that tells a source tab's copy, cheapest first: Firefox's context of the
// selection (about 100 bytes), else the start of the HTML (Chromium's source view is a table of
// "line-content" cells).
constexpr const char* kMarkFlavours[] = {"text/_moz_htmlcontext", "text/html"};
constexpr const char* kUrlFlavours[] = {"chromium/x-source-url", "text/x-moz-url-priv"};

const char* FirstOffered(const std::vector<std::string>& offered, auto& wanted) {
    for (const char* name : wanted)
        if (std::find(offered.begin(), offered.end(), name) != offered.end())
            return name;
    return nullptr;
}

} // namespace

struct WaylandSession::Read {
    std::uint64_t serial = 0;
    std::vector<std::string> flavours;
    std::vector<PipeRead> pipes;
    int text = -1, marks = -1, url = -1; // indexes into pipes, -1: not offered
    std::string textFlavour, marksFlavour;
};

WaylandSession::WaylandSession(std::vector<std::string> names,
                               std::function<void(const QString&)> trace)
    : names_(std::move(names)), trace_(std::move(trace)) {
    if (auto missing = desktop_.Missing(); !missing.empty())
        throw std::runtime_error("the Wayland compositor does not offer " + missing.front());
    desktop_.OnSelection([this] { SelectionAnnounced(); });
    desktop_.Start();
    notifier_ = new QSocketNotifier(desktop_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Dispatch(); });
}

WaylandSession::~WaylandSession() = default;

void WaylandSession::Dispatch() {
    if (!desktop_.Dispatch()) {
        trace_(QStringLiteral("the Wayland compositor closed the connection"));
        notifier_->setEnabled(false);
    }
}

void WaylandSession::SelectionAnnounced() {
    cleared_ = false;
    const Selection& selection = desktop_.CurrentSelection();
    auto read = std::make_shared<Read>();
    read->serial = selection.serial;
    read->flavours = selection.flavours;
    auto receive = [&](const char* flavour, std::size_t limit) {
        PipeRead pipe;
        pipe.fd = desktop_.Receive(selection.serial, flavour);
        pipe.limit = limit;
        read->pipes.push_back(std::move(pipe));
        return static_cast<int>(read->pipes.size()) - 1;
    };
    if (const char* text = FirstOffered(selection.flavours, kTextFlavours)) {
        read->textFlavour = text;
        read->text = receive(text, kWhole);
        if (const char* marks = FirstOffered(selection.flavours, kMarkFlavours)) {
            read->marksFlavour = marks;
            read->marks = receive(marks, 2 * capture::kMarksHtmlLimit);
        }
        if (const char* url = FirstOffered(selection.flavours, kUrlFlavours))
            read->url = receive(url, 4096);
    }
    QStringList flavours;
    for (const std::string& f : selection.flavours)
        flavours << QString::fromStdString(f);
    trace_(QStringLiteral("clipboard: selection %1 (%2)")
               .arg(selection.serial)
               .arg(selection.empty ? QStringLiteral("empty") : flavours.join(QLatin1Char(' '))));
    QPointer<WaylandSession> self(this);
    auto ended = [self, read] {
        if (self)
            self->ReadEnded(read);
    };
    if (read->pipes.empty()) {
        QMetaObject::invokeMethod(this, ended, Qt::QueuedConnection);
        return;
    }
    // The owner writes into the pipes as its own loop serves them; the window goes on.
    std::thread([read, ended] {
        ReadPipes(read->pipes, kSilenceMs);
        if (QCoreApplication* app = QCoreApplication::instance()) // none once the program ends
            QMetaObject::invokeMethod(app, ended, Qt::QueuedConnection);
    }).detach();
}

void WaylandSession::ReadEnded(std::shared_ptr<Read> read) {
    if (read->serial != desktop_.CurrentSelection().serial)
        return; // a newer selection is being read: its end is the change
    read_ = std::move(read);
    if (read_->text >= 0) {
        const PipeRead& text = read_->pipes[read_->text];
        trace_(QStringLiteral("clipboard: read %1 bytes of %2%3")
                   .arg(text.bytes.size())
                   .arg(QString::fromStdString(read_->textFlavour))
                   .arg(text.whole ? QString() : QStringLiteral(", not whole")));
    }
    if (changed_)
        changed_();
}

const Toplevel* WaylandSession::BrowserToplevel() const {
    if (!browser_)
        return nullptr;
    for (const Toplevel& t : desktop_.Toplevels())
        if (t.id == browser_->id)
            return &t;
    return nullptr;
}

bool WaylandSession::FindBrowser() {
    Dispatch();
    const auto sway = SwayWindows();
    std::vector<WaylandWindow> windows;
    for (const Toplevel& t : desktop_.Toplevels()) {
        WaylandWindow w{t.id, t.appId, t.activated, t.activatedAt, 0, {}};
        if (sway)
            w.pid = SwayPidOf(*sway, t.appId, t.title);
        if (w.pid)
            w.executable = ProcessExecutable(w.pid);
        windows.push_back(std::move(w));
    }
    browser_ = ChooseBrowserToplevel(windows, names_);
    if (browser_)
        trace_(QStringLiteral("browser: app id %1, pid %2%3")
                   .arg(QString::fromStdString(browser_->appId))
                   .arg(browser_->pid)
                   .arg(sway ? QString() : QStringLiteral(" (no sway IPC)")));
    return browser_.has_value();
}

bool WaylandSession::TitlesViewSource() const {
    if (!browser_)
        return false;
    return sclinux::TitlesViewSource(browser_->executable.empty() ? browser_->appId
                                                                  : browser_->executable);
}

void WaylandSession::BringBrowserForward() {
    if (!browser_)
        return;
    trace_(QStringLiteral("bring the browser forward"));
    desktop_.Activate(browser_->id);
}

bool WaylandSession::BrowserInFront() {
    Dispatch();
    const Toplevel* t = BrowserToplevel();
    return t && t->activated;
}

std::optional<std::string> WaylandSession::BrowserTitle() {
    const Toplevel* t = BrowserToplevel();
    if (!t)
        return std::nullopt;
    return t->title;
}

bool WaylandSession::Play(capture::Shortcut shortcut) {
    // What the compositor said last decides: keys go out only while the browser has the focus.
    if (!BrowserInFront())
        return false;
    return desktop_.Play(shortcut);
}

void WaylandSession::ClearClipboard() {
    // Until the compositor announces the empty selection, what it held before is gone for us.
    clearedSerial_ = desktop_.CurrentSelection().serial;
    cleared_ = true;
    desktop_.ClearSelection();
}

capture::ClipboardRead WaylandSession::ReadClipboard() {
    capture::ClipboardRead result;
    const Selection& selection = desktop_.CurrentSelection();
    if ((cleared_ && selection.serial == clearedSerial_) || selection.empty) {
        result.kind = capture::ClipboardRead::NoText;
        return result;
    }
    if (!read_ || read_->serial != selection.serial) {
        result.kind = capture::ClipboardRead::Pending; // its end is a change of its own
        return result;
    }
    if (read_->text < 0) {
        result.kind = capture::ClipboardRead::NoText;
        return result;
    }
    const PipeRead& text = read_->pipes[read_->text];
    if (!text.whole) {
        result.kind = capture::ClipboardRead::Unreadable;
        return result;
    }
    result.kind = capture::ClipboardRead::Text;
    result.text = QString::fromUtf8(text.bytes.data(), static_cast<qsizetype>(text.bytes.size()))
                      .toStdU16String();
    return result;
}

bool WaylandSession::CopyIsBrowsers() {
    // The protocol names no owner of a selection: the browser's copies are known by the
    // flavours that only that browser offers.
    const Selection& selection = desktop_.CurrentSelection();
    if (!browser_ || selection.empty || (cleared_ && selection.serial == clearedSerial_))
        return false;
    const bool chromium = TitlesViewSource();
    return std::any_of(
        selection.flavours.begin(), selection.flavours.end(), [chromium](const std::string& f) {
            return chromium ? f.starts_with("chromium/")
                            : f.starts_with("text/_moz_") || f == "text/x-moz-url-priv";
        });
}

capture::CopyMarks WaylandSession::MarksOfCopy() {
    capture::CopyMarks marks;
    if (!read_ || read_->serial != desktop_.CurrentSelection().serial || read_->marks < 0)
        return marks;
    const PipeRead& html = read_->pipes[read_->marks];
    // A flavour offered and not read leaves the copy's origin unknown, not a page's: no marks.
    if (html.failed) {
        trace_(
            QStringLiteral("marks: %1 not read").arg(QString::fromStdString(read_->marksFlavour)));
        return marks;
    }
    marks.html = FlavourToUtf8(html.bytes, capture::kMarksHtmlLimit);
    if (read_->url >= 0 && !read_->pipes[read_->url].failed)
        marks.sourceUrl =
            QString::fromStdString(FirstLine(FlavourToUtf8(read_->pipes[read_->url].bytes, 4096)))
                .toStdU16String();
    trace_(QStringLiteral("marks: %1 bytes of %2")
               .arg(marks.html.size())
               .arg(QString::fromStdString(read_->marksFlavour)));
    return marks;
}

std::optional<std::string> WaylandSession::SourceViewMarkup() {
    if (!CopyIsBrowsers())
        return std::nullopt;
    const Selection& selection = desktop_.CurrentSelection();
    if (std::find(selection.flavours.begin(), selection.flavours.end(), "text/html") ==
        selection.flavours.end())
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    auto pipes = std::make_shared<std::vector<PipeRead>>();
    pipes->emplace_back();
    pipes->back().fd = desktop_.Receive(selection.serial, "text/html");
    pipes->back().limit = kWhole;
    // Read on a thread of its own, so that an owner that stops writing holds the window for
    // the bound at most (the thread ends by itself once the owner has been silent for 2 s).
    std::packaged_task<void()> task([pipes] { ReadPipes(*pipes, kSilenceMs); });
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    if (done.wait_for(kMarkupLimit) != std::future_status::ready || !(*pipes)[0].whole) {
        trace_(QStringLiteral("markup: not read"));
        return std::nullopt;
    }
    std::string markup = FlavourToUtf8((*pipes)[0].bytes, kWhole);
    trace_(QStringLiteral("markup: %1 bytes in %2 ms")
               .arg(markup.size())
               .arg(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count()));
    return markup;
}

void WaylandSession::BringOwnWindowForward() {
    Dispatch();
    const std::string own = QCoreApplication::applicationName().toLower().toStdString();
    const auto sway = SwayWindows();
    for (const Toplevel& t : desktop_.Toplevels()) {
        if (t.appId != own)
            continue;
        if (sway && SwayPidOf(*sway, t.appId, t.title) != static_cast<unsigned long>(getpid()))
            continue; // another instance's window
        desktop_.Activate(t.id);
        return;
    }
}

} // namespace sclinux
