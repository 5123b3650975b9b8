// MSEdge.exe, the stand-in browser of the end-to-end tests:
//   MSEdge.exe --page <file> [--log <file>] [--double-copy] [--inert]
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

constexpr int kUsageExitCode = 2;
constexpr wchar_t kUsage[] =
    L"usage: MSEdge.exe --page <file> [--log <file>] [--double-copy] [--inert]";

struct LocalFreeDeleter {
    void operator()(LPWSTR* argv) const { LocalFree(argv); }
};

std::vector<std::wstring> CommandLineArguments() {
    int count = 0;
    std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::wstring> arguments;
    for (int i = 1; argv && i < count; ++i)
        arguments.emplace_back(argv.get()[i]);
    return arguments;
}

std::optional<BrowserOptions> ParseArguments(const std::vector<std::wstring>& arguments) {
    BrowserOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == L"--page" && hasValue)
            options.pagePath = arguments[++i];
        else if (argument == L"--log" && hasValue)
            options.logPath = arguments[++i];
        else if (argument == L"--double-copy")
            options.doubleCopy = true;
        else if (argument == L"--inert")
            options.inert = true;
        else
            return std::nullopt;
    }
    if (options.pagePath.empty())
        return std::nullopt;
    return options;
}

// No message box: under test nobody would close it.
void ReportError(standin::EventLog& log, const std::string& message) {
    log.Write("error " + message);
    const HANDLE stderrHandle = GetStdHandle(STD_ERROR_HANDLE);
    if (stderrHandle == nullptr || stderrHandle == INVALID_HANDLE_VALUE)
        return;
    const std::string line = "MSEdge.exe: " + message + "\n";
    DWORD written = 0;
    WriteFile(stderrHandle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int RunMessageLoop(standin::BrowserWindow& browser) {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (browser.PreTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    const std::optional<BrowserOptions> options = ParseArguments(CommandLineArguments());
    if (!options) {
        standin::EventLog none(L"");
        ReportError(none, standin::ToUtf8(kUsage));
        return kUsageExitCode;
    }
    standin::EventLog log(options->logPath);
    standin::Page page;
    try {
        page = standin::LoadPage(options->pagePath);
    } catch (const standin::PageError& error) {
        ReportError(log, std::string(error.what()) + ": " + standin::ToUtf8(options->pagePath));
        return kUsageExitCode;
    }
    log.Write("start page " + standin::ToUtf8(options->pagePath) + " " +
              std::to_string(page.source.size()) + " chars" +
              (options->doubleCopy ? " double-copy" : "") + (options->inert ? " inert" : ""));
    standin::BrowserWindow browser(std::move(page), *options, log);
    if (!browser.Create(instance, showCommand)) {
        ReportError(log, "cannot create the window");
        return kUsageExitCode;
    }
    return RunMessageLoop(browser);
}
