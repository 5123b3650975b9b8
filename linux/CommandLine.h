// The command line of the Linux edition.
#pragma once

#include "Hotkey.h"

#include <optional>
#include <string>
#include <vector>

namespace sclinux {

struct Options {
    bool once = false;                  // one capture without the window's button
    bool hotkeyMode = false;            // --hotkey: no window until a capture ends
    bool captureNow = false;            // --capture-now: the running SourceCapture captures
    bool quit = false;                  // --quit: the running SourceCapture ends
    Hotkey hotkey;                      // the combination grabbed (window and hotkey mode)
    bool hotkeyGiven = false;           // KEYS came from the command line (over the settings)
    std::optional<std::string> browser; // one executable base name instead of the default list
    std::optional<std::string> output;  // --once: the file for the source (else standard output)
    std::optional<std::string> saveDir; // --hotkey: the folder that gets one file a capture
    std::optional<std::string> report;  // a prefix for PREFIX.text and PREFIX.outcome (tests)
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    Options options;
    std::string error; // empty when the command line is valid
};

// `arguments` without the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string Usage(const std::string& program);
// The one line for a command line that is not understood: "sourcecapture: MESSAGE; see
// sourcecapture --help".
std::string UsageError(const std::string& program, const std::string& message);

// Exit statuses beside a capture's outcome (0 to 3), as sysexits.h names them.
inline constexpr int kExitUsage = 64;        // the command line is not understood
inline constexpr int kExitUnavailable = 69;  // no X session, or no SourceCapture to ask
inline constexpr int kExitCannotCreate = 73; // the save target cannot be written
// "sourcecapture 1.0.0"
std::string VersionText(const std::string& program);

} // namespace sclinux
