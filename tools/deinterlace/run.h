// SPDX-License-Identifier: MIT
// The command's main job: one stream from an input to an output through one mode, with
// statistics and progress on the log stream.
#ifndef DEINTERLACE_TOOL_RUN_H
#define DEINTERLACE_TOOL_RUN_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats.h"
#include "frame_policy.h"
#include "modes.h"
#include "y4m.h"

namespace dtool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // bad input, library refusal, read or write error
constexpr int kExitUsage = 2;    // bad command line, or an output that would overwrite the input

// Which field comes first in time: from the stream (a YUV4MPEG2 header's It or Ib, else
// top first), set, or left to each mode (the library's DI_FIELD_ORDER_AS_MODE).
enum class FieldOrder { kAuto, kTopFirst, kBottomFirst, kAsMode };

// The threads the command gives the library unless told: one per core, at most 8.
int32_t DefaultThreads();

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
    // Media files (through FFmpeg's libraries): the video encoder, its options as
    // KEY=VALUE, and FFV1 instead of the container's lossy default.
    std::string encoder;
    std::vector<std::string> encoderOptions;
    bool lossless = false;
    // Threads of the library's calls (DI_PROP_THREADS): one per core, at most 8, unless set.
    int32_t threads = DefaultThreads();
};

// Opens the video input: a path, or "-" for standard input, never a terminal; its stream is
// buffered for whole frames. Null with *error and the exit *status when it cannot be used.
FILE* OpenVideoInput(const std::string& name, bool stdinClosed, std::string* error, int* status);

// The field order the library is given for a frame (DI_FIELD_ORDER_*): the one set, or for
// kAuto the input's own, top field first when it does not say.
int32_t LibraryFieldOrder(FieldOrder order, const FrameFields& fields);

// Writes "deinterlace: <message>" as one line.
void Report(FILE* log, const std::string& message);

// The statistics line at the end of a run: "deinterlace: WHAT: T s, F fps, M ms per frame
// (D ms in the deinterlacer)", timed from `start`, for `frames` frames out of which the
// library's calls took `processSeconds`.
void PrintStatisticsLine(FILE* log, const std::string& what, int64_t frames,
                         std::chrono::steady_clock::time_point start, double processSeconds);

// Returns the exit status; every diagnostic is one line on `log`.
int RunStream(const StreamOptions& options, FILE* log);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_RUN_H
