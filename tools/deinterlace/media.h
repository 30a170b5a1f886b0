// SPDX-License-Identifier: MIT
// Media files through FFmpeg's libraries: the video stream decoded, deinterlaced and
// encoded, every other stream copied packet for packet, timestamps, start offsets,
// durations and container metadata kept.
#ifndef DEINTERLACE_TOOL_MEDIA_H
#define DEINTERLACE_TOOL_MEDIA_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "frame_io.h"
#include "run.h"

namespace dtool {

// True when the input goes through FFmpeg's libraries rather than the YUV4MPEG2 or raw
// readers: a URL (pipe:0 for a media stream on standard input), or a named regular file
// neither named .y4m or .yuv nor starting like a YUV4MPEG2 stream; never with --size.
bool IsMediaInput(const StreamOptions& options);

// Returns the exit status; every diagnostic is one line on `log`.
int RunMedia(const StreamOptions& options, FILE* log);

// The decoded video of a media file as a frame source (8 bits; 4:2:0 brought up field by
// field), each frame's fields as the decoder flags them; a conversion's loss is said on
// `log` unless `quiet`. Null with *error, one line naming the input.
std::unique_ptr<FrameSource> OpenMediaSource(const std::string& input, bool quiet, FILE* log, std::string* error);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_MEDIA_H
