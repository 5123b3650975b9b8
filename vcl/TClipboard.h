// The clipboard object: clear it, ask whether a format is there, read its text.
#pragma once

#include "TObject.h"
#include "winapi/winapi.h"

#include <string>

namespace vcl {

class TClipboard : public TObject {
public:
    // Opening is counted, so nested Open/Close pairs open the system clipboard once.
    void Open();
    void Close();
    void Clear();
    bool HasFormat(UINT format) const;
    // CF_UNICODETEXT up to its first NUL, or empty when there is none.
    std::u16string AsText();

private:
    int FOpenRefCount = 0;
};

// The program's clipboard object, made on first use.
TClipboard* Clipboard();
// Replaces it (tests start from a fresh one); returns the old one, which the caller owns.
TClipboard* SetClipboard(TClipboard* next);

} // namespace vcl
