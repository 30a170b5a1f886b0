// SPDX-License-Identifier: MIT
// The planar entries against their scalar twins: the luma and U interpolation on planes
// of every small width (one not a multiple of 8) and height and on video sizes under
// fills that reach every branch of the rule; the split at every width, height and pitch;
// the packing under V contents that reach every branch of the V rule; the line packing.
// Inputs are checked untouched and unwritten rows left alone. The candidate makes each
// frame in 1, 2, 3 or 7 spans in turn, as the processor cuts frames for its threads.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guarded_frame.h"
#include "kernel_check.h"
#include "planar_content.h"
#include "twins.h"

namespace vptest {

namespace {

// Holds candidate kernels that interpolate, split and pack planar frames to the output of a scalar
// twin, and sets up the calls that are timed. Each check seeds one generator, builds inputs for a
// geometry, gives the reference and the candidate identical bytes, and hands the resulting
// difference text, empty on agreement, to the TwinCount. A running case number picks placement and
// span count, so the order of the loops decides which combinations meet. The timing functions run
// no comparison: they prepare buffers once and return a closure that calls the kernel on them
// again and again.
std::string Where(int width, int height, PlaneFill fill, Placement placement) {
    return std::to_string(width) + "x" + std::to_string(height) + " " + PlaneFillName(fill) +
           (placement == Placement::kAgainstEnd ? " against end" : " against start");
}

// Both kernels on one geometry and fill: identical result planes, unwritten rows still
// the sentinel, inputs untouched.
std::string CompareInterpolation(vp::PlaneInterpolateFn reference, vp::PlaneInterpolateFn candidate, int width,
                                 int height, PlaneFill fill, Placement placement, int spans, std::mt19937& rng) {
    // Each kernel gets its own set of planes, so the reference's writes can't hide something the
    // candidate failed to write.
    InterpolationPlanes a(width, height, placement), b(width, height, placement);
    FillPlanes(a, fill, rng);
    // Only a was filled, and filling b separately would draw different values from rng. Copying
    // the three input planes makes any later difference the kernels' own.
    for (const auto& pair : {std::make_pair(&a.prev, &b.prev), std::make_pair(&a.cur, &b.cur),
                             std::make_pair(&a.next, &b.next)}) {
        std::memcpy(pair.second->data(), pair.first->data(), pair.first->size());
    }
    // Taken after the copy and before either run. Only the candidate's inputs are watched, as the
    // reference works on a.
    const std::vector<uint8_t> inputs = b.Inputs();
    a.Run(reference);
    b.Run(candidate, spans);
    const std::string where = Where(width, height, fill, placement) + " in " + std::to_string(spans) + " spans";
    const std::string diff = CompareResults(a.Result(), b.Result(), b.stride);
    if (!diff.empty()) return where + ": " + diff;
    if (inputs != b.Inputs()) return where + ": an input plane was written";
    // Agreement with the reference can't show a stray write that both kernels make, so the
    // candidate's skipped rows are also held to the sentinel itself. The test covers stride bytes
    // of each such row.
    for (int r = 0; r < height; ++r) {
        if (IsWrittenRow(r, height)) continue;
        const uint8_t* row = b.Row(b.result, r);
        if (!std::all_of(row, row + b.stride, [](uint8_t v) { return v == kSentinel; })) {
            return where + ": row " + std::to_string(r) + " was written";
        }
    }
    return std::string();
}

// Plane widths of frames 32 .. 1920 pixels wide, and one plane width that is not a
// multiple of 8 (the stride is the width rounded down); video sizes after them.
template <size_t N>
void CheckInterpolation(vp::PlaneInterpolateFn scalar, vp::PlaneInterpolateFn candidate, TwinCount& count,
                        const int (&widths)[N], int videoWidthDivisor) {
    // One generator serves the whole check, so a case's contents depend on the cases run before
    // it. Adding or reordering sizes changes the data of every later case.
    std::mt19937 rng(TestSeed());
    int run = 0;
    for (int width : widths) {
        // The failure limit is tested once per height, so the fills of a height already begun all
        // run. The video sizes below don't consult it.
        for (int height = 4; height <= 9 && !count.Enough(); ++height) {
            for (PlaneFill fill : kPlaneFills) {
                // The increment happens here, so the span index below sees the next number. Case 0
                // is against the end with index 0; cases 1 and 2, against the start and then the
                // end, both get index 1; cases 3 and 4 get index 2. Halving lets both placements
                // meet the same span count, where using run directly would tie an even cycle of
                // counts to one placement each.
                const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                count.Add(CompareInterpolation(scalar, candidate, width, height, fill, placement, SpanCountOf(run / 2),
                                               rng));
            }
        }
    }
    const int sizes[][2] = {{720, 576}, {1920, 1080}, {720, 575}};
    for (const auto& size : sizes) {
        for (PlaneFill fill : kPlaneFills) {
            const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
            // The sizes are given in luma pixels, and the divisor turns them into plane widths:
            // 720 stays 720 for luma and becomes 360 for chroma. The height is not divided.
            count.Add(CompareInterpolation(scalar, candidate, size[0] / videoWidthDivisor, size[1], fill, placement,
                                           SpanCountOf(run / 2), rng));
        }
    }
}

// The three planes of a moving frame's component, interpolated in turn.
TimedCall TimeInterpolation(vp::PlaneInterpolateFn kernel, int width, const char* size) {
    constexpr int h = kTimedHeight;
    // The closure shares ownership of the planes, so they outlive this function, and neither
    // allocation nor filling falls within the timed call. A shared pointer also keeps the closure
    // copyable, which std::function requires.
    auto planes = std::make_shared<InterpolationPlanes>(width, h, kTimedPlacement);
    // A fixed seed rather than the test seed gives every kernel timed at this width the same
    // contents.
    std::mt19937 rng(1);
    FillPlanes(*planes, PlaneFill::kMoving, rng);
    // The byte count is that of the packed frame whatever the plane's width: 2 * 352 * 288 =
    // 202752 for luma and U alike.
    return {[planes, kernel] { planes->Run(kernel); }, int64_t{2 * kTimedWidth} * h, size};
}

}  // namespace

void CheckLuma(vp::PlaneInterpolateFn scalar, vp::PlaneInterpolateFn candidate, TwinCount& count) {
    // The odd one out is 53, whose stride rounds down to 48.
    const int widths[] = {32, 48, 64, 80, 720, 1920, 53};
    CheckInterpolation(scalar, candidate, count, widths, 1);
}
void CheckChroma(vp::PlaneInterpolateFn scalar, vp::PlaneInterpolateFn candidate, TwinCount& count) {
    // The first six are half the luma widths, as U has one sample for two pixels; 21 is the width
    // that is not a multiple of 8, with a stride of 16.
    const int widths[] = {16, 24, 32, 40, 360, 960, 21};
    CheckInterpolation(scalar, candidate, count, widths, 2);
}

// Shared by the split and the packing checks. The packing check passes over the heights below 4.
const int kHeights[] = {2, 3, 4, 5, 6, 7, 8, 9, 576, 1080};
const PitchKind kPitches[] = {PitchKind::kExact, PitchKind::kPadded, PitchKind::kOddPadded, PitchKind::kNegative,
                              PitchKind::kNegativePadded};

void CheckSplit(vp::SplitPackedFrameFn scalar, vp::SplitPackedFrameFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    const int widths[] = {16, 32, 48, 64, 80, 720, 1920};
    int run = 0;
    for (int w : widths) {
        for (int h : kHeights) {
            if (static_cast<int64_t>(w) * h > 1920 * 1080 / 2 && w != 1920) continue;
            for (PitchKind pk : kPitches) {
                const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                const int pitch = MakePitch(w, pk);
                GuardedFrame src(w, h, pitch, placement);
                // The content follows the case number while the pitch follows the inner loop. With
                // 6 contents against 5 pitches, which share no factor, 30 cases in a row meet
                // every pair of the two.
                FillContent(src, static_cast<Content>(run % 6), rng);
                // Both kernels read this one source, so the snapshot must precede both calls; a
                // write by either one shows up in the comparison with it.
                const std::vector<uint8_t> before = src.Snapshot();
                PlaneBuffers expected(w, h, placement), actual(w, h, placement);
                scalar(src.base(), expected.y.data(), expected.u.data(), expected.v.data(), w, h, pitch,
                       vp::kWholeFrame);
                const int spans = SpanCountOf(run / 2);
                // Every call gets the same base pointers and the full frame size, and only the
                // line range changes. The candidate must therefore find its own rows from the
                // range, and a mistake at a seam between spans appears as a difference from the
                // scalar's single call.
                for (const vp::LineSpan& lines : LineSpans(h, spans)) {
                    candidate(src.base(), actual.y.data(), actual.u.data(), actual.v.data(), w, h, pitch, lines);
                }
                std::string diff = FirstDifference("Y", expected.y.Bytes(), actual.y.Bytes(), w);
                if (diff.empty()) diff = FirstDifference("U", expected.u.Bytes(), actual.u.Bytes(), w / 2);
                if (diff.empty()) diff = FirstDifference("V", expected.v.Bytes(), actual.v.Bytes(), w / 2);
                if (diff.empty() && !DescribeChange(before, src).empty()) diff = "the source was written";
                // The description is added only to a real difference, because TwinCount takes any
                // text that is not empty as a failure.
                count.Add(diff.empty() ? diff
                                       : std::to_string(w) + "x" + std::to_string(h) + " pitch " + PitchKindName(pk) +
                                             " in " + std::to_string(spans) + " spans: " + diff);
            }
        }
    }
}

void CheckPack(vp::PackPlanarFrameFn scalar, vp::PackPlanarFrameFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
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
                    // The inputs are sized by chroma width, so a frame 720 pixels wide asks for
                    // 360.
                    PackInputs in(w / 2, h, placement);
                    in.Fill(content, rng);
                    const int pitch = MakePitch(w, pk);
                    GuardedFrame expected(w, h, pitch, placement), actual(w, h, pitch, placement);
                    in.Pack(scalar, expected);
                    const int spans = SpanCountOf(run / 2);
                    // Both kernels read the same inputs, but the scalar one packs without a span
                    // count while the candidate's work is cut into spans.
                    in.Pack(candidate, actual, spans);
                    const std::string diff = DescribeDifference(expected, actual);
                    count.Add(diff.empty() ? diff
                                           : std::to_string(w) + "x" + std::to_string(h) + " pitch " +
                                                 PitchKindName(pk) + " content " + VContentName(content) + " in " +
                                                 std::to_string(spans) + " spans: " + diff);
                }
            }
        }
    }
}

void CheckPackLine(vp::PackPlanarLineFn scalar, vp::PackPlanarLineFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    // Pairs after the last run of 4 too (the motion-compensated mode's widths).
    for (int chromaWidth : {1, 3, 4, 7, 8, 12, 16, 24, 37, 40, 63, 360, 961}) {
        // Luma has two samples per chroma pair and the packed line four bytes: a chroma width of
        // 37 takes 74 luma samples and fills 148 bytes. U lies at the other end of its allocation
        // from Y and V, so a single call meets both placements.
        Plane y(2 * chromaWidth, Placement::kAgainstEnd), u(chromaWidth, Placement::kAgainstStart),
            v(chromaWidth, Placement::kAgainstEnd);
        y.FillRandom(rng);
        u.FillRandom(rng);
        v.FillRandom(rng);
        // The pitch equals the line's byte length, so the packed line has no padding after it.
        GuardedFrame expected(2 * chromaWidth, 1, 4 * chromaWidth), actual(2 * chromaWidth, 1, 4 * chromaWidth);
        scalar(expected.base(), y.data(), u.data(), v.data(), chromaWidth);
        candidate(actual.base(), y.data(), u.data(), v.data(), chromaWidth);
        const std::string diff = DescribeDifference(expected, actual);
        count.Add(diff.empty() ? diff : "chroma width " + std::to_string(chromaWidth) + ": " + diff);
    }
}

// The luma and U planes of the timed frame, each timed against a memcpy of the packed frame
// the planes come from.
TimedCall TimeLuma(vp::PlaneInterpolateFn kernel) {
    return TimeInterpolation(kernel, kTimedWidth, "the Y plane of 352x288 in cache");
}
TimedCall TimeChroma(vp::PlaneInterpolateFn kernel) {
    return TimeInterpolation(kernel, kTimedWidth / 2, "the U plane of 352x288 in cache");
}

TimedCall TimeSplit(vp::SplitPackedFrameFn kernel) {
    constexpr int w = kTimedWidth, h = kTimedHeight, pitch = 2 * w;
    // The source and the planes sit in one object so that a single shared pointer keeps both alive
    // for the closure.
    struct Frames {
        GuardedFrame src{w, h, pitch, kTimedPlacement};
        PlaneBuffers planes{w, h, kTimedPlacement};
    };
    auto f = std::make_shared<Frames>();
    std::mt19937 rng(1);
    f->src.FillRandom(rng);
    // w, h and pitch are used without being captured, which works only because they are constexpr;
    // the initializers of the local struct depend on the same thing.
    return {[f, kernel] {
                kernel(f->src.base(), f->planes.y.data(), f->planes.u.data(), f->planes.v.data(), w, h, pitch,
                       vp::kWholeFrame);
            },
            int64_t{pitch} * h, kTimedSize};
}

TimedCall TimePack(vp::PackPlanarFrameFn kernel) {
    constexpr int w = kTimedWidth, h = kTimedHeight, pitch = 2 * w;
    struct Frames {
        PackInputs in{w / 2, h, kTimedPlacement};
        GuardedFrame dst{w, h, pitch, kTimedPlacement};
    };
    auto f = std::make_shared<Frames>();
    std::mt19937 rng(1);
    // Filled once, before timing; later calls pack the same inputs over the same destination.
    f->in.Fill(VContent::kRandom, rng);
    return {[f, kernel] { f->in.Pack(kernel, f->dst); }, int64_t{pitch} * h, kTimedSize};
}

// One line of the timed frame.
TimedCall TimePackLine(vp::PackPlanarLineFn kernel) {
    constexpr int chromaWidth = kTimedWidth / 2;
    struct Line {
        Plane y{2 * chromaWidth, kTimedPlacement}, u{chromaWidth, kTimedPlacement}, v{chromaWidth, kTimedPlacement};
        GuardedFrame dst{2 * chromaWidth, 1, 4 * chromaWidth, kTimedPlacement};
    };
    auto l = std::make_shared<Line>();
    std::mt19937 rng(1);
    l->y.FillRandom(rng);
    l->u.FillRandom(rng);
    l->v.FillRandom(rng);
    // The byte count covers one packed line, 4 * 176 = 704, to match the single line the kernel
    // writes.
    return {[l, kernel] { kernel(l->dst.base(), l->y.data(), l->u.data(), l->v.data(), chromaWidth); },
            int64_t{4} * chromaWidth, "one line of 352 in cache"};
}

}  // namespace vptest
