// The planar mode's split and packing kernels: SIMD against scalar twin on planes and
// frames against guard pages, the exact bytes each writes, and the outputs stated for
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "guarded_frame.h"
#include "cpu_mask.h"
#include "kernel_check.h"
#include "kernels/planar/pack_planar_frame.h"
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

#if defined(VP_HAVE_SIMD)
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
#endif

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
                BestKernelTable().split(src.base(), actual.y.data(), actual.u.data(), actual.v.data(), w, h, pitch);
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

// A kernel and the name a failure gives for it.
template <typename Fn>
struct Named {
    const char* name;
    Fn fn;
};

const Named<vp::SplitPackedFrameFn> kSplitKernels[] = {
    {"scalar", vp::SplitPackedFrame_Scalar},
#if defined(VP_HAVE_SIMD)
    {"best level", BestKernelTable().split},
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
    for (const auto& k : kSplitKernels) {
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

// ---- Packing ----

// Rows of the result planes the packing reads: 0 .. 2 x (height / 2) - 3.
int64_t ResultRows(int height) { return 2 * static_cast<int64_t>(height / 2) - 2; }

// Contents of the three V planes, each built to reach some branch of the V rule.
enum class VContent {
    kRandom,      // every sample independent: every direction, large margins
    kStill,       // three identical random frames: margins from the comb check alone
    kComb,        // identical frames, even and odd rows far apart: the check widens the band
    kEdges,       // diagonal edges of several slopes, moving a little: the direction choice
    kExtremes,    // 0, 1, 127, 128, 254, 255: saturated scores and the halving of 255
    kSmallNoise,  // a smooth picture with small changes: narrow bands, the clamp at work
};
const VContent kVContents[] = {VContent::kRandom, VContent::kStill,     VContent::kComb,
                               VContent::kEdges,  VContent::kExtremes, VContent::kSmallNoise};
#if defined(VP_HAVE_SIMD)
const char* VContentName(VContent c) {
    switch (c) {
        case VContent::kRandom: return "random";
        case VContent::kStill: return "still";
        case VContent::kComb: return "comb";
        case VContent::kEdges: return "edges";
        case VContent::kExtremes: return "extremes";
        case VContent::kSmallNoise: return "small noise";
    }
    return "?";
}
#endif

// The inputs of one PackPlanarFrame call, each buffer exactly as long as the bytes the
// packing may read, against a guard page: V planes of e x height samples (the current
// one with its two tail lines), result planes of the rows that are read.
struct PackInputs {
    PackInputs(int chromaWidth, int height, Placement placement)
        : e(chromaWidth & ~7),
          h(height),
          prev(e * height, placement),
          cur(e * height + 8 * e, placement),
          next(e * height, placement),
          luma(2 * e * ResultRows(height), placement),
          chroma(e * ResultRows(height), placement) {}

    void Fill(VContent content, std::mt19937& rng) {
        luma.FillRandom(rng);
        chroma.FillRandom(rng);
        cur.FillRandom(rng);  // the tail lines too
        const uint8_t kExtremeValues[] = {0, 1, 127, 128, 254, 255};
        const int slope = static_cast<int>(rng() % 5) - 2;
        for (int f = 0; f < 3; ++f) {
            uint8_t* plane = f == 0 ? prev.data() : f == 1 ? cur.data() : next.data();
            for (int64_t r = 0; r < h; ++r) {
                for (int64_t c = 0; c < e; ++c) {
                    uint8_t v = 0;
                    switch (content) {
                        case VContent::kRandom: v = static_cast<uint8_t>(rng()); break;
                        case VContent::kStill:
                            v = f == 0 ? static_cast<uint8_t>(rng()) : prev.data()[r * e + c];
                            break;
                        case VContent::kComb: v = static_cast<uint8_t>((r & 1) ? 200 - (c & 7) : 40 + (c & 3)); break;
                        case VContent::kEdges:
                            v = (((c + slope * r + f) & 15) < 7) ? 30 : static_cast<uint8_t>(220 - (r & 3));
                            break;
                        case VContent::kExtremes: v = kExtremeValues[rng() % 6]; break;
                        case VContent::kSmallNoise:
                            v = static_cast<uint8_t>(100 + ((c * 5 + r * 3) & 63) + (rng() % 7));
                            break;
                    }
                    plane[r * e + c] = v;
                }
            }
        }
    }

    void Pack(vp::PackPlanarFrameFn fn, const GuardedFrame& dst) const {
        fn(dst.base(), prev.data(), cur.data(), next.data(), luma.data(), chroma.data(), static_cast<int>(e), h,
           dst.pitch());
    }

    const uint8_t* V(const Plane& p, int64_t r) const { return p.data() + r * e; }
    const uint8_t* Tail(int t) const { return cur.data() + h * e + t * 4 * e; }

    int64_t e;
    int h;
    Plane prev, cur, next, luma, chroma;
};

const Named<vp::PackPlanarFrameFn> kPackKernels[] = {
    {"scalar", vp::PackPlanarFrame_Scalar},
#if defined(VP_HAVE_SIMD)
    {"best level", BestKernelTable().pack},
#endif
};

#if defined(VP_HAVE_SIMD)
TEST(PackPlanarFrame, SimdMatchesScalarOnEverySizePitchAndContent) {
    std::mt19937 rng(TestSeed() + 10);
    const int widths[] = {32, 48, 64, 80, 720, 1920};
    int run = 0;
    for (int w : widths) {
        for (int h : kHeights) {
            if (h < 4) continue;
            for (VContent content : kVContents) {
                // Video sizes once per content, small ones under every pitch.
                const bool large = h > 100;
                if (large && !((w == 720 && h == 576) || (w == 1920 && h == 1080))) continue;
                for (PitchKind pk : kPitches) {
                    if (large && pk != kPitches[run % 5]) continue;
                    const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                    PackInputs in(w / 2, h, placement);
                    in.Fill(content, rng);
                    const int pitch = MakePitch(w, pk);
                    GuardedFrame expected(w, h, pitch, placement), actual(w, h, pitch, placement);
                    in.Pack(vp::PackPlanarFrame_Scalar, expected);
                    in.Pack(BestKernelTable().pack, actual);
                    ASSERT_EQ("", DescribeDifference(expected, actual))
                        << w << "x" << h << " pitch " << PitchKindName(pk) << " content " << VContentName(content);
                }
            }
        }
    }
}

TEST(PackPlanarLine, SimdMatchesScalar) {
    std::mt19937 rng(TestSeed() + 11);
    for (int chromaWidth : {4, 8, 12, 16, 24, 40, 360, 960}) {
        Plane y(2 * chromaWidth, Placement::kAgainstEnd), u(chromaWidth, Placement::kAgainstStart),
            v(chromaWidth, Placement::kAgainstEnd);
        y.FillRandom(rng);
        u.FillRandom(rng);
        v.FillRandom(rng);
        GuardedFrame expected(2 * chromaWidth, 1, 4 * chromaWidth), actual(2 * chromaWidth, 1, 4 * chromaWidth);
        vp::PackPlanarLine_Scalar(expected.base(), y.data(), u.data(), v.data(), chromaWidth);
        BestKernelTable().packLine(actual.base(), y.data(), u.data(), v.data(), chromaWidth);
        ASSERT_EQ("", DescribeDifference(expected, actual)) << "chroma width " << chromaWidth;
    }
}
#endif

// Splitting a frame and packing every row again gives the frame back.
TEST(PackPlanarLine, UndoesTheSplit) {
    std::mt19937 rng(TestSeed() + 12);
    const Named<vp::PackPlanarLineFn> kLine[] = {{"scalar", vp::PackPlanarLine_Scalar},
#if defined(VP_HAVE_SIMD)
                                           {"best level", BestKernelTable().packLine},
#endif
    };
    for (const auto& k : kLine) {
        for (int w : {32, 48, 720}) {
            const int h = 5;
            GuardedFrame src(w, h, MakePitch(w, PitchKind::kPadded)), dst(w, h, MakePitch(w, PitchKind::kNegative));
            src.FillRandom(rng);
            PlaneBuffers planes(w, h, Placement::kAgainstEnd);
            vptest::BestKernelTable().split(src.base(), planes.y.data(), planes.u.data(), planes.v.data(), w, h, src.pitch());
            for (int r = 0; r < h; ++r) {
                k.fn(dst.line(r), planes.y.data() + r * w, planes.u.data() + r * w / 2, planes.v.data() + r * w / 2,
                     w / 2);
                ASSERT_EQ(0, memcmp(src.line(r), dst.line(r), 2 * w)) << k.name << " width " << w << " line " << r;
            }
        }
    }
}

// Which bytes of the destination the packing writes, found from two runs into frames
// prefilled with 0x00 and with 0xFF.
std::vector<bool> WrittenBytes(vp::PackPlanarFrameFn fn, const PackInputs& in, int width, int pitch) {
    GuardedFrame zeros(width, in.h, pitch, Placement::kAgainstEnd, 0x00);
    GuardedFrame ones(width, in.h, pitch, Placement::kAgainstEnd, 0xFF);
    in.Pack(fn, zeros);
    in.Pack(fn, ones);
    const std::vector<uint8_t> a = zeros.Snapshot(), b = ones.Snapshot();
    std::vector<bool> written(a.size());
    for (size_t i = 0; i < a.size(); ++i) written[i] = a[i] != 0x00 || b[i] != 0xFF;
    return written;
}

TEST(PackPlanarFrame, WritesExactlyTheLinesOfItsRowPlan) {
    std::mt19937 rng(TestSeed() + 13);
    for (const auto& k : kPackKernels) {
        for (int w : {32, 48, 64}) {
            for (int h = 4; h <= 11; ++h) {
                PackInputs in(w / 2, h, Placement::kAgainstEnd);
                in.Fill(VContent::kRandom, rng);
                const int pitch = MakePitch(w, PitchKind::kPadded);
                const std::vector<bool> written = WrittenBytes(k.fn, in, w, pitch);
                // Lines 0 .. 2 x (h / 2) - 3 from planes and the last two; for an odd height
                // line h - 3 lies between them and is left alone.
                for (size_t i = 0; i < written.size(); ++i) {
                    const int64_t line = static_cast<int64_t>(i) / pitch, byte = static_cast<int64_t>(i) % pitch;
                    const bool planned = byte < 2 * w && (line < ResultRows(h) || line >= h - 2);
                    ASSERT_EQ(planned, written[i]) << k.name << " " << w << "x" << h << " line " << line << " byte "
                                                   << byte;
                }
            }
        }
    }
}

TEST(PackPlanarFrame, EvenLinesAreTheCurrentFrameAndTheLastTwoItsTailLines) {
    std::mt19937 rng(TestSeed() + 14);
    for (const auto& k : kPackKernels) {
        for (int h : {4, 5, 6, 7, 9, 10}) {
            const int w = 48;
            PackInputs in(w / 2, h, Placement::kAgainstStart);
            in.Fill(VContent::kRandom, rng);
            GuardedFrame dst(w, h, MakePitch(w, PitchKind::kOddPadded));
            in.Pack(k.fn, dst);
            for (int64_t r = 0; r < ResultRows(h); ++r) {
                const uint8_t* line = dst.line(static_cast<int>(r));
                for (int64_t c = 0; c < in.e; ++c) {
                    ASSERT_EQ(in.luma.data()[r * w + 2 * c], line[4 * c]) << k.name << " line " << r;
                    ASSERT_EQ(in.chroma.data()[r * in.e + c], line[4 * c + 1]) << k.name << " line " << r;
                    ASSERT_EQ(in.luma.data()[r * w + 2 * c + 1], line[4 * c + 2]) << k.name << " line " << r;
                    if (r % 2 == 0) {
                        ASSERT_EQ(in.V(in.cur, r)[c], line[4 * c + 3]) << k.name << " line " << r;
                    }
                }
            }
            EXPECT_EQ(0, memcmp(in.Tail(0), dst.line(h - 2), 2 * w)) << k.name << " height " << h;
            EXPECT_EQ(0, memcmp(in.Tail(1), dst.line(h - 1), 2 * w)) << k.name << " height " << h;
        }
    }
}

// The V bytes of destination line r.
std::vector<int> VBytes(const GuardedFrame& f, int r) {
    std::vector<int> v;
    for (int64_t c = 0; c < f.lineBytes() / 4; ++c) v.push_back(f.line(r)[4 * c + 3]);
    return v;
}

// V planes whose row r holds rows[r] in every column, the same in all three frames.
void FillStillRows(PackInputs& in, const std::vector<uint8_t>& rows) {
    for (const Plane* p : {&in.prev, &in.cur, &in.next}) {
        for (int64_t r = 0; r < in.h; ++r) memset(p->data() + r * in.e, rows[r], static_cast<size_t>(in.e));
    }
}

TEST(PackPlanarFrame, StillFramesKeepAnOddRowThatLiesBetweenItsNeighbours) {
    // Every odd V row lies between the rows around it: no margin, no comb, and the V rule
    // keeps the current frame's own sample. The edge columns take the line average.
    std::mt19937 rng(TestSeed() + 15);
    for (const auto& k : kPackKernels) {
        const int w = 64, h = 10;
        PackInputs in(w / 2, h, Placement::kAgainstEnd);
        in.Fill(VContent::kRandom, rng);
        for (int64_t r = 0; r < h; ++r) {
            for (int64_t c = 0; c < in.e; ++c) {
                in.cur.data()[r * in.e + c] = static_cast<uint8_t>(20 + 9 * r + ((c * 37) % 50));
            }
        }
        memcpy(in.prev.data(), in.cur.data(), in.prev.size());
        memcpy(in.next.data(), in.cur.data(), in.next.size());
        GuardedFrame dst(w, h, 2 * w);
        in.Pack(k.fn, dst);
        for (int r = 1; r < ResultRows(h); r += 2) {
            for (int64_t c = 0; c < in.e; ++c) {
                const bool edge = c < 4 || c >= in.e - 4;
                const int expected = edge ? (in.V(in.cur, r - 1)[c] + in.V(in.cur, r + 1)[c] + 1) / 2 : in.V(in.cur, r)[c];
                ASSERT_EQ(expected, VBytes(dst, r)[c]) << k.name << " line " << r << " column " << c;
            }
        }
    }
}

TEST(PackPlanarFrame, CombOfStillFramesAtWidth32) {
    // Even rows 40, odd rows 200, three identical frames. Line 1 has the temporal margin
    // alone, which is 0: its inner columns keep 200. Lines 3 and 5 find the comb and get
    // the spatial prediction 40. Edge columns (0..3 and 12..15 at width 32) are averages.
    for (const auto& k : kPackKernels) {
        const int w = 32, h = 8;
        PackInputs in(w / 2, h, Placement::kAgainstEnd);
        std::mt19937 rng(1);
        in.Fill(VContent::kRandom, rng);
        FillStillRows(in, {40, 200, 40, 200, 40, 200, 40, 200});
        GuardedFrame dst(w, h, 2 * w);
        in.Pack(k.fn, dst);
        const std::vector<int> line1 = {40, 40, 40, 40, 200, 200, 200, 200, 200, 200, 200, 200, 40, 40, 40, 40};
        EXPECT_EQ(line1, VBytes(dst, 1)) << k.name;
        EXPECT_EQ(std::vector<int>(16, 40), VBytes(dst, 3)) << k.name;
        EXPECT_EQ(std::vector<int>(16, 40), VBytes(dst, 5)) << k.name;
    }
}

TEST(PackPlanarFrame, HeightSixChecksLineThreeAgainstRowsOneAndFive) {
    // Line 3 (200 between rows of 40) is a comb only if a row two away also stands out:
    // row 1 does not, so row 5 decides.
    for (const auto& k : kPackKernels) {
        for (const uint8_t row5 : {200, 40}) {
            const int w = 48, h = 6;
            PackInputs in(w / 2, h, Placement::kAgainstEnd);
            std::mt19937 rng(2);
            in.Fill(VContent::kRandom, rng);
            FillStillRows(in, {40, 40, 40, 200, 40, row5});
            GuardedFrame dst(w, h, 2 * w);
            in.Pack(k.fn, dst);
            const int inner = VBytes(dst, 3)[10];
            EXPECT_EQ(row5 == 200 ? 40 : 200, inner) << k.name << " row 5 = " << int{row5};
        }
    }
}

}  // namespace
