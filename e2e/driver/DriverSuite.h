// The driver suite of e2e.exe: the end-to-end cases against SourceCapture.exe, or one
// demonstration capture (--demo). `argv[0]` is the suite's name; the rest its options.
#pragma once

namespace e2e {

int DriverSuite(int argc, wchar_t** argv);

} // namespace e2e
