// Puts text on the clipboard as CF_UNICODETEXT, with the copy's "HTML Format" beside it,
// opening the clipboard with a message-only window of its own, as a browser does; the system
// offers CF_TEXT from the text.
#pragma once

#include "../common/Handles.h"

#include <string_view>

namespace standin {

class ClipboardWriter {
public:
    // Returns false when the owner window cannot be made.
    bool Create(HINSTANCE instance);

    HWND Owner() const { return owner_.get(); }
    // One clipboard change: the text and, unless it is empty, the "HTML Format" bytes (a
    // whole CF_HTML flavour, header included); false when the clipboard stayed busy or memory
    // ran out.
    bool Put(std::wstring_view text, std::string_view html);

private:
    e2e::UniqueWindow owner_;
    UINT htmlFormat_ = 0;
};

} // namespace standin
