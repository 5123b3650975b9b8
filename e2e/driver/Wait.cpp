/*
 * Waits while dispatching the calling thread's messages, so that its windows stay responsive.
 * WaitUntil and HoldsFor test a condition, pump for kPollMs and test again. PumpFor and
 * WaitForObject both rest on PumpUntil, which wakes for a message, the object or the end of the
 * time.
 */
#include "Wait.h"

namespace e2e {
namespace {

void DispatchPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Waits up to `ms` for `object` (or only for messages when it is null), dispatching every
// message that arrives meanwhile. True when the object was signalled.
bool PumpUntil(HANDLE object, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        DispatchPending();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const DWORD spent = GetTickCount() - start;
        if (spent >= ms)
            return object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
        const DWORD count = object ? 1 : 0;
        // MWMO_INPUTAVAILABLE also wakes for input already seen but still queued; `ms - spent`
        // cannot underflow after the check above.
        const DWORD result = MsgWaitForMultipleObjectsEx(
            count, object ? &object : nullptr, ms - spent, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (object && result == WAIT_OBJECT_0)
            return true;
    }
}

} // namespace

void PumpFor(DWORD ms) {
    PumpUntil(nullptr, ms);
}

bool WaitUntil(const std::function<bool()>& ready, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (ready())
            return true;
        // Tested after the condition, so a zero timeout still polls once.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        PumpFor(kPollMs);
    }
}

bool HoldsFor(const std::function<bool()>& condition, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (!condition())
            return false;
        if (GetTickCount() - start >= ms)
            return true;
        PumpFor(kPollMs);
    }
}

bool WaitForObject(HANDLE object, DWORD timeoutMs) {
    return PumpUntil(object, timeoutMs);
}

} // namespace e2e
