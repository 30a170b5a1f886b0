// Frame sources and sinks over stdio streams: YUV4MPEG2 4:2:2 (planar on the wire,
// packed in memory) and raw packed yuyv422 of a given size.
#ifndef DEINTERLACE_TOOL_FRAME_IO_H
#define DEINTERLACE_TOOL_FRAME_IO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "y4m.h"

namespace dtool {

enum class WriteStatus { kOk, kClosed, kError };

class FrameSource {
public:
    virtual ~FrameSource() = default;
    int width() const { return width_; }
    int height() const { return height_; }
    // Reads frame `index` (from 1) into `packed`. kEnd when the input ends cleanly before it.
    virtual ReadStatus Read(uint8_t* packed, ptrdiff_t pitch, int64_t index, std::string* error) = 0;
    // Frames in an input of `inputBytes` bytes, counted from the stream's start.
    virtual int64_t FrameCount(int64_t inputBytes) const = 0;
    // The stream header of a YUV4MPEG2 source, null for raw input.
    virtual const Y4mHeader* y4mHeader() const { return nullptr; }

protected:
    int width_ = 0;
    int height_ = 0;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Writes what precedes the frames (the Y4M stream header).
    virtual WriteStatus Start(std::string* error) = 0;
    virtual WriteStatus Write(const uint8_t* packed, ptrdiff_t pitch, std::string* error) = 0;
    // Flushes everything written.
    WriteStatus Finish(std::string* error);

protected:
    explicit FrameSink(FILE* out) : out_(out) {}
    WriteStatus Put(const void* data, size_t bytes, std::string* error);
    FILE* out_;
};

// Reads the stream header; null with *error when it is missing or refused.
std::unique_ptr<FrameSource> OpenY4mSource(FILE* in, std::string* error);
std::unique_ptr<FrameSource> OpenRawSource(FILE* in, int width, int height);

// A Y4M sink repeats the source's header with the interlacing tag set to progressive.
std::unique_ptr<FrameSink> OpenY4mSink(FILE* out, const Y4mHeader& header);
std::unique_ptr<FrameSink> OpenRawSink(FILE* out, int width, int height);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_FRAME_IO_H
