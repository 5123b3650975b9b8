// The pacing of a capture's copies: when Ctrl+A, Ctrl+C go out next, whether a copy is the
// whole source, and when to give up. A pure policy: time, the browser's work and the copies
// in, the next action out; it plays no key and reads no clock.
//
// With the browser's work known (the CPU time of its helper processes, where the source tab
// loads and copies), a copy is the whole source when it was asked for once the source tab's
// work had been seen and had stopped: the copy holds what the tab held, and the tab held all
// of it. Copies are asked for only at such idle points (and once early, for small pages), so
// that no copy holds a loading tab up. Without it, the copy's text decides: a copy that ends
// with the document's end tag, spaced so as to slow the load as little as possible.
#pragma once

#include "Port.h"
#include "Rules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

class Pacing {
public:
    struct Action {
        enum Kind {
            Wait,     // nothing to do before `at` (a key the caller cannot send yet waits too)
            Press,    // Ctrl+A, Ctrl+C now
            Complete, // the latest copy is the whole source
            GiveUp,   // the source tab has stopped working without a whole copy
        };
        Kind kind = Wait;
        Millis at = 0;
    };

    explicit Pacing(const Rules& rules) : rules_(rules) {}

    // Ctrl+U went out; `freshPerSourceTab`: the browser starts a helper process of its own for
    // every source tab (Chromium, Edge), so that its work cannot have begun before one did;
    // `readsPageAgain`: its source tab downloads the page again (Chromium, Edge), so that a
    // slow server pauses the load as its end would. Firefox builds its source view from the
    // page it has: there the idle after the load is the end.
    void Start(Millis viewSourceAt, bool freshPerSourceTab, bool readsPageAgain);
    // The source tab's title showed.
    void SourceTabShown(Millis at);
    // A sample of the browser's work.
    void Work(Millis at, const BrowserWork& work);
    // Ctrl+A, Ctrl+C went out.
    void Pressed(Millis at);
    // A copy of the source tab's landed: `length` characters, `bytes` of them in UTF-8 (the
    // unit the browser counts its load steps in), ending with the document's end tag or not.
    void Copied(Millis at, std::size_t length, std::size_t bytes, bool endsDocument);

    Action Next(Millis now) const;

    bool KnowsWork() const { return work_.known; }
    // The work stopped counting because the machine had no room to show the tab's idle.
    bool Crowded() const { return work_.crowded; }
    // The source tab's work was seen and has not stopped (for the progress shown).
    bool Loading() const;
    bool HasCopy() const { return copies_.lastAt.has_value(); }

private:
    struct Sample {
        Millis at;
        Millis cpu;
        Millis spare; // the machine's unused CPU time (0 when not told)
    };
    struct NetworkSample {
        Millis at;
        std::uint64_t read; // bytes the network service read since the mark
    };
    // The CPU time at or before `at` (the earliest sample before the first), and at or after it
    // (the latest sample after the last): a window measured between them is never shorter
    // than the one asked about.
    const Sample& SampleBefore(Millis at) const;
    const Sample& SampleAfter(Millis at) const;
    Millis CpuBefore(Millis at) const;
    Millis CpuAfter(Millis at) const;
    // The machine left roomPercent of a core unused from `from` to `to` (or cannot tell).
    bool Roomy(Millis from, Millis to) const;
    // Whether the helper processes used no more than the idle share of a core from `from` to
    // `to`: known once a sample at or after `to` came, or once they used more already.
    // A window whose use was low while the machine had no room for more is not known to be
    // quiet.
    enum class Tri { No, Yes, Unknown };
    Tri QuietState(Millis from, Millis to) const;
    Tri CpuQuietState(Millis from, Millis to) const;
    // The source tab's work had begun by `at`.
    bool Started(Millis at) const;
    // The tab's work had begun and it had then been idle for the rules' idleBeforePress up to
    // `at`: a press there gets what it holds whole.
    bool Settled(Millis at) const;
    // How long the tab must stay idle after a copy that does not end with the end tag.
    Millis ConfirmWindow() const;
    // The bytes the network service had read by `at` (the latest count at or before it), where
    // every sample told it.
    std::optional<std::uint64_t> NetworkReadAt(Millis at) const;
    // The network service had read at least `bytes` by `pressAt` and nothing more up to the
    // latest sample: the page had come before the press, as far as the network tells.
    bool PageReadBefore(Millis pressAt, std::size_t bytes) const;
    // When the network service's count was first seen at its latest value.
    Millis NetworkReadSince() const;
    // A copy of this many UTF-8 bytes is most likely one of Chromium's load steps.
    bool LooksLikeLoadStep(std::size_t bytes) const;

    Action NextByWork(Millis now) const;
    Action NextByText(Millis now) const;
    Millis GiveUpByText() const;
    Millis StallLimit() const;

    Rules rules_;

    // The source tab.
    struct Tab {
        bool freshPerTab = false;
        bool readsAgain = true;
        Millis viewSourceAt = 0;
        std::optional<Millis> shownAt; // its title showed
    } tab_;

    // The helper processes' work as sampled.
    struct Work {
        bool known = false;
        bool spareKnown = true; // every sample told the machine's unused time
        bool crowded = false;
        std::optional<Millis> crowdedSince; // since when the use has been low with no room
        std::vector<Sample> samples;
        std::optional<Millis> startedAt; // when the source tab's work was first seen
        std::optional<Millis> freshAt;   // when a fresh helper process was first seen
        Millis lastWorkAt = 0;           // when they last worked (at first: Ctrl+U)
        // The network service's reads, while every sample told them.
        bool networkKnown = true;
        std::vector<NetworkSample> network;
    } work_;

    // Ctrl+A, Ctrl+C.
    struct Presses {
        std::optional<Millis> lastAt;
        std::vector<Millis> unanswered; // not answered yet, oldest first
        bool awaiting = false;          // a press since the latest copy
        Millis silenceGap = 0;
    } presses_;

    // The copies and the judgement of the latest by the work: whole, not, or waiting for the
    // idle after it to be confirmed.
    enum class Verdict { None, Whole, NotWhole, Confirming };
    struct Copies {
        std::optional<Millis> lastAt;
        Millis lastLanded = 0;
        std::optional<std::size_t> idleLength; // the latest copy asked for at an idle point
        int idleAgree = 0;                     // how many such copies in a row had that length
        Millis cost = 0; // the CPU the helpers used from the latest copy's press to its landing
        // The network service's count at the press that the copy being confirmed answered,
        // when the network told that the page had come whole.
        std::optional<std::uint64_t> networkAtPress;
        std::size_t bestLength = 0;
        std::size_t lastLength = 0;
        bool bestAtLoadStep = false;
        Millis grewAt = 0;
        Verdict verdict = Verdict::None;
    } copies_;

    // Without the work: the copy-spacing rules.
    struct ByText {
        Millis nextPressAt = 0;
        Millis copyGap = 0;
        bool whole = false;
    } text_;
};

} // namespace capture
