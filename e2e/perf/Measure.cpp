// e2e_measure.exe, SourceCapture's speed and memory under Wine against programs of ours that
// do the least the same work needs:
//   e2e_measure.exe --page <file> [--page <file>]... [--runs <n>] [--browsers ready,chromium]
//                   [--product <exe>] [--browser <exe>] [--floor <exe>] [--minimal <exe>]
// For each page and each behaviour of the stand-in ("ready": its source at once; "chromium":
// as Chromium was measured, the source tab after 150 ms, keys lost for 200 ms more while its
// renderer works (Chromium's source tab takes keys once its renderer fell idle), the
// source in 1 MiB steps over 2.5 s per MiB with the tab's renderer process burning a core
// meanwhile, copies landing 30 ms + 0.4 s per Mi units after Ctrl+C, that work the
// renderer's too and pausing the load), in one run: the capture by SourceCapture and the floor's
// taking of the same copy, interleaved, each program started afresh; then the start-up of
// SourceCapture against e2e_minimal.exe. Prints the medians and their ratios; exits 1 when a run
// fails, 2 on a bad command line. The exes default to the ones beside this one. A page whose name
// ends in .txt is served as text/plain (--not-html); one whose name holds "no-end" is labelled as a
// source without </html>.
#include "Runs.h"
#include "protocol.h"

#include "../driver/ChildProcess.h"
#include "../driver/Text.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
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
// Waiting for the browser: the capture ends within this multiple of the floor plus the slack;
// a small page with a ready source tab within the small-page bound of the press.
constexpr double kWaitGoalFactor = 1.5;
constexpr double kWaitGoalSlack = 0.5;
constexpr double kSmallPageGoal = 0.5;
constexpr size_t kSmallPageBytes = 100 * 1024 + 1024;
// Chromium's load, as measured: about 2.5 s a MiB of the page.
constexpr double kChromiumLoadMsPerMiB = 2500;

struct Options {
    std::vector<std::wstring> pages;
    int runs = kDefaultRuns;
    std::vector<std::string> browsers{"ready", "chromium"};
    std::wstring product, browser, floor, minimal;
};

struct PageFigures {
    std::string label;
    std::string browser;
    size_t bytes = 0;
    size_t utf16Bytes = 0;
    std::vector<double> whole, copied, share, floor, floorReady, floorLanded, floorWhole, pairs;
    std::vector<size_t> peak, idle, floorPeak, floorIdle;
    int failed = 0; // captures that did not end with the page in Memo1
};

using e2e::Print;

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
        else if (argument == L"--browsers") {
            options.browsers.clear();
            std::string list = e2e::ToUtf8(value) + ",";
            for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos;
                 at = comma + 1)
                if (comma > at)
                    options.browsers.push_back(list.substr(at, comma - at));
            for (const std::string& name : options.browsers)
                if (name != "ready" && name != "chromium")
                    return std::nullopt;
        } else if (argument == L"--product")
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

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsPlain(const std::wstring& page) {
    return EndsWith(page, L".txt");
}

// The page's size and, for the kinds that are not a plain HTML page, its kind.
std::string PageLabel(const std::wstring& page, size_t bytes) {
    const std::string size = SizeLabel(bytes);
    if (IsPlain(page))
        return size + " text/plain";
    if (page.find(L"no-end") != std::wstring::npos)
        return size + " no </html>";
    return size;
}

// The stand-in's switches for a behaviour and a page of `bytes` bytes.
std::vector<std::wstring> BehaviourOf(const std::string& browser, const std::wstring& page,
                                      size_t bytes) {
    std::vector<std::wstring> switches;
    if (IsPlain(page))
        switches.push_back(L"--not-html");
    if (browser != "chromium")
        return switches;
    const auto load = static_cast<unsigned long>(kChromiumLoadMsPerMiB *
                                                 static_cast<double>(bytes) / (1024.0 * 1024.0));
    for (const wchar_t* s : {L"--source-delay", L"150", L"--keys-lost", L"200",
                             L"--busy-while-deaf", L"--load-steps", L"chromium", L"--load-time"})
        switches.push_back(s);
    switches.push_back(std::to_wstring(load));
    for (const wchar_t* s : {L"--copy-latency", L"30", L"--copy-latency-per-mib", L"400"})
        switches.push_back(s);
    return switches;
}

PageFigures MeasurePage(const Options& options, const std::wstring& page,
                        const std::string& behaviour) {
    const std::string bytes = e2e::ReadFileBytes(page);
    const std::wstring source = e2e::DecodeUtf8(bytes);
    const std::wstring shown = e2e::WithCrLf(source);
    PageFigures figures;
    figures.label = PageLabel(page, bytes.size());
    figures.browser = behaviour;
    figures.bytes = bytes.size();
    figures.utf16Bytes = source.size() * sizeof(wchar_t);
    const std::vector<std::wstring> switches = BehaviourOf(behaviour, page, bytes.size());
    // The stand-in's own waits come on top of the edit control's time.
    const double load = behaviour == "chromium" ? kChromiumLoadMsPerMiB / 1000 *
                                                      static_cast<double>(bytes.size()) / 1048576.0
                                                : 0;
    const double timeout = kCaptureBaseSeconds + 3 * load +
                           kCaptureSecondsPerMegaUnit * static_cast<double>(shown.size()) / 1e6;

    e2e::BrowserOptions browserOptions{page, false, {}};
    browserOptions.behaviour = switches;
    auto browser = std::make_unique<e2e::Browser>(options.browser, browserOptions);
    for (int run = 1; run <= options.runs; ++run) {
        perf::CaptureSample capture;
        try {
            capture = Attempt(
                "SourceCapture",
                [&] { return perf::MeasureCapture(options.product, *browser, shown, timeout); });
        } catch (const e2e::CaseError& error) {
            // Counted, not fatal: the cell shows how many captures were not exact. The
            // stand-in may be left with a tab of the failed capture; the next run gets a new
            // one.
            ++figures.failed;
            Print(Format("  %s, %s, run %d: the capture failed: %s", figures.label.c_str(),
                         behaviour.c_str(), run, error.what()));
            browser = std::make_unique<e2e::Browser>(options.browser, browserOptions);
            continue;
        }
        const perf::CaptureSample floor = Attempt(
            "floor", [&] { return perf::MeasureFloor(options.floor, *browser, source, timeout); });
        figures.whole.push_back(capture.whole);
        figures.copied.push_back(capture.copied);
        figures.share.push_back(capture.share);
        figures.floor.push_back(floor.share);
        figures.floorReady.push_back(floor.ready);
        figures.floorLanded.push_back(floor.landed);
        figures.floorWhole.push_back(floor.whole);
        figures.pairs.push_back(capture.pairs);
        figures.peak.push_back(capture.after.peakWorkingSet);
        figures.idle.push_back(capture.idle.workingSet);
        figures.floorPeak.push_back(floor.after.peakWorkingSet);
        figures.floorIdle.push_back(floor.idle.workingSet);
        Print(Format("  %s, %s, run %d: press to Memo1 %.3f s, to the copy %.3f s (%d x Ctrl+A/C, "
                     "%d copies), floor: ready %.3f s, copied %.3f s, filled %.3f s; share %.3f s "
                     "against %.3f s; peak %.1f MiB, floor's %.1f MiB",
                     figures.label.c_str(), behaviour.c_str(), run, capture.whole, capture.copied,
                     capture.pairs, capture.copies, floor.ready, floor.landed, floor.whole,
                     capture.share, floor.share,
                     MiB(static_cast<double>(capture.after.peakWorkingSet)),
                     MiB(static_cast<double>(floor.after.peakWorkingSet))));
    }
    browser->Close();
    return figures;
}

std::string Verdict(double value, double goal) {
    return value <= goal ? "met" : "missed";
}

void PrintWaitTable(const std::vector<PageFigures>& pages, int runs) {
    Print("");
    Print(Format("Waiting for the browser, under Wine, medians of %d runs", runs));
    Print("(a) press (Form1 in front, BM_CLICK) until Memo1 holds the page, (w) until the copy it");
    Print("shows landed; the floor, the least waiting the stand-in allows: Ctrl+U, then Ctrl+A,");
    Print("Ctrl+C typed once the stand-in says its whole source is ready; (r) until it was ready,");
    Print("(b) until the whole source was on the clipboard, (c) until e2e_floor's edit control");
    Print(
        "held it. Goals: the wait (w) <= 1.5 x (b) + 0.5 s; the whole capture (a) <= 1.5 x (c) +");
    Print(
        "0.5 s (both pay Wine's edit control); a page of at most 100 KiB with a ready source tab");
    Print("in Memo1 within 0.5 s of the press.");
    Print("");
    Print("| page | stand-in | exact | (a) press to Memo1 | (w) press to the copy | Ctrl+A/C |"
          " (r) ready | (b) copied | (c) filled | (w) <= 1.5 (b) + 0.5 | (a) <= 1.5 (c) + 0.5 |");
    Print("|---|---|---|---|---|---|---|---|---|---|---|");
    for (const PageFigures& p : pages) {
        const int runs = static_cast<int>(p.whole.size()) + p.failed;
        if (p.whole.empty()) {
            Print(Format("| %s | %s | 0 of %d | - | - | - | - | - | - | missed | missed |",
                         p.label.c_str(), p.browser.c_str(), runs));
            continue;
        }
        const double a = perf::Median(p.whole), w = perf::Median(p.copied),
                     b = perf::Median(p.floorLanded), c = perf::Median(p.floorWhole);
        const double goalB = kWaitGoalFactor * b + kWaitGoalSlack;
        const double goalC = kWaitGoalFactor * c + kWaitGoalSlack;
        const bool exact = p.failed == 0;
        Print(Format("| %s | %s | %d of %d | %.3f s | %.3f s | %.0f | %.3f s | %.3f s | %.3f s | "
                     "%.3f s: %s | %.3f s: %s |",
                     p.label.c_str(), p.browser.c_str(), runs - p.failed, runs, a, w,
                     perf::Median(p.pairs), perf::Median(p.floorReady), b, c, goalB,
                     exact ? Verdict(w, goalB).c_str() : "missed", goalC,
                     exact ? Verdict(a, goalC).c_str() : "missed"));
    }
    for (const PageFigures& p : pages)
        if (p.browser == "ready" && p.bytes <= kSmallPageBytes && !p.whole.empty())
            Print(Format("Small page, ready source tab: %s in %.3f s, goal %.1f s: %s",
                         p.label.c_str(), perf::Median(p.whole), kSmallPageGoal,
                         Verdict(perf::Median(p.whole), kSmallPageGoal).c_str()));
}

void PrintTable(const std::vector<PageFigures>& pages, double startup, double minimal, int runs) {
    Print("");
    Print(Format("End to end under Wine, with a ready source tab, medians of %d runs", runs));
    Print("(a) press until Memo1 holds the page; (b) SourceCapture's share: the stand-in's last");
    Print("clipboard change until Memo1 holds the page, less the fixed 50 ms pause; (c) the");
    Print("floor (GetClipboardData and WM_SETTEXT into a bare edit control), timed as (b).");
    Print("");
    Print(
        "| page | text, UTF-16 | (a) whole | (b) SourceCapture | (c) floor | (b)/(c) | goal 1.3 |");
    Print("|---|---|---|---|---|---|---|");
    for (const PageFigures& p : pages) {
        if (p.whole.empty())
            continue;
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
        if (p.whole.empty())
            continue;
        const double text = static_cast<double>(p.utf16Bytes);
        const double peak = perf::Median(p.peak), floor = perf::Median(p.floorPeak);
        Print(Format("| %s | %.2f (%.1f MiB) | %.2f | %.2f (%.1f MiB) | %.2f |", p.label.c_str(),
                     peak / text, MiB(peak), (peak - perf::Median(p.idle)) / text, floor / text,
                     MiB(floor), (floor - perf::Median(p.floorIdle)) / text));
    }
    const PageFigures* largestPage = nullptr;
    for (const PageFigures& p : pages)
        if (!p.whole.empty() && (!largestPage || p.utf16Bytes > largestPage->utf16Bytes))
            largestPage = &p;
    if (largestPage) {
        const PageFigures& largest = *largestPage;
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
    std::vector<PageFigures> all, ready;
    for (const std::wstring& page : options.pages)
        for (const std::string& behaviour : options.browsers) {
            Print("measuring " + e2e::ToUtf8(page) + " with a " + behaviour + " stand-in");
            all.push_back(MeasurePage(options, page, behaviour));
            if (behaviour == "ready")
                ready.push_back(all.back());
        }
    const std::vector<PageFigures>& pages = ready;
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
    PrintWaitTable(all, options.runs);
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
                   "[--browsers ready,chromium] [--product <exe>] [--browser <exe>] "
                   "[--floor <exe>] [--minimal <exe>]\n",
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
