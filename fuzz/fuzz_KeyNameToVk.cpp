// Any UTF-16 key name. Beyond the low byte, a result carries bits only for a "$" number above
// 0xFF and for the all-ones answer to a name that is not found.
#include "FuzzInput.h"

#include "shortcut/kdSendShortCut.h"
#include "winapi/sim/desktop.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

// The name with every "vk_" (any case) shortened to "vk", left to right without overlap.
std::u16string FoldVkUnderscore(const std::u16string& name) {
    std::u16string out;
    for (size_t i = 0; i < name.size();) {
        if (i + 3 <= name.size() && Upper(name[i]) == u'V' && Upper(name[i + 1]) == u'K' &&
            name[i + 2] == u'_') {
            out += u"vk";
            i += 3;
        } else {
            out += name[i++];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string name = Utf16FromBytes(data, size);
    const uint32_t vk = KeyNameToVk(name);
    if (vk > 0xFF) {
        const std::u16string folded = FoldVkUnderscore(name);
        Require(vk == 0xFFFFFFFF || (folded.size() > 1 && folded[0] == u'$'));
    }
    if (name.empty())
        Require(vk == 0xFF);
    Require(sim::desktop().journal.empty());
    return 0;
}
