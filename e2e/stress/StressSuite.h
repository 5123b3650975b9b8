// The stress suite of e2e.exe: faults and load around SourceCapture.exe, and the viewer host,
// its second process (--viewer-host). `argv[0]` is the suite's name; the rest its options.
#pragma once

namespace stress {

int StressSuite(int argc, wchar_t** argv);

} // namespace stress
