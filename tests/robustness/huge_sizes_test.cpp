// SPDX-License-Identifier: MIT
// Sizes and pitches whose 32-bit products would overflow. Sizes without a valid frame
// make no heap request at all (so no wrapped, too small buffer can exist) and the
// stateful modes refuse their frames without touching them; the largest valid sizes
// ask the heap for their true 64-bit sizes. Frames whose pitch times height exceeds
// 2^32 bytes are addressed with 64-bit offsets in every mode.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "common/frame_size.h"
#include "guarded_frame.h"
#include "heap_control.h"
#include "processor_access.h"
#include "stream_support.h"

namespace {

using vptest::GuardedFrame;
using vptest::HeapControl;

std::string Describe(int32_t mode, int w, int h) {
    return vptest::ModeName(mode) + " at " + std::to_string(w) + " x " + std::to_string(h);
}

struct Size {
    int width, height;
};

// Sizes whose products (w x h, 2 x w x h, h x (w + 32), w + 32) wrap or go negative in
// 32 bits, some of them to small values, and sizes that are empty.
const Size kUnbufferable[] = {
    {65536, 65536},      {65536, 32768},   {131072, 32768},        {46341, 46341},  {46341, 23171}, {INT32_MAX, 1},
    {INT32_MAX, 2},      {2, INT32_MAX},   {INT32_MAX, INT32_MAX}, {1 << 30, 4},    {1 << 30, 1},   {4, 1 << 30},
    {INT32_MAX - 16, 3}, {-65536, -65536}, {INT32_MIN, INT32_MIN}, {INT32_MIN, -2}, {-1, -1},       {0, 0},
    {0, 1080},           {1920, 0},        {-1920, 1080},          {1920, -1080},   {INT32_MIN, 1}, {1, INT32_MIN},
};

// Sizes without a valid frame make no heap request in any mode.
TEST(HugeSizes, NoHeapRequest) {
    HeapControl heap;
    for (const vptest::FieldSetting& setting : vptest::kFieldSettings) {
        for (const Size& s : kUnbufferable) {
            const bool empty = s.width <= 0 || s.height <= 0;
            for (int32_t mode : vptest::kAllModes) {
                vptest::Processor p(CreateVideoProcessor());
                ASSERT_NE(nullptr, p);
                CPelkDeinterlaceInspector in(p.get());
                HeapControl::Reset();
                p->SetFrameSize(s.width, s.height);
                EXPECT_EQ(DI_S_OK, vptest::SetMode(p.get(), mode));
                EXPECT_TRUE(vptest::ApplyFieldSetting(p.get(), setting));
                EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
                // Frames: the stateful modes refuse them untouched (an empty size has nothing
                // to produce); the stateless modes run their kernel, which writes nothing
                // for an empty size. The stateless modes are not given a huge size's frame:
                // the host owns frames of the size it sets.
                if (vptest::IsStatefulMode(mode) || empty) {
                    for (int i = 0; i < 3; ++i) {
                        GuardedFrame src(16, 4, 32), dst(16, 4, 32);
                        const auto before = dst.Snapshot();
                        EXPECT_EQ(empty ? DI_S_OK : DI_E_POINTER, p->ProcessFrame(src.base(), dst.base(), 32, 32))
                            << Describe(mode, s.width, s.height) << setting.name;
                        EXPECT_EQ("", vptest::DescribeChange(before, dst))
                            << Describe(mode, s.width, s.height) << setting.name;
                    }
                    EXPECT_EQ(0, in.stream(0).frameCount + in.stream(1).frameCount)
                        << Describe(mode, s.width, s.height);
                }
                EXPECT_EQ(0u, HeapControl::requests()) << Describe(mode, s.width, s.height) << setting.name;
                EXPECT_TRUE(in.HoldsNoBuffer()) << Describe(mode, s.width, s.height) << setting.name;
            }
        }
    }
}

// Peak resident memory, in KiB, of a child process that runs `body` and exits with its
// result; *status receives that result (or 128 + the signal that ended the child).
template <typename Body>
long PeakKibInChild(Body body, int* status) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int wstatus = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &wstatus, 0, &usage) != pid) {
        *status = -1;
        return 0;
    }
    *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return usage.ru_maxrss;
}

// A processor at 32768 x 32766 (a 2 GiB frame) in every mode, order and rate, restarted in
// every way a host restarts it and handed only frames it refuses, holds no buffer and
// costs the process almost nothing: buffers come with the first frame that needs them.
TEST(HugeSizes, RestartsAndRefusedFramesHoldNothing) {
    constexpr int w = 32768, h = 32766;
    ASSERT_TRUE(vp::IsBufferableSize(w, h));
    int status = 0;
    const long baselineKib = PeakKibInChild([] { return 0; }, &status);
    ASSERT_EQ(0, status);
    // The child's result counts the steps after which the processor held a buffer.
    const long peakKib = PeakKibInChild(
        [] {
            int held = 0;
            vptest::Processor p(CreateVideoProcessor());
            if (!p) return 100;
            CPelkDeinterlaceInspector in(p.get());
            GuardedFrame frame(16, 4, 32);
            const auto step = [&](int32_t result, int32_t expected) {
                if (result != expected || !in.HoldsNoBuffer()) ++held;
            };
            for (int round = 0; round < 3; ++round) {
                for (const vptest::FieldSetting& setting : vptest::kFieldSettings) {
                    for (int32_t mode : vptest::kAllModes) {
                        p->SetFrameSize(w, h - 2 * (round & 1));
                        step(vptest::SetMode(p.get(), mode), DI_S_OK);
                        step(vptest::SetMode(p.get(), mode), DI_S_OK);
                        if (!vptest::ApplyFieldSetting(p.get(), setting)) ++held;
                        p->SetFrameSize(w, h);
                        step(p->AllocateBuffers(), DI_S_OK);
                        for (int i = 0; i < 4; ++i) {
                            step(p->ProcessFrame(frame.base(), nullptr, 2 * w, 2 * w), DI_S_FALSE);
                            step(p->ProcessFrame(nullptr, frame.base(), 2 * w, 2 * w), DI_S_FALSE);
                        }
                        step(p->FreeBuffers(), DI_S_OK);
                        step(p->AllocateBuffers(), DI_S_OK);
                    }
                }
            }
            return held;
        },
        &status);
    EXPECT_EQ(0, status) << "steps that left a buffer held or gave another result";
    std::printf("peak resident memory: %ld KiB (an idle child: %ld KiB)\n", peakKib, baselineKib);
    EXPECT_LT(peakKib - baselineKib, 16 * 1024);
    EXPECT_LT(peakKib, 64 * 1024);
}

// The largest valid sizes ask for their true sizes.
TEST(HugeSizes, LargestValidSizes) {
    // The heap refuses these requests (nothing is really allocated) but sees them: a size
    // change and AllocateBuffers ask for nothing, and the first frame of a stateful mode
    // asks for each buffer's full size plus the small alignment overhead, never a 32-bit
    // remainder; the mode then refuses its frame. Frames go only to sizes that every
    // stateful mode supports; a mode gives the line-interpolation output on the host's
    // frame at a size it does not support.
    struct Case {
        Size size;
        bool everyModeSupports;
    };
    const Case cases[] = {{{16384, 65535}, true},
                          {{32768, 32767}, true},
                          {{65520, 16384}, true},
                          {{1073741823, 1}, false},
                          {{65535, 16384}, false}};
    HeapControl heap;
    for (const Case& c : cases) {
        const Size& s = c.size;
        ASSERT_TRUE(vp::IsBufferableSize(s.width, s.height));
        const uint64_t w = static_cast<uint64_t>(s.width), h = static_cast<uint64_t>(s.height);
        for (int32_t mode : vptest::kAllModes) {
            vptest::Processor p(CreateVideoProcessor());
            ASSERT_NE(nullptr, p);
            CPelkDeinterlaceInspector in(p.get());
            HeapControl::Reset();
            HeapControl::FailAbove(1u << 20);
            p->AllocateBuffers();
            p->SetFrameSize(s.width, s.height);
            vptest::SetMode(p.get(), mode);
            EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
            EXPECT_EQ(0u, HeapControl::requests()) << Describe(mode, s.width, s.height) << ": nothing before a frame";
            if (vptest::IsStatefulMode(mode) && c.everyModeSupports) {
                GuardedFrame src(16, 4, 32), dst(16, 4, 32);
                const auto before = dst.Snapshot();
                EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(src.base(), dst.base(), 32, 32))
                    << Describe(mode, s.width, s.height);
                EXPECT_EQ("", vptest::DescribeChange(before, dst)) << Describe(mode, s.width, s.height);
                EXPECT_EQ(0, in.frameCount());
                // Whatever the mode asked for, it was at least one whole line per line.
                std::vector<uint64_t> asked = HeapControl::sizes();
                ASSERT_FALSE(asked.empty()) << Describe(mode, s.width, s.height);
                for (uint64_t bytes : asked) EXPECT_GE(bytes, 2 * w) << Describe(mode, s.width, s.height);
                if (mode == DI_MODE_PIXEL_ADAPTIVE) {
                    // Its two frame copies at their aligned pitch and its three motion buffers.
                    const uint64_t copy = ((2 * w + 15) & ~uint64_t{15}) * h;
                    std::vector<uint64_t> expected = {copy, copy, w * h, h * (w + 32), 2 * w};
                    std::sort(expected.begin(), expected.end());
                    std::sort(asked.begin(), asked.end());
                    ASSERT_EQ(expected.size(), asked.size()) << Describe(mode, s.width, s.height);
                    for (size_t i = 0; i < asked.size(); ++i) {
                        EXPECT_GE(asked[i], expected[i]) << Describe(mode, s.width, s.height);
                        EXPECT_LE(asked[i], expected[i] + 64) << Describe(mode, s.width, s.height);
                    }
                }
            }
            HeapControl::Reset();
        }
    }
}

// A frame whose lines lie `pitch` bytes apart in a reserved address range: only the
// pages holding each line's bytes are accessible, so any address computed with a
// wrapped 32-bit offset, or any byte outside the lines, faults.
class SparseFrame {
public:
    SparseFrame(int width, int height, int pitch) : width_(width), pitch_(pitch) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const uint64_t absPitch = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
        span_ = (static_cast<uint64_t>(height) - 1) * absPitch + LineBytes() + 2 * page_;
        void* m = mmap(nullptr, span_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) return;
        mapping_ = static_cast<uint8_t*>(m);
        // Line 0 starts a few bytes into a page so that lines are not page-aligned.
        const uint64_t lowest = page_ + 8;
        base_ = mapping_ + lowest + (pitch < 0 ? (static_cast<uint64_t>(height) - 1) * absPitch : 0);
        for (int r = 0; r < height; ++r) {
            uint8_t* line = Line(r);
            uint8_t* first = mapping_ + (static_cast<size_t>(line - mapping_) / page_) * page_;
            const size_t bytes = static_cast<size_t>(line + LineBytes() - first);
            if (mprotect(first, (bytes + page_ - 1) / page_ * page_, PROT_READ | PROT_WRITE) != 0) {
                munmap(mapping_, span_);
                mapping_ = nullptr;
                return;
            }
        }
    }
    ~SparseFrame() {
        if (mapping_ != nullptr) munmap(mapping_, span_);
    }
    SparseFrame(const SparseFrame&) = delete;
    SparseFrame& operator=(const SparseFrame&) = delete;

    bool ok() const { return mapping_ != nullptr; }
    uint8_t* base() const { return base_; }
    int pitch() const { return pitch_; }
    size_t LineBytes() const { return 2 * static_cast<size_t>(width_); }
    uint8_t* Line(int r) const { return base_ + static_cast<ptrdiff_t>(r) * pitch_; }

private:
    int width_, pitch_;
    size_t page_ = 0;
    uint64_t span_ = 0;
    uint8_t* mapping_ = nullptr;
    uint8_t* base_ = nullptr;
};

// Frames spanning more than four gigabytes give the same output as compact ones.
TEST(HugePitches, OverFourGigabytes) {
    // Pitch x (height - 1) exceeds 2^32 in every case; the output must be the one the
    // same lines give at an ordinary pitch of the same sign.
    struct Case {
        int height, pitch;
    };
    const Case cases[] = {{18, 1 << 28}, {18, -(1 << 28)}, {4, 0x7FFFFFF0}, {4, -0x7FFFFFF0}};
    const int w = 64;
    for (const vptest::FieldSetting& setting : vptest::kFieldSettings) {
        for (const Case& c : cases) {
            for (int32_t mode : vptest::kAllModes) {
                vptest::Processor sparse(CreateVideoProcessor()), compact(CreateVideoProcessor());
                for (auto* p : {sparse.get(), compact.get()}) {
                    p->SetFrameSize(w, c.height);
                    vptest::SetMode(p, mode);
                    EXPECT_TRUE(vptest::ApplyFieldSetting(p, setting));
                }
                const int compactPitch = c.pitch < 0 ? -2 * w : 2 * w;
                for (int i = 0; i < 4; ++i) {
                    SparseFrame src(w, c.height, c.pitch), dst(w, c.height, c.pitch);
                    ASSERT_TRUE(src.ok() && dst.ok()) << "address space for a sparse frame";
                    GuardedFrame csrc(w, c.height, compactPitch), cdst(w, c.height, compactPitch);
                    vptest::FillStreamFrame(csrc, i);
                    for (int r = 0; r < c.height; ++r) {
                        memcpy(src.Line(r), csrc.line(r), src.LineBytes());
                        memset(dst.Line(r), vptest::kSentinel, dst.LineBytes());
                    }
                    const int32_t a = sparse->ProcessFrame(src.base(), dst.base(), c.pitch, c.pitch);
                    const int32_t b = compact->ProcessFrame(csrc.base(), cdst.base(), compactPitch, compactPitch);
                    EXPECT_EQ(b, a) << Describe(mode, w, c.height) << " pitch " << c.pitch << setting.name;
                    for (int r = 0; r < c.height; ++r) {
                        EXPECT_EQ(0, memcmp(dst.Line(r), cdst.line(r), dst.LineBytes()))
                            << Describe(mode, w, c.height) << " pitch " << c.pitch << " frame " << i << " line " << r
                            << setting.name;
                    }
                }
            }
        }
    }
}

}  // namespace
