// The Linux edition of SourceCapture: the window with its button, or one capture from the
// command line (--once).
#include "CommandLine.h"
#include "MainWindow.h"
#include "OneShot.h"
#include "Shell.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    sclinux::ParsedCommandLine parsed = sclinux::ParseCommandLine(arguments);
    const std::string program = "sourcecapture";
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error.c_str(),
                     sclinux::Usage(program).c_str());
        return 64;
    }
    if (parsed.options.help) {
        std::fputs(sclinux::Usage(program).c_str(), stdout);
        return 0;
    }

    // The shell speaks X11: the keys, the window finder and the clipboard watcher need it.
    qputenv("QT_QPA_PLATFORM", "xcb");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("SourceCapture");

    try {
        sclinux::Shell shell(parsed.options);
        if (parsed.options.once) {
            sclinux::OneShot view(parsed.options.output);
            shell.SetView(&view);
            QTimer::singleShot(0, &shell, [&shell] { shell.Press(); });
            int status = app.exec();
            shell.SetView(nullptr);
            return status;
        }
        sclinux::MainWindow window(shell);
        shell.SetView(&window);
        window.show();
        int status = app.exec();
        shell.SetView(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
        return 1;
    }
}
