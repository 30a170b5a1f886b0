// deinterlace: deinterlaces YUV4MPEG2 4:2:2 or raw yuyv422 video between files and pipes.
#include <csignal>
#include <cstdio>
#include <exception>

#include "cli.h"

int main(int argc, char** argv) {
    // A closed output pipe is reported by the write that fails, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return dtool::RunCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "deinterlace: %s\n", e.what());
    }
    return 1;
}
