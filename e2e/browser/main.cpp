// MSEdge.exe, the stand-in browser of the end-to-end tests:
//   MSEdge.exe --page <file> [--log <file>] [--double-copy] [--inert]
//              [--title <text>] [--address <text>] [--firefox] [--firefox-title-ms <ms>]
//              [--source-delay <ms>] [--keys-lost <ms>] [--busy-while-deaf]
//              [--load-steps chromium|firefox] [--load-time <ms>] [--load-stalls]
//              [--copy-latency <ms>] [--copy-latency-per-mib <ms>]
//              [--page-text] [--page-text-as <text>] [--no-view-source] [--keep-page-tab]
//              [--refuse-foreground] [--not-html] [--title-every <ms>] [--page-keeps-ctrl-u]
//              [--close-ignored <n>] [--focus-late <ms>] [--line-cost-per-mib <ms>]
//              [--close-forgets-opener]
// Without the options after --inert it answers at once, as it always has, but for its title,
// which follows the active tab, Ctrl+F4, which also closes the page tab, and Ctrl+U on a
// source tab, which opens nothing (as in Chromium). See
// BrowserOptions (BrowserWindow.h) for what each option does.
// Exit code 0 after the window closes, 2 on a bad command line or page.

#include "BrowserWindow.h"
#include "EventLog.h"
#include "Page.h"

#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using standin::BrowserOptions;

// Also returned when the window cannot be made.
constexpr int kUsageExitCode = 2;
// Nothing ties this text to the tables in ParseArguments: a new option has to be added in both
// places.
constexpr wchar_t kUsage[] =
    L"usage: MSEdge.exe --page <file> [--log <file>] [--double-copy] [--inert] "
    L"[--title <text>] [--address <text>] [--firefox] [--firefox-title-ms <ms>] "
    L"[--source-delay <ms>] [--keys-lost <ms>] [--busy-while-deaf] [--load-steps chromium|firefox] "
    L"[--load-time <ms>] [--load-stalls] [--copy-latency <ms>] [--copy-latency-per-mib <ms>] "
    L"[--page-text] [--page-text-as <text>] [--no-view-source] [--keep-page-tab] "
    L"[--refuse-foreground] [--not-html] [--title-every <ms>] [--page-keeps-ctrl-u] "
    L"[--close-ignored <n>] [--focus-late <ms>] [--line-cost-per-mib <ms>] "
    L"[--close-forgets-opener]";

// CommandLineToArgvW returns the pointers and their strings as one block, which a single LocalFree
// releases.
struct LocalFreeDeleter {
    void operator()(LPWSTR* argv) const { LocalFree(argv); }
};

// Leaves out the program's name at index 0. When the line cannot be split the result is empty,
// which ParseArguments rejects for want of a page.
std::vector<std::wstring> CommandLineArguments() {
    int count = 0;
    std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::wstring> arguments;
    for (int i = 1; argv && i < count; ++i)
        arguments.emplace_back(argv.get()[i]);
    return arguments;
}

// A number of milliseconds: decimal digits only, at most a day.
std::optional<DWORD> Milliseconds(const std::wstring& text) {
    constexpr DWORD kMost = 24 * 60 * 60 * 1000;
    // These checks come before std::stoul, which throws on an empty string and on overflow. Eight
    // characters are enough for the limit, 86400000, and leading zeros count towards them:
    // "00000005" gives 5, "000000005" is refused.
    if (text.empty() || text.size() > 8 || text.find_first_not_of(L"0123456789") != text.npos)
        return std::nullopt;
    const DWORD value = static_cast<DWORD>(std::stoul(text));
    return value <= kMost ? std::optional<DWORD>(value) : std::nullopt;
}

// Looks each argument up in three tables that pair an option's name with the BrowserOptions field
// it fills, so a simple option needs only a new row. One unknown word, missing value or bad number
// rejects the whole command line. When an option is repeated, the last value wins.
std::optional<BrowserOptions> ParseArguments(const std::vector<std::wstring>& arguments) {
    BrowserOptions options;
    // Options whose value goes through Milliseconds. --close-ignored is a count, not a time, but
    // shares the same digits-only check and upper limit.
    const std::pair<const wchar_t*, DWORD BrowserOptions::*> durations[] = {
        {L"--firefox-title-ms", &BrowserOptions::firefoxTitleMs},
        {L"--source-delay", &BrowserOptions::sourceDelayMs},
        {L"--keys-lost", &BrowserOptions::keysLostMs},
        {L"--load-time", &BrowserOptions::loadMs},
        {L"--copy-latency", &BrowserOptions::copyLatencyMs},
        {L"--copy-latency-per-mib", &BrowserOptions::copyLatencyMsPerMiB},
        {L"--title-every", &BrowserOptions::titleEveryMs},
        {L"--close-ignored", &BrowserOptions::closesIgnored},
        {L"--focus-late", &BrowserOptions::focusLateMs},
        {L"--line-cost-per-mib", &BrowserOptions::lineCostMsPerMiB},
    };
    const std::pair<const wchar_t*, bool BrowserOptions::*> switches[] = {
        {L"--double-copy", &BrowserOptions::doubleCopy},
        {L"--inert", &BrowserOptions::inert},
        {L"--firefox", &BrowserOptions::firefox},
        {L"--load-stalls", &BrowserOptions::loadStalls},
        {L"--page-text", &BrowserOptions::pageText},
        {L"--no-view-source", &BrowserOptions::noViewSource},
        {L"--keep-page-tab", &BrowserOptions::keepPageTab},
        {L"--refuse-foreground", &BrowserOptions::refuseForeground},
        {L"--not-html", &BrowserOptions::notHtml},
        {L"--page-keeps-ctrl-u", &BrowserOptions::pageKeepsViewSource},
        {L"--close-forgets-opener", &BrowserOptions::closeForgetsOpener},
        {L"--busy-while-deaf", &BrowserOptions::busyWhileDeaf},
    };
    const std::pair<const wchar_t*, std::wstring BrowserOptions::*> texts[] = {
        {L"--page", &BrowserOptions::pagePath},
        {L"--log", &BrowserOptions::logPath},
        {L"--title", &BrowserOptions::title},
        {L"--address", &BrowserOptions::address},
        {L"--page-text-as", &BrowserOptions::pageTextAs},
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // Taken before a value is consumed. An option that needs a value but stands last matches
        // no branch, stays unknown and fails the parse.
        const bool hasValue = i + 1 < arguments.size();
        bool known = false;
        for (const auto& [name, field] : switches)
            if (argument == name)
                known = options.*field = true;
        for (const auto& [name, field] : texts)
            if (argument == name && hasValue) {
                // Takes the next word whatever it looks like: "--title --inert" sets the title to
                // "--inert" and leaves inert off. The increment also keeps the outer loop from
                // reading the value as an option, while argument still refers to the name.
                options.*field = arguments[++i];
                known = true;
            }
        for (const auto& [name, field] : durations)
            if (argument == name && hasValue) {
                // The value is consumed even when it is invalid, but then the parse ends here, so
                // nothing after it is read.
                const std::optional<DWORD> ms = Milliseconds(arguments[++i]);
                if (!ms)
                    return std::nullopt;
                options.*field = *ms;
                known = true;
            }
        // Handled outside the tables because its value is one of two fixed words, matched with
        // case.
        if (argument == L"--load-steps" && hasValue) {
            const std::wstring& steps = arguments[++i];
            if (steps == L"chromium")
                options.loadSteps = standin::LoadSteps::Chromium;
            else if (steps == L"firefox")
                options.loadSteps = standin::LoadSteps::Firefox;
            else
                return std::nullopt;
            known = true;
        }
        if (!known)
            return std::nullopt;
    }
    // Giving the replacement text turns the page text on by itself; an empty --page-text-as has no
    // such effect.
    if (!options.pageTextAs.empty())
        options.pageText = true;
    // Catches both a missing --page and one given an empty value.
    if (options.pagePath.empty())
        return std::nullopt;
    return options;
}

// No message box: under test nobody would close it.
void ReportError(standin::EventLog& log, const std::string& message) {
    // Goes to the log first, since a program with no console may have no error stream; the check
    // below then returns early.
    log.Write("error " + message);
    const HANDLE stderrHandle = GetStdHandle(STD_ERROR_HANDLE);
    if (stderrHandle == nullptr || stderrHandle == INVALID_HANDLE_VALUE)
        return;
    const std::string line = "MSEdge.exe: " + message + "\n";
    DWORD written = 0;
    WriteFile(stderrHandle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Runs until WM_QUIT, for which GetMessageW returns 0; the comparison with > 0 also ends the loop
// on its error result, -1.
int RunMessageLoop(standin::BrowserWindow& browser) {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The browser sees each message before it is translated or dispatched. When it returns
        // true the message stops here, so no WM_CHAR is made from it and no window procedure
        // receives it.
        if (browser.PreTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // For WM_QUIT, wParam carries the code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

} // namespace

// Parses the options, opens the log, loads the page, makes the window and runs the loop, in that
// order, as each step needs the result of an earlier one. A failure in any step before the loop is
// reported and ends the process with kUsageExitCode.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    const std::vector<std::wstring> arguments = CommandLineArguments();
    const std::optional<BrowserOptions> options = ParseArguments(arguments);
    if (!options) {
        // Without parsed options there is no log path, so this log writes nothing and the usage
        // text can only reach the error stream.
        standin::EventLog none(L"");
        ReportError(none, standin::ToUtf8(kUsage));
        return kUsageExitCode;
    }
    // Declared before browser, which is handed this log, so it is destroyed after it.
    standin::EventLog log(options->logPath);
    standin::Page page;
    try {
        page = standin::LoadPage(options->pagePath, options->notHtml);
    } catch (const standin::PageError& error) {
        // The page's own message comes first, then the path: "<reason>: <path>".
        ReportError(log, std::string(error.what()) + ": " + standin::ToUtf8(options->pagePath));
        return kUsageExitCode;
    }
    // Has to come before the page is moved into the browser below, since it reads the source's
    // length. That length counts UTF-16 units, so a character outside the basic plane counts as
    // two.
    log.Write("start page " + standin::ToUtf8(options->pagePath) + " " +
              std::to_string(page.source.size()) + " chars" +
              (options->doubleCopy ? " double-copy" : "") + (options->inert ? " inert" : "") +
              " command line " + standin::ToUtf8(GetCommandLineW()));
    standin::BrowserWindow browser(std::move(page), *options, log);
    if (!browser.Create(instance, showCommand)) {
        ReportError(log, "cannot create the window");
        return kUsageExitCode;
    }
    return RunMessageLoop(browser);
}
