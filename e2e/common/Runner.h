// The one runner of the end-to-end programs: a case, the checks it collects, the error that
// ends it at once, and the run that prints "PASS name (s)" or "FAIL name: why (s)" for each
// case and "N passed, N failed" at the end.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

// A case cannot go on: the message says what was missing.
struct CaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Collects the failed checks of one case; Require and Fail end the case at once.
class CaseContext {
public:
    void Expect(bool condition, const std::string& failure);
    [[noreturn]] void Fail(const std::string& failure);
    void Require(bool condition, const std::string& failure);
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    std::vector<std::string> failures_;
};

struct Case {
    std::string name;
    std::function<void(CaseContext&)> run;
};

// One line to standard output, at once (the reader follows the run as it goes).
void Print(const std::string& line);

// Runs the cases whose names hold `only` (all when empty), in order; 0 when every case
// passed, 1 when one failed.
int RunCases(const std::vector<Case>& cases, const std::string& only);

} // namespace e2e
