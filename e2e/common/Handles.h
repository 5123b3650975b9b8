// The handle owners of our end-to-end programs: the product's own (winapi/Handles.h), with the
// kinds of handle that only these programs open.
#pragma once

#include "../../winapi/Handles.h"

#include <windows.h>

namespace e2e {

using winapi::HandleTraits;
using winapi::Unique;
using winapi::UniqueFile;
using winapi::UniqueHandle;

using UniqueWindow = Unique<winapi::NullIsInvalid<HWND, &DestroyWindow>>;
using UniqueLibrary = Unique<winapi::NullIsInvalid<HMODULE, &FreeLibrary>>;
using UniqueGlobal = Unique<winapi::NullIsInvalid<HGLOBAL, &GlobalFree>>;
using UniqueFont = Unique<winapi::NullIsInvalid<HFONT, &DeleteObject>>;

} // namespace e2e
