// The line-break normalisation of the text box's fill, against a plain copy of the same bytes.
#include "vcl/LineBreaks.h"
#include "vcl/TMemo.h"
#include "winapi/sim/desktop.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Breaks { LF, CRLF, Mixed };

const char* BreaksName(Breaks b) {
    switch (b) {
    case Breaks::LF:
        return "LF";
    case Breaks::CRLF:
        return "CRLF";
    case Breaks::Mixed:
        return "Mixed";
    }
    return "?";
}

// A small fixed-seed generator, so that every run measures the same page.
class Random {
public:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 32);
    }
    size_t Below(size_t n) { return Next() % n; }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15u;
};

// A page source of `units` UTF-16 units: indented HTML-like lines of 40 to 80 units, now and
// then with non-Latin text and a surrogate pair, as a browser's "view source" copies them.
std::u16string MakePage(size_t units, Breaks kind) {
    static const std::u16string_view kPieces[] = {
        u"<div class=\"item\">",
        u"<a href=\"https://example.org/path?q=1&amp;r=2\">",
        u"</a>",
        u"<span>",
        u"</span>",
        u"<script src=\"/static/app.js\" defer></script>",
        u" the quick brown fox",
        u" jumps over the lazy dog",
        u" \u041F\u0440\u0438\u0432\u0435\u0442",
        u" \u20AC 42",
        u" \U0001F600",
        u"\t",
        u"=\"value\"",
        u" data-id=\"12345\"",
    };
    Random random;
    std::u16string page;
    page.reserve(units + 2);
    while (page.size() < units) {
        const size_t length = 40 + random.Below(41);
        const size_t start = page.size();
        page.append(random.Below(5) * 2, u' ');
        while (page.size() - start < length) {
            const std::u16string_view piece = kPieces[random.Below(std::size(kPieces))];
            page.append(piece.substr(0, length - (page.size() - start)));
        }
        std::u16string_view lineBreak = kind == Breaks::LF ? u"\n" : u"\r\n";
        if (kind == Breaks::Mixed) {
            // LF and CR LF, and now and then a lone CR as old Mac files have.
            const size_t r = random.Below(10);
            lineBreak = r < 4 ? u"\n" : r < 8 ? u"\r\n" : u"\r";
        }
        page += lineBreak;
    }
    page.resize(units);
    return page;
}

// Pages are made once per process; the benchmark functions run many times.
const std::u16string& Page(Breaks kind, size_t bytes) {
    static std::map<std::pair<Breaks, size_t>, std::u16string> pages;
    auto [it, made] = pages.try_emplace({kind, bytes});
    if (made)
        it->second = MakePage(bytes / sizeof(char16_t), kind);
    return it->second;
}

// One output buffer with room for the worst case, shared and already paged in, so that both
// sides of a comparison write to the same memory.
char16_t* Scratch(size_t units) {
    static std::vector<char16_t> buffer;
    if (buffer.size() < units * 2 + 1)
        buffer.assign(units * 2 + 1, u'\0');
    return buffer.data();
}

void BM_Normalize(benchmark::State& state, Breaks kind, size_t bytes) {
    const std::u16string& text = Page(kind, bytes);
    char16_t* out = Scratch(text.size());
    size_t written = 0;
    for (auto _ : state) {
        written = vcl::NormalizeLineBreaks(text.data(), text.size(), out);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["out_units"] = static_cast<double>(written);
}

void BM_Memcpy(benchmark::State& state, Breaks kind, size_t bytes) {
    const std::u16string& text = Page(kind, bytes);
    char16_t* out = Scratch(text.size());
    for (auto _ : state) {
        std::memcpy(out, text.data(), bytes);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The text box's fill as far as the buffer goes: a fresh buffer for the worst case, then the
// normalisation into it.
void BM_AllocNormalize(benchmark::State& state, Breaks kind, size_t bytes) {
    const std::u16string& text = Page(kind, bytes);
    for (auto _ : state) {
        std::unique_ptr<char16_t[]> buffer(new char16_t[text.size() * 2 + 1]);
        const size_t n = vcl::NormalizeLineBreaks(text.data(), text.size(), buffer.get());
        buffer[n] = u'\0';
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The whole fill of a text box with a window in the simulated desktop, as a capture makes it:
// the text handed over, a buffer, the normalisation, the comparison with the text shown,
// WM_SETTEXT. Two pages of equal length that differ in their first unit take turns, so every
// call compares and replaces.
void BM_MemoSetText(benchmark::State& state, Breaks kind, size_t bytes) {
    sim::Reset();
    const std::u16string& page = Page(kind, bytes);
    std::u16string other = page;
    other[0] = u'#';
    vcl::TMemo memo(nullptr);
    memo.Handle();
    bool flip = false;
    for (auto _ : state) {
        // The capture moves the clipboard's text in; making the copy is not the fill's work.
        state.PauseTiming();
        std::u16string text = flip ? other : page;
        state.ResumeTiming();
        memo.Lines().SetText(std::move(text));
        flip = !flip;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * kKiB;

const bool kRegistered = [] {
    const std::pair<size_t, const char*> sizes[] = {
        {64 * kKiB, "64KiB"}, {1 * kMiB, "1MiB"}, {16 * kMiB, "16MiB"}};
    for (Breaks kind : {Breaks::LF, Breaks::CRLF, Breaks::Mixed}) {
        for (auto [bytes, sizeName] : sizes) {
            const std::string suffix = std::string("/") + BreaksName(kind) + "/" + sizeName;
            benchmark::RegisterBenchmark(("Normalize" + suffix).c_str(), BM_Normalize, kind, bytes);
            benchmark::RegisterBenchmark(("Memcpy" + suffix).c_str(), BM_Memcpy, kind, bytes);
        }
    }
    for (auto [bytes, sizeName] : sizes) {
        const std::string suffix = std::string("/Mixed/") + sizeName;
        benchmark::RegisterBenchmark(("AllocNormalize" + suffix).c_str(), BM_AllocNormalize,
                                     Breaks::Mixed, bytes);
        benchmark::RegisterBenchmark(("MemoSetText" + suffix).c_str(), BM_MemoSetText,
                                     Breaks::Mixed, bytes);
    }
    return true;
}();

} // namespace
