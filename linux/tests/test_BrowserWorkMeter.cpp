#include "BrowserWorkMeter.h"

#include <gtest/gtest.h>

#include <map>

using namespace sclinux;

namespace {

// A process table that a test edits between samples.
class FakeProc : public ProcSource {
public:
    struct P {
        int ppid = 1;
        std::uint64_t ticks = 0; // utime; stime is a third of it in the line, to check both count
        std::uint64_t start = 1;
        char state = 'S';
    };
    std::map<int, P> table;
    std::map<int, std::uint64_t> waits; // main threads' waits for a processor, ns
    bool readable = true;
    int statReads = 0;

    std::optional<std::vector<int>> Pids() override {
        if (!readable)
            return std::nullopt;
        std::vector<int> pids;
        for (const auto& [pid, p] : table)
            pids.push_back(pid);
        return pids;
    }
    std::optional<std::string> StatLine(int pid) override {
        ++statReads;
        auto it = table.find(pid);
        if (it == table.end())
            return std::nullopt;
        const P& p = it->second;
        const std::uint64_t stime = p.ticks / 3, utime = p.ticks - stime;
        return std::to_string(pid) + " (Web (Content)) " + p.state + " " + std::to_string(p.ppid) +
               " 1 1 0 -1 0 0 0 0 0 " + std::to_string(utime) + " " + std::to_string(stime) +
               " 0 0 20 0 1 0 " + std::to_string(p.start) + " 0 0\n";
    }
    std::map<int, std::string> commandLines;
    std::map<int, std::uint64_t> readChars; // what each process has read in all
    std::optional<std::string> CommandLine(int pid) override {
        auto it = commandLines.find(pid);
        if (it == commandLines.end() || !table.count(pid))
            return std::nullopt;
        return it->second;
    }
    std::optional<std::uint64_t> ReadChars(int pid) override {
        auto it = readChars.find(pid);
        if (it == readChars.end() || !table.count(pid))
            return std::nullopt;
        return it->second;
    }
    std::optional<std::uint64_t> WaitedNs(int pid) override {
        auto it = waits.find(pid);
        if (it == waits.end() || !table.count(pid))
            return std::nullopt;
        return it->second;
    }
};

class BrowserWorkMeterTest : public ::testing::Test {
protected:
    // The browser (100) with its zygote (101) and a renderer under it (102), a process of
    // another program (200), and init.
    void SetUp() override {
        proc.table = {{1, {0, 5000, 1}},
                      {100, {1, 1000, 10}},
                      {101, {100, 50, 11}},
                      {102, {101, 10, 12}},
                      {200, {1, 300, 5}}};
        meter.Mark(100);
    }
    FakeProc proc;
    BrowserWorkMeter meter{proc};
};

} // namespace

TEST_F(BrowserWorkMeterTest, CountsTheHelpersSinceTheMarkButNotTheBrowsersOwnProcess) {
    WorkSample s = meter.Sample();
    EXPECT_TRUE(s.known);
    EXPECT_EQ(s.ticks, 0u);
    EXPECT_EQ(s.fresh, 0);
    EXPECT_EQ(s.processes, 2);

    proc.table[100].ticks += 700; // the window's own process
    proc.table[200].ticks += 900; // another program
    proc.table[101].ticks += 30;
    proc.table[102].ticks += 5; // a grandchild
    s = meter.Sample();
    EXPECT_EQ(s.ticks, 35u);
    EXPECT_EQ(s.fresh, 0);
}

TEST_F(BrowserWorkMeterTest, ANewProcessCountsFromZeroAndKeepsItsShareWhenItEnds) {
    // A renderer for the source tab, and a process that it starts itself, both new at once.
    proc.table[103] = {101, 40, 50};
    proc.table[104] = {103, 6, 51};
    WorkSample s = meter.Sample();
    EXPECT_EQ(s.ticks, 46u);
    EXPECT_EQ(s.fresh, 2);
    EXPECT_EQ(s.processes, 4);

    proc.table[104].state = 'Z'; // ended, not yet collected
    proc.table[103].ticks = 60;
    s = meter.Sample();
    EXPECT_EQ(s.ticks, 66u);
    EXPECT_EQ(s.fresh, 1);

    proc.table.erase(103);
    proc.table.erase(104);
    s = meter.Sample();
    EXPECT_EQ(s.ticks, 66u) << "a process that ended keeps what it used";
    EXPECT_EQ(s.fresh, 0);
    EXPECT_EQ(s.processes, 2);
}

TEST_F(BrowserWorkMeterTest, APidHandedOutAgainIsAnotherProcess) {
    proc.table[102].ticks = 25; // 15 since the mark
    meter.Sample();
    // The renderer ends; another program's process gets its pid before the next sample.
    proc.table[102] = {1, 4000, 90};
    WorkSample s = meter.Sample();
    EXPECT_EQ(s.ticks, 15u);
    EXPECT_EQ(s.fresh, 0);
    EXPECT_EQ(s.processes, 1);

    // Later the pid ends again and goes to a new renderer of the browser: counted from 0.
    proc.table.erase(102);
    meter.Sample();
    proc.table[102] = {101, 8, 95};
    s = meter.Sample();
    EXPECT_EQ(s.ticks, 23u);
    EXPECT_EQ(s.fresh, 1);

    // Reused between two samples, unseen in the list: the start time tells.
    proc.table[102] = {101, 3, 99};
    s = meter.Sample();
    EXPECT_EQ(s.ticks, 23u) << "the old one's share stays, the new one is not read yet";
    s = meter.Sample();
    EXPECT_EQ(s.ticks, 26u);
    EXPECT_EQ(s.fresh, 1);

    // Another program's process ends and its pid goes to a new helper of the browser.
    proc.table.erase(200);
    meter.Sample();
    proc.table[200] = {100, 4, 120};
    s = meter.Sample();
    EXPECT_EQ(s.ticks, 30u);
    EXPECT_EQ(s.fresh, 2);
}

// On a machine with no core free a helper at work waits for one: its wait since the mark
// comes with the sample, from nothing for a process that started after it, and not at all
// where the system does not tell.
TEST_F(BrowserWorkMeterTest, TheHelpersWaitForAProcessorSinceTheMarkComesWithTheWork) {
    EXPECT_FALSE(meter.Sample().waitedNs);
    proc.waits[101] = 5'000'000;
    proc.waits[102] = 7'000'000;
    proc.waits[100] = 1'000'000;
    meter.Mark(100);
    proc.waits[101] = 9'000'000;
    proc.waits[100] = 90'000'000; // the window's own process
    proc.table[103] = {101, 1, 50, 'R'};
    proc.waits[103] = 2'000'000;
    WorkSample s = meter.Sample();
    ASSERT_TRUE(s.waitedNs);
    EXPECT_EQ(*s.waitedNs, 6'000'000u);

    proc.table.erase(103);
    proc.waits.erase(102); // could not be read this time
    s = meter.Sample();
    ASSERT_TRUE(s.waitedNs);
    EXPECT_EQ(*s.waitedNs, 6'000'000u) << "an ended helper keeps its wait";
}

// Chromium's network service is the utility process named so on its command line: what it
// read since the mark comes with the sample; another helper's reads, or another program's
// network service, do not count; a network service started again counts from nothing, the
// reads of the one before it kept; and a browser without one (Firefox) tells none.
TEST_F(BrowserWorkMeterTest, TheNetworkServicesReadsSinceTheMarkComeWithTheWork) {
    using namespace std::string_literals;
    const std::string network = "/usr/lib/chromium/chromium\0--type=utility\0"
                                "--utility-sub-type=network.mojom.NetworkService\0--lang=en-US\0"s;
    EXPECT_FALSE(meter.Sample().networkRead) << "no network service";
    proc.table[103] = {100, 5, 13};
    proc.commandLines[103] = network;
    proc.commandLines[102] = "/usr/lib/chromium/chromium\0--type=renderer\0"s;
    proc.table[201] = {200, 1, 6}; // another program's, of the same name
    proc.commandLines[201] = network;
    proc.readChars = {{103, 40'000}, {102, 1'000}, {201, 9'000}};
    meter.Mark(100);
    proc.readChars[103] += 1'048'831;
    proc.readChars[102] += 500'000;
    proc.readChars[201] += 70'000;
    WorkSample s = meter.Sample();
    ASSERT_TRUE(s.networkRead);
    EXPECT_EQ(*s.networkRead, 1'048'831u);

    proc.table.erase(103);
    proc.table[104] = {100, 1, 14};
    proc.commandLines[104] = network;
    proc.readChars[104] = 2'000;
    meter.Sample();
    s = meter.Sample();
    ASSERT_TRUE(s.networkRead);
    EXPECT_EQ(*s.networkRead, 1'050'831u);
}

TEST_F(BrowserWorkMeterTest, AHelperWhoseParentEndedIsStillTheBrowsers) {
    proc.table.erase(101);
    proc.table[102].ppid = 1; // reparented to init
    proc.table[102].ticks += 12;
    WorkSample s = meter.Sample();
    EXPECT_EQ(s.ticks, 12u);
    EXPECT_EQ(s.processes, 1);
}

TEST_F(BrowserWorkMeterTest, ASampleReadsOnlyTheBrowsersProcessesAndNewOnes) {
    for (int pid = 1000; pid < 3000; ++pid)
        proc.table[pid] = {1, 1, 7};
    meter.Sample(); // learns the 2,000 new ones once
    proc.statReads = 0;
    proc.table[5000] = {1, 1, 8};
    meter.Sample();
    EXPECT_LE(proc.statReads, 3) << "the two helpers and the one new process";
}

TEST(BrowserWorkMeter, UnknownWithoutAReadableProcOrBrowserProcess) {
    FakeProc proc;
    proc.table = {{100, {1, 10, 10}}, {101, {100, 1, 11}}};
    BrowserWorkMeter meter(proc);
    EXPECT_FALSE(meter.Sample().known) << "no mark yet";
    meter.Mark(0);
    EXPECT_FALSE(meter.Sample().known) << "the window's process is not known";
    meter.Mark(555);
    EXPECT_FALSE(meter.Sample().known) << "the window's process cannot be read";
    proc.readable = false;
    meter.Mark(100);
    EXPECT_FALSE(meter.Sample().known);
    proc.readable = true;
    meter.Mark(100);
    EXPECT_TRUE(meter.Sample().known);
    proc.readable = false;
    EXPECT_FALSE(meter.Sample().known);
}
