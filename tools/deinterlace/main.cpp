// SPDX-License-Identifier: MIT
// deinterlace: deinterlaces YUV4MPEG2 or raw 4:2:2 and 4:2:0 video between files and pipes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "cli.h"

namespace {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, before anything else is
// opened, so that no file the command opens later becomes one of the standard streams
// (an output on descriptor 2 would receive the messages). Says which were closed.
dtool::ClosedStreams OpenClosedStandardDescriptors() {
    bool closed[3] = {};
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed[fd] = true;
        // open gives the lowest free descriptor, which is fd since the ones below are open.
        if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(1);
    }
    return {closed[0], closed[1]};
}

}  // namespace

int main(int argc, char** argv) {
    const dtool::ClosedStreams closed = OpenClosedStandardDescriptors();
    // A closed output pipe is reported by the write that fails, not by a signal; so is a
    // file size limit, which then reads like a full disk.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return dtool::RunCommandLine(argc, argv, closed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "deinterlace: %s\n", e.what());
    }
    return 1;
}
