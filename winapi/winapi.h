// The only way into the Windows API. On Windows this is the SDK; elsewhere it is the
// simulated desktop of winapi/sim, declared in our own words with the Windows names.
#pragma once

#ifdef _WIN32
#include <windows.h>
// windows.h before dwmapi.h and tlhelp32.h, which rely on its types.
#include <dwmapi.h>
#include <tlhelp32.h>
#else
#include "sim/api.h"
#endif

#include "wstr.h"
