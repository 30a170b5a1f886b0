// SPDX-License-Identifier: MIT
// The command line of `deinterlace`.
#ifndef DEINTERLACE_TOOL_CLI_H
#define DEINTERLACE_TOOL_CLI_H

namespace dtool {

// Which standard streams were closed when the process started.
struct ClosedStreams {
    bool input = false;
    bool output = false;
};

// Parses the arguments and runs the stream or the demo; returns the exit status.
int RunCommandLine(int argc, char** argv, const ClosedStreams& closed);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_CLI_H
