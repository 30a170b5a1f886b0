// SPDX-License-Identifier: MIT
// A contact sheet of one frame of the user's own video: the frame as it came and through
// every mode, the planar mode also at field rate (both fields), each with a 3x crop of the
// frame's most combed part, to pick a mode by eye. No PSNR: there is no truth to measure.
#ifndef DEINTERLACE_TOOL_SHEET_H
#define DEINTERLACE_TOOL_SHEET_H

#include <cstdint>
#include <cstdio>

#include "run.h"

namespace dtool {

// The modes see up to this many frames before the one shown, as in a run over the whole
// input (every mode's history is shorter).
constexpr int64_t kSheetHistory = 50;

// Writes the contact sheet of frame `frame` (counted from 1) of options.input, a media
// file, a YUV4MPEG2 stream or raw frames, to the PNG file options.output; the field order
// is the input's or options.fieldOrder. Returns the exit status; every diagnostic is one
// line on `log`.
int RunSheet(const StreamOptions& options, int64_t frame, FILE* log);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_SHEET_H
