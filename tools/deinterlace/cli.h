// The command line of `deinterlace`.
#ifndef DEINTERLACE_TOOL_CLI_H
#define DEINTERLACE_TOOL_CLI_H

namespace dtool {

// Parses the arguments and runs the stream or the demo; returns the exit status.
int RunCommandLine(int argc, char** argv);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_CLI_H
