// Hotkey mode: no window of its own. Each capture goes to a new file in the save folder,
// named from the page's address and the time (or, with no folder, to the window), and a
// notification tells how it went and where the file is; a click on it opens the file. A
// capture that runs longer than a second shows a notification that it runs. What the user
// must know goes to standard error too, and a message box where no notification service is.
#pragma once

#include "View.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

class QMessageBox;

namespace sclinux {

class MainWindow;
class Notifier;

class HotkeySaver : public WindowlessView {
public:
    // `folder`: where the files go (none: `window` shows each capture); `notifier` may be
    // null (no notification service).
    HotkeySaver(std::optional<std::string> folder, MainWindow* window, Notifier* notifier);

    unsigned long OwnWindow() const override;
    void ShowText(const QString& text) override;
    QString ShownText() const override;
    void Started() override;
    void ShowProgress(const QString& status) override;
    void TellUser(const QString& message) override;
    void Finished(capture::Outcome outcome, const QString& address) override;

    void SetFolder(std::optional<std::string> folder) { folder_ = std::move(folder); }
    const std::optional<std::string>& Folder() const { return folder_; }
    // Runs after each file saved (the tray's last captures).
    void OnSaved(std::function<void(const QString&, const QString&, capture::Outcome)> saved) {
        saved_ = std::move(saved);
    }

private:
    void Notify(const QString& summary, const QString& body, std::function<void()> onClick = {});

    std::optional<std::string> folder_;
    MainWindow* window_;
    Notifier* notifier_;
    QPointer<QMessageBox> message_;
    QTimer running_;       // a second after the press: the "capturing" notification
    QString progress_;     // the capture's latest progress
    QString message_text_; // what the capture told the user, for its notification
    bool runningShown_ = false;
    bool capturing_ = false;
    std::function<void(const QString&, const QString&, capture::Outcome)> saved_;
};

} // namespace sclinux
