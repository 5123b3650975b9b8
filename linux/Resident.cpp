/*
 * Keeps the program on the desktop and wires its parts around one shell. Start builds the window,
 * in hotkey mode also the saver and notifier, and makes one of them the shell's view; then come
 * the single instance, the hotkey and the tray. Requests from the tray or a second start end in
 * the same few methods, such as CaptureNow and Quit. stored_ is the settings in use: ApplySettings
 * replaces it and Saved adds to its recent list.
 */
#include "Resident.h"

#include "HotkeySaver.h"
#include "MainWindow.h"
#include "Notifier.h"
#include "OneShot.h"
#include "SettingsDialog.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "Tray.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <unistd.h>

namespace sclinux {

namespace {
QString OutcomeWords(capture::Outcome outcome) {
    switch (outcome) {
    case capture::Outcome::MaybeIncomplete:
        return QStringLiteral("may be incomplete");
    case capture::Outcome::MaybeAltered:
        return QStringLiteral("may be altered by the browser");
    default:
        return QStringLiteral("complete");
    }
}
} // namespace

Resident::Resident(Shell& shell, Options options, std::unique_ptr<QSettings> settings,
                   const QString& instance)
    : shell_(shell), options_(std::move(options)), settings_(std::move(settings)),
      instancePath_(instance) {
    stored_ = LoadSettings(*settings_);
}

Resident::~Resident() {
    // The shell is held by reference and outlives this object, while its view is window_ or
    // saver_, which are destroyed right after this body. Without this the shell would keep a
    // dangling pointer.
    shell_.SetView(nullptr);
}

QString Resident::Describe() const {
    const QString hotkey = QString::fromStdString(shell_.HotkeyText());
    // Three cases in order: the program holds the hotkey itself, the desktop holds it for the
    // hotkey mode, or the button is what remains. The tooltip, the console lines and the answers
    // to a second start all take their words from here, so it reads the shell's present state each
    // time.
    QString what = shell_.HotkeyHeld()
                       ? hotkey + QStringLiteral(" captures the page of the browser in front")
                   : options_.hotkeyMode && shell_.HotkeyIsDesktops()
                       ? QStringLiteral("a key bound in the desktop to run sourcecapture "
                                        "--capture-now captures the page of the browser in front")
                       : QStringLiteral("its Capture button captures");
    if (saver_ && saver_->Folder())
        what += QStringLiteral(" and saves it in ") + QString::fromStdString(*saver_->Folder());
    return what;
}

void Resident::Tell(const QString& message) {
    PrintLine(QStringLiteral("sourcecapture: ") + message);
    // The saver exists in hotkey mode alone and then speaks for the program; otherwise the window
    // does. Standard error gets the message in both cases.
    if (saver_)
        saver_->TellUser(message);
    else if (window_)
        window_->TellUser(message);
}

std::optional<int> Resident::Start(const QString& notes) {
    window_ = std::make_unique<MainWindow>(shell_);
    window_->SetSaveFolder(stored_.saveDir);
    window_->OnSaved([this](const QString& path, const QString& address, capture::Outcome o) {
        Saved(path, address, o);
    });
    const bool hotkeyMode = options_.hotkeyMode;
    if (hotkeyMode) {
        notifier_ = std::make_unique<Notifier>();
        if (!notifier_->Available()) {
            PrintLine(QStringLiteral("sourcecapture: no notification service answers on the "
                                     "session bus; messages come as message boxes"));
            notifier_.reset();
        }
        window_->ShowAtCaptureEnd();
        // The saver keeps working with the window and the notifier, of which the latter is null
        // when no service answered. Both are declared before saver_ in the class, so they are
        // destroyed after it; keep that order.
        saver_ = std::make_unique<HotkeySaver>(options_.saveDir, window_.get(), notifier_.get());
        saver_->OnSaved([this](const QString& path, const QString& address, capture::Outcome o) {
            Saved(path, address, o);
        });
        shell_.SetView(saver_.get());
    } else {
        shell_.SetView(window_.get());
    }

    // The hotkey of this user and display is grabbed by this program alone: a second start
    // asks this one instead (see main).
    instance_ = std::make_unique<SingleInstance>(
        instancePath_, [this](const QString& request) { return Answer(request); });
    // Failing to listen does not stop the program: captures work, but a later start cannot reach
    // this one.
    if (QString error = instance_->Listen(); !error.isEmpty())
        PrintLine(
            QStringLiteral("sourcecapture: a second start cannot find this one (%1)").arg(error));

    // Set before GrabHotkey, so that no answer of the desktop can come without a receiver. The
    // tray is not built yet at this point, which is why DesktopHotkey tests tray_.
    shell_.OnDesktopHotkey(
        [this](const QString& message, bool bound) { DesktopHotkey(message, bound); });
    const std::string grab = shell_.GrabHotkey();
    // On Wayland a binding of the desktop's hands the press over (--capture-now): the hotkey
    // mode waits for it as for its own hotkey.
    if (!grab.empty() && hotkeyMode && !shell_.HotkeyIsDesktops()) {
        // Without its hotkey the hotkey mode has no purpose, so it ends here with status 1, before
        // a tray icon appears. The window mode goes on, since its button still captures.
        PrintLine(QStringLiteral("sourcecapture: ") + QString::fromStdString(grab));
        return 1;
    }

    TrayActions actions;
    actions.captureNow = [this] { CaptureNow(); };
    actions.showWindow = [this] { window_->Present(); };
    actions.settings = [this] { OpenSettings(); };
    actions.quit = [this] { Quit(); };
    tray_ = std::make_unique<Tray>(std::move(actions));
    tray_->SetRecent(stored_.recent);
    tray_->SetToolTip(QStringLiteral("SourceCapture: ") + Describe());
    // The answer is kept for the message below; the icon is shown either way.
    const bool trayThere = Tray::Available();
    tray_->Show();

    if (hotkeyMode) {
        // The program waits for the hotkey with no window, and a window it showed may close.
        QApplication::setQuitOnLastWindowClosed(false);
        // A grab error that gets this far means that the desktop handles the hotkey, as the other
        // case has returned above; it is printed as information.
        if (!grab.empty())
            PrintLine(QStringLiteral("sourcecapture: ") + QString::fromStdString(grab));
        PrintLine(QStringLiteral("sourcecapture: ") + Describe() +
                  (saver_->Folder() ? QString()
                                    : QStringLiteral(" and shows it in SourceCapture's window")));
        if (!trayThere)
            PrintLine(QStringLiteral("sourcecapture: there is no tray to show SourceCapture's "
                                     "icon in; it keeps waiting for %1 (sourcecapture --quit "
                                     "ends it)")
                          .arg(QString::fromStdString(shell_.HotkeyText())));
    } else {
        window_->show();
        if (!grab.empty() && shell_.HotkeyIsDesktops())
            DesktopHotkey(QString::fromStdString(grab), false);
        else if (!grab.empty())
            QTimer::singleShot(0, window_.get(), [this, grab] {
                window_->TellUser(QString::fromStdString(grab) +
                                  QStringLiteral(" The Capture button still captures."));
            });
    }
    // Told from the event loop, after Start has returned, so that a message box cannot hold up the
    // start. The same goes for the hotkey message above.
    if (!notes.isEmpty())
        QTimer::singleShot(0, this, [this, notes] { Tell(notes); });
    return std::nullopt;
}

void Resident::DesktopHotkey(const QString& message, bool bound) {
    // On Wayland the window says it in its status line, which blocks nothing; the hotkey mode
    // has no window to say it in, so a refusal is told as any message is.
    PrintLine(QStringLiteral("sourcecapture: ") + message);
    if (!options_.hotkeyMode)
        window_->SetNote(message +
                         (bound ? QString() : QStringLiteral(" The Capture button captures.")));
    else if (!bound)
        Tell(message);
    if (tray_)
        tray_->SetToolTip(QStringLiteral("SourceCapture: ") + Describe());
}

QString Resident::Answer(const QString& request) {
    const QString who = QStringLiteral("SourceCapture already runs (process %1)").arg(getpid());
    if (request == QLatin1String("quit")) {
        // Put off to the event loop so that this method can return its answer first; quitting here
        // would end the program with the second start still waiting. The capture request is put
        // off in the same way.
        QTimer::singleShot(0, this, [this] { Quit(); });
        return who + QStringLiteral(" and was asked to end.");
    }
    if (request == QLatin1String("capture")) {
        QTimer::singleShot(0, this, [this] { CaptureNow(); });
        return who + QStringLiteral(": it captures the page now.");
    }
    if (request == QLatin1String("show")) {
        window_->Present();
        return who + QStringLiteral(": its window is shown; ") + Describe() + '.';
    }
    // Any other request, an empty one included, changes nothing and gets the description alone.
    return who + QStringLiteral(": ") + Describe() + QStringLiteral("; nothing else was started.");
}

void Resident::CaptureNow() {
    // The tray's menu has just closed: the browser that was in front before it still is.
    shell_.Press();
}

void Resident::OpenSettings() {
    // Allows one dialog at a time. The pointer turns null by itself when the closed dialog is
    // deleted, so the next call builds a new one.
    static QPointer<SettingsDialog> open;
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    // The dialog hands the chosen settings to ApplySettings, whose result is the reason for a
    // refusal, or empty once they are in force. In hotkey mode it gets no parent, since the main
    // window is usually hidden.
    auto* dialog = new SettingsDialog(
        stored_, QString::fromStdString(shell_.HotkeyText()),
        [this](const StoredSettings& chosen) { return ApplySettings(chosen); },
        options_.hotkeyMode ? nullptr : window_.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    open = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QString Resident::ApplySettings(const StoredSettings& chosen) {
    // An empty field means the default hotkey. Everything up to the hotkey change just checks, so
    // a refusal leaves the settings, the shell and the file as they were.
    const QString keys =
        chosen.hotkey.isEmpty() ? QString::fromLatin1(kDefaultHotkey) : chosen.hotkey;
    const ParsedHotkey hotkey = ParseHotkey(keys.toStdString());
    if (!hotkey.hotkey)
        return QStringLiteral("%1 cannot be the hotkey: %2")
            .arg(keys, QString::fromStdString(hotkey.error));
    if (!chosen.saveDir.isEmpty())
        if (std::string problem = FolderProblem(chosen.saveDir.toStdString()); !problem.empty())
            return QStringLiteral("The save folder %1 cannot take the captures: %2.")
                .arg(chosen.saveDir, QString::fromStdString(problem));
    if (chosen.browser.contains('/'))
        return QStringLiteral("The browser is an executable's name (such as chromium), not a "
                              "path.");
    // The hotkey last: once it is taken, nothing else can be refused.
    if (hotkey.hotkey->text != shell_.HotkeyText() || !shell_.HotkeyHeld())
        if (std::string error = shell_.ChangeHotkey(*hotkey.hotkey); !error.empty())
            return QString::fromStdString(error) +
                   QStringLiteral(" The hotkey stays %1.")
                       .arg(QString::fromStdString(shell_.HotkeyText()));

    StoredSettings next = chosen;
    // Stores the parser's spelling of the hotkey, not the user's, as that is the text compared
    // with the shell's on the next change.
    next.hotkey = QString::fromStdString(hotkey.hotkey->text);
    // The recent list comes from stored_, not from the dialog: a capture saved while the dialog
    // was open would otherwise drop out.
    next.recent = stored_.recent;
    stored_ = next;
    StoreSettings(*settings_, stored_);
    // An empty name or folder means none chosen, which the shell and the saver take as nullopt,
    // not as an empty string.
    shell_.ChangeBrowser(stored_.browser.isEmpty()
                             ? std::nullopt
                             : std::optional<std::string>(stored_.browser.toStdString()));
    window_->SetSaveFolder(stored_.saveDir);
    if (saver_)
        saver_->SetFolder(stored_.saveDir.isEmpty()
                              ? std::nullopt
                              : std::optional<std::string>(stored_.saveDir.toStdString()));
    tray_->SetToolTip(QStringLiteral("SourceCapture: ") + Describe());
    PrintLine(QStringLiteral("sourcecapture: settings changed: ") + Describe());
    return {};
}

void Resident::Saved(const QString& path, const QString& address, capture::Outcome outcome) {
    // Runs after saves from the window and from the saver alike, so both feed one list.
    AddRecent(stored_, {path, address, OutcomeWords(outcome)});
    // Only the list: the other settings in the file may be another run's, and stay.
    StoredSettings onDisk = LoadSettings(*settings_);
    onDisk.recent = stored_.recent;
    StoreSettings(*settings_, onDisk);
    if (tray_)
        tray_->SetRecent(stored_.recent);
}

void Resident::Quit() {
    // The window asks first about a capture that no file holds.
    if (window_->isVisible() && !options_.hotkeyMode && !window_->close())
        return;
    // A capture still running is cancelled before the event loop is told to end.
    if (shell_.Running())
        shell_.Cancel();
    QApplication::quit();
}

} // namespace sclinux
