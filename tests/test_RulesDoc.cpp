// docs/rules.md names every rule of capture::Rules with its default, in a table whose rows read
// "| `name` | value | ...": the table, the struct's defaults and the members that Rules.h
// declares agree, so that neither the document nor the code changes without the other.
#include "capture/Rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of the document's figures: every table row whose first cell is a name in
// backquotes and whose second is a number. A name given twice is a fault of its own.
struct DocRows {
    std::map<std::string, std::string> values;
    std::set<std::string> twice;
};

DocRows FiguresOf(const std::string& markdown) {
    DocRows rows;
    static const std::regex row(R"(^\|\s*`([A-Za-z_][A-Za-z0-9_]*)`\s*\|\s*([-0-9.]+)\s*\|)");
    std::istringstream lines(markdown);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row) && !rows.values.emplace(m[1], m[2]).second)
            rows.twice.insert(m[1]);
    }
    return rows;
}

// The members that Rules.h gives a default: a line "Type name = value;" inside the struct.
std::set<std::string> MembersDeclaredIn(const std::string& header) {
    std::set<std::string> names;
    const auto begin = header.find("struct Rules {");
    const auto end = header.find("\n};", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return names;
    static const std::regex member(R"(^\s+[A-Za-z_:<>]+\s+([A-Za-z_][A-Za-z0-9_]*)\s*=[^;]*;)");
    std::istringstream lines(header.substr(begin, end - begin));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, member))
            names.insert(m[1]);
    }
    return names;
}

// The defaults of capture::Rules by name. A new rule is one more line here and one more row
// in docs/rules.md.
std::map<std::string, double> Defaults() {
    const capture::Rules r{};
    std::map<std::string, double> d;
#define SC_RULE(name) d[#name] = static_cast<double>(r.name)
    SC_RULE(foregroundPoll);
    SC_RULE(foregroundSettle);
    SC_RULE(foregroundLimit);
    SC_RULE(foregroundAgain);
    SC_RULE(titlePoll);
    SC_RULE(sourceTabLimit);
    SC_RULE(fieldProbeAfter);
    SC_RULE(fieldProbeLimit);
    SC_RULE(fieldSettle);
    SC_RULE(focusQuietLimit);
    SC_RULE(firstCopyAfter);
    SC_RULE(silenceGap);
    SC_RULE(silenceGapCap);
    SC_RULE(copyGapPercent);
    SC_RULE(copyGapMin);
    SC_RULE(copyGapCap);
    SC_RULE(stubLength);
    SC_RULE(workPoll);
    SC_RULE(idlePercent);
    SC_RULE(cpuTick);
    SC_RULE(roomPercent);
    SC_RULE(crowdLimit);
    SC_RULE(idleBeforePress);
    SC_RULE(idleAfterCopy);
    SC_RULE(idleAfterCopyPercent);
    SC_RULE(idleAfterCopyMax);
    SC_RULE(copyAftermath);
    SC_RULE(copyAftermathCpu);
    SC_RULE(workSeen);
    SC_RULE(freshLimit);
    SC_RULE(startGrace);
    SC_RULE(earlyPressWait);
    SC_RULE(busyPressGap);
    SC_RULE(idleLimit);
    SC_RULE(workLimit);
    SC_RULE(nothingLimit);
    SC_RULE(stallMin);
    SC_RULE(stallMax);
    SC_RULE(answerMin);
    SC_RULE(answerMax);
    SC_RULE(closeTabPause);
    SC_RULE(closeConfirmLimit);
    SC_RULE(tabSwitchSettle);
    SC_RULE(pressQuiet);
    SC_RULE(progressAfter);
    SC_RULE(fieldProbeGrowth);
    SC_RULE(silenceGapGrowth);
    SC_RULE(copyGapLandings);
    SC_RULE(idleCopiesToConfirm);
    SC_RULE(idleCopiesWhole);
    SC_RULE(answerLandings);
    SC_RULE(loadStepBytes);
    SC_RULE(loadStepSlack);
    SC_RULE(closeTries);
    SC_RULE(readyCopyAfter);
    SC_RULE(networkQuiet);
    SC_RULE(addressBarSettle);
#undef SC_RULE
    return d;
}

TEST(RulesDoc, TheDocumentsFiguresAreTheRulesDefaults) {
    const std::string doc = ReadFile(SC_SOURCE_DIR "/docs/rules.md");
    ASSERT_FALSE(doc.empty()) << "docs/rules.md cannot be read";
    const DocRows rows = FiguresOf(doc);
    EXPECT_TRUE(rows.twice.empty()) << "docs/rules.md names " << *rows.twice.begin() << " twice";
    const std::map<std::string, double> defaults = Defaults();
    for (const auto& [name, value] : defaults) {
        const auto row = rows.values.find(name);
        if (row == rows.values.end()) {
            ADD_FAILURE() << "docs/rules.md has no row for " << name << " (" << value << ")";
            continue;
        }
        EXPECT_DOUBLE_EQ(std::stod(row->second), value)
            << name << ": docs/rules.md says " << row->second << ", Rules.h " << value;
    }
    for (const auto& [name, value] : rows.values)
        EXPECT_TRUE(defaults.count(name))
            << "docs/rules.md names " << name << " = " << value
            << ", which is no rule of capture::Rules that this test knows";
}

TEST(RulesDoc, EveryRuleThatRulesHDeclaresIsChecked) {
    const std::set<std::string> declared =
        MembersDeclaredIn(ReadFile(SC_SOURCE_DIR "/capture/Rules.h"));
    ASSERT_FALSE(declared.empty()) << "no member with a default found in capture/Rules.h";
    const std::map<std::string, double> defaults = Defaults();
    for (const std::string& name : declared)
        EXPECT_TRUE(defaults.count(name)) << "capture/Rules.h declares " << name
                                          << ": add it to Defaults() here and to docs/rules.md";
}

} // namespace
