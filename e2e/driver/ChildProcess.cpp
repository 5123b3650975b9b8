/*
 * Starts programs, finds their top-level windows and ends them. Start puts a child into a shared
 * job before its first instruction runs, WaitForWindow remembers the window it finds, and Stop
 * asks that window to close before it resorts to termination. Without an earlier successful
 * WaitForWindow, Stop has no window to ask and terminates a running child at once.
 */
#include "ChildProcess.h"

#include "Text.h"
#include "Wait.h"

#include <stdexcept>
#include <vector>

namespace e2e {
namespace {

// Kills every child still running when its last handle closes, that is when the driver ends.
HANDLE ChildJob() {
    // Made on first use and kept until the driver ends. If the initialiser throws, the static
    // stays unset and the next call tries again.
    static UniqueHandle job = [] {
        UniqueHandle created(CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!created || !SetInformationJobObject(created.get(), JobObjectExtendedLimitInformation,
                                                 &limits, sizeof(limits)))
            throw std::runtime_error("cannot make the job object for the child processes");
        return created;
    }();
    return job.get();
}

struct WindowQuery {
    DWORD pid;
    const wchar_t* windowClass;
    Hidden hidden;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam) {
    auto& query = *reinterpret_cast<WindowQuery*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[256];
    // Returning TRUE goes on to the next window and FALSE stops at the first match. Class names
    // are compared without regard to case.
    if (pid != query.pid || (query.hidden == Hidden::No && !IsWindowVisible(hwnd)) ||
        !GetClassNameW(hwnd, name, 256) || lstrcmpiW(name, query.windowClass) != 0)
        return TRUE;
    query.found = hwnd;
    return FALSE;
}

} // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended first; otherwise its handle would be replaced while it
        // still ran.
        Stop();
        process_ = std::move(other.process_);
        id_ = std::exchange(other.id_, 0);
        window_ = std::exchange(other.window_, nullptr);
    }
    return *this;
}

ChildProcess ChildProcess::Start(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/") + 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // Started suspended so that it cannot run, or start children of its own, outside the job.
    // CreateProcessW may write to the command line, hence data() on a local string. A bare file
    // name gives an empty folder, and the child then inherits the driver's.
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        throw std::runtime_error("cannot start " + ToUtf8(exe) + " (error " +
                                 std::to_string(GetLastError()) + ")");
    ChildProcess child;
    child.process_.reset(info.hProcess);
    child.id_ = info.dwProcessId;
    UniqueHandle thread(info.hThread);
    if (!AssignProcessToJobObject(ChildJob(), info.hProcess)) {
        TerminateProcess(info.hProcess, 1);
        throw std::runtime_error("cannot put " + ToUtf8(exe) + " in the job");
    }
    ResumeThread(thread.get());
    return child;
}

bool ChildProcess::IsRunning() const {
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

HWND ChildProcess::WaitForWindow(const wchar_t* windowClass, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = FindTopLevelWindow(id_, windowClass);
            // A child that has already exited ends the wait early instead of using up the timeout.
            return found != nullptr || !IsRunning();
        },
        timeoutMs);
    if (found) {
        window_ = found;
        // A started program takes input only once its message loop runs.
        WaitForInputIdle(process_.get(), timeoutMs);
    }
    return found;
}

bool ChildProcess::Stop(DWORD timeoutMs) {
    if (!process_)
        return true;
    // The result is true if the child had ended or closed in time, and false if it had to be
    // terminated.
    bool ended = !IsRunning();
    if (!ended && window_ && IsWindow(window_)) {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        ended = WaitForObject(process_.get(), timeoutMs);
    }
    if (!ended) {
        TerminateProcess(process_.get(), 1);
        WaitForObject(process_.get(), timeoutMs);
    }
    process_.reset();
    id_ = 0;
    window_ = nullptr;
    return ended;
}

HWND FindTopLevelWindow(DWORD pid, const wchar_t* windowClass, Hidden hidden) {
    WindowQuery query{pid, windowClass, hidden, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

std::wstring OwnFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD size =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer's size means that the path was cut, so the buffer doubles,
        // from 260 to 520 and so on. The returned folder keeps its trailing separator.
        if (size < path.size()) {
            std::wstring full(path.data(), size);
            return full.substr(0, full.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

} // namespace e2e
