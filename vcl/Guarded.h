// Message handlers run inside window procedures. A C++ exception must never unwind through
// the system's frames, so one that leaves a handler is caught in the window procedure that
// called it and handed to the application's error display; the program goes on.
#pragma once

#include <exception>

namespace vcl {

// Shows the exception as the application's standard error display does.
void HandleException(std::exception_ptr error) noexcept;

// Runs the handler; returns false when an exception left it (and was shown).
template <class F> bool Guarded(F&& handler) noexcept {
    try {
        handler();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

} // namespace vcl
