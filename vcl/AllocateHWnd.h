// The hidden-window facility: a hidden top-level window of the calling thread, never shown,
// whose every message goes to a bound window method.
#pragma once

#include "TNotifyEvent.h"
#include "winapi/Handles.h"
#include "winapi/winapi.h"

namespace vcl {

// Makes the window and binds it to the method; 0 when the window cannot be made.
HWND AllocateHWnd(TWndMethod method);
// Destroys a window made by AllocateHWnd and releases its binding.
void DeallocateHWnd(HWND wnd);

// The owner of a window made by AllocateHWnd: DeallocateHWnd when it goes.
using TAllocatedWnd = winapi::Unique<winapi::NullIsInvalid<HWND, &DeallocateHWnd>>;

} // namespace vcl
