// SPDX-License-Identifier: MIT
// The plans of the motion-compensated kernels, written once for every twin: the split
// into field planes, the block search of one field and the two passes of a made-up
// line. A twin supplies the rows as a type with static functions:
//   split:  kPacking, the byte order of the frame (kernels/packing.h), and
//           SplitLine(line, y, u, v, pixels) for the first `pixels` pixels of a packed
//           line, `pixels` a multiple of 16 (the plan splits the rest);
//   search: BlockCost(before, after, pitch, columns, lines, v): the sum of differences
//           of one block (without the vector's penalty), before and after at the
//           block's first sample, columns <= 8, lines <= 4;
//           KeptCost(kept, before2, after2, pitch, columns, lines, v): the guard's sum of
//           differences of fields k - 2 and k + 2 along 2v against the kept field k;
//   line:   Directions(line, from, to) writes directions[from..to-1];
//           Pixels(line, from, to, v, trusted) writes out[from..to-1] for pixels
//           sharing vector v and its trust; it may write further out entries, which the
//           runs after it write again.
#ifndef VP_KERNELS_MOTION_MOTION_PLAN_H
#define VP_KERNELS_MOTION_MOTION_PLAN_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/cpu_pause.h"
#include "common/frame_size.h"
#include "kernels/motion/motion_fields.h"
#include "kernels/motion/motion_line.h"
#include "kernels/motion/motion_search.h"
#include "kernels/packing.h"

namespace vp {

namespace motion_plan {

// The pixels of a packed line from `from` on, byte by byte.
template <Packing kPacking>
inline void SplitTail(const uint8_t* line, uint8_t* y, uint8_t* u, uint8_t* v, int from, int width) {
    using B = PairBytes<kPacking>;
    for (int x = from; x < width; ++x) y[x] = line[2 * x + B::kLuma];
    for (int c = from / 2; c < width / 2; ++c) {
        u[c] = line[4 * c + B::kU];
        v[c] = line[4 * c + B::kV];
    }
}

// The margins of rows first .. end - 1 of one plane of `rows` rows of `samples`: edge
// columns, then the edge rows above the first row and below the last where the span holds
// those rows.
inline void ExtendPlane(uint8_t* origin, int64_t pitch, int samples, int rows, int first, int end) {
    for (int r = first; r < end; ++r) {
        uint8_t* row = origin + r * pitch;
        std::memset(row - kMotionMarginColumns, row[0], kMotionMarginColumns);
        std::memset(row + samples, row[samples - 1], kMotionMarginColumns);
    }
    const int64_t span = samples + 2 * kMotionMarginColumns;
    uint8_t* top = origin - kMotionMarginColumns;
    uint8_t* bottom = top + (rows - 1) * pitch;
    for (int m = 1; m <= kMotionMarginRows; ++m) {
        if (first == 0) std::memcpy(top - m * pitch, top, span);
        if (end == rows) std::memcpy(bottom + m * pitch, bottom, span);
    }
}

inline uint32_t Penalty(MotionVector v) {
    return 2u * static_cast<uint32_t>((v.vx2 < 0 ? -v.vx2 : v.vx2) + (v.vy < 0 ? -v.vy : v.vy));
}

inline bool InRange(int vx2, int vy) {
    return vx2 >= -kMotionMaxVx2 && vx2 <= kMotionMaxVx2 && vy >= -kMotionMaxVy && vy <= kMotionMaxVy;
}

// The vectors of the ranges costed so far, one bit each.
class TriedVectors {
public:
    // Marks v (inside the ranges); false when it was marked already.
    bool Add(MotionVector v) {
        const int i = (v.vx2 + kMotionMaxVx2) * (2 * kMotionMaxVy + 1) + (v.vy + kMotionMaxVy);
        const uint64_t bit = uint64_t{1} << (i & 63);
        uint64_t& word = words_[i >> 6];
        if ((word & bit) != 0) return false;
        word |= bit;
        return true;
    }

private:
    uint64_t words_[((2 * kMotionMaxVx2 + 1) * (2 * kMotionMaxVy + 1) + 63) / 64] = {};
};

}  // namespace motion_plan

// The frame lines of the span into the rows of their field planes, then those rows'
// margins; the span holding line 0 also makes the margin rows above, the one reaching the
// last line those below.
template <typename Rows>
void SplitMotionFramePlan(const uint8_t* source, int sourcePitch, const MotionGeometry& g, const MotionFrame& planes,
                          LineSpan lines) {
    const int whole = g.width & ~15;
    const int begin = lines.begin > 0 ? lines.begin : 0;
    const int end = lines.end < g.height ? lines.end : g.height;
    // The source's lines are read in the order they lie in memory (a bottom-up frame from
    // its last line up), which the processor's prefetchers follow.
    const bool bottomUp = sourcePitch < 0;
    for (int k = begin; k < end; ++k) {
        const int i = bottomUp ? begin + end - 1 - k : k;
        const int p = i & 1;
        const int64_t r = i >> 1;
        const uint8_t* line = LineAt(source, i, sourcePitch);
        uint8_t* y = planes.y[p] + r * g.lumaPitch;
        uint8_t* u = planes.u[p] + r * g.chromaPitch;
        uint8_t* v = planes.v[p] + r * g.chromaPitch;
        Rows::SplitLine(line, y, u, v, whole);
        motion_plan::SplitTail<Rows::kPacking>(line, y, u, v, whole, g.width);
    }
    for (int p = 0; p < 2; ++p) {
        // Field p's rows are the lines 2r + p of the span.
        const int rows = g.fieldLines[p];
        const int first = (begin - p + 1) >> 1;
        const int last = end >= g.height ? rows : (end - p + 1) >> 1;
        motion_plan::ExtendPlane(planes.y[p], g.lumaPitch, g.width, rows, first, last);
        motion_plan::ExtendPlane(planes.u[p], g.chromaPitch, g.chromaWidth, rows, first, last);
        motion_plan::ExtendPlane(planes.v[p], g.chromaPitch, g.chromaWidth, rows, first, last);
    }
}

namespace motion_plan {

// How far in vx2 the horizontal steps can reach from where they start: 1 + 2 + 4.
constexpr int kStepReach = 7;

// The steps from the best so far, one by one as the rule states them, each costed only
// when its vector was not costed for the block before (its cost is the same and the
// best only fell, so it could never be taken).
struct OneByOne {
    static constexpr bool kSkipRepeats = true;

    // consider(v) costs v and takes it on a strict improvement, which moves `best`.
    template <typename Consider>
    static void Steps(Consider&& consider, const MotionVector& best) {
        const auto step = [&](int dx, int dy) {
            consider(MotionVector{static_cast<int8_t>(best.vx2 + dx), static_cast<int8_t>(best.vy + dy)});
        };
        step(-1, 0);
        step(1, 0);
        step(-2, 0);
        step(2, 0);
        step(-4, 0);
        step(4, 0);
        step(0, -2);
        step(0, 2);
    }
};

// The same steps with the same outcome, without a chain of costs each waiting on the one
// before: the horizontal steps (-1, +1, -2, +2, -4, +4 in vx2) can only reach vx2 - 7 .. +7
// around the winner w of the candidates, so those costs are taken first, independently
// (a form may take them all from shared loads), and the steps then walk the table. Of
// each pair of steps -d and +d (and of the two vy steps), the second can win only when
// the first did not (after the first, it is the vector the first beat), so both are
// read or costed side by side. A vector costed before is costed again: it is never
// taken, and costing it is cheaper than the branch that skips it.
struct FromTable {
    static constexpr bool kSkipRepeats = false;

    // cost(vx2, vy) is a vector's cost with its penalty, UINT32_MAX outside the ranges;
    // row(w, table) writes those of vx2 = w.vx2 + k, vy = w.vy into table[k + kStepReach]
    // for k = -kStepReach..kStepReach, and may write table[-1] and table[2 kStepReach + 1].
    // best is w on entry, with bestCost its cost.
    template <typename Cost, typename Row>
    static void Steps(MotionVector w, Cost&& cost, Row&& row, MotionVector& best, uint32_t& bestCost) {
        uint32_t entries[2 * kStepReach + 3];
        uint32_t* table = entries + 1;
        row(w, table);
        table[kStepReach] = bestCost;
        // The steps come in pairs, -d then +d from the best so far: after -d is taken, +d
        // leads back to the vector it beat. So each pair takes the first of the two on
        // either side that improves, both read at once.
        int at = 0;
        constexpr int kPairs[] = {1, 2, 4};
        for (const int d : kPairs) {
            const uint32_t left = table[at - d + kStepReach], right = table[at + d + kStepReach];
            const bool takeLeft = left < bestCost;
            const bool takeRight = !takeLeft && right < bestCost;
            bestCost = takeLeft ? left : (takeRight ? right : bestCost);
            at = takeLeft ? at - d : (takeRight ? at + d : at);
        }
        const int vx2 = w.vx2 + at;
        const uint32_t up = cost(vx2, w.vy - 2), down = cost(vx2, w.vy + 2);
        const bool takeUp = up < bestCost;
        const bool takeDown = !takeUp && down < bestCost;
        bestCost = takeUp ? up : (takeDown ? down : bestCost);
        best = MotionVector{static_cast<int8_t>(vx2), static_cast<int8_t>(w.vy + (takeUp ? -2 : (takeDown ? 2 : 0)))};
    }
};

// Whether the rows cost the horizontal steps' reach of a whole block in one call:
// StepRow(before, after, pitch, w, table) writes what FromTable's row does.
template <typename Rows, typename = void>
struct HasStepRow : std::false_type {};
template <typename Rows>
struct HasStepRow<Rows, std::void_t<decltype(&Rows::StepRow)>> : std::true_type {};

// Whether the rows fetch ahead: Prefetch(p) asks for the cache line holding p.
template <typename Rows, typename = void>
struct HasPrefetch : std::false_type {};
template <typename Rows>
struct HasPrefetch<Rows, std::void_t<decltype(&Rows::Prefetch)>> : std::true_type {};

// The search reads some twenty rows of five planes at once, more streams than the hardware
// prefetchers follow: every kFetchBlocks blocks (a cache line of a row) the rows a block
// reads are fetched kFetchAhead bytes ahead. Fields k - 1 and k + 1 at every row their
// vectors reach, the kept field at the block's rows, fields k - 2 and k + 2 at the rows of
// vectors up to 4 lines a field (the wider ones are rare). Measured at 1920 x 1080 and
// 720 x 576: 0.92 and 0.95 of the mode's time (fetching the whole vector reach: 0.95, 0.96).
constexpr int kFetchBlocks = 8;
constexpr int64_t kFetchAhead = 1024;
constexpr int kFetchFarRows = 4;

}  // namespace motion_plan

// The search of one field with the steps of Steps (motion_plan::OneByOne, the rule as it
// reads, or motion_plan::FromTable, the same outcome for forms where a chain of
// dependent costs is slow).
template <typename Rows, typename Steps = motion_plan::OneByOne>
void SearchMotionFieldPlan(const MotionSearchField& f) {
    constexpr int kProgressStep = 8;
    const int bpr = f.blocksPerRow;
    const int endRow = f.endBlockRow < f.blockRows ? f.endBlockRow : f.blockRows;
    for (int by = f.firstBlockRow; by < endRow; ++by) {
        const int j0 = by * kMotionBlockLines;
        const int lines = f.lines - j0 < kMotionBlockLines ? f.lines - j0 : kMotionBlockLines;
        // The blocks of the row above known to be searched.
        int aboveDone = by > 0 && f.progress != nullptr ? 0 : bpr;
        for (int bx = 0; bx < bpr; ++bx) {
            const int needed = bx + 2 < bpr ? bx + 2 : bpr;
            if (aboveDone < needed) {
                WaitUntil([&] {
                    aboveDone = __atomic_load_n(&f.progress[by - 1].blocks, __ATOMIC_ACQUIRE);
                    return aboveDone >= needed;
                });
            }
            const int x0 = bx * kMotionBlockWidth;
            const int columns = f.width - x0 < kMotionBlockWidth ? f.width - x0 : kMotionBlockWidth;
            const int64_t at = j0 * f.pitch + x0;
            const uint8_t* before = f.before + at;
            const uint8_t* after = f.after + at;
            const int64_t b = static_cast<int64_t>(by) * bpr + bx;
            if constexpr (motion_plan::HasPrefetch<Rows>::value) {
                // Written out here: a function of prefetches alone is taken for one without
                // effects, and its calls dropped.
                if (bx % motion_plan::kFetchBlocks == 0) {
                    constexpr int64_t kAhead = motion_plan::kFetchAhead;
                    constexpr int kFar = motion_plan::kFetchFarRows;
                    for (int r = -kMotionMaxVy / 2; r < kMotionBlockLines + kMotionMaxVy / 2; ++r) {
                        Rows::Prefetch(before + r * f.pitch + kAhead);
                        Rows::Prefetch(after + r * f.pitch + kAhead);
                    }
                    for (int r = 0; r < kMotionBlockLines; ++r) Rows::Prefetch(f.kept + at + r * f.pitch + kAhead);
                    for (int r = -kFar; r < kMotionBlockLines + kFar; ++r) {
                        Rows::Prefetch(f.before2 + at + r * f.pitch + kAhead);
                        Rows::Prefetch(f.after2 + at + r * f.pitch + kAhead);
                    }
                }
            }
            MotionVector best{0, 0};
            uint32_t bestCost = Rows::BlockCost(before, after, f.pitch, columns, lines, best);
            motion_plan::TriedVectors tried;
            tried.Add(best);
            const auto consider = [&](MotionVector v) {
                if (!motion_plan::InRange(v.vx2, v.vy)) return;
                if (Steps::kSkipRepeats && !tried.Add(v)) return;
                const uint32_t c = Rows::BlockCost(before, after, f.pitch, columns, lines, v) + motion_plan::Penalty(v);
                // Selects rather than a branch: which vector wins follows the content.
                const bool take = c < bestCost;
                bestCost = take ? c : bestCost;
                best.vx2 = take ? v.vx2 : best.vx2;
                best.vy = take ? v.vy : best.vy;
            };
            if (bx > 0) consider(f.vectors[b - 1]);
            if (by > 0) consider(f.vectors[b - bpr]);
            if (by > 0 && bx + 1 < bpr) consider(f.vectors[b - bpr + 1]);
            consider(f.raw[b]);
            if (by + 1 < f.blockRows) consider(f.raw[b + bpr]);
            if constexpr (Steps::kSkipRepeats) {
                Steps::Steps(consider, best);
            } else {
                // A vector outside the ranges costs more than any in them: never taken.
                const auto cost = [&](int vx2, int vy) {
                    if (!motion_plan::InRange(vx2, vy)) return UINT32_MAX;
                    const MotionVector v{static_cast<int8_t>(vx2), static_cast<int8_t>(vy)};
                    return Rows::BlockCost(before, after, f.pitch, columns, lines, v) + motion_plan::Penalty(v);
                };
                const auto row = [&](MotionVector w, uint32_t* table) {
                    constexpr int kReach = motion_plan::kStepReach;
                    if constexpr (motion_plan::HasStepRow<Rows>::value) {
                        if (columns == kMotionBlockWidth && lines == kMotionBlockLines) {
                            Rows::StepRow(before, after, f.pitch, w, table);
                            return;
                        }
                    }
                    for (int k = -kReach; k <= kReach; ++k) table[k + kReach] = cost(w.vx2 + k, w.vy);
                };
                Steps::Steps(best, cost, row, best, bestCost);
            }
            f.raw[b] = best;
            // The guard: a vector whose fields do not match closely, or whose fields two
            // away do not continue the kept one along it, is not trusted.
            bool keep = bestCost <= kMotionGuardCost && best != MotionVector{0, 0};
            bool trusted = false;
            if (keep) {
                const uint32_t cost3 =
                    Rows::KeptCost(f.kept + at, f.before2 + at, f.after2 + at, f.pitch, columns, lines, best);
                keep = cost3 <= kMotionGuard3Cost;
                trusted = cost3 <= kMotionTrustCost;
            }
            f.vectors[b] = keep ? best : MotionVector{0, 0};
            f.trusted[b] = trusted ? 1 : 0;
            // Published every few blocks, so that the row below, which follows right behind,
            // does not fetch the counter's cache line from this core at every block.
            if (f.progress != nullptr && ((bx + 1) % kProgressStep == 0 || bx + 1 == bpr)) {
                __atomic_store_n(&f.progress[by].blocks, bx + 1, __ATOMIC_RELEASE);
            }
        }
    }
}

// Directions for the whole line first (a pixel looks at its neighbours' directions),
// then the pixels in runs of blocks that share a vector and its trust.
template <typename Rows>
void InterpolateMotionLinePlan(const MotionLine& line) {
    const int w = line.width;
    line.directions[-1] = 0;
    line.directions[w] = 0;
    Rows::Directions(line, 0, w);
    if (line.vectors == nullptr) {
        Rows::Pixels(line, 0, w, MotionVector{0, 0}, false);
        return;
    }
    int from = 0;
    while (from < w) {
        const int bw = line.blockWidth;
        const int b = from / bw;
        const MotionVector v = line.vectors[b];
        const uint8_t trusted = line.trusted[b];
        int to = from + bw;
        while (to < w && line.vectors[to / bw] == v && line.trusted[to / bw] == trusted) to += bw;
        Rows::Pixels(line, from, to < w ? to : w, v, trusted != 0);
        from = to;
    }
}

}  // namespace vp

#endif  // VP_KERNELS_MOTION_MOTION_PLAN_H
