// The Linux edition of SourceCapture: the window with its button and the hotkey, the hotkey
// alone (--hotkey), or one capture from the command line (--once).
#include "CommandLine.h"
#include "HotkeySaver.h"
#include "MainWindow.h"
#include "OneShot.h"
#include "Session.h"
#include "Shell.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

int RunOnce(QApplication& app, sclinux::Shell& shell, const sclinux::Options& options) {
    sclinux::OneShot view(options.output);
    shell.SetView(&view);
    QTimer::singleShot(0, &shell, [&shell] { shell.Press(); });
    int status = app.exec();
    shell.SetView(nullptr);
    return status;
}

int RunWithHotkey(QApplication& app, sclinux::Shell& shell, const sclinux::Options& options,
                  const std::string& program) {
    if (std::string error = shell.GrabHotkey(); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    // The program waits for the hotkey with no window, and a window it showed may close.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string where =
        options.saveDir ? "saves it in " + *options.saveDir : "shows it in SourceCapture's window";
    std::fprintf(stderr, "%s: %s captures the page of the browser in front and %s\n",
                 program.c_str(), options.hotkey.text.c_str(), where.c_str());
    int status = 0;
    if (options.saveDir) {
        sclinux::HotkeySaver view(*options.saveDir);
        shell.SetView(&view);
        status = app.exec();
    } else {
        sclinux::MainWindow window(shell);
        window.ShowAtCaptureEnd();
        shell.SetView(&window);
        status = app.exec();
    }
    shell.SetView(nullptr);
    return status;
}

int RunWindow(QApplication& app, sclinux::Shell& shell) {
    sclinux::MainWindow window(shell);
    shell.SetView(&window);
    window.show();
    // The window works without the hotkey: a combination that another program holds is a
    // message, and Button1 still captures.
    if (std::string error = shell.GrabHotkey(); !error.empty())
        QTimer::singleShot(0, &window, [&window, error] {
            window.TellUser(QString::fromStdString(error) +
                            QStringLiteral(" Button1 still captures."));
        });
    int status = app.exec();
    shell.SetView(nullptr);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    sclinux::ParsedCommandLine parsed = sclinux::ParseCommandLine(arguments);
    const std::string program = "sourcecapture";
    const sclinux::Options& options = parsed.options;
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error.c_str(),
                     sclinux::Usage(program).c_str());
        return 64;
    }
    if (options.help) {
        std::fputs(sclinux::Usage(program).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(sclinux::VersionText(program).c_str(), stdout);
        return 0;
    }
    if (options.saveDir && !QFileInfo(QString::fromStdString(*options.saveDir)).isDir()) {
        std::fprintf(stderr, "%s: --save-dir %s: there is no such folder\n", program.c_str(),
                     options.saveDir->c_str());
        return 64;
    }

    // The session decides the port: Wayland where the compositor offers what a capture needs,
    // else X11 (the window then is an X11 one too, under XWayland on a Wayland desktop).
    const sclinux::SessionChoice session = sclinux::ChooseSession();
    if (!session.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), session.error.c_str());
        return 1;
    }
    if (!session.note.empty())
        std::fprintf(stderr, "%s: %s\n", program.c_str(), session.note.c_str());
    qputenv("QT_QPA_PLATFORM", session.wayland ? "wayland" : "xcb");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("SourceCapture");
    // The app id of our window on Wayland, by which the port finds it among the others.
    QGuiApplication::setDesktopFileName("sourcecapture");

    try {
        sclinux::Shell shell(options, session.wayland, session.note);
        if (options.once)
            return RunOnce(app, shell, options);
        if (options.hotkeyMode)
            return RunWithHotkey(app, shell, options, program);
        return RunWindow(app, shell);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
        return 1;
    }
}
