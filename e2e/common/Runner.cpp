/*
 * Runs test cases one after another, each with a fresh CaseContext, so the failures of one don't
 * count against the next. Expect only records a failure, while Fail and Require record it and then
 * throw CaseError, which RunCases catches before it prints the verdict and goes on. A case passes
 * exactly when its context holds no failures at the end.
 */
#include "Runner.h"

#include <windows.h>

#include <cstdio>

namespace e2e {

void CaseContext::Expect(bool condition, const std::string& failure) {
    if (!condition)
        failures_.push_back(failure);
}

void CaseContext::Fail(const std::string& failure) {
    // Recorded before the throw, so a case that swallows the CaseError still fails.
    failures_.push_back(failure);
    throw CaseError(failure);
}

void CaseContext::Require(bool condition, const std::string& failure) {
    if (!condition)
        Fail(failure);
}

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int RunCases(const std::vector<Case>& cases, const std::string& only) {
    int passed = 0, failed = 0;
    for (const Case& testCase : cases) {
        // When `only` matches no name, nothing runs and the result is still 0.
        if (!only.empty() && testCase.name.find(only) == std::string::npos)
            continue;
        CaseContext context;
        const DWORD start = GetTickCount();
        try {
            testCase.run(context);
        } catch (const CaseError& error) {
            // From Fail or Require its message is among the failures already; from a query of
            // the programs it is not.
            if (context.Failures().empty())
                context.Expect(false, error.what());
        } catch (const std::exception& error) {
            context.Expect(false, error.what());
        }
        char seconds[32];
        // Unsigned subtraction keeps the time right across one wrap of GetTickCount; 1540 ms
        // prints as 1.5 s.
        std::snprintf(seconds, sizeof(seconds), " (%.1f s)", (GetTickCount() - start) / 1000.0);
        if (context.Failures().empty()) {
            ++passed;
            Print("PASS " + testCase.name + seconds);
        } else {
            ++failed;
            std::string why;
            for (const std::string& failure : context.Failures())
                why += (why.empty() ? "" : "; ") + failure;
            Print("FAIL " + testCase.name + ": " + why + seconds);
        }
    }
    Print(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed");
    return failed == 0 ? 0 : 1;
}

} // namespace e2e
