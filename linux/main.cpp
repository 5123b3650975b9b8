// The Linux edition of SourceCapture: the window with its Capture button and the hotkey, the
// hotkey alone (--hotkey), each with an icon in the tray, or one capture from the command line
// (--once).
#include "CommandLine.h"
#include "OneShot.h"
#include "Resident.h"
#include "Session.h"
#include "Settings.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "Tray.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kProgram = "sourcecapture";

// Goes to standard error, which leaves standard output to the help and version text that main
// prints.
void Say(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kProgram.c_str(), line.c_str());
}

// Qt aborts (a core dump) when it finds no display: the session is checked first, and its
// absence said in words.
std::string SessionProblem() {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. Past this block the name is known to be non-null, which
    // the message further down relies on when it appends it.
    if (!display || !*display) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland)
            return "this Wayland session offers no X11 display (DISPLAY is not set): "
                   "SourceCapture needs an X11 session or Xwayland";
        return "there is no graphical session here (DISPLAY is not set): SourceCapture needs "
               "an X11 desktop session; start it from the desktop, or set DISPLAY to its "
               "display";
    }
    // A trial connection: a null name makes Xlib take DISPLAY, and the connection is closed again
    // at once, since only whether it opens matters.
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::string("the X display ") + display +
               " cannot be opened (it is not running, or this user may not use it): "
               "SourceCapture needs an X11 desktop session";
    XCloseDisplay(d);
    return {};
}

// The view lives on this function's stack while the shell belongs to main, so the view is attached
// before the event loop starts and detached before it goes out of scope.
int RunOnce(QApplication& app, sclinux::Shell& shell, const sclinux::Options& options) {
    sclinux::OneShot view(options.output);
    shell.SetView(&view);
    // The zero timer fires once exec() runs the event loop. Pressing directly here would come
    // before the loop, when a call to quit has no effect.
    QTimer::singleShot(0, &shell, [&shell] { shell.Press(); });
    int status = app.exec();
    shell.SetView(nullptr);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    sclinux::ParsedCommandLine parsed = sclinux::ParseCommandLine(arguments);
    sclinux::Options& options = parsed.options;
    // A parse error wins over --help and --version, as it is tested first.
    if (!parsed.error.empty()) {
        std::fputs(sclinux::UsageError(kProgram, parsed.error).c_str(), stderr);
        return sclinux::kExitUsage;
    }
    if (options.help) {
        std::fputs(sclinux::Usage(kProgram).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(sclinux::VersionText(kProgram).c_str(), stdout);
        return 0;
    }
    // Where the capture is to go is checked before any key goes out.
    if (options.output)
        if (std::string problem = sclinux::OutputProblem(*options.output); !problem.empty()) {
            Say("--output " + *options.output + ": the file cannot be written there (" + problem +
                ")");
            return sclinux::kExitCannotCreate;
        }
    if (options.saveDir)
        if (std::string problem = sclinux::FolderProblem(*options.saveDir); !problem.empty()) {
            Say("--save-dir " + *options.saveDir + ": " + problem);
            return sclinux::kExitCannotCreate;
        }
    // The session decides the port: Wayland where the compositor offers what a capture needs,
    // else X11 (the window then is an X11 one too, under XWayland on a Wayland desktop).
    const sclinux::SessionChoice session = sclinux::ChooseSession();
    if (!session.error.empty()) {
        Say(session.error);
        return sclinux::kExitUnavailable;
    }
    // Asked for X11 alone: the check looks at DISPLAY, which a Wayland session may lack.
    if (!session.wayland)
        if (std::string problem = SessionProblem(); !problem.empty()) {
            Say(problem);
            return sclinux::kExitUnavailable;
        }
    if (!session.note.empty())
        Say(session.note);
    // Must precede the QApplication, whose constructor loads the platform plugin by this variable.
    // A value the user had set is overwritten.
    qputenv("QT_QPA_PLATFORM", session.wayland ? "wayland" : "xcb");
    // Qt is shown the program name alone, so that it does not take our options for its own.
    // QApplication keeps a reference to this count, which therefore has to live as long as app.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("SourceCapture");
    QApplication::setOrganizationName("SourceCapture");
    QApplication::setDesktopFileName("sourcecapture");
    QApplication::setWindowIcon(sclinux::AppIcon());

    // One SourceCapture a user and display: a later start hands its request to the first.
    const QString instance = sclinux::InstanceSocketPath(
        qEnvironmentVariable(session.wayland ? "WAYLAND_DISPLAY" : "DISPLAY"));
    // A --once run asks no running instance and captures by itself.
    if (!options.once) {
        // The first match wins: with both quit and captureNow set the request is "quit", and with
        // none of the three it is "show".
        const QString request = options.quit         ? QStringLiteral("quit")
                                : options.captureNow ? QStringLiteral("capture")
                                : options.hotkeyMode ? QStringLiteral("hotkey")
                                                     : QStringLiteral("show");
        if (auto answer = sclinux::SingleInstance::Ask(instance, request)) {
            Say(answer->toStdString());
            return 0;
        }
        // Reached when no instance answered. For quit that is already the wished state, hence
        // status 0, while captureNow below fails for want of an instance.
        if (options.quit) {
            Say("SourceCapture is not running here, so there is nothing to end");
            return 0;
        }
        if (options.captureNow) {
            Say("SourceCapture is not running here: start it (sourcecapture, or sourcecapture "
                "--hotkey), then --capture-now asks it to capture");
            return sclinux::kExitUnavailable;
        }
    }

    std::unique_ptr<QSettings> settings(sclinux::OpenUserSettings());
    QString notes;
    if (!options.once) {
        const sclinux::StoredSettings stored = sclinux::LoadSettings(*settings);
        // Noted before ApplySettings, which can fill in saveDir from the stored settings. A folder
        // from the command line was checked above and ended the program if unusable; one from the
        // settings is checked below and merely dropped with a note.
        const bool folderGiven = options.saveDir.has_value();
        notes = QString::fromStdString(sclinux::ApplySettings(stored, options));
        if (options.saveDir && !folderGiven)
            if (std::string problem = sclinux::FolderProblem(*options.saveDir); !problem.empty()) {
                // The three values go in through one arg call, so a "%2" within a folder's name is
                // not taken for a placeholder. %1 is a space when earlier notes precede this one.
                notes += QStringLiteral("%1The save folder of the settings (%2) cannot take "
                                        "the captures: %3. They show in the window until "
                                        "Settings names another.")
                             .arg(notes.isEmpty() ? QString() : QStringLiteral(" "),
                                  QString::fromStdString(*options.saveDir),
                                  QString::fromStdString(problem));
                options.saveDir.reset();
            }
    }

    try {
        sclinux::Shell shell(options, session.wayland, session.note);
        if (options.once)
            return RunOnce(app, shell, options);
        // Takes over the settings, so the pointer is empty from here on. Being declared after the
        // shell, the resident is destroyed before it.
        sclinux::Resident resident(shell, options, std::move(settings), instance);
        // A status from Start ends the program without entering the event loop; no value means
        // carry on into it.
        if (std::optional<int> status = resident.Start(notes))
            return *status;
        return app.exec();
    } catch (const std::exception& e) {
        Say(e.what());
        return 1;
    }
}
