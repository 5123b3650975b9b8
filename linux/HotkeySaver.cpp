/*
 * Follows a capture from start to end and decides where its text and news go. With a folder, the
 * text is kept in text_ and Finished saves it as a file; without one, text and progress go to the
 * window. Started, ShowProgress, TellUser and Finished share the state of the one capture running:
 * the timer, the latest progress and the latest message, which Started resets. Notifications come
 * on top where there is a notifier, and messages and outcomes are printed as well.
 */
#include "HotkeySaver.h"

#include "MainWindow.h"
#include "Notifier.h"
#include "OneShot.h"
#include "SaveFile.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <ctime>

namespace sclinux {

namespace {
// The outcomes that leave a text worth keeping, even if it is doubtful; Finished saves the text or
// gives its size for these alone.
bool Captured(capture::Outcome outcome) {
    return outcome == capture::Outcome::Complete || outcome == capture::Outcome::MaybeIncomplete ||
           outcome == capture::Outcome::MaybeAltered;
}

QString Summary(capture::Outcome outcome) {
    switch (outcome) {
    case capture::Outcome::Complete:
        return QStringLiteral("Page source captured");
    case capture::Outcome::MaybeIncomplete:
        return QStringLiteral("Page source captured: may be incomplete");
    case capture::Outcome::MaybeAltered:
        return QStringLiteral("Page source captured: may be altered by the browser");
    case capture::Outcome::NothingCopied:
        return QStringLiteral("Nothing captured");
    case capture::Outcome::Cancelled:
        return QStringLiteral("Capture cancelled");
    }
    return {};
}
} // namespace

HotkeySaver::HotkeySaver(std::optional<std::string> folder, MainWindow* window, Notifier* notifier)
    : folder_(std::move(folder)), window_(window), notifier_(notifier) {
    // Fires once, a second after Started, so a capture that ends sooner shows no "Capturing"
    // notification: Finished stops the timer. The connection goes with running_, its sender, so
    // the lambda does not outlive the timer.
    running_.setSingleShot(true);
    running_.setInterval(1000);
    QObject::connect(&running_, &QTimer::timeout, [this] {
        runningShown_ = true;
        // Shows the latest progress with its first letter raised, "copying" as "Copying", or a
        // general sentence while none has come in.
        Notify(QStringLiteral("Capturing the page source…"),
               progress_.isEmpty() ? QStringLiteral("The browser is opening the page source.")
                                   : progress_.left(1).toUpper() + progress_.mid(1));
    });
}

void HotkeySaver::Notify(const QString& summary, const QString& body,
                         std::function<void()> onClick) {
    // Without a notifier the news is dropped here, so callers need no test of their own.
    if (notifier_)
        notifier_->Show(summary, body, QStringLiteral("text-html"), std::move(onClick));
}

// Gives 0 in folder mode even if a window exists, since the capture's text does not go there.
unsigned long HotkeySaver::OwnWindow() const {
    return !folder_ && window_ ? window_->OwnWindow() : 0;
}

void HotkeySaver::ShowText(const QString& text) {
    if (!folder_ && window_)
        window_->ShowText(text);
    else
        text_ = text;
}

// Reads from the same place that ShowText writes to.
QString HotkeySaver::ShownText() const {
    return !folder_ && window_ ? window_->ShownText() : text_;
}

void HotkeySaver::Started() {
    // Clears what the last capture left, so that an old message or progress cannot turn up in this
    // one's notifications.
    progress_.clear();
    message_text_.clear();
    runningShown_ = false;
    capturing_ = true;
    running_.start();
    if (!folder_ && window_)
        window_->Started();
}

void HotkeySaver::ShowProgress(const QString& status) {
    // Stored even before the timer fires, because the timer's notification shows the latest
    // status. After that, each status that is not empty updates the notification at once.
    progress_ = status;
    if (!folder_ && window_)
        window_->ShowProgress(status);
    if (runningShown_ && !status.isEmpty())
        Notify(QStringLiteral("Capturing the page source…"),
               status.left(1).toUpper() + status.mid(1));
}

void HotkeySaver::TellUser(const QString& message) {
    PrintLine(message);
    // A capture's own message goes into the notification at its end; any other (the hotkey
    // lost to a new keyboard map) is a notification of its own. Without a notification
    // service it is a message box.
    if (capturing_)
        message_text_ = message;
    if (notifier_) {
        if (!capturing_)
            Notify(QStringLiteral("SourceCapture"), message);
        return;
    }
    if (!folder_ && window_) {
        window_->TellUser(message);
        return;
    }
    // One box at a time: a new message closes the box before it. open() returns at once, so the
    // capture is not held up.
    if (message_)
        message_->close();
    auto* box = new QMessageBox(QMessageBox::Warning, "SourceCapture", message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    message_ = box;
    box->open();
}

void HotkeySaver::Finished(capture::Outcome outcome, const QString& address) {
    // Stopped first, so that no "Capturing" notification follows the final one.
    running_.stop();
    capturing_ = false;
    runningShown_ = false;
    // Takes the message and empties the field in one step, so that it is reported for this capture
    // alone.
    const QString told = std::exchange(message_text_, QString());
    const QString page = address.isEmpty() ? QStringLiteral("the page") : address;
    if (!folder_ && window_) {
        const QString text = window_->ShownText();
        window_->Finished(outcome, address);
        const QString line = OutcomeLine(outcome, address, text.size());
        if (!line.isEmpty())
            PrintLine(line);
        // The user knows of a cancelled capture, so it gets a printed line but no notification;
        // folder mode does the same below.
        if (outcome == capture::Outcome::Cancelled)
            return;
        QString body = Captured(outcome)
                           ? page + '\n' + Grouped(text.size()) +
                                 QStringLiteral(" characters, shown in the window (not saved)")
                           : told;
        if (Captured(outcome) && !told.isEmpty())
            body += '\n' + told;
        Notify(Summary(outcome), body, [this] { window_->Present(); });
        return;
    }

    const QString line = OutcomeLine(outcome, address, text_.size());
    // Nothing to save: the capture's own message says why, and the page's address stands in when
    // there was none.
    if (!Captured(outcome)) {
        if (!line.isEmpty())
            PrintLine(line);
        if (outcome == capture::Outcome::Cancelled)
            return;
        Notify(Summary(outcome), told.isEmpty() ? page : told);
        return;
    }
    const std::time_t now = std::time(nullptr);
    // The file name is made from the address, the local time and the two flags for a doubtful
    // text.
    std::tm local{};
    localtime_r(&now, &local);
    const std::string name =
        SaveNameFor(address.toStdString(), local, outcome == capture::Outcome::MaybeIncomplete,
                    outcome == capture::Outcome::MaybeAltered);
    const SaveResult saved = SaveNew(*folder_, name, text_.toUtf8().toStdString());
    const QString count = Grouped(text_.size()) + QStringLiteral(" characters");
    // An empty error means that the file was written. Otherwise the text would be lost with the
    // next capture, so the window takes it over if there is one; with neither window nor notifier,
    // TellUser brings up a message box.
    if (!saved.error.empty()) {
        PrintLine(line);
        const QString why =
            QStringLiteral("The page source was not saved in %1: %2.")
                .arg(QString::fromStdString(*folder_), QString::fromStdString(saved.error));
        PrintLine(why);
        // The text is kept: the window shows it and offers another place.
        Notify(QStringLiteral("Page source not saved"), page + '\n' + count + '\n' + why, [this] {
            if (window_)
                window_->Present();
        });
        if (window_)
            window_->TakeUnsaved(text_, outcome, address, why);
        else if (!notifier_)
            TellUser(why);
        return;
    }
    PrintLine(line + QStringLiteral(", saved to ") + QString::fromStdString(saved.path));
    const QString path = QString::fromStdString(saved.path);
    QString body = page + '\n' + count + '\n' + QStringLiteral("Saved to ") + path;
    if (!told.isEmpty())
        body += '\n' + told;
    // path is captured by value, because the click may come long after Finished has returned.
    Notify(Summary(outcome), body,
           [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    // Called last, and only after a successful save.
    if (saved_)
        saved_(path, address, outcome);
}

} // namespace sclinux
