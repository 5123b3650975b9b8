// The text as the source view shows it, at the end of a capture: decoding the copy's markup
// (4 to 6 times the text) and putting the plain text's changed characters back, against a
// plain copy of the text's bytes, for sources of 1, 5 and 10 MB.
#include "browsermodel/SourceView.h"
#include "capture/RepeatedReferences.h"
#include "capture/SourceMarkup.h"
#include "capture/SourceText.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

// A page source of about `bytes` of UTF-8: lines of markup with references, non-Latin text
// and now and then a no-break space, every line different (fixed seed).
std::u16string MakeSource(std::size_t bytes) {
    static const std::u16string_view kPieces[] = {
        u"<div class=\"item\">",
        u"<a href=\"/path?q=1&amp;r=2\">",
        u"</a>",
        u"<span>",
        u"</span>",
        u" the quick brown fox",
        u" jumps over the lazy dog",
        u" \u041F\u0440\u0438\u0432\u0435\u0442",
        u" 10\u00A0km",
        u" &lt;tag&gt;",
        u" \U0001F600",
        u"\t",
    };
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state >> 33);
    };
    std::u16string s = u"<!DOCTYPE html>\n<html><body>\n";
    while (s.size() * 3 / 2 < bytes) {
        for (std::size_t n = 4 + next() % 6; n > 0; --n)
            s += kPieces[next() % std::size(kPieces)];
        s += u'\n';
    }
    return s + u"</body></html>\n";
}

// Chromium's view highlights the source: every tag a span of its own (the markup is then 4 to
// 6 times the text, as measured on real pages).
std::string Highlighted(const std::string& markup) {
    std::string out;
    out.reserve(markup.size() * 3);
    for (std::size_t i = 0; i < markup.size(); ++i) {
        if (markup.compare(i, 4, "&lt;") == 0)
            out += "<span class=\"html-tag\" style=\"color: rgb(136, 18, 128);\">";
        out += markup[i];
        if (i >= 3 && markup.compare(i - 3, 4, "&gt;") == 0)
            out += "</span>";
    }
    return out;
}

struct Copy {
    std::u16string plain;
    std::string markup;
};

const Copy& CopyOf(std::size_t megabytes) {
    static std::map<std::size_t, Copy> copies;
    auto it = copies.find(megabytes);
    if (it == copies.end()) {
        const std::u16string source = MakeSource(megabytes << 20);
        it = copies
                 .emplace(megabytes, Copy{browsermodel::PlainTextOfCopy(source),
                                          Highlighted(browsermodel::SourceViewMarkup(source))})
                 .first;
    }
    return it->second;
}

// What the capture does with the copy that it shows.
void BM_TextAsTheViewShowsIt(benchmark::State& state) {
    const Copy& copy = CopyOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::optional<std::u16string> decoded = capture::DecodeSourceView(copy.markup);
        std::optional<std::u16string> text = capture::RestoreFromSourceView(copy.plain, *decoded);
        benchmark::DoNotOptimize(capture::RepairRepeatsAtLoadSteps(*text));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copy.markup.size()));
    state.counters["markup_per_text"] = static_cast<double>(copy.markup.size()) /
                                        static_cast<double>(capture::Utf8Length(copy.plain));
}
BENCHMARK(BM_TextAsTheViewShowsIt)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// The floor: one copy of the plain text, as showing it costs at the least.
void BM_PlainTextCopy(benchmark::State& state) {
    const Copy& copy = CopyOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::u16string text = copy.plain;
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copy.plain.size() * 2));
}
BENCHMARK(BM_PlainTextCopy)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
