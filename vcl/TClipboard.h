// The clipboard object: clear it, ask whether a format is there, read its text.
#pragma once

#include "TObject.h"
#include "winapi/winapi.h"

#include <optional>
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
    // The same, but nothing when text is offered and cannot be had (its owner is gone, or
    // rendered nothing).
    std::optional<std::u16string> TryAsText();
    // Whether the program that owns the clipboard's content answers within the timeout: a
    // copy with delayed rendering is made by its owner when it is read, and an owner that
    // does not answer would hold the reader for as long as it hangs.
    bool OwnerAnswers(UINT timeoutMs) const;

private:
    int FOpenRefCount = 0;
};

// The program's clipboard object, made on first use.
TClipboard* Clipboard();
// Replaces it (tests start from a fresh one); returns the old one, which the caller owns.
TClipboard* SetClipboard(TClipboard* next);

} // namespace vcl
