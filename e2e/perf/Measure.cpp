// e2e_measure.exe, SourceCapture's speed and memory under Wine against programs of ours that
// do the least the same work needs:
//   e2e_measure.exe --page <file> [--page <file>]... [--runs <n>] [--product <exe>]
//                   [--browser <exe>] [--floor <exe>] [--minimal <exe>]
// For each page, in one run: the capture by SourceCapture and the floor's taking of the same
// copy, interleaved, each program started afresh; then the start-up of SourceCapture against
// e2e_minimal.exe. Prints the medians and their ratios; exits 1 when a run fails, 2 on a bad
// command line. The exes default to the ones beside this one.
#include "Runs.h"
#include "protocol.h"

#include "../driver/ChildProcess.h"
#include "../driver/Text.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kUsageExitCode = 2;
constexpr int kFailedExitCode = 1;
constexpr int kDefaultRuns = 5;
constexpr int kAttempts = 3;
// Wine's edit control takes about 3 s per million units here; ample room beyond that.
constexpr double kCaptureBaseSeconds = 30;
constexpr double kCaptureSecondsPerMegaUnit = 10;
// The goals the figures are held to.
constexpr double kShareGoal = 1.3;
constexpr double kMemoryGoal = 4;
constexpr double kStartupGoal = 1.5;

struct Options {
    std::vector<std::wstring> pages;
    int runs = kDefaultRuns;
    std::wstring product, browser, floor, minimal;
};

struct PageFigures {
    std::string label;
    size_t utf16Bytes = 0;
    std::vector<double> whole, share, floor;
    std::vector<size_t> peak, idle, floorPeak, floorIdle;
};

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof(text), format, values...);
    return text;
}

// The made pages run a line past their nominal size: "100 KiB" for 102454 bytes.
std::string SizeLabel(size_t bytes) {
    constexpr size_t kKiB = 1024, kMiB = 1024 * 1024;
    if (bytes >= kMiB)
        return std::to_string((bytes + kMiB / 2) / kMiB) + " MiB";
    return std::to_string((bytes + kKiB / 2) / kKiB) + " KiB";
}

double MiB(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

std::optional<Options> ParseArguments(int argc, wchar_t** argv) {
    Options options;
    const std::wstring folder = e2e::OwnFolder();
    options.product = folder + L"SourceCapture.exe";
    options.browser = folder + L"MSEdge.exe";
    options.floor = folder + L"e2e_floor.exe";
    options.minimal = folder + L"e2e_minimal.exe";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring argument = argv[i], value = argv[i + 1];
        if (argument == L"--page")
            options.pages.push_back(value);
        else if (argument == L"--runs")
            options.runs = _wtoi(value.c_str());
        else if (argument == L"--product")
            options.product = value;
        else if (argument == L"--browser")
            options.browser = value;
        else if (argument == L"--floor")
            options.floor = value;
        else if (argument == L"--minimal")
            options.minimal = value;
        else
            return std::nullopt;
    }
    if (argc % 2 == 0 || options.pages.empty() || options.runs < 1)
        return std::nullopt;
    return options;
}

// Runs `measure` again when the run was disturbed, a few times at most.
template <typename Measure> perf::CaptureSample Attempt(const std::string& what, Measure measure) {
    for (int attempt = 1;; ++attempt) {
        try {
            return measure();
        } catch (const perf::RunDisturbed& disturbed) {
            if (attempt == kAttempts)
                throw;
            Print("  " + what + " run again: " + disturbed.what());
        }
    }
}

PageFigures MeasurePage(const Options& options, const std::wstring& page) {
    const std::string bytes = e2e::ReadFileBytes(page);
    const std::wstring source = e2e::DecodeUtf8(bytes);
    const std::wstring shown = e2e::WithCrLf(source);
    PageFigures figures;
    figures.label = SizeLabel(bytes.size());
    figures.utf16Bytes = source.size() * sizeof(wchar_t);
    const double timeout =
        kCaptureBaseSeconds + kCaptureSecondsPerMegaUnit * static_cast<double>(shown.size()) / 1e6;

    e2e::Browser browser(options.browser, e2e::BrowserOptions{page, false, {}});
    for (int run = 1; run <= options.runs; ++run) {
        const perf::CaptureSample capture = Attempt("SourceCapture", [&] {
            return perf::MeasureCapture(options.product, browser, shown, timeout);
        });
        const perf::CaptureSample floor = Attempt(
            "floor", [&] { return perf::MeasureFloor(options.floor, browser, source, timeout); });
        figures.whole.push_back(capture.whole);
        figures.share.push_back(capture.share);
        figures.floor.push_back(floor.share);
        figures.peak.push_back(capture.after.peakWorkingSet);
        figures.idle.push_back(capture.idle.workingSet);
        figures.floorPeak.push_back(floor.after.peakWorkingSet);
        figures.floorIdle.push_back(floor.idle.workingSet);
        Print(Format("  %s run %d: (a) %.3f s, (b) %.3f s, (c) %.3f s, peak %.1f MiB, floor's %.1f "
                     "MiB",
                     figures.label.c_str(), run, capture.whole, capture.share, floor.share,
                     MiB(static_cast<double>(capture.after.peakWorkingSet)),
                     MiB(static_cast<double>(floor.after.peakWorkingSet))));
    }
    browser.Close();
    return figures;
}

std::string Verdict(double value, double goal) {
    return value <= goal ? "met" : "missed";
}

void PrintTable(const std::vector<PageFigures>& pages, double startup, double minimal, int runs) {
    Print("");
    Print(Format("End to end under Wine, medians of %d runs", runs));
    Print("(a) press until Memo1 holds the page; (b) SourceCapture's share: the stand-in's");
    Print("clipboard change until Memo1 holds the page, less the fixed 50 ms pause; (c) the");
    Print("floor (GetClipboardData and WM_SETTEXT into a bare edit control), timed as (b).");
    Print("");
    Print(
        "| page | text, UTF-16 | (a) whole | (b) SourceCapture | (c) floor | (b)/(c) | goal 1.3 |");
    Print("|---|---|---|---|---|---|---|");
    for (const PageFigures& p : pages) {
        const double b = perf::Median(p.share), c = perf::Median(p.floor);
        Print(Format("| %s | %.2f MiB | %.3f s | %.3f s | %.3f s | %.2f | %s |", p.label.c_str(),
                     MiB(static_cast<double>(p.utf16Bytes)), perf::Median(p.whole), b, c, b / c,
                     Verdict(b / c, kShareGoal).c_str()));
    }
    Print("");
    Print("Peak working set during the capture, as a multiple of the text's UTF-16 size (goal 4");
    Print("for SourceCapture at the largest page); growth: the peak less the working set before");
    Print("the capture began, as a multiple of the same.");
    Print("");
    Print("| page | SourceCapture | growth | floor | growth |");
    Print("|---|---|---|---|---|");
    for (const PageFigures& p : pages) {
        const double text = static_cast<double>(p.utf16Bytes);
        const double peak = perf::Median(p.peak), floor = perf::Median(p.floorPeak);
        Print(Format("| %s | %.2f (%.1f MiB) | %.2f | %.2f (%.1f MiB) | %.2f |", p.label.c_str(),
                     peak / text, MiB(peak), (peak - perf::Median(p.idle)) / text, floor / text,
                     MiB(floor), (floor - perf::Median(p.floorIdle)) / text));
    }
    if (!pages.empty()) {
        const PageFigures& largest = pages.back();
        const double multiple =
            perf::Median(largest.peak) / static_cast<double>(largest.utf16Bytes);
        Print(Format("SourceCapture at %s: %.2f times the text, goal %.0f: %s",
                     largest.label.c_str(), multiple, kMemoryGoal,
                     Verdict(multiple, kMemoryGoal).c_str()));
    }
    Print("");
    Print(Format("Start-up until the window is shown, median of %d: SourceCapture %.3f s, minimal "
                 "program %.3f s, ratio %.2f, goal %.1f: %s",
                 runs, startup, minimal, startup / minimal, kStartupGoal,
                 Verdict(startup / minimal, kStartupGoal).c_str()));
}

int Run(const Options& options) {
    std::vector<PageFigures> pages;
    for (const std::wstring& page : options.pages) {
        Print("measuring " + e2e::ToUtf8(page));
        pages.push_back(MeasurePage(options, page));
    }
    Print("measuring start-up");
    // One start of each first, not counted: the first start of an exe also reads it from disk.
    perf::MeasureStartup(options.product, L"TForm1");
    perf::MeasureStartup(options.minimal, perf::kMinimalWindowClass);
    std::vector<double> product, minimal;
    for (int run = 0; run < options.runs; ++run) {
        product.push_back(perf::MeasureStartup(options.product, L"TForm1"));
        minimal.push_back(perf::MeasureStartup(options.minimal, perf::kMinimalWindowClass));
        Print(Format("  start-up run %d: SourceCapture %.3f s, minimal %.3f s", run + 1,
                     product.back(), minimal.back()));
    }
    PrintTable(pages, perf::Median(product), perf::Median(minimal), options.runs);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // The reader is a Linux shell: lines end in LF, not CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        std::fputs("usage: e2e_measure.exe --page <file> [--page <file>]... [--runs <n>] "
                   "[--product <exe>] [--browser <exe>] [--floor <exe>] [--minimal <exe>]\n",
                   stderr);
        return kUsageExitCode;
    }
    try {
        return Run(*options);
    } catch (const std::exception& error) {
        Print(std::string("e2e_measure.exe: ") + error.what());
        return kFailedExitCode;
    }
}
