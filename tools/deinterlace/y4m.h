// SPDX-License-Identifier: MIT
// YUV4MPEG2 streams: the stream header line ("YUV4MPEG2" and space-separated tagged
// parameters), then per frame a "FRAME" line and the planes. 8-bit 4:2:2 (C422) and
// 4:2:0 (C420jpeg, C420mpeg2, C420paldv, C420, or no colour space tag) are taken; every
// parameter is carried over to the output verbatim but the interlacing tag.
#ifndef DEINTERLACE_TOOL_Y4M_H
#define DEINTERLACE_TOOL_Y4M_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats.h"

namespace dtool {

constexpr size_t kMaxHeaderLine = 4096;
constexpr size_t kMaxFrameLine = 1024;

struct Y4mHeader {
    int width = 0;
    int height = 0;
    char interlacing = 0;             // 'p', 't', 'b', 'm', or 0 when the tag is absent or '?'
    const FrameFormat* format = nullptr;  // the planes' layout, from the colour space tag
    std::vector<std::string> params;  // every parameter in order, tag letter included
};

enum class ReadStatus { kOk, kEnd, kError };

// Parses a stream header line without its newline.
bool ParseY4mHeader(const std::string& line, Y4mHeader* header, std::string* error);

// The output's header line, newline included: the input's parameters in their order with
// the interlacing tag set to progressive (added when the input had none) and the frame
// rate multiplied by `rateFactor` (2 at field rate) in lowest terms. False, with *error,
// when the line would be one that ParseY4mHeader refuses: a multiplied rate whose terms
// do not fit 32 bits, or a line longer than kMaxHeaderLine.
bool FormatProgressiveHeader(const Y4mHeader& header, int rateFactor, std::string* line, std::string* error);

// Reads and parses the stream header; kEnd on an empty input.
ReadStatus ReadY4mHeader(FILE* in, Y4mHeader* header, std::string* error);

// What a frame line's I parameter says of the frame's fields. The parameter is three
// letters: the presentation (t or T top field first, b or B bottom field first, 1, 2 or
// 3 a progressive frame shown once to three times), the fields' sampling in time (i
// apart, p together) and the chroma's (i, p or ?). Only frames of an Im stream have one.
struct FrameFields {
    bool tagged = false;      // the input says (the frame's I parameter, or the stream's It, Ib or Ip)
    bool interlaced = true;   // the fields were taken at two instants
    bool bottomFirst = false;  // presented bottom field first
};

// Reads the "FRAME" line in front of frame `index` (counted from 1); kEnd when the input
// ends cleanly before it. With `fields`, its I parameter is read into it and checked;
// other frame parameters are read and dropped.
ReadStatus ReadFrameMarker(FILE* in, int64_t index, std::string* error, FrameFields* fields = nullptr);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_Y4M_H
