// SPDX-License-Identifier: MIT
#include "frame_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace dtool {
namespace {

constexpr char kY4mMagic[] = "YUV4MPEG2 ";
// sizeof also counts the terminating null, which is not in the stream: 10 bytes are compared, the
// trailing space included.
constexpr size_t kY4mMagicBytes = sizeof(kY4mMagic) - 1;
// The first frame's buffer starts at this size and doubles as its bytes arrive.
constexpr size_t kFirstChunk = size_t{1} << 16;

std::string TruncatedText(int64_t index, size_t got, int64_t expected) {
    return "frame " + std::to_string(index) + " is truncated: " + std::to_string(got) + " of " +
           std::to_string(expected) + " bytes";
}

class Y4mSource : public FrameSource {
public:
    Y4mSource(FILE* in, const std::string& name, const Y4mHeader& header, int64_t headerBytes)
        : FrameSource(in, name), header_(header), headerBytes_(headerBytes) {
        width_ = header.width;
        height_ = header.height;
        format_ = header.format;
        fields_.tagged = header.interlacing == 'p' || header.interlacing == 't' || header.interlacing == 'b';
        // Anything but 'p' starts as interlaced, 'm' included. Only 'p', 't' and 'b' count as
        // tagged, and only 'b' puts the bottom field first.
        fields_.interlaced = header.interlacing != 'p';
        fields_.bottomFirst = header.interlacing == 'b';
    }
    ReadStatus Read(int64_t index, std::string* error) override {
        // Only an 'm' stream lets the frame marker change fields_; for the others the values set
        // from the header hold for the whole stream.
        const ReadStatus marker = ReadFrameMarker(in_, index, error, header_.interlacing == 'm' ? &fields_ : nullptr);
        // A failed read is reported with the system's reason in place of the marker parser's
        // message.
        if (marker == ReadStatus::kError && std::ferror(in_)) *error = ReadErrorText();
        if (marker != ReadStatus::kOk) return marker;
        return ReadFrameBytes(index, 0, error);
    }
    int64_t FrameCount(int64_t inputBytes) const override {
        // Frame lines usually carry no parameters: "FRAME\n" before each frame.
        return (inputBytes - headerBytes_) / (6 + frameBytes());
    }
    const Y4mHeader* y4mHeader() const override { return &header_; }

private:
    Y4mHeader header_;
    int64_t headerBytes_;
};

class RawSource : public FrameSource {
public:
    RawSource(FILE* in, const std::string& name, const FrameFormat& format, int width, int height)
        : FrameSource(in, name) {
        width_ = width;
        height_ = height;
        format_ = &format;
    }
    // Reads the stream's first bytes, to tell a YUV4MPEG2 stream whatever the frame size.
    bool Start(std::string* error) {
        // Room for the magic even when a frame is smaller than it, and at most kFirstChunk for a
        // large frame, whose buffer then grows in ReadFrameBytes.
        if (!wire_.Reserve(std::max<size_t>(kY4mMagicBytes, std::min<int64_t>(frameBytes(), kFirstChunk)))) {
            *error = "out of memory for the input's first bytes";
            return false;
        }
        // Fewer bytes than asked is no failure here: ReadFrameBytes later finds the stream empty
        // or its frame truncated.
        prefix_ = std::fread(wire_.data(), 1, kY4mMagicBytes, in_);
        if (std::ferror(in_)) {
            *error = ReadErrorText();
            return false;
        }
        // The length is tested first, since after a short read the rest of the buffer is
        // uninitialised.
        if (prefix_ == kY4mMagicBytes && std::memcmp(wire_.data(), kY4mMagic, kY4mMagicBytes) == 0) {
            *error = "the input is a YUV4MPEG2 stream: leave out --size";
            return false;
        }
        return true;
    }
    ReadStatus Read(int64_t index, std::string* error) override {
        // The first bytes read by Start begin frame 1, or, for frames smaller than them,
        // the first frames.
        size_t have = 0;
        if (prefix_ > 0) {
            const size_t bytes = static_cast<size_t>(frameBytes());
            have = std::min(prefix_, bytes);
            // The rest of the read-ahead moves down only now, because until this call the buffer's
            // start held the frame before. With 6-byte frames, the first Read takes 6 of the 10
            // bytes and leaves 4; the second moves those 4 to the front and reads 2 more. The
            // ranges can overlap, hence memmove.
            if (consumed_ > 0) std::memmove(wire_.data(), wire_.data() + consumed_, prefix_);
            consumed_ = have;
            prefix_ -= have;
        }
        return ReadFrameBytes(index, have, error);
    }
    int64_t FrameCount(int64_t inputBytes) const override { return inputBytes / frameBytes(); }

private:
    size_t prefix_ = 0;    // bytes read ahead and not yet handed out
    size_t consumed_ = 0;  // bytes of the read-ahead handed out as the frame before
};

}  // namespace

bool FrameBuffer::Reserve(size_t bytes) {
    if (bytes <= capacity_) return true;
    // Without an initialiser the new bytes stay unset. On failure the old buffer and its capacity
    // are untouched.
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[bytes]);
    if (!grown) return false;
    // Skipped for the first allocation, when there is no old buffer to copy from.
    if (capacity_ > 0) std::memcpy(grown.get(), bytes_.get(), capacity_);
    bytes_ = std::move(grown);
    capacity_ = bytes;
    return true;
}

void FrameSource::Unpack(uint8_t* packed, ptrdiff_t pitch) const {
    WireToPacked(*format_, wire_.data(), width_, height_, packed, pitch);
}

std::string FrameSource::ReadErrorText() const {
    // Uses errno, so it must be called before anything else can overwrite it.
    return "cannot read input '" + name_ + "': " + std::strerror(errno);
}

ReadStatus FrameSource::ReadFrameBytes(int64_t index, size_t have, std::string* error) {
    const size_t bytes = static_cast<size_t>(frameBytes());
    size_t got = have;
    while (got < bytes) {
        if (got == wire_.capacity()) {
            // Doubles up to the frame size: a frame of 622080 bytes goes through 65536, 131072,
            // 262144 and 524288, then 622080. Each step waits until the buffer is full of bytes
            // that arrived.
            const size_t grown = std::min(bytes, std::max(kFirstChunk, 2 * wire_.capacity()));
            if (!wire_.Reserve(grown)) {
                *error = "out of memory for the input frame of " + std::to_string(bytes) + " bytes";
                return ReadStatus::kError;
            }
        }
        // The buffer may be larger than a small raw frame; the limit of `bytes` keeps the read
        // from running into the next frame.
        const size_t chunk = std::min(bytes, wire_.capacity()) - got;
        const size_t arrived = std::fread(wire_.data() + got, 1, chunk, in_);
        got += arrived;
        if (arrived == chunk) continue;
        // A short fread means an error or the end of the input; only the end goes on to the checks
        // below.
        if (std::ferror(in_)) {
            *error = ReadErrorText();
            return ReadStatus::kError;
        }
        break;
    }
    if (got == bytes) return ReadStatus::kOk;
    // A raw stream may end between frames; a YUV4MPEG2 frame has begun with its marker.
    if (got == 0 && y4mHeader() == nullptr) return ReadStatus::kEnd;
    *error = TruncatedText(index, got, static_cast<int64_t>(bytes));
    return ReadStatus::kError;
}

std::unique_ptr<FrameSource> OpenY4mSource(FILE* in, const std::string& name, std::string* error) {
    Y4mHeader header;
    const long start = std::ftell(in);
    if (ReadY4mHeader(in, &header, error) != ReadStatus::kOk) {
        if (std::ferror(in)) *error = "cannot read input '" + name + "': " + std::strerror(errno);
        return nullptr;
    }
    const long end = std::ftell(in);
    // ftell gives -1 on a pipe, and the header then counts as 0 bytes. Taking the difference
    // allows for a stream that did not start at position 0.
    const int64_t headerBytes = (start >= 0 && end >= start) ? end - start : 0;
    return std::make_unique<Y4mSource>(in, name, header, headerBytes);
}

std::unique_ptr<FrameSource> OpenRawSource(FILE* in, const std::string& name, const FrameFormat& format, int width,
                                           int height, std::string* error) {
    auto source = std::make_unique<RawSource>(in, name, format, width, height);
    // Start must come before the first Read; the bytes it takes from the stream are kept for the
    // first frames, as a pipe cannot be rewound.
    if (!source->Start(error)) return nullptr;
    return source;
}

// `format` is kept by reference and must outlive the sink, while the strings are copied.
// frameBytes_ includes the marker.
FrameSink::FrameSink(const std::string& name, const FrameFormat& format, int width, int height,
                     const std::string& header, const std::string& marker)
    : name_(name),
      format_(format),
      width_(width),
      height_(height),
      header_(header),
      marker_(marker),
      frameBytes_(marker.size() + static_cast<size_t>(WireFrameBytes(format, width, height))) {}

bool FrameSink::Allocate(std::string* error) {
    if (!frame_.Reserve(frameBytes_)) {
        *error = "out of memory for the output frame of " + std::to_string(frameBytes_) + " bytes";
        return false;
    }
    // Copied once: later frames overwrite only the bytes after the marker, so marker and frame go
    // out together in one Put.
    std::memcpy(frame_.data(), marker_.data(), marker_.size());
    return true;
}

WriteStatus FrameSink::Start(int fd, std::string* error) {
    fd_ = fd;
    // An empty header, as raw output may have, writes nothing and gives kOk.
    return Put(reinterpret_cast<const uint8_t*>(header_.data()), header_.size(), error);
}

WriteStatus FrameSink::Write(const uint8_t* packed, ptrdiff_t pitch, std::string* error, vpconvert::Scan scan) {
    PackedToWire(format_, packed, pitch, width_, height_, frame_.data() + marker_.size(), scan);
    return WriteImage(error);
}

WriteStatus FrameSink::WriteImage(std::string* error) {
    const WriteStatus status = Put(frame_.data(), frameBytes_, error);
    // Counted only once Put has written the marker and the whole frame; a frame cut short by an
    // error is left out.
    if (status == WriteStatus::kOk) ++frames_;
    return status;
}

WriteStatus FrameSink::WriteWire(const uint8_t* wire, std::string* error) {
    // `wire` must hold a whole frame in the sink's format, since its size is taken from
    // frameBytes_ and not checked.
    std::memcpy(frame_.data() + marker_.size(), wire, frameBytes_ - marker_.size());
    const WriteStatus status = Put(frame_.data(), frameBytes_, error);
    if (status == WriteStatus::kOk) ++frames_;
    return status;
}

// write may take only part of the data, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. A closed pipe gives kClosed with *error left as it was;
// that relies on SIGPIPE being ignored, which main sets up.
WriteStatus FrameSink::Put(const uint8_t* data, size_t bytes, std::string* error) {
    while (bytes > 0) {
        const ssize_t written = ::write(fd_, data, bytes);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) return WriteStatus::kClosed;
            *error = "cannot write output '" + name_ + "': " + std::strerror(errno);
            return WriteStatus::kError;
        }
        data += written;
        bytes -= static_cast<size_t>(written);
    }
    return WriteStatus::kOk;
}

}  // namespace dtool
