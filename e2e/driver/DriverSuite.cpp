// The driver suite, the end-to-end tests of SourceCapture.exe under Wine:
//   e2e.exe driver [--product <exe>] [--browser <exe>] [--pages <folder>] [--page <file>]...
//                  [--step-page <file>] [--plain-page <file>] [--long-line-page <file>]
//                  [--no-end-page <file>] [--logs <folder>] [--only <text>]
//   e2e.exe driver --demo <page> [--product <exe>] [--browser <exe>] [--logs <folder>]
//                  [--hold-file <file>]
// The exes default to SourceCapture.exe and MSEdge.exe beside e2e.exe. Each case prints
// "PASS name" or "FAIL name: why"; the run ends with "N passed, N failed" and exits 1 when a
// case failed, 2 on a bad command line. --demo captures one page, prints a report, and keeps
// both programs running until the hold file exists (so that a screenshot can be taken).
#include "DriverSuite.h"

#include "Cases.h"
#include "ChildProcess.h"
#include "Programs.h"
#include "Text.h"
#include "Wait.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using e2e::Config;

constexpr int kFailedExitCode = 1;
constexpr int kUsageExitCode = 2;
constexpr DWORD kHoldTimeoutMs = 120000;

struct Options {
    Config config;
    std::wstring demoPage;
    std::wstring holdFile;
    std::wstring only;
};

using e2e::Print;

// The .html files of a folder, by name.
std::vector<std::wstring> PagesIn(const std::wstring& folder) {
    std::vector<std::wstring> pages;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.html").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return pages;
    do
        pages.push_back(folder + L"\\" + found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::optional<Options> ParseArguments(int argc, wchar_t** argv) {
    Options options;
    const std::wstring folder = e2e::OwnFolder();
    options.config.product = folder + L"SourceCapture.exe";
    options.config.browser = folder + L"MSEdge.exe";
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        const std::wstring value = argv[++i];
        if (argument == L"--product")
            options.config.product = value;
        else if (argument == L"--browser")
            options.config.browser = value;
        else if (argument == L"--pages") {
            const std::vector<std::wstring> pages = PagesIn(value);
            if (pages.empty())
                return std::nullopt;
            options.config.pages.insert(options.config.pages.end(), pages.begin(), pages.end());
        } else if (argument == L"--page")
            options.config.pages.push_back(value);
        else if (argument == L"--logs")
            options.config.logFolder = value;
        else if (argument == L"--step-page")
            options.config.stepPage = value;
        else if (argument == L"--plain-page")
            options.config.plainPage = value;
        else if (argument == L"--long-line-page")
            options.config.longLinePage = value;
        else if (argument == L"--no-end-page")
            options.config.noEndPage = value;
        else if (argument == L"--only")
            options.only = value;
        else if (argument == L"--demo")
            options.demoPage = value;
        else if (argument == L"--hold-file")
            options.holdFile = value;
        else
            return std::nullopt;
    }
    if (options.demoPage.empty() && options.config.pages.empty())
        return std::nullopt;
    return options;
}

int RunAllCases(const Options& options) {
    return e2e::RunCases(e2e::AllCases(options.config), e2e::ToUtf8(options.only));
}

int RunDemoCapture(const Options& options) {
    const e2e::DemoReport report =
        e2e::RunDemo(options.config, options.demoPage, [&](const e2e::DemoReport& r) {
            Print("page:      " + e2e::ToUtf8(options.demoPage) + ", " +
                  std::to_string(r.pageBytes) + " bytes");
            Print("captured:  " + std::to_string(r.utf8Bytes) + " bytes as UTF-8 with CR LF line " +
                  "breaks, " + std::to_string(r.characters) + " characters, " +
                  std::to_string(r.lines) + " lines");
            Print(std::string("matches the page source exactly: ") + (r.matches ? "yes" : "no"));
            if (!r.detail.empty())
                Print("detail:    " + r.detail);
            Print("ready");
            if (!options.holdFile.empty())
                e2e::WaitUntil(
                    [&] {
                        return GetFileAttributesW(options.holdFile.c_str()) !=
                               INVALID_FILE_ATTRIBUTES;
                    },
                    kHoldTimeoutMs);
        });
    return report.matches ? 0 : kFailedExitCode;
}

} // namespace

namespace e2e {

int DriverSuite(int argc, wchar_t** argv) {
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        std::fputs("usage: e2e.exe driver [--product <exe>] [--browser <exe>] [--pages <folder>] "
                   "[--page <file>]... [--step-page <file>] [--plain-page <file>] "
                   "[--long-line-page <file>] [--no-end-page <file>] [--logs <folder>] "
                   "[--only <text>]\n"
                   "       e2e.exe driver --demo <page> [--product <exe>] [--browser <exe>] "
                   "[--logs <folder>] [--hold-file <file>]\n",
                   stderr);
        return kUsageExitCode;
    }
    try {
        return options->demoPage.empty() ? RunAllCases(*options) : RunDemoCapture(*options);
    } catch (const std::exception& error) {
        Print(std::string("e2e.exe driver: ") + error.what());
        return kFailedExitCode;
    }
}

} // namespace e2e
