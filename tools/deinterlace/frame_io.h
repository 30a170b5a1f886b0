// SPDX-License-Identifier: MIT
// Frame sources over stdio input streams (YUV4MPEG2, or raw frames of a given size and
// format) and the frame sink over an output descriptor. Frames are read into a buffer of
// their wire layout and converted to or from packed Y0 U Y1 V only once whole.
#ifndef DEINTERLACE_TOOL_FRAME_IO_H
#define DEINTERLACE_TOOL_FRAME_IO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "formats.h"
#include "y4m.h"

namespace dtool {

enum class WriteStatus { kOk, kClosed, kError };

// A byte buffer that is not zero-filled, and that grows as the bytes of a first frame
// arrive, so that a header claiming a huge frame costs memory only for what comes.
class FrameBuffer {
public:
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t capacity() const { return capacity_; }
    // Keeps the contents; false when the memory is not there.
    bool Reserve(size_t bytes);

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    int width() const { return width_; }
    int height() const { return height_; }
    const FrameFormat& format() const { return *format_; }
    int64_t frameBytes() const { return WireFrameBytes(*format_, width_, height_); }
    // Reads frame `index` (from 1) whole. kEnd when the input ends cleanly before it.
    virtual ReadStatus Read(int64_t index, std::string* error) = 0;
    // The frame last read, as packed lines of `pitch` bytes.
    virtual void Unpack(uint8_t* packed, ptrdiff_t pitch) const;
    // The frame last read, as the conversion sees it (it only reads the planes), for a
    // source that reads wire frames.
    vpconvert::Image image() const {
        return WireImage(*format_, const_cast<uint8_t*>(wire_.data()), width_, height_);
    }
    // Frames in an input of `inputBytes` bytes, counted from the stream's start.
    virtual int64_t FrameCount(int64_t inputBytes) const = 0;
    // The stream header of a YUV4MPEG2 source, null for raw input.
    virtual const Y4mHeader* y4mHeader() const { return nullptr; }
    // The fields of the frame last read, as the input describes them: an Im stream frame by
    // frame, any other by its header; a frame the input says nothing of is interlaced, top
    // field first, untagged.
    const FrameFields& fields() const { return fields_; }
    // The frame last read, in its own format.
    const uint8_t* wire() const { return wire_.data(); }

protected:
    FrameSource(FILE* in, const std::string& name) : in_(in), name_(name) {}
    // Reads the frame's bytes after `have` bytes already in the buffer.
    ReadStatus ReadFrameBytes(int64_t index, size_t have, std::string* error);
    std::string ReadErrorText() const;

    FILE* in_;
    std::string name_;  // the input as the user named it, for messages
    int width_ = 0;
    int height_ = 0;
    const FrameFormat* format_ = nullptr;
    FrameBuffer wire_;
    FrameFields fields_;
};

// Reads and checks the stream header; null with *error when it is missing or refused.
std::unique_ptr<FrameSource> OpenY4mSource(FILE* in, const std::string& name, std::string* error);
// Raw frames; null with *error when the input starts like a YUV4MPEG2 stream.
std::unique_ptr<FrameSource> OpenRawSource(FILE* in, const std::string& name, const FrameFormat& format, int width,
                                           int height, std::string* error);

// Writes frames in one format to a descriptor, each frame in whole writes, so that the
// count of frames written is exact when a write fails.
class FrameSink {
public:
    // `header` precedes the frames; `marker` precedes each frame ("FRAME\n" for YUV4MPEG2).
    FrameSink(const std::string& name, const FrameFormat& format, int width, int height, const std::string& header,
              const std::string& marker);
    // The frame buffer, needed before the first Write; a stream without frames needs none.
    bool Allocate(std::string* error);
    // Writes the header to `fd`, where the frames follow.
    WriteStatus Start(int fd, std::string* error);
    // A frame whose 4:2:0 chroma comes down as `scan` says (vpconvert::OutputScan).
    WriteStatus Write(const uint8_t* packed, ptrdiff_t pitch, std::string* error,
                      vpconvert::Scan scan = vpconvert::Scan::kFrame);
    // The next frame's planes, for WriteImage once filled.
    vpconvert::Image image() { return WireImage(format_, frame_.data() + marker_.size(), width_, height_); }
    WriteStatus WriteImage(std::string* error);
    // Writes a frame in the sink's own format as it stands (a frame passed untouched).
    WriteStatus WriteWire(const uint8_t* wire, std::string* error);
    int64_t framesWritten() const { return frames_; }

private:
    WriteStatus Put(const uint8_t* data, size_t bytes, std::string* error);

    int fd_ = -1;
    std::string name_;
    const FrameFormat& format_;
    int width_;
    int height_;
    std::string header_;
    std::string marker_;
    size_t frameBytes_;
    FrameBuffer frame_;
    int64_t frames_ = 0;
};

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_FRAME_IO_H
