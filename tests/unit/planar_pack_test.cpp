// The planar mode's split and packing kernels: SIMD against scalar twin on planes and
// frames against guard pages, the exact bytes each writes, and the outputs stated for
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "guarded_frame.h"
#include "kernel_check.h"
#include "kernels/planar/split_packed_frame.h"

namespace {

using namespace vptest;

// A plane (or any kernel buffer) of exactly `bytes` bytes against a guard page.
struct Plane {
    Plane(int64_t bytes, Placement placement) : buffer(static_cast<size_t>(bytes), placement) {}
    uint8_t* data() const { return buffer.data(); }
    size_t size() const { return buffer.size(); }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data(), data() + size()); }
    void FillRandom(std::mt19937& rng) {
        for (size_t i = 0; i < size(); ++i) data()[i] = static_cast<uint8_t>(rng());
    }
    GuardedBuffer buffer;
};

// The three buffers of one plane set for a frame of width x height.
struct PlaneBuffers {
    PlaneBuffers(int width, int height, Placement placement)
        : y(static_cast<int64_t>(width) * height, placement),
          u(static_cast<int64_t>(width / 2) * height, placement),
          v(static_cast<int64_t>(width / 2) * height + 4 * static_cast<int64_t>(width), placement) {}
    Plane y, u, v;
};

// First differing byte of two buffers, or empty.
std::string FirstDifference(const char* what, const std::vector<uint8_t>& expected,
                            const std::vector<uint8_t>& actual, int64_t rowBytes) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            return std::string(what) + " differs at row " + std::to_string(static_cast<int64_t>(i) / rowBytes) +
                   " column " + std::to_string(static_cast<int64_t>(i) % rowBytes) + ": expected " +
                   std::to_string(expected[i]) + ", got " + std::to_string(actual[i]);
        }
    }
    return "";
}

const int kSplitWidths[] = {16, 32, 48, 64, 80, 720, 1920};
const int kHeights[] = {2, 3, 4, 5, 6, 7, 8, 9, 576, 1080};
const PitchKind kPitches[] = {PitchKind::kExact, PitchKind::kPadded, PitchKind::kOddPadded, PitchKind::kNegative,
                              PitchKind::kNegativePadded};

#if defined(VP_HAVE_SIMD)
TEST(SplitPackedFrame, SimdMatchesScalarOnEverySizeAndPitch) {
    std::mt19937 rng(TestSeed());
    int run = 0;
    for (int w : kSplitWidths) {
        for (int h : kHeights) {
            if (static_cast<int64_t>(w) * h > 1920 * 1080 / 2 && w != 1920) continue;
            for (PitchKind pk : kPitches) {
                const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                const int pitch = MakePitch(w, pk);
                GuardedFrame src(w, h, pitch, placement);
                FillContent(src, static_cast<Content>(run % 6), rng);
                const std::vector<uint8_t> before = src.Snapshot();
                PlaneBuffers expected(w, h, placement), actual(w, h, placement);
                vp::SplitPackedFrame_Scalar(src.base(), expected.y.data(), expected.u.data(), expected.v.data(), w, h,
                                            pitch);
                vp::SplitPackedFrame_Sse3(src.base(), actual.y.data(), actual.u.data(), actual.v.data(), w, h, pitch);
                const std::string where = std::to_string(w) + "x" + std::to_string(h) + " pitch " + PitchKindName(pk);
                ASSERT_EQ("", FirstDifference("Y", expected.y.Bytes(), actual.y.Bytes(), w)) << where;
                ASSERT_EQ("", FirstDifference("U", expected.u.Bytes(), actual.u.Bytes(), w / 2)) << where;
                ASSERT_EQ("", FirstDifference("V", expected.v.Bytes(), actual.v.Bytes(), w / 2)) << where;
                ASSERT_EQ("", DescribeChange(before, src)) << where << ": the source was written";
            }
        }
    }
}
#endif

struct SplitKernel {
    const char* name;
    vp::SplitPackedFrameFn fn;
};
const SplitKernel kSplitKernels[] = {
    {"scalar", vp::SplitPackedFrame_Scalar},
#if defined(VP_HAVE_SIMD)
    {"sse3", vp::SplitPackedFrame_Sse3},
#endif
};

// Packed line r with every byte a function of its place, so that any byte moved to the
// wrong plane position shows.
void FillNumbered(GuardedFrame& f) {
    for (int r = 0; r < f.height(); ++r) {
        for (int64_t b = 0; b < f.lineBytes(); ++b) f.line(r)[b] = static_cast<uint8_t>(b * 7 + r * 31 + (b >> 8));
    }
}

TEST(SplitPackedFrame, PlanesHoldEachPixelsBytesAndTheTailTheLastTwoLines) {
    for (const SplitKernel& k : kSplitKernels) {
        for (int h : {2, 5, 8}) {
            const int w = 48;
            // The padding bytes of each line differ from everything the split must copy.
            GuardedFrame src(w, h, MakePitch(w, PitchKind::kOddPadded), Placement::kAgainstEnd, 0xEE);
            FillNumbered(src);
            PlaneBuffers planes(w, h, Placement::kAgainstEnd);
            k.fn(src.base(), planes.y.data(), planes.u.data(), planes.v.data(), w, h, src.pitch());
            for (int r = 0; r < h; ++r) {
                const uint8_t* line = src.line(r);
                for (int c = 0; c < w / 2; ++c) {
                    ASSERT_EQ(line[4 * c], planes.y.data()[r * w + 2 * c]) << k.name << " row " << r << " pair " << c;
                    ASSERT_EQ(line[4 * c + 1], planes.u.data()[r * w / 2 + c]) << k.name << " row " << r;
                    ASSERT_EQ(line[4 * c + 2], planes.y.data()[r * w + 2 * c + 1]) << k.name << " row " << r;
                    ASSERT_EQ(line[4 * c + 3], planes.v.data()[r * w / 2 + c]) << k.name << " row " << r;
                }
            }
            const uint8_t* tail = planes.v.data() + vp::PlaneTailOffset(w, h);
            EXPECT_EQ(0, memcmp(tail, src.line(h - 2), 2 * w)) << k.name << " first tail line, height " << h;
            EXPECT_EQ(0, memcmp(tail + 2 * w, src.line(h - 1), 2 * w)) << k.name << " second tail line, height " << h;
        }
    }
}

}  // namespace
