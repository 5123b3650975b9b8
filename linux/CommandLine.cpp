#include "CommandLine.h"

#include "WindowChoice.h"

#include <QCommandLineParser>
#include <QStringList>

#ifndef SC_VERSION
#define SC_VERSION "unknown"
#endif

namespace sclinux {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption once(QStringLiteral("once"));
    const QCommandLineOption hotkey(QStringLiteral("hotkey"));
    const QCommandLineOption browser(QStringLiteral("browser"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption saveDir(QStringLiteral("save-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("PREFIX"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({once, hotkey, browser, output, saveDir, report, help, version});

    QStringList list{QStringLiteral("sourcecapture")};
    for (const std::string& a : arguments)
        list << QString::fromStdString(a);
    if (!parser.parse(list))
        return fail(parser.errorText().toStdString());

    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    o.once = parser.isSet(once);
    o.hotkeyMode = parser.isSet(hotkey);
    auto value = [&](const QCommandLineOption& option) -> std::optional<std::string> {
        if (!parser.isSet(option))
            return std::nullopt;
        const QStringList values = parser.values(option);
        return values.last().toStdString();
    };
    o.browser = value(browser);
    o.output = value(output);
    o.saveDir = value(saveDir);
    o.report = value(report);
    if (o.help || o.version)
        return parsed;

    if (o.browser && o.browser->empty())
        return fail("--browser needs the name of the browser's executable");
    if (o.browser && o.browser->find('/') != std::string::npos)
        return fail("--browser takes the executable's name, not a path: " + *o.browser);
    if (o.output && o.output->empty())
        return fail("--output needs a file name");
    if (o.saveDir && o.saveDir->empty())
        return fail("--save-dir needs a folder");
    if (o.report && o.report->empty())
        return fail("--report needs a file name prefix");
    if (o.once && o.hotkeyMode)
        return fail("--once and --hotkey are two different ways to run; choose one");
    if (o.output && !o.once)
        return fail("--output is for --once");
    if (o.saveDir && !o.hotkeyMode)
        return fail("--save-dir is for --hotkey");

    // The one argument that is not an option: the keys of --hotkey.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > (o.hotkeyMode ? 1 : 0))
        return fail("unknown argument: " + positional[o.hotkeyMode ? 1 : 0].toStdString());
    const std::string keys = positional.isEmpty() ? kDefaultHotkey : positional[0].toStdString();
    ParsedHotkey parsedHotkey = ParseHotkey(keys);
    if (!parsedHotkey.hotkey)
        return fail(parsedHotkey.error);
    o.hotkey = *parsedHotkey.hotkey;
    return parsed;
}

namespace {
std::string DefaultNames() {
    std::string names;
    for (const std::string& name : DefaultBrowserNames())
        names += (names.empty() ? "" : ", ") + name;
    return names;
}
} // namespace

std::string VersionText(const std::string& program) {
    return program + " " SC_VERSION "\n";
}

std::string Usage(const std::string& program) {
    const std::string indent(program.size() + 7, ' ');
    return "usage: " + program + " [--browser NAME]\n" + indent +
           "--hotkey [KEYS] [--save-dir DIR] [--browser NAME]\n" + indent +
           "--once [--browser NAME] [--output FILE]\n" + indent +
           "--help | --version\n"
           "\n"
           "Without --once or --hotkey the window opens; each press of Button1, or of the hotkey\n"
           "(Ctrl+Alt+U) anywhere, captures the source of the page that the browser shows, and\n"
           "Ctrl+S saves it. With --hotkey no window opens until a capture ends: KEYS (default\n"
           "Ctrl+Alt+U; modifiers Ctrl, Alt, Shift and Meta, and a key such as U, F5 or Home)\n"
           "captures the page in front; with --save-dir each capture goes to a new file in DIR,\n"
           "named from the page's address and the time, and no window opens. With --once one\n"
           "capture runs without the window: the source goes to FILE (or standard output) as\n"
           "UTF-8, the page's address and the outcome to standard error; the exit status is 0\n"
           "when it is complete, 2 when it may be incomplete, 3 when the browser's source view\n"
           "may have altered it (both still written), 1 when nothing came. A command line that\n"
           "is not understood ends with exit status 64.\n"
           "\n"
           "  --browser NAME  the browser's executable name (default: any of\n"
           "                  " +
           DefaultNames() +
           ")\n"
           "  --report PREFIX for tests and measurements: after each capture, write what was\n"
           "                  shown to PREFIX.text and how it ended to PREFIX.outcome\n";
}

} // namespace sclinux
