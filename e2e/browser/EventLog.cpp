#include "EventLog.h"

namespace standin {

EventLog::EventLog(const std::wstring& path) : start_(GetTickCount64()) {
    if (path.empty())
        return;
    // Shared for reading, writing and deleting: the driver reads it and removes it while we run.
    file_.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void EventLog::Write(std::string_view line) {
    if (!file_)
        return;
    // Each line after the milliseconds since the start, to read a run's timing from it.
    std::string record = std::to_string(GetTickCount64() - start_) + " ";
    record += line;
    record += '\n';
    DWORD written = 0;
    // One unbuffered write per line, so a reader never sees half a record.
    WriteFile(file_.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
}

std::string ToUtf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

} // namespace standin
