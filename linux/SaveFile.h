// Saving a capture: the file's name from the page's address, and writing it so that nothing
// already on disk is lost.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace sclinux {

// The page's address from the title of its source tab: Chromium's "view-source:ADDRESS" and
// Firefox's "ADDRESS — Mozilla Firefox" (an address has no spaces), always with its scheme
// (Chromium leaves out "http://"); empty when the title names none.
std::string PageAddressFromTitle(std::string_view title);

// A file name for the source of the page at `address`: its host and path in letters, digits,
// '.', '-' and '_' only (never '/', "..", a leading dot or a control character; at most
// kSaveNameStemLimit bytes of them), then the time (YYYYMMDD-HHMMSS) when one is given, then
// "-may-be-incomplete" for a flagged capture ("-may-be-altered" for one that the browser's
// source view may have altered), then ".html". "page" stands for an address
// that gives nothing.
inline constexpr std::size_t kSaveNameStemLimit = 80;
std::string SaveNameFor(std::string_view address, const std::optional<std::tm>& when,
                        bool maybeIncomplete, bool maybeAltered = false);

// The n-th name to try for `name` when it is taken: n = 1 is `name`, then "stem-2.html", ...
std::string NumberedName(const std::string& name, int n);

// The first of `name`, "stem-2.html", ... that no file in `folder` has (for the save dialog).
std::string UnusedPath(const std::string& folder, const std::string& name);

struct SaveResult {
    std::string path;  // the file written
    std::string error; // empty when it was written
};

// Writes `bytes` to a new file in `folder` named `name` (or the first free numbered name):
// written whole to a temporary file beside it, then renamed onto a name that was free, so no
// file is ever overwritten and a failed write leaves nothing behind.
SaveResult SaveNew(const std::string& folder, const std::string& name, const std::string& bytes);

// Writes `bytes` to `path`, replacing what is there only once the new content is whole on
// disk (a temporary file beside it, renamed onto it; every write checked, as QSaveFile's
// commit was seen to succeed with a write cut short by a file size limit). The error for the
// user, or empty.
std::string ReplaceFile(const std::string& path, const std::string& bytes);

} // namespace sclinux
