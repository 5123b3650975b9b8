// Chromium's source view (Edge's too) repeats the inside of a character reference that one of
// its load's chunks cuts: "&l|t;" shows as "&llt;", "&nbsp|;" as "&nbspnbsp;", "&#1|60;" as
// "&#1#160;", in every flavour of a copy. The mark is "&" + P + Q + ";", Q a reference and P a
// non-empty prefix of it; nothing else in the copy shows it. On a fast load the chunks are
// exactly 1 MiB of the page's bytes, so a repeat that begins at such a step is the view's
// doing beyond doubt; any other may be the view's or the page's own text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

// The chunks of a fast load, in bytes of the page's UTF-8.
inline constexpr std::size_t kLoadStep = std::size_t{1} << 20;

struct RepeatedReference {
    std::size_t at = 0;     // where its "&" is, in UTF-16 units of the text
    std::size_t repeat = 0; // how many units after the "&" are the repeat (P)
    std::size_t line = 0;   // its line, from 1
};

// Every place in `text` that carries the mark, in order.
std::vector<RepeatedReference> FindRepeatedReferences(std::u16string_view text);

// Takes out the repeats that begin exactly at a load step (counted in the UTF-8 bytes of the
// text as it was before the repeats taken out ahead of it were added) and gives back the ones
// left: they may be the page's own text.
std::vector<RepeatedReference> RepairRepeatsAtLoadSteps(std::u16string& text);

} // namespace capture
