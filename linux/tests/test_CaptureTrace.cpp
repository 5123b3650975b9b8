#include "CaptureTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sclinux;

namespace {

class TraceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/sc-trace-XXXXXX";
        folder_ = mkdtemp(name);
        report_ = folder_ + "/report";
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    // The trace file's lines as a reader sees them now, each without its time.
    std::vector<std::string> Lines(const std::string& suffix = ".trace") const {
        std::ifstream in(report_ + suffix);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            const auto space = line.find(' ');
            EXPECT_NE(space, std::string::npos) << line;
            EXPECT_GT(space, 0u) << line;
            EXPECT_EQ(line.find_first_not_of("0123456789"), space) << line;
            lines.push_back(line.substr(space + 1));
        }
        return lines;
    }
    bool Exists(const std::string& suffix) const {
        return access((report_ + suffix).c_str(), F_OK) == 0;
    }

    std::string folder_;
    std::string report_;
};

using Expected = std::vector<std::string>;

// A capture that never ends (the browser hangs, the program is killed) still leaves every line
// it wrote, and no outcome.
TEST_F(TraceFiles, ACaptureUnderWayHasItsLinesInTheFile) {
    CaptureTrace trace(report_);
    trace.Start();
    trace.Note("press");
    trace.Title(QString::fromUtf8("http://127.0.0.1/p — Mozilla Firefox"));
    trace.Note("Ctrl+U");
    EXPECT_EQ(Lines(), (Expected{"press", "title http://127.0.0.1/p — Mozilla Firefox", "Ctrl+U"}));
    EXPECT_FALSE(Exists(".outcome"));
    trace.Note("Ctrl+A");
    EXPECT_EQ(Lines().size(), 4u);
}

// Each capture's trace starts afresh, ends with its outcome, and nothing noted between
// captures lands in either.
TEST_F(TraceFiles, EachCaptureHasATraceOfItsOwn) {
    CaptureTrace trace(report_);
    trace.Start();
    trace.Note("press");
    trace.Finish(capture::Outcome::Complete, "", "http://127.0.0.1/a");
    trace.Note("between captures");
    EXPECT_EQ(Lines(), (Expected{"press", "finished complete"}));
    trace.Start();
    trace.Note("press");
    EXPECT_EQ(Lines(), (Expected{"press"}));
    trace.Finish(capture::Outcome::NothingCopied, "No browser window was found.", "");
    EXPECT_EQ(Lines(), (Expected{"press", "finished nothing"}));
    std::ifstream in(report_ + ".outcome");
    std::stringstream outcome;
    outcome << in.rdbuf();
    EXPECT_EQ(outcome.str(), "outcome=nothing\nshown_ms=-1\nmessage=No browser window was "
                             "found.\naddress=\n");
}

// A capture that ends at the press, before it starts, still has a trace: its outcome alone,
// never the last capture's lines.
TEST_F(TraceFiles, ACaptureEndedAtThePressHasItsOutcomeAlone) {
    CaptureTrace trace(report_);
    trace.Start();
    trace.Note("press");
    trace.Finish(capture::Outcome::Complete, "", "");
    trace.Finish(capture::Outcome::NothingCopied, "keys missing", "");
    EXPECT_EQ(Lines(), (Expected{"finished nothing"}));
}

TEST(CaptureTrace, WithoutAReportNoFileIsWritten) {
    char name[] = "/tmp/sc-trace-XXXXXX";
    const std::string folder = mkdtemp(name);
    const std::string cwd = get_current_dir_name();
    ASSERT_EQ(chdir(folder.c_str()), 0);
    CaptureTrace trace(std::nullopt);
    trace.Start();
    trace.Note("press");
    trace.Finish(capture::Outcome::Complete, "", "");
    EXPECT_FALSE(trace.On());
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(std::system(("rmdir '" + folder + "'").c_str()), 0) << "the folder is not empty";
}

} // namespace
