// Reads what other programs write into pipes (a clipboard owner's flavours), several at once
// so that an owner that serves them one after another is never left waiting on us, each up to
// a limit of its own and each with a bound on how long it may stay silent.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sclinux {

struct PipeRead {
    int fd = -1;           // the read end; closed by ReadPipes
    std::size_t limit = 0; // the bytes wanted: the pipe is closed once they are in
    std::string bytes;     // what came, at most `limit`
    bool whole = false;    // the writer closed its end, and all of it is in `bytes`
    bool failed = false;   // the writer fell silent for `silenceMs`, or the read failed
};

// Reads every pipe until its writer closes it, its limit is reached, or it has been silent for
// `silenceMs`. Blocks: run it off the window's thread.
void ReadPipes(std::vector<PipeRead>& reads, int silenceMs);

} // namespace sclinux
