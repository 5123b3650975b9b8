/*
 * Turns the program's arguments into Options or a one-line error, and builds the usage, version
 * and error texts as strings for the caller to print. ParseCommandLine lets Qt split the
 * arguments, copies out what was given and then checks it: help and version first, then empty
 * values, then options that do not go together, and last the keys. The first check that fails ends
 * the parse, so the order of the checks decides which message the user sees.
 */
#include "CommandLine.h"

#include "WindowChoice.h"

#include <QCommandLineParser>
#include <QStringList>

#ifndef SC_VERSION
// Used when the build defines no version. It has to be a string literal, because VersionText joins
// it to the literals beside it at compile time.
#define SC_VERSION "unknown"
#endif

namespace sclinux {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    // Returns a copy of the result with the error set. The options keep whatever was read up to
    // then, so a caller has to look at the error before using them.
    auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };

    QCommandLineParser parser;
    // Makes Qt read "-once" as --once; by default it would take it as the short options o, n, c
    // and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption once(QStringLiteral("once"));
    const QCommandLineOption hotkey(QStringLiteral("hotkey"));
    const QCommandLineOption captureNow(QStringLiteral("capture-now"));
    const QCommandLineOption quit(QStringLiteral("quit"));
    // The value's name in the third place is what makes an option take a value. Without it the
    // NAME of "--browser NAME" would be left over as a positional argument. The descriptions stay
    // empty because Usage has its own text.
    const QCommandLineOption browser(QStringLiteral("browser"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption saveDir(QStringLiteral("save-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("PREFIX"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions(
        {once, hotkey, captureNow, quit, browser, output, saveDir, report, help, version});

    // Qt takes the first entry for the program's name and skips it, so without this one the first
    // real argument would be lost.
    QStringList list{QStringLiteral("sourcecapture")};
    for (const std::string& a : arguments)
        list << QString::fromStdString(a);
    // parse() only reports a failure, where process() would print it and end the program itself.
    if (!parser.parse(list)) {
        // Qt's sentence ("Unknown option 'x'.") as the part of our one line.
        QString error = parser.errorText();
        // UsageError goes on with "; see ...", so the full stop goes and the first letter becomes
        // small.
        if (error.endsWith('.'))
            error.chop(1);
        if (!error.isEmpty())
            error[0] = error[0].toLower();
        return fail(error.toStdString());
    }

    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    o.once = parser.isSet(once);
    o.hotkeyMode = parser.isSet(hotkey);
    o.captureNow = parser.isSet(captureNow);
    o.quit = parser.isSet(quit);
    // An option that was not given yields nothing, while "--output=" yields an empty string, which
    // the checks below refuse. Of a repeated option the last value counts: "--browser a --browser
    // b" gives b.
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
    if (o.help || o.version) {
        // Each stands alone: anything beside it is a mistake to point out, not to ignore.
        if (o.help && o.version)
            return fail("--help and --version are two different questions; ask one");
        // optionNames() holds a name once for each time it was typed, so "--help --help" is
        // refused as well.
        if (parser.optionNames().size() > 1 || !parser.positionalArguments().isEmpty())
            return fail(std::string(o.help ? "--help" : "--version") + " takes nothing beside it");
        // Returns before the keys are parsed, so with --help or --version the hotkey keeps its
        // default-constructed value.
        return parsed;
    }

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
    // Each flag adds 0 or 1, so --once with --hotkey makes 2 and is refused. A sum of 0 is valid
    // and means the window.
    if (o.once + o.hotkeyMode + o.captureNow + o.quit > 1)
        return fail("--once, --hotkey, --capture-now and --quit are different ways to run; choose "
                    "one");
    // The check above left at most one of the two set, so o.quit alone can pick the name for the
    // message. A stray word is not an option name and passes here; "--quit now" fails below as an
    // unknown argument.
    if ((o.captureNow || o.quit) && parser.optionNames().size() > 1)
        return fail(std::string(o.quit ? "--quit" : "--capture-now") +
                    " asks the running SourceCapture and takes nothing beside it");
    if (o.output && !o.once)
        return fail("--output is for --once");
    if (o.saveDir && !o.hotkeyMode)
        return fail("--save-dir is for --hotkey");

    // The one argument that is not an option: the keys of --hotkey.
    const QStringList positional = parser.positionalArguments();
    // The number allowed is also the index of the first argument too many: "--hotkey F5 F6" names
    // F6, and a lone "F5" without --hotkey names F5. --hotkey itself takes no value, so KEYS may
    // also stand after other options, as in "--hotkey --save-dir DIR F5".
    if (positional.size() > (o.hotkeyMode ? 1 : 0))
        return fail("unknown argument: " + positional[o.hotkeyMode ? 1 : 0].toStdString());
    // The default is parsed in the other modes too, so o.hotkey is filled in for every command
    // line that passes, apart from --help and --version.
    const std::string keys = positional.isEmpty() ? kDefaultHotkey : positional[0].toStdString();
    ParsedHotkey parsedHotkey = ParseHotkey(keys);
    if (!parsedHotkey.hotkey)
        return fail(parsedHotkey.error);
    o.hotkey = *parsedHotkey.hotkey;
    // Tells typed keys from the default even when both name the same combination.
    o.hotkeyGiven = !positional.isEmpty();
    return parsed;
}

namespace {
std::string DefaultNames() {
    std::string names;
    // The separator goes before each name but the first, so the list has no comma at its end.
    for (const std::string& name : DefaultBrowserNames())
        names += (names.empty() ? "" : ", ") + name;
    return names;
}
} // namespace

std::string UsageError(const std::string& program, const std::string& message) {
    return program + ": " + message + "; see " + program + " --help\n";
}

std::string VersionText(const std::string& program) {
    return program + " " SC_VERSION "\n";
}

std::string Usage(const std::string& program) {
    // The 7 is the length of "usage: ". For the 13 letters of "sourcecapture" this makes 20
    // spaces, and the other forms start where the name ends.
    const std::string indent(program.size() + 7, ' ');
    // Written by hand, not drawn from the parser: a new option, or a change to the checks in
    // ParseCommandLine, has to be put in here as well. Only the program's name and the browser
    // names are filled in.
    return "usage: " + program + " [--browser NAME]\n" + indent +
           "--hotkey [KEYS] [--save-dir DIR] [--browser NAME]\n" + indent +
           "--once [--browser NAME] [--output FILE]\n" + indent + "--capture-now | --quit\n" +
           indent +
           "--help | --version\n"
           "\n"
           "Without --once or --hotkey the window opens, with an icon in the tray; its Capture\n"
           "button, the tray's Capture now, or the hotkey (Ctrl+Alt+U) anywhere, captures the\n"
           "source of the page that the browser shows, and Ctrl+S saves it. With --hotkey only\n"
           "the tray icon shows: KEYS (modifiers Ctrl, Alt, Shift and Meta, and a key such as U,\n"
           "F5 or Home) captures the page in front, a notification tells how it went, and with\n"
           "--save-dir (or the save folder of the settings) each capture goes to a new file in\n"
           "DIR, named from the page's address and the time; without a folder the window shows\n"
           "it. The hotkey, the save folder and the browser are settings (the tray's Settings);\n"
           "the command line's take their place for one run. A second start hands its request\n"
           "to the SourceCapture that runs (show the window; --capture-now: capture now; --quit:\n"
           "end) and ends.\n"
           "\n"
           "With --once one capture runs without the window: the source goes to FILE (or\n"
           "standard output) as UTF-8, the page's address and the outcome to standard error.\n"
           "\n"
           "Exit status: 0 complete, 2 may be incomplete, 3 the browser's source view may have\n"
           "altered it (both still written), 1 nothing came; 64 a command line that is not\n"
           "understood, 69 no X session (or no SourceCapture running for --capture-now), 73 a "
           "save\n"
           "target that cannot be written (checked before the capture starts).\n"
           "\n"
           "  --browser NAME  the browser's executable name (default: any of\n"
           "                  " +
           DefaultNames() + ")\n";
}

} // namespace sclinux
