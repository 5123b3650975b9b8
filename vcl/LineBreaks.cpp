#include "LineBreaks.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vcl {

namespace {

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';

// Between two units a unit goes in exactly when one side is a lone break: a CR that no LF
// follows, or an LF that no CR precedes. CR LF pairs pass as they are.
constexpr bool NeedsInsert(char16_t before, char16_t after) {
    return (before == CR) != (after == LF);
}

// The LF that a lone CR lacks, or the CR that a lone LF lacks.
constexpr char16_t Inserted(char16_t before) {
    return before == CR ? LF : CR;
}

// The bit of each of 16 lanes from a plain table, not a shift or a std::array: so the compiler
// turns the loop below into vector compares.
constexpr uint16_t kLaneBit[16] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
                                   0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000};

// Bit k set when a unit goes in before p[k]; reads p[-1] to p[15].
uint32_t InsertMask16(const char16_t* p) {
    const char16_t* before = p - 1; // so no index wraps below zero
    uint16_t mask = 0;
    for (size_t k = 0; k < 16; ++k)
        mask |= NeedsInsert(before[k], p[k]) ? kLaneBit[k] : 0;
    return mask;
}

// Units per block: one 32-bit mask, which 32-bit builds handle best, and short fixed copies.
constexpr size_t kBlock = 32;

// Bit k set when a unit goes in before p[k], for one block; reads p[-1] to p[kBlock - 1].
uint32_t InsertMask(const char16_t* p) {
    return InsertMask16(p) | InsertMask16(p + 16) << 16;
}

} // namespace

size_t NormalizeLineBreaks(const char16_t* in, size_t n, char16_t* out) noexcept {
    if (n == 0)
        return 0;
    char16_t* o = out;
    if (in[0] == LF)
        *o++ = CR;
    *o++ = in[0];
    size_t i = 1;
    // Whole blocks, copied at once and then patched where a unit goes in. The copies run past
    // the block; room for them: in[0, i) gave at most 2i units, and n - i >= 2 * kBlock.
    while (n - i >= 2 * kBlock) {
        uint32_t mask = InsertMask(in + i);
        std::memcpy(o, in + i, kBlock * sizeof(char16_t));
        while (mask != 0) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(mask));
            mask &= mask - 1;
            o[k] = Inserted(in[i + k - 1]);
            ++o;
            // The rest of the block one unit on; a fixed size copies fastest.
            std::memcpy(o + k, in + i + k, kBlock * sizeof(char16_t));
        }
        i += kBlock;
        o += kBlock;
    }
    for (; i < n; ++i) {
        if (NeedsInsert(in[i - 1], in[i]))
            *o++ = Inserted(in[i - 1]);
        *o++ = in[i];
    }
    if (in[n - 1] == CR)
        *o++ = LF;
    return static_cast<size_t>(o - out);
}

std::u16string NormalizeLineBreaks(std::u16string_view text) {
    std::u16string out(text.size() * 2, u'\0');
    out.resize(NormalizeLineBreaks(text.data(), text.size(), out.data()));
    return out;
}

} // namespace vcl
