// The stand-in browser's journal: one line per key, shortcut, tab and copy, appended to a
// file and written through at once so that a driver can read it while the browser runs.
#pragma once

#include "UniqueHandles.h"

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
    UniqueFile file_;
};

std::string ToUtf8(std::wstring_view text);

} // namespace standin
