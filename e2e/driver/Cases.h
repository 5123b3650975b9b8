// The end-to-end cases: each starts the programs it needs, checks one behaviour of the real
// exe, and ends every program it started.
#pragma once

#include "../common/Runner.h"

#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct Config {
    std::wstring product;            // SourceCapture.exe
    std::wstring browser;            // the stand-in, MSEdge.exe
    std::vector<std::wstring> pages; // each captured in a case of its own; the first also
                                     // serves the cases about other behaviour
    std::wstring logFolder;          // where the stand-in writes its logs; empty: none
    std::wstring stepPage;           // a page of 1 to 2 Mi UTF-16 units, for the cases of a
                                     // source that loads in steps; empty: those cases fail
    std::wstring plainPage;          // a text/plain source (served with --not-html)
    std::wstring longLinePage;       // a page of about 1 MiB on a single line
    std::wstring noEndPage;          // a page of about 2 MiB whose source does not end with
                                     // </html>
};

std::vector<Case> AllCases(const Config& config);
// The cases of the capture that waits for the browser (Scenarios.cpp): browsers that are
// slow, lose keys, load in steps, copy the page's text or late, never open the source; a
// burst of presses.
std::vector<Case> ScenarioCases(const Config& config);
// The stand-in browser alone, typed into by the driver (StandInCases.cpp).
std::vector<Case> StandInCases(const Config& config);

struct DemoReport {
    size_t pageBytes = 0;
    size_t characters = 0;
    size_t utf8Bytes = 0;
    size_t lines = 0;
    bool matches = false;
    std::string detail; // how it differs, or what went wrong
};

// One capture of `page` with both programs left running until `hold` returns.
DemoReport RunDemo(const Config& config, const std::wstring& page,
                   const std::function<void(const DemoReport&)>& hold);

} // namespace e2e
