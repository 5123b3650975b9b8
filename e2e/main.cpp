// e2e.exe, the Windows edition's tests under Wine, one program for every suite:
//   e2e.exe driver [options]   the end-to-end cases, or --demo (driver/DriverSuite.cpp)
//   e2e.exe stress [options]   faults and load (stress/StressSuite.cpp)
// Each case prints "PASS name" or "FAIL name: why"; a suite's run ends with "N passed, N
// failed" and exits 1 when a case failed, 2 on a bad command line.
#include "driver/DriverSuite.h"
#include "stress/StressSuite.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kUsageExitCode = 2;

struct Suite {
    const wchar_t* name;
    int (*run)(int argc, wchar_t** argv);
};
constexpr Suite kSuites[] = {{L"driver", &e2e::DriverSuite}, {L"stress", &stress::StressSuite}};

} // namespace

int wmain(int argc, wchar_t** argv) {
    // The reader is a Linux shell or CTest: lines end in LF, not CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc >= 2)
        for (const Suite& suite : kSuites)
            if (std::wstring(argv[1]) == suite.name)
                return suite.run(argc - 1, argv + 1);
    std::fputs("usage: e2e.exe driver [options]   (the end-to-end cases, or --demo <page>)\n"
               "       e2e.exe stress [options]   (faults and load)\n"
               "Each suite says its options when given none it knows.\n",
               stderr);
    return kUsageExitCode;
}
