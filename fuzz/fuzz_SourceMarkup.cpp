// Any bytes as a copy's markup, and as the text of a source view. The decoder reads any markup
// without harm; what it decodes, with its no-break spaces made plain, is put back exactly; and
// any text written as Chromium writes its source view decodes to that text as the view holds
// it (line ends as LF, a lone surrogate U+FFFD).
#include "FuzzInput.h"

#include "browsermodel/SourceView.h"
#include "capture/RepeatedReferences.h"
#include "capture/SourceMarkup.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::u16string AsViewed(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            continue;
        }
        const bool high = c >= 0xD800 && c < 0xDC00;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out += c;
            out += text[++i];
            continue;
        }
        out += c >= 0xD800 && c < 0xE000 ? u'\uFFFD' : c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view markup(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::u16string> decoded = capture::DecodeSourceView(markup)) {
        std::size_t restored = 0;
        Require(capture::RestoreFromSourceView(browsermodel::PlainTextOfCopy(*decoded), *decoded,
                                               &restored) == *decoded);
        std::u16string repaired = *decoded;
        for (const capture::RepeatedReference& r : capture::RepairRepeatsAtLoadSteps(repaired))
            Require(r.at < repaired.size() && repaired[r.at] == u'&' && r.repeat > 0);
        Require(repaired.size() <= decoded->size());
    }
    const std::u16string text = Utf16FromBytes(data, size);
    Require(capture::DecodeSourceView(browsermodel::SourceViewMarkup(text)) == AsViewed(text));
    return 0;
}
