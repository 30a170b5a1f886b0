// SPDX-License-Identifier: MIT
// The command's main job: one stream from an input to an output through one mode, with
// statistics and progress on the log stream.
#ifndef DEINTERLACE_TOOL_RUN_H
#define DEINTERLACE_TOOL_RUN_H

#include <cstdio>
#include <string>

#include "formats.h"
#include "frame_policy.h"
#include "modes.h"

namespace dtool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // bad input, library refusal, read or write error
constexpr int kExitUsage = 2;    // bad command line, or an output that would overwrite the input

// Which field comes first in time: from the stream (a YUV4MPEG2 header's It or Ib, else
// top first), set, or left to each mode (the library's DI_FIELD_ORDER_AS_MODE).
enum class FieldOrder { kAuto, kTopFirst, kBottomFirst, kAsMode };

struct StreamOptions {
    std::string input = "-";   // path, or "-" for standard input
    std::string output = "-";  // path, or "-" for standard output
    const ModeInfo* mode = nullptr;
    bool raw = false;  // raw frames of width x height in `format` instead of YUV4MPEG2
    const FrameFormat* format = FindRawFormat("yuyv422");
    int width = 0;
    int height = 0;
    FieldOrder fieldOrder = FieldOrder::kAuto;
    bool fieldRate = false;  // one frame per field, twice the frame rate
    // Which frames are deinterlaced: by default those the input marks interlaced, the
    // others written as they came (twice at field rate).
    DeinterlacePolicy deinterlace = DeinterlacePolicy::kInterlaced;
    bool quiet = false;     // no statistics, no warnings
    bool progress = true;   // progress when the log is a terminal
    // Standard input or output was closed when the command started (it is on /dev/null now).
    bool stdinClosed = false;
    bool stdoutClosed = false;
};

// Writes "deinterlace: <message>" as one line.
void Report(FILE* log, const std::string& message);

// Returns the exit status; every diagnostic is one line on `log`.
int RunStream(const StreamOptions& options, FILE* log);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_RUN_H
