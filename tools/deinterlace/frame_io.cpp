#include "frame_io.h"

#include <cerrno>
#include <cstring>

#include "packing.h"

namespace dtool {
namespace {

std::string TruncatedText(int64_t index, size_t got, int64_t expected) {
    return "frame " + std::to_string(index) + " is truncated: " + std::to_string(got) + " of " +
           std::to_string(expected) + " bytes";
}

constexpr int64_t kY4mMagicBytes = 10;

// Reads exactly `bytes` bytes; returns how many arrived.
size_t ReadFully(FILE* in, void* data, size_t bytes) { return std::fread(data, 1, bytes, in); }

class Y4mSource : public FrameSource {
public:
    Y4mSource(FILE* in, const Y4mHeader& header, int64_t headerBytes)
        : in_(in), header_(header), headerBytes_(headerBytes) {
        width_ = header.width;
        height_ = header.height;
    }
    ReadStatus Read(uint8_t* packed, ptrdiff_t pitch, int64_t index, std::string* error) override {
        const ReadStatus marker = ReadFrameMarker(in_, index, error);
        if (marker != ReadStatus::kOk) return marker;
        const int64_t bytes = PlanarFrameBytes(width_, height_);
        if (planes_.empty()) planes_.resize(static_cast<size_t>(bytes));
        const size_t got = ReadFully(in_, planes_.data(), planes_.size());
        if (got != planes_.size()) {
            *error = std::ferror(in_) ? std::string("read error: ") + std::strerror(errno)
                                      : TruncatedText(index, got, bytes);
            return ReadStatus::kError;
        }
        PackPlanar422(planes_.data(), width_, height_, packed, pitch);
        return ReadStatus::kOk;
    }
    int64_t FrameCount(int64_t inputBytes) const override {
        // Frame lines usually carry no parameters: "FRAME\n" before each frame.
        return (inputBytes - headerBytes_) / (6 + PlanarFrameBytes(width_, height_));
    }
    const Y4mHeader* y4mHeader() const override { return &header_; }

private:
    FILE* in_;
    Y4mHeader header_;
    int64_t headerBytes_;
    std::vector<uint8_t> planes_;
};

class RawSource : public FrameSource {
public:
    RawSource(FILE* in, int width, int height) : in_(in) {
        width_ = width;
        height_ = height;
    }
    ReadStatus Read(uint8_t* packed, ptrdiff_t pitch, int64_t index, std::string* error) override {
        const size_t lineBytes = 2 * static_cast<size_t>(width_);
        const int64_t frameBytes = 2 * static_cast<int64_t>(width_) * height_;
        int64_t total = 0;
        for (int row = 0; row < height_; ++row) {
            const size_t got = ReadFully(in_, packed + row * pitch, lineBytes);
            total += static_cast<int64_t>(got);
            if (got == lineBytes) continue;
            if (std::ferror(in_)) {
                *error = std::string("read error: ") + std::strerror(errno);
                return ReadStatus::kError;
            }
            break;
        }
        // A YUV4MPEG2 stream read as raw frames would give garbage, not an error.
        if (index == 1 && total >= kY4mMagicBytes && std::memcmp(packed, "YUV4MPEG2 ", kY4mMagicBytes) == 0) {
            *error = "the input is a YUV4MPEG2 stream: leave out --size";
            return ReadStatus::kError;
        }
        if (total == 0) return ReadStatus::kEnd;
        if (total < frameBytes) {
            *error = TruncatedText(index, static_cast<size_t>(total), frameBytes);
            return ReadStatus::kError;
        }
        return ReadStatus::kOk;
    }
    int64_t FrameCount(int64_t inputBytes) const override {
        return inputBytes / (2 * static_cast<int64_t>(width_) * height_);
    }

private:
    FILE* in_;
};

class Y4mSink : public FrameSink {
public:
    Y4mSink(FILE* out, const Y4mHeader& header) : FrameSink(out), header_(header) {}
    WriteStatus Start(std::string* error) override {
        const std::string line = FormatProgressiveHeader(header_);
        return Put(line.data(), line.size(), error);
    }
    WriteStatus Write(const uint8_t* packed, ptrdiff_t pitch, std::string* error) override {
        if (planes_.empty()) planes_.resize(static_cast<size_t>(PlanarFrameBytes(header_.width, header_.height)));
        UnpackPlanar422(packed, pitch, header_.width, header_.height, planes_.data());
        const WriteStatus marker = Put("FRAME\n", 6, error);
        if (marker != WriteStatus::kOk) return marker;
        return Put(planes_.data(), planes_.size(), error);
    }

private:
    Y4mHeader header_;
    std::vector<uint8_t> planes_;
};

class RawSink : public FrameSink {
public:
    RawSink(FILE* out, int width, int height) : FrameSink(out), width_(width), height_(height) {}
    WriteStatus Start(std::string*) override { return WriteStatus::kOk; }
    WriteStatus Write(const uint8_t* packed, ptrdiff_t pitch, std::string* error) override {
        for (int row = 0; row < height_; ++row) {
            const WriteStatus status = Put(packed + row * pitch, 2 * static_cast<size_t>(width_), error);
            if (status != WriteStatus::kOk) return status;
        }
        return WriteStatus::kOk;
    }

private:
    int width_;
    int height_;
};

WriteStatus StatusOfFailedWrite(std::string* error) {
    if (errno == EPIPE) return WriteStatus::kClosed;
    *error = std::string("write error: ") + std::strerror(errno);
    return WriteStatus::kError;
}

}  // namespace

WriteStatus FrameSink::Put(const void* data, size_t bytes, std::string* error) {
    errno = 0;
    if (std::fwrite(data, 1, bytes, out_) == bytes) return WriteStatus::kOk;
    return StatusOfFailedWrite(error);
}

WriteStatus FrameSink::Finish(std::string* error) {
    errno = 0;
    if (std::fflush(out_) == 0) return WriteStatus::kOk;
    return StatusOfFailedWrite(error);
}

std::unique_ptr<FrameSource> OpenY4mSource(FILE* in, std::string* error) {
    Y4mHeader header;
    const long start = std::ftell(in);
    if (ReadY4mHeader(in, &header, error) != ReadStatus::kOk) return nullptr;
    const long end = std::ftell(in);
    const int64_t headerBytes = (start >= 0 && end >= start) ? end - start : 0;
    return std::make_unique<Y4mSource>(in, header, headerBytes);
}

std::unique_ptr<FrameSource> OpenRawSource(FILE* in, int width, int height) {
    return std::make_unique<RawSource>(in, width, height);
}

std::unique_ptr<FrameSink> OpenY4mSink(FILE* out, const Y4mHeader& header) {
    return std::make_unique<Y4mSink>(out, header);
}

std::unique_ptr<FrameSink> OpenRawSink(FILE* out, int width, int height) {
    return std::make_unique<RawSink>(out, width, height);
}

}  // namespace dtool
