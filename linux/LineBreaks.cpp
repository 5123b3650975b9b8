/*
 * Rewrites the text in place in one pass; `out` never overtakes `i`, so no unread character is
 * overwritten.
 */
#include "LineBreaks.h"

namespace sclinux {

void NormalizeToLf(std::u16string& text) {
    std::size_t out = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            c = u'\n';
        }
        text[out++] = c;
    }
    text.resize(out);
}

} // namespace sclinux
