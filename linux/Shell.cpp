/*
 * Passes the capture core's requests to the session, the view and the trace, and turns what they
 * signal into events for the core. A capture starts in Press, from the button or the released
 * hotkey, and then moves on by the wakes asked for through WakeAt and by clipboard changes, until
 * Finished. The core's events go in through Dispatch, which drains the X connection after each.
 * The view may be absent, so its uses are guarded. The address and last message gathered on the
 * way are handed over at the end.
 */
#include "Shell.h"

#include "BrowserFinder.h"
#include "BrowserWorkMeter.h"
#include "LineBreaks.h"
#include "SaveFile.h"

#include "capture/Messages.h"

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <utility>

namespace sclinux {

namespace {

// QChar and char16_t are both one UTF-16 unit, so the pointer can be reinterpreted. QString copies
// the text, and the view need not outlive the call.
QString FromU16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

std::vector<std::string> BrowserNames(const std::optional<std::string>& browser) {
    return browser ? std::vector<std::string>{*browser} : DefaultBrowserNames();
}

} // namespace

// Members are made in the order the header declares them: hotkey_ holds a reference to session_
// and must follow it. wake_ and view_ come after capture_, so the core's constructor must not call
// back into the shell.
Shell::Shell(const Options& options, bool wayland, std::string sessionNote)
    : options_(options), sessionNote_(std::move(sessionNote)), trace_(options.report),
      session_(BrowserNames(options.browser), options.hotkey, wayland),
      capture_(std::make_unique<capture::Capture>(*this)) {
    // Each WakeAt asks for one wake only. Qt's default coarse timer may be off by 5 percent, 10 ms
    // in a wait of 200, which the precise type avoids.
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(
        &wake_, &QTimer::timeout, this, [this] { Dispatch([this] { capture_->Wake(); }); });
    connect(&session_, &SessionPort::ClipboardChanged, this,
            [this] { Dispatch([this] { capture_->ClipboardChanged(); }); });
    connect(&session_, &SessionPort::Traced, &trace_, &CaptureTrace::Note);
    connect(&session_, &SessionPort::KeyMissing, this, [this](const QString& message) {
        // The user is told once a capture, and the capture goes on as with keys that the
        // browser did not take.
        if (!std::exchange(keyErrorTold_, true))
            TellUser(message.toStdU16String());
    });
    connect(&session_, &SessionPort::HotkeyDown, &hotkey_, &HotkeyWatch::Down);
    connect(&session_, &SessionPort::KeyboardMapChanged, &hotkey_, &HotkeyWatch::MapChanged);
    connect(&hotkey_, &HotkeyWatch::Traced, &trace_, &CaptureTrace::Note);
    connect(&hotkey_, &HotkeyWatch::Tell, this, &Shell::TellAsIs);
    connect(&hotkey_, &HotkeyWatch::Released, this, &Shell::HotkeyReleased);
    connect(&hotkey_, &HotkeyWatch::DesktopAnswered, this,
            [this](const QString& message, bool bound) {
                // Looked up when the answer comes, so the callback may be set after construction
                // or not at all.
                if (desktopHotkey_)
                    desktopHotkey_(message, bound);
            });
}

Shell::~Shell() = default;

std::string Shell::GrabHotkey() {
    return hotkey_.Grab(options_.hotkey);
}

// options_ follows only when there is no error, so after a refusal HotkeyText still names the
// earlier hotkey.
std::string Shell::ChangeHotkey(const Hotkey& hotkey) {
    std::string error = hotkey_.Change(hotkey);
    if (error.empty())
        options_.hotkey = hotkey;
    return error;
}

// The name is kept in options_ as well as given to the session, because TellUser puts it into the
// message for a browser not found.
void Shell::ChangeBrowser(const std::optional<std::string>& browser) {
    options_.browser = browser;
    session_.SetNames(BrowserNames(browser));
}

// Goes around TellUser, so a hotkey message neither gets the browser wording nor uses up a session
// note that is due.
void Shell::TellAsIs(const QString& message) {
    lastMessage_ = message;
    if (view_)
        view_->TellUser(message);
}

// Press comes first because it starts the trace that this note belongs to.
void Shell::HotkeyReleased(std::chrono::steady_clock::time_point downAt) {
    Press();
    trace_.Note(
        QStringLiteral("hotkey pressed %1 ms before the press")
            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(trace_.PressedAt() - downAt)
                     .count()));
}

void Shell::Dispatch(const std::function<void()>& event) {
    // The event goes first, since its own calls to the X server may queue the events that Drain
    // then handles. A signal sent from Drain may enter Dispatch again before the outer call
    // returns.
    event();
    session_.Drain();
}

void Shell::Press() {
    std::string missing = session_.MissingKeys();
    if (!missing.empty()) {
        // Sending a different key than the one meant could do anything in the browser.
        TellUser(QString::fromStdString(missing).toStdU16String());
        // The core has not been started at this point and will not report an end, so the shell
        // does it.
        Finished(capture::Outcome::NothingCopied);
        return;
    }
    // What the last capture left is cleared before the core's Press, which may call back into the
    // shell at once.
    keyErrorTold_ = false;
    trace_.Start();
    lastMessage_.clear();
    address_.clear();
    frontAtPress_ = 0;
    // Asked only when the view has no window of its own. In the other cases 0 stays, meaning that
    // there is no window to go back to.
    if (view_ && !view_->OwnWindow())
        frontAtPress_ = session_.ActiveWindow();
    if (view_)
        view_->Started();
    noteDue_ = false;
    trace_.Note("press");
    Dispatch([this] { capture_->Press(); });
}

void Shell::Cancel() {
    Dispatch([this] { capture_->Cancel(); });
}

bool Shell::FindBrowser() {
    const bool found = session_.FindBrowser();
    // Set anew by each search, so a later search that succeeds withdraws the note.
    noteDue_ = !found && !sessionNote_.empty();
    return found;
}

void Shell::BringBrowserForward() {
    // Our window is passed only while it is to stay on top; 0 means there is nothing to put back
    // over the browser.
    session_.BringBrowserForward(topmost_ && view_ ? view_->OwnWindow() : 0);
}

bool Shell::BrowserInFront() {
    QString seen;
    // With the trace off, the null pointer spares the session the description.
    const bool inFront = session_.BrowserInFront(trace_.On() ? &seen : nullptr);
    trace_.Focus(seen);
    return inFront;
}

std::optional<std::u16string> Shell::BrowserTitle() {
    auto title = session_.BrowserTitle();
    if (!title)
        return std::nullopt;
    // Bytes that are not valid UTF-8 become replacement characters, so a damaged title still gives
    // a text.
    QString text = QString::fromUtf8(title->data(), static_cast<qsizetype>(title->size()));
    trace_.Title(text);
    return text.toStdU16String();
}

bool Shell::TitlesViewSource() {
    return session_.TitlesViewSource();
}

capture::LeaveFields Shell::FieldsBeforeViewSource() {
    // Measured: Firefox's inputs take Ctrl+U for "delete to the start of the line", and so does
    // its address bar; Chromium's editable elements take it for underline, and its address
    // bar opens the source.
    return TitlesViewSource() ? capture::LeaveFields::AddressBar
                              : capture::LeaveFields::PageDocument;
}

// The address is read before the keys go out. A title that cannot be read or holds no address
// leaves address_ as it was, which is empty from Press on unless an earlier Ctrl+A filled it.
bool Shell::Play(capture::Shortcut shortcut) {
    // Indexed by the value of capture::Shortcut, so the names must keep that enum's order. A value
    // beyond the sixth would read past the end.
    static const char* const kNames[] = {"Ctrl+U", "Ctrl+A", "Ctrl+C", "Ctrl+F4", "Ctrl+L", "F6"};
    trace_.Note(kNames[static_cast<int>(shortcut)]);
    // Ctrl+A goes only while the source tab shows, and its title carries the page's address.
    if (shortcut == capture::Shortcut::SelectAll)
        if (auto title = session_.BrowserTitle())
            if (std::string address = PageAddressFromTitle(*title); !address.empty())
                address_ = QString::fromStdString(address);
    return session_.Play(shortcut);
}

void Shell::ClearClipboard() {
    session_.ClearClipboard();
}

capture::ClipboardRead Shell::ReadClipboard() {
    return session_.ReadClipboard();
}

bool Shell::CopyIsBrowsers() {
    return session_.CopyIsBrowsers();
}

capture::CopyMarks Shell::MarksOfCopy() {
    return session_.MarksOfCopy();
}

std::optional<std::string> Shell::SourceViewMarkup() {
    return session_.SourceViewMarkup();
}

void Shell::MarkBrowserWork() {
    const auto start = std::chrono::steady_clock::now();
    const unsigned long pid = session_.BrowserPid();
    BrowserWorkMeter& meter = session_.Work();
    meter.Mark(static_cast<int>(pid));
    // This first sample serves the trace only: it shows which processes the mark found and what
    // reading them cost.
    const WorkSample sample = meter.Sample();
    trace_.WorkMarked(Now(), sample.fresh, sample.processes);
    using namespace std::chrono;
    // The time is taken in microseconds and divided as a fraction, so 2345 shows as 2.345 ms and
    // not as 2.
    trace_.Note(
        sample.known
            ? QStringLiteral("work: %1 helper processes of pid %2 (%3 ms to read)")
                  .arg(sample.processes)
                  .arg(pid)
                  .arg(duration_cast<microseconds>(steady_clock::now() - start).count() / 1000.0)
            : QStringLiteral("work: not known"));
}

capture::BrowserWork Shell::SampleBrowserWork() {
    const WorkSample sample = session_.Work().Sample();
    // Read once for the whole run. sysconf answers -1 on failure, and the test below then reports
    // the work as not known before anything is divided by it.
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    capture::BrowserWork work;
    work.known = sample.known && ticksPerSecond > 0;
    if (!work.known)
        return work;
    // Multiplied before dividing, to keep the fractions of a second: 7 ticks at 100 a second give
    // 70 ms, where dividing first would give 0.
    work.cpu = static_cast<capture::Millis>(sample.ticks * 1000 /
                                            static_cast<std::uint64_t>(ticksPerSecond));
    work.fresh = sample.fresh;
    // The waiting time is optional; without it, work.waited keeps its initial value. Nanoseconds
    // are cut to whole milliseconds, so 2,500,000 gives 2.
    if (sample.waitedNs)
        work.waited = static_cast<capture::Millis>(*sample.waitedNs / 1'000'000);
    work.networkRead = sample.networkRead;
    trace_.Work(Now(), work, sample.processes, capture_->RulesInUse());
    return work;
}

void Shell::ShowText(std::u16string text) {
    NormalizeToLf(text);
    if (view_)
        view_->ShowText(FromU16(text));
    trace_.Note(QStringLiteral("shown %1 characters").arg(text.size()));
    // With a view, the trace gets the text as the view gives it back, so a change made on the way
    // into the text box is visible there. With the trace off, the whole text is not converted for
    // nothing.
    trace_.Shown(!trace_.On() ? QByteArray()
                 : view_      ? view_->ShownText().toUtf8()
                              : FromU16(text).toUtf8());
}

void Shell::SetTopmost(bool on) {
    // Remembered because BringBrowserForward needs it later to decide whether our window goes back
    // over the browser.
    topmost_ = on;
    session_.SetTopmost(view_ ? view_->OwnWindow() : 0, on);
}

void Shell::BringOwnWindowForward() {
    session_.BringOwnWindowForward(view_ ? view_->OwnWindow() : 0, frontAtPress_);
}

void Shell::ShowProgress(std::u16string_view status) {
    if (view_)
        view_->ShowProgress(FromU16(status));
}

void Shell::TellUser(std::u16string_view message) {
    lastMessage_ = FromU16(message);
    // Only the core's message for a missing browser is replaced, and only when one was named. The
    // single arg call fills all three places of %1.
    if (options_.browser && message == capture::kNoBrowser)
        lastMessage_ = QStringLiteral("No window of %1 was found (--browser %1). Open the page "
                                      "in %1, then try again.")
                           .arg(QString::fromStdString(*options_.browser));
    // Comes after the replacement above, which would otherwise overwrite the note. The exchange
    // clears the flag, so later messages of the capture go without it.
    if (std::exchange(noteDue_, false))
        lastMessage_ += QStringLiteral("\n\n") + QString::fromStdString(sessionNote_);
    if (view_)
        view_->TellUser(lastMessage_);
}

void Shell::Finished(capture::Outcome outcome) {
    // The trace goes before the view: a view that started the next capture from its Finished would
    // have Press clear the message and the address.
    trace_.Finish(outcome, lastMessage_, address_);
    if (view_)
        view_->Finished(outcome, address_);
}

capture::Millis Shell::Now() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set. Its values mean something only
    // against each other, and WakeAt expects times on this same scale.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Shell::WakeAt(capture::Millis at) {
    // A time already past gives 0, which wakes the core from the event loop and not within this
    // call. The upper limit of a day, 86,400,000 ms, fits an int; a later time wakes early.
    // Starting a running timer replaces the wake that was pending.
    capture::Millis wait = at - Now();
    wake_.start(static_cast<int>(std::clamp<capture::Millis>(wait, 0, 24 * 3600 * 1000)));
}

} // namespace sclinux
