// SPDX-License-Identifier: MIT
// A replay script: the operations a host performed on one processor, with their
// arguments, the frames it handed over and what the library answered. The Linux side
// records a script while driving the native library; a host replays it against another
// build of the library and must get the same answers and byte-identical frames.
//
// File layout, little-endian: the 8-byte magic, then records, each an Op (uint32)
// followed by its fields as listed below, up to kEnd.
#ifndef VP_TESTS_WINDOWS_REPLAY_FORMAT_H
#define VP_TESTS_WINDOWS_REPLAY_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vpreplay {

constexpr char kMagic[8] = {'V', 'P', 'R', 'E', 'P', 'L', 'A', 'Y'};

enum Op : uint32_t {
    kEnd = 0,
    kLabel = 1,            // text: where the following records belong, for messages
    kCreate = 2,           // -
    kDestroy = 3,          // -
    kSetFormatTag = 4,     // i32 tag
    kSetFrameSize = 5,     // i32 width, i32 height
    kAllocateBuffers = 6,  // i32 result
    kFreeBuffers = 7,      // i32 result
    kReservedOp1 = 8,      // i32 result
    kGetProperty = 9,      // i32 id, u32 nullValue, i32 result, i32 value after the call
    kSetProperty = 10,     // i32 id, u32 nullValue, i32 value, i32 result
    kReservedOp2 = 11,     // i32 result
    kProcessFrame = 12,    // see FrameCall
};

// Value a GetProperty output holds before the call, so an unwritten output shows.
constexpr int32_t kUnwrittenValue = 0x5A5A5A5A;

// Flags of a ProcessFrame record.
constexpr uint32_t kNullSource = 1u << 0;
constexpr uint32_t kNullDestination = 1u << 1;
constexpr uint32_t kInPlace = 1u << 2;  // destination is the source buffer, at the source pitch

// A ProcessFrame record: i32 lines, i32 sourcePitch, i32 destinationPitch, u32 flags,
// i32 result, then the source buffer, the destination buffer before the call and the
// destination buffer after it, each as a u64 length and that many bytes. A buffer
// holds `lines` lines of |pitch| bytes; line 0 is at its start for a positive pitch
// and at its end for a negative one. In place, the destination buffers are empty and
// "after" is the source buffer after the call.
struct FrameCall {
    int32_t lines = 0;
    int32_t sourcePitch = 0;
    int32_t destinationPitch = 0;
    uint32_t flags = 0;
    int32_t result = 0;
    std::vector<uint8_t> source;
    std::vector<uint8_t> destinationBefore;
    std::vector<uint8_t> after;
};

// Address of line 0 in a buffer laid out as above.
inline uint8_t* LineZero(std::vector<uint8_t>& buffer, int32_t lines, int32_t pitch) {
    if (buffer.empty()) return nullptr;
    if (pitch >= 0) return buffer.data();
    return buffer.data() + static_cast<ptrdiff_t>(lines - 1) * -static_cast<ptrdiff_t>(pitch);
}

inline uint64_t BufferBytes(int32_t lines, int32_t pitch) {
    const int64_t magnitude = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
    return static_cast<uint64_t>(lines) * static_cast<uint64_t>(magnitude);
}

class Writer {
public:
    explicit Writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (file_ != nullptr) Bytes(kMagic, sizeof kMagic);
    }
    ~Writer() { Close(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool ok() const { return file_ != nullptr && ok_; }
    // Ends the script; false when anything failed to reach the file.
    bool Close() {
        if (file_ == nullptr) return false;
        U32(kEnd);
        ok_ = std::fclose(file_) == 0 && ok_;
        file_ = nullptr;
        return ok_;
    }

    void U32(uint32_t v) {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        Bytes(b, 4);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Blob(const std::vector<uint8_t>& data) {
        U64(data.size());
        Bytes(data.data(), data.size());
    }
    void Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }

private:
    void Bytes(const void* data, size_t n) {
        if (file_ != nullptr && n != 0 && std::fwrite(data, 1, n, file_) != n) ok_ = false;
    }
    std::FILE* file_;
    bool ok_ = true;
};

class Reader {
public:
    explicit Reader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        char magic[sizeof kMagic];
        ok_ = file_ != nullptr && Bytes(magic, sizeof magic) && std::memcmp(magic, kMagic, sizeof magic) == 0;
    }
    ~Reader() {
        if (file_ != nullptr) std::fclose(file_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // False once the file could not be opened, is not a script or ended early.
    bool ok() const { return ok_; }

    uint32_t U32() {
        uint8_t b[4] = {0, 0, 0, 0};
        ok_ = ok_ && Bytes(b, 4);
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint64_t U64() {
        const uint64_t low = U32();
        return low | static_cast<uint64_t>(U32()) << 32;
    }
    std::vector<uint8_t> Blob(uint64_t limit) {
        const uint64_t n = U64();
        if (!ok_ || n > limit) {
            ok_ = false;
            return {};
        }
        std::vector<uint8_t> data(static_cast<size_t>(n));
        ok_ = Bytes(data.data(), data.size());
        return data;
    }
    std::string Text() {
        const uint32_t n = U32();
        if (!ok_ || n > 4096) {
            ok_ = false;
            return {};
        }
        std::string text(n, '\0');
        ok_ = Bytes(&text[0], n);
        return text;
    }

private:
    bool Bytes(void* data, size_t n) { return n == 0 || (file_ != nullptr && std::fread(data, 1, n, file_) == n); }
    std::FILE* file_;
    bool ok_ = false;
};

}  // namespace vpreplay

#endif  // VP_TESTS_WINDOWS_REPLAY_FORMAT_H
