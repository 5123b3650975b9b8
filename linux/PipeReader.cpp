/*
 * Drains several pipes in one poll loop, giving each its own byte limit and silence clock. A pipe
 * leaves the loop when its fd becomes -1, and the loop ends once none is left. An entry that ends
 * at its limit has neither whole nor failed set.
 */
#include "PipeReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace sclinux {

void ReadPipes(std::vector<PipeRead>& reads, int silenceMs) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> heard(reads.size(), Clock::now());
    auto finish = [&](PipeRead& r) {
        close(r.fd);
        r.fd = -1;
    };
    for (PipeRead& r : reads)
        if (r.fd < 0)
            r.failed = true;
    std::vector<char> chunk(256 * 1024);
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < reads.size(); ++i)
            if (reads[i].fd >= 0) {
                // The third value, revents, starts at 0, so a poll cut short by a signal reads
                // below as silence on each pipe.
                fds.push_back({reads[i].fd, POLLIN, 0});
                which.push_back(i);
            }
        if (fds.empty())
            return;
        // Waking at least about every 50 ms lets the silence check run even when no pipe has data.
        const int ready = poll(fds.data(), fds.size(), 50);
        if (ready < 0 && errno != EINTR) {
            for (std::size_t i : which) {
                reads[i].failed = true;
                finish(reads[i]);
            }
            return;
        }
        const auto now = Clock::now();
        for (std::size_t k = 0; k < fds.size(); ++k) {
            PipeRead& r = reads[which[k]];
            if (fds[k].revents == 0) {
                if (now - heard[which[k]] >= std::chrono::milliseconds(silenceMs)) {
                    r.failed = true;
                    finish(r);
                }
                continue;
            }
            // With a limit of 100 and 90 bytes in, room is 10. A limit of 0 gives room 0, yet one
            // byte is asked for, since a read of 0 bytes would look like the writer's end; take
            // then drops that byte.
            const std::size_t room = std::min(chunk.size(), r.limit - r.bytes.size());
            const ssize_t n = read(r.fd, chunk.data(), std::max<std::size_t>(room, 1));
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                r.failed = true;
                finish(r);
                continue;
            }
            heard[which[k]] = now;
            if (n == 0) {
                r.whole = true;
                finish(r);
                continue;
            }
            const std::size_t take = std::min(static_cast<std::size_t>(n), room);
            r.bytes.append(chunk.data(), take);
            if (r.bytes.size() >= r.limit)
                finish(r); // enough: the writer sees its pipe closed and stops
        }
    }
}

} // namespace sclinux
