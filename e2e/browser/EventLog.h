// The stand-in browser's journal: one line per key, shortcut, tab and copy, appended to a
// file and written through at once so that a driver can read it while the browser runs.
// Each line begins with the milliseconds since the browser started. Lines: "start page <path> <n>
// chars [double-copy] [inert] command line <text>", "key down 0x55 ctrl", "key up 0x11 -",
// "shortcut ctrl+U", "view source in <n> ms", "view source refused", "view source of a source tab
// ignored", "tab open 2 source", "title <text>", "tab close 2", "tab close 1 page", "tab close
// refused 1 page", "tab close nothing open", "tabs 1", "select all <n> chars", "select all lost not
// ready", "copy early on the page tab", "copy <n> chars lands in <n> ms", "copy <n> chars", "copy
// nothing selected", "copy failed", "foreground handed on", "record reset", "copy <n> chars of the
// page tab", "view source kept by the page", "tab close ignored 2", "tab close reached the page
// tab", "<key> reached the page tab", "renderer <pid>", "renderer failed", "renderer works",
// "renderer idle", "content process <pid>", "content process works", "content process idle", "error
// <text>", "exit".
#pragma once

#include "../common/Handles.h"

#include <string>
#include <string_view>

namespace standin {

class EventLog {
public:
    // An empty path gives a log that writes nothing.
    explicit EventLog(const std::wstring& path);

    bool IsOpen() const { return static_cast<bool>(file_); }
    void Write(std::string_view line);

private:
    e2e::UniqueFile file_;
    ULONGLONG start_ = 0;
};

std::string ToUtf8(std::wstring_view text);

} // namespace standin
