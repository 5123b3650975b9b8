#include "CommandLine.h"

#include "WindowChoice.h"

namespace sclinux {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        std::string name = a, value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0) {
            if (std::size_t eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                inlineValue = true;
            }
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        if (name == "--once" && !inlineValue) {
            o.once = true;
        } else if ((name == "--help" || name == "-h") && !inlineValue) {
            o.help = true;
        } else if (name == "--browser") {
            if (!takeValue() || value.empty())
                return fail("--browser needs the name of the browser's executable");
            if (value.find('/') != std::string::npos)
                return fail("--browser takes the executable's name, not a path: " + value);
            o.browser = value;
        } else if (name == "--output") {
            if (!takeValue() || value.empty())
                return fail("--output needs a file name");
            o.output = value;
        } else if (name == "--report") {
            if (!takeValue() || value.empty())
                return fail("--report needs a file name prefix");
            o.report = value;
        } else {
            return fail("unknown argument: " + a);
        }
    }
    if (o.output && !o.once)
        return fail("--output is for --once");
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

std::string Usage(const std::string& program) {
    return "usage: " + program +
           " [--browser NAME]\n"
           "       " +
           program +
           " --once [--browser NAME] [--output FILE]\n"
           "\n"
           "Without --once the window opens; each press of Button1 captures the source of the\n"
           "page that the browser shows. With --once one capture runs without the window: the\n"
           "source goes to FILE (or standard output) as UTF-8; the exit status is 0 when it is\n"
           "complete, 2 when it may be incomplete (still written), 1 when nothing came.\n"
           "\n"
           "  --browser NAME  the browser's executable name (default: any of\n"
           "                  " +
           DefaultNames() +
           ")\n"
           "  --report PREFIX for tests and measurements: after each capture, write what was\n"
           "                  shown to PREFIX.text and how it ended to PREFIX.outcome\n";
}

} // namespace sclinux
