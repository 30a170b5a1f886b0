// SPDX-License-Identifier: MIT
// Planes for the planar kernels against guard pages, and contents that reach every
// branch of the planar rule: the interpolation's three input planes and result, the
// split's plane set, the packing's inputs.
#ifndef VP_TESTS_SUPPORT_PLANAR_CONTENT_H
#define VP_TESTS_SUPPORT_PLANAR_CONTENT_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "guarded_frame.h"
#include "kernels/dsp.h"

namespace vptest {

// ---- Plane interpolation ----

inline int64_t Stride(int width) { return width & ~7; }
// Rows of the inputs that the interpolation may read: 0 .. 2 x (height / 2) - 1.
inline int ReadRows(int height) { return height & ~1; }
inline bool IsWrittenRow(int row, int height) { return row < 2 || row <= 2 * (height >> 1) - 3; }

// The previous, current and next planes of one component, each holding only the rows the
// interpolation may read and placed against a guard page, and a result plane of every row
// prefilled with the sentinel.
// A frame of `height` lines cut at even lines into n spans, as the processor cuts it for
// n threads; spans may be empty when there are fewer line pairs than spans.
inline std::vector<vp::LineSpan> LineSpans(int height, int n) {
    std::vector<vp::LineSpan> spans;
    const int64_t pairs = height / 2;
    for (int i = 0; i < n; ++i) {
        spans.push_back({static_cast<int>(2 * (pairs * i / n)),
                         i + 1 == n ? height : static_cast<int>(2 * (pairs * (i + 1) / n))});
    }
    return spans;
}

// The thread counts the twins cut frames for, one per case in turn.
constexpr int kSpanCounts[] = {1, 2, 3, 7};
inline int SpanCountOf(int run) { return kSpanCounts[run % 4]; }

struct InterpolationPlanes {
    InterpolationPlanes(int width, int height, Placement placement)
        : width(width),
          height(height),
          stride(Stride(width)),
          prev(static_cast<size_t>(stride * ReadRows(height)), placement),
          cur(static_cast<size_t>(stride * ReadRows(height)), placement),
          next(static_cast<size_t>(stride * ReadRows(height)), placement),
          result(static_cast<size_t>(stride * height), placement) {}

    uint8_t* Row(const GuardedBuffer& plane, int r) const { return plane.data() + r * stride; }
    std::vector<uint8_t> Inputs() const {
        std::vector<uint8_t> all;
        for (const GuardedBuffer* b : {&prev, &cur, &next}) all.insert(all.end(), b->data(), b->data() + b->size());
        return all;
    }
    std::vector<uint8_t> Result() const { return std::vector<uint8_t>(result.data(), result.data() + result.size()); }
    // The whole plane in `spans` calls (LineSpans).
    void Run(vp::PlaneInterpolateFn fn, int spans = 1) const {
        for (const vp::LineSpan& lines : LineSpans(height, spans)) {
            fn(result.data(), prev.data(), cur.data(), next.data(), width, height, lines);
        }
    }

    int width, height;
    int64_t stride;
    GuardedBuffer prev, cur, next, result;
};

// Contents chosen so that random planes reach every branch of the rule: each direction
// winning and tying, scores saturating, margins of every size, combs in both senses, the
// capped half of 255 and clamps at both saturated band limits.
enum class PlaneFill { kRandom, kExtremes, kNearLimits, kComb, kStillNoise, kDiagonals, kMoving };
const PlaneFill kPlaneFills[] = {PlaneFill::kRandom,     PlaneFill::kExtremes,  PlaneFill::kNearLimits, PlaneFill::kComb,
                                 PlaneFill::kStillNoise, PlaneFill::kDiagonals, PlaneFill::kMoving};

inline const char* PlaneFillName(PlaneFill f) {
    switch (f) {
        case PlaneFill::kRandom: return "random";
        case PlaneFill::kExtremes: return "0/255";
        case PlaneFill::kNearLimits: return "near 0 and 255";
        case PlaneFill::kComb: return "comb";
        case PlaneFill::kStillNoise: return "still with noise";
        case PlaneFill::kDiagonals: return "diagonal edges";
        case PlaneFill::kMoving: return "moving texture";
    }
    return "?";
}

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

inline void FillPlanes(const InterpolationPlanes& p, PlaneFill fill, std::mt19937& rng) {
    const int rows = ReadRows(p.height);
    const int64_t s = p.stride;
    // Per 16-column block: a slope for the diagonals, and a level pair for the comb.
    std::vector<int> slope(static_cast<size_t>(s / 16 + 1)), low(slope.size()), high(slope.size());
    for (size_t i = 0; i < slope.size(); ++i) {
        slope[i] = static_cast<int>(rng() % 7) - 3;
        low[i] = static_cast<int>(rng() % 121);
        high[i] = 135 + static_cast<int>(rng() % 121);
        if (rng() & 1) std::swap(low[i], high[i]);
    }
    const int motion = 1 + static_cast<int>(rng() % 4);
    const uint8_t extremes[] = {0, 1, 2, 253, 254, 255};
    const GuardedBuffer* planes[] = {&p.prev, &p.cur, &p.next};
    for (int t = 0; t < 3; ++t) {
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = planes[t]->data() + y * s;
            for (int64_t x = 0; x < s; ++x) {
                // One draw gives every random part of a sample: a byte, a coin, noise -3..3
                // and an index 0..5.
                const uint32_t r = rng();
                const int byte = static_cast<int>(r & 255), coin = static_cast<int>((r >> 8) & 1);
                const int noise = static_cast<int>((r >> 9) % 7) - 3;
                const size_t block = static_cast<size_t>(x / 16);
                int v = 0;
                switch (fill) {
                    case PlaneFill::kRandom: v = byte; break;
                    case PlaneFill::kExtremes: v = coin ? 255 : 0; break;
                    case PlaneFill::kNearLimits: v = extremes[(r >> 16) % 6]; break;
                    case PlaneFill::kComb: v = ((y & 1) ? high[block] : low[block]) + 4 * noise; break;
                    case PlaneFill::kStillNoise:
                        // One smooth picture for all three frames, with a little noise per frame.
                        v = 128 + static_cast<int>((x * 7 + y * 13) % 64) + (t == 1 ? 0 : noise);
                        break;
                    case PlaneFill::kDiagonals: {
                        const int64_t pos = x + slope[block] * y + (t - 1) * coin;
                        v = ((pos / 3) & 1 ? high[block] : low[block]) + noise;
                        break;
                    }
                    case PlaneFill::kMoving: {
                        const int64_t pos = x + (t - 1) * motion;
                        v = static_cast<int>((pos * pos / 5 + y * 17) % 256) + noise;
                        break;
                    }
                }
                row[x] = Clamp(v);
            }
        }
    }
}

// Empty when the result planes are identical; otherwise the first difference.
inline std::string CompareResults(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                                  int64_t stride) {
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (diff.first == expected.end()) return "";
    const int64_t i = diff.first - expected.begin();
    return "first difference at row " + std::to_string(i / stride) + " column " + std::to_string(i % stride) +
           ": expected " + std::to_string(*diff.first) + ", got " + std::to_string(*diff.second);
}

// ---- Split and packing ----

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
inline std::string FirstDifference(const char* what, const std::vector<uint8_t>& expected,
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

// Rows of the result planes the packing reads: 0 .. 2 x (height / 2) - 3.
inline int64_t ResultRows(int height) { return 2 * static_cast<int64_t>(height / 2) - 2; }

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
inline const char* VContentName(VContent c) {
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

    void Pack(vp::PackPlanarFrameFn fn, const GuardedFrame& dst, int spans = 1) const {
        for (const vp::LineSpan& lines : LineSpans(h, spans)) {
            fn(dst.base(), prev.data(), cur.data(), next.data(), luma.data(), chroma.data(), static_cast<int>(e), h,
               dst.pitch(), lines);
        }
    }

    const uint8_t* V(const Plane& p, int64_t r) const { return p.data() + r * e; }
    const uint8_t* Tail(int t) const { return cur.data() + h * e + t * 4 * e; }

    int64_t e;
    int h;
    Plane prev, cur, next, luma, chroma;
};

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_PLANAR_CONTENT_H
