// The stress suite, faults and load for SourceCapture.exe under Wine:
//   e2e.exe stress --page <file> [--product <exe>] [--browser <exe>] [--logs <folder>]
//                  [--rounds <n>] [--captures <n>] [--only <text>]
//   e2e.exe stress --viewer-host   (started by the suite itself: its second process)
// The exes default to SourceCapture.exe and MSEdge.exe beside e2e.exe (and the misbehaving
// neighbour, e2e_neighbour.exe, is always the one beside it). Each case prints
// "PASS name" or "FAIL name: why"; the run ends with "N passed, N failed" and exits 1 when a
// case failed, 2 on a bad command line.
#include "StressSuite.h"

#include "Stress.h"
#include "ViewerHost.h"

#include "../driver/ChildProcess.h"
#include "../driver/Text.h"

#include <cstdio>
#include <optional>

namespace {

using stress::Config;

constexpr int kFailedExitCode = 1;
constexpr int kUsageExitCode = 2;

struct Options {
    Config config;
    std::wstring only;
};

using e2e::Print;

std::optional<int> PositiveNumber(const std::wstring& text) {
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size() && value > 0)
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<Options> ParseArguments(int argc, wchar_t** argv) {
    Options options;
    const std::wstring folder = e2e::OwnFolder();
    options.config.self = folder + L"e2e.exe";
    options.config.product = folder + L"SourceCapture.exe";
    options.config.browser = folder + L"MSEdge.exe";
    options.config.neighbour = folder + L"e2e_neighbour.exe";
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        const std::wstring value = argv[++i];
        if (argument == L"--page")
            options.config.page = value;
        else if (argument == L"--product")
            options.config.product = value;
        else if (argument == L"--browser")
            options.config.browser = value;
        else if (argument == L"--logs")
            options.config.logFolder = value;
        else if (argument == L"--only")
            options.only = value;
        else if (argument == L"--rounds" || argument == L"--captures") {
            const std::optional<int> number = PositiveNumber(value);
            if (!number)
                return std::nullopt;
            (argument == L"--rounds" ? options.config.rounds : options.config.captures) = *number;
        } else
            return std::nullopt;
    }
    if (options.config.page.empty())
        return std::nullopt;
    return options;
}

int RunAllCases(const Options& options) {
    std::vector<stress::Case> cases = stress::FaultCases(options.config);
    for (auto more : {stress::ChainCases(options.config), stress::NeighbourCases(options.config),
                      stress::LoadCases(options.config)})
        cases.insert(cases.end(), more.begin(), more.end());
    // The sentinel exists before any program of a case starts, so it never takes the
    // foreground from them.
    stress::Sentinel();
    return e2e::RunCases(cases, e2e::ToUtf8(options.only));
}

} // namespace

namespace stress {

int StressSuite(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--viewer-host")
        return RunViewerHost();
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        std::fputs("usage: e2e.exe stress --page <file> [--product <exe>] [--browser <exe>] "
                   "[--logs <folder>] [--rounds <n>] [--captures <n>] [--only <text>]\n",
                   stderr);
        return kUsageExitCode;
    }
    try {
        return RunAllCases(*options);
    } catch (const std::exception& error) {
        Print(std::string("e2e.exe stress: ") + error.what());
        return kFailedExitCode;
    }
}

} // namespace stress
