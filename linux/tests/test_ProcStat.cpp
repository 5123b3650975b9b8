/*
 * Checks the parsing of /proc stat lines on made-up text first and then on the running process.
 * Line builds a full line around the fields under test, and ParseProcStat must return exactly
 * those, or nothing when the line is malformed or cut short. The last test joins the two halves,
 * feeding a line that ProcFs read from the real /proc to the same parser.
 */
#include "BrowserWorkMeter.h"
#include "ProcStat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace sclinux;

namespace {

// A stat line as the kernel writes it, with the fields the parser reads set apart.
std::string Line(const std::string& pidAndName, char state, int ppid, unsigned long long utime,
                 unsigned long long stime, unsigned long long starttime) {
    // Counting from the pid as field 1, utime and stime are fields 14 and 15 and starttime is
    // field 22. The fillers between them include negative numbers, which the parser has to step
    // over.
    return pidAndName + " " + state + " " + std::to_string(ppid) +
           " 4242 4242 -1 -1 4194560 1057 0 3 0 " + std::to_string(utime) + " " +
           std::to_string(stime) + " -5 -7 20 -2 23 0 " + std::to_string(starttime) +
           " 1213198336 26054 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0 0 0 0\n";
}

} // namespace

TEST(ParseProcStat, ReadsTheFieldsWhateverTheNameHolds) {
    struct Case {
        std::string line;
        int pid;
        const char* comm;
        char state;
        int ppid;
        std::uint64_t utime, stime, starttime;
    } cases[] = {
        {Line("812 (chromium)", 'S', 1, 150, 37, 905133), 812, "chromium", 'S', 1, 150, 37, 905133},
        // A process may name itself anything: spaces, parentheses, a ") " of its own.
        {Line("9 (Web Content)", 'R', 812, 7, 0, 12), 9, "Web Content", 'R', 812, 7, 0, 12},
        {Line("77 (a) (b) 5 6)", 'Z', 3, 1, 2, 3), 77, "a) (b) 5 6", 'Z', 3, 1, 2, 3},
        {Line("5 ()", 'D', 2, 0, 0, 0), 5, "", 'D', 2, 0, 0, 0},
        {Line("4194303 (x)", 'S', 4194302, 4000000000, 1, 99999999999), 4194303, "x", 'S', 4194302,
         4000000000ull, 1, 99999999999ull},
    };
    // The name ends at the last parenthesis: "77 (a) (b) 5 6)" gives "a) (b) 5 6", where stopping
    // at the first would take "(b)" for the state. The last row's times, 4000000000 and
    // 99999999999, do not fit a signed 32-bit integer.
    for (const Case& c : cases) {
        auto stat = ParseProcStat(c.line);
        ASSERT_TRUE(stat) << c.line;
        EXPECT_EQ(stat->pid, c.pid) << c.line;
        EXPECT_EQ(stat->comm, c.comm) << c.line;
        EXPECT_EQ(stat->state, c.state) << c.line;
        EXPECT_EQ(stat->ppid, c.ppid) << c.line;
        EXPECT_EQ(stat->utime, c.utime) << c.line;
        EXPECT_EQ(stat->stime, c.stime) << c.line;
        EXPECT_EQ(stat->starttime, c.starttime) << c.line;
    }
}

TEST(ParseProcStat, RefusesWhatIsNoStatLine) {
    // A valid line to cut from, so that the shortened copy below can fail only for its missing
    // start time.
    const std::string whole = Line("812 (chromium)", 'S', 1, 150, 37, 905133);
    const std::string bad[] = {
        "",
        "812",
        "812 chromium S 1",
        "x (chromium) S 1 2 3",
        "-3 (chromium) S 1 2 3",
        whole.substr(0, whole.find(" 905133")), // cut before the start time
        "812 (chromium) S x 4242 4242 -1 -1 4194560 1057 0 3 0 150 37 0 0 20 0 23 0 905133",
    };
    for (const std::string& line : bad)
        EXPECT_FALSE(ParseProcStat(line)) << line;
}

TEST(ProcFs, ReadsThisProcessFromTheRealProc) {
    ProcFs procs;
    auto pids = procs.Pids();
    ASSERT_TRUE(pids);
    const int self = static_cast<int>(getpid());
    EXPECT_NE(std::find(pids->begin(), pids->end(), self), pids->end());
    auto line = procs.StatLine(self);
    ASSERT_TRUE(line);
    auto stat = ParseProcStat(*line);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->pid, self);
    EXPECT_EQ(stat->ppid, static_cast<int>(getppid()));
    EXPECT_TRUE(procs.WaitedNs(self)) << "no /proc/PID/schedstat";
    // A root that does not exist gives no list at all, which a caller can tell from an empty one.
    EXPECT_FALSE(ProcFs("/nonexistent").Pids());
}
