// MSEdgeRenderer.exe <event name stem> <main process id>: the stand-in's renderer (see
// Renderer.h), started by the main stand-in for each source tab. No window, nothing but
// kernel32.
#include "Renderer.h"

#include <cwchar>

namespace {

// How long the renderer spins between two looks at its events.
constexpr double kSpinSliceSeconds = 0.005;

// Arithmetic with nothing to wait for, for one slice of time.
void Spin() {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const auto slice = static_cast<LONGLONG>(kSpinSliceSeconds * frequency.QuadPart);
    volatile unsigned sink = 0;
    do {
        for (unsigned i = 0; i < 20000; ++i)
            sink = sink * 31 + i;
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < slice);
}

// The words after the program's own name on the command line (no quoting in them: the
// stand-in writes a name stem and a number).
std::wstring ArgumentsOf(const wchar_t* line) {
    if (*line == L'"') {
        const wchar_t* end = std::wcschr(line + 1, L'"');
        line = end ? end + 1 : line + std::wcslen(line);
    } else {
        while (*line && *line != L' ')
            ++line;
    }
    while (*line == L' ')
        ++line;
    return line;
}

int Run(const std::wstring& stem, DWORD parent) {
    using standin::RendererEventName;
    const e2e::UniqueHandle work(
        OpenEventW(SYNCHRONIZE, FALSE, RendererEventName(stem, standin::kRendererWork).c_str()));
    const e2e::UniqueHandle quit(
        OpenEventW(SYNCHRONIZE, FALSE, RendererEventName(stem, standin::kRendererQuit).c_str()));
    const e2e::UniqueHandle main(OpenProcess(SYNCHRONIZE, FALSE, parent));
    if (!work || !quit || !main)
        return 2;
    // The end comes first: a wait reports the first of its objects that is signalled.
    const HANDLE all[3] = {main.get(), quit.get(), work.get()};
    for (DWORD wait = INFINITE;;) {
        const DWORD seen = WaitForMultipleObjects(3, all, FALSE, wait);
        if (seen == WAIT_TIMEOUT) {
            wait = INFINITE; // no work: idle until there is some, or the end
            continue;
        }
        if (seen != WAIT_OBJECT_0 + 2)
            return 0;
        Spin();
        wait = 0; // at work: one look at the events per slice
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring arguments = ArgumentsOf(GetCommandLineW());
    const size_t space = arguments.find(L' ');
    if (space == std::wstring::npos)
        return 64;
    const DWORD parent =
        static_cast<DWORD>(std::wcstoul(arguments.c_str() + space + 1, nullptr, 10));
    return Run(arguments.substr(0, space), parent);
}
