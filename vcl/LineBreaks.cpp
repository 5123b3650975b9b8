#include "LineBreaks.h"

#include <cstring>

namespace vcl {

size_t NormalizeLineBreaks(const char16_t* in, size_t n, char16_t* out) noexcept {
    char16_t* o = out;
    size_t i = 0;
    while (i < n) {
        // Copy the run up to the next break in one piece.
        size_t start = i;
        while (i < n && in[i] != u'\r' && in[i] != u'\n')
            ++i;
        std::memcpy(o, in + start, (i - start) * sizeof(char16_t));
        o += i - start;
        if (i == n)
            break;
        *o++ = u'\r';
        *o++ = u'\n';
        i += (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n') ? 2 : 1;
    }
    return static_cast<size_t>(o - out);
}

std::u16string NormalizeLineBreaks(std::u16string_view text) {
    std::u16string out(text.size() * 2, u'\0');
    out.resize(NormalizeLineBreaks(text.data(), text.size(), out.data()));
    return out;
}

} // namespace vcl
