// Puts text on the clipboard as CF_UNICODETEXT, opening the clipboard with a message-only
// window of its own, as a browser does; the system offers CF_TEXT from it.
#pragma once

#include "../common/Handles.h"

#include <string_view>

namespace standin {

class ClipboardWriter {
public:
    // Returns false when the owner window cannot be made.
    bool Create(HINSTANCE instance);

    HWND Owner() const { return owner_.get(); }
    // One clipboard change; false when the clipboard stayed busy or memory ran out.
    bool Put(std::wstring_view text);

private:
    e2e::UniqueWindow owner_;
};

} // namespace standin
