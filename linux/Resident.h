// SourceCapture as it stays on the desktop (the window mode and the hotkey mode): the window,
// the tray icon, the notifications, the settings and the single instance, around one shell.
#pragma once

#include "CommandLine.h"
#include "Settings.h"

#include "capture/Port.h"

#include <QObject>
#include <QString>

#include <memory>

class QSettings;

namespace sclinux {

class HotkeySaver;
class MainWindow;
class Notifier;
class Shell;
class SingleInstance;
class Tray;

class Resident : public QObject {
    Q_OBJECT
public:
    // `instance` is the socket that a later start asks; `settingsNote` what was wrong with the
    // stored settings (told once the program runs).
    Resident(Shell& shell, Options options, std::unique_ptr<QSettings> settings,
             const QString& instance);
    ~Resident() override;

    // Grabs the hotkey, shows the window (window mode) and the tray icon; the exit status
    // when it cannot run (the hotkey mode's hotkey taken), else nothing and the event loop
    // runs. `folderNote`: why the settings' save folder was left out, for the user.
    std::optional<int> Start(const QString& notes);

private:
    QString Answer(const QString& request);
    void CaptureNow();
    // What the desktop said of its hotkey (on Wayland), for the user.
    void DesktopHotkey(const QString& message, bool bound);
    void OpenSettings();
    QString ApplySettings(const StoredSettings& chosen);
    void Saved(const QString& path, const QString& address, capture::Outcome outcome);
    void Quit();
    void Tell(const QString& message);
    QString Describe() const;

    Shell& shell_;
    Options options_;
    std::unique_ptr<QSettings> settings_;
    StoredSettings stored_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<HotkeySaver> saver_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<SingleInstance> instance_;
    QString instancePath_;
};

} // namespace sclinux
