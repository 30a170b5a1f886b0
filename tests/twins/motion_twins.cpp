// SPDX-License-Identifier: MIT
// The motion-compensated entries against their scalar twins: the split into field planes
// at every small width and height, video sizes and every pitch kind, the whole plane block
// compared (margins, and the bytes no plane owns still the sentinel); the search over
// chained fields of every content, with partial blocks; the made-up line of every line of
// luma and chroma planes under every content, with searched, random and zero vectors.
// Planes and lines lie against guard pages; inputs are checked untouched. The candidate
// searches each field on 1, 2, 3 or 7 threads sharing its block rows, and splits each
// frame in as many spans, as the processor's workers do.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "guarded_frame.h"
#include "kernel_check.h"
#include "kernels/motion/motion_line.h"
#include "kernels/motion/motion_search.h"
#include "kernels/motion/split_motion_frame.h"
#include "motion_content.h"
#include "planar_content.h"
#include "twins.h"

namespace vptest {

namespace {

const int kWidths[] = {16, 18, 22, 34, 48, 64, 98, 130};
const int kHeights[] = {6, 7, 8, 9, 12, 17};
const int kVideo[][2] = {{720, 576}, {1920, 1080}, {720, 575}};

std::string Where(int w, int h, MotionContent c) {
    return std::to_string(w) + "x" + std::to_string(h) + " " + MotionContentName(c);
}

// Three frames of a clip split into field planes by the scalar split.
struct MotionClip {
    // The packed frame is a temporary of its loop pass; what stays is the split in planes[i]. The
    // three frames share one seed and differ in the index i, which makes them successive frames of
    // the same clip.
    MotionClip(int w, int h, MotionContent content, uint32_t seed, Placement placement)
        : planes{{w, h, placement}, {w, h, placement}, {w, h, placement}} {
        for (int i = 0; i < 3; ++i) {
            const GuardedFrame f = MotionClipFrame(w, h, content, i, seed);
            vp::SplitMotionFrame_Scalar(f.base(), f.pitch(), planes[i].g, planes[i].frame, vp::kWholeFrame);
        }
    }
    // The plane blocks of the three frames joined into one copy. The checks take it before and
    // after the kernels run, so a write into an input plane shows as a difference.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> all;
        for (const MotionPlanes& p : planes) {
            const std::vector<uint8_t> b = p.Bytes();
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    }
    // The three frames have the same size, so the geometry of the first one holds for all.
    const vp::MotionGeometry& g() const { return planes[0].g; }
    MotionPlanes planes[3];
};

// The cast comes before the product, so the multiplication is done in size_t and not in int.
size_t BlockCount(const vp::MotionGeometry& g) { return static_cast<size_t>(g.blocksPerRow) * g.blockRows; }

// The middle frame, planes[1], is the one being completed. With `earlier` its odd field y[1] is
// matched against that of frame 0, otherwise against that of frame 2; y[0] of all three frames
// goes along in both cases. The outputs belong to the caller and need BlockCount entries each. The
// row range and the progress pointer are left at their defaults here; SearchOnThreads sets them
// when rows are shared.
vp::MotionSearchField SearchOf(const MotionClip& c, bool earlier, vp::MotionVector* vectors,
                               vp::MotionVector* raw, uint8_t* trusted) {
    const vp::MotionGeometry& g = c.g();
    const vp::MotionFrame& before = c.planes[earlier ? 0 : 1].frame;
    const vp::MotionFrame& after = c.planes[earlier ? 1 : 2].frame;
    const vp::MotionFrame& kept = c.planes[1].frame;
    return {before.y[1], after.y[1], kept.y[0], c.planes[0].frame.y[0], c.planes[2].frame.y[0], g.lumaPitch,
            g.width, g.madeUpLines, g.blocksPerRow, g.blockRows, vectors, raw, trusted};
}

// Gives an empty string when the vectors agree. The loop runs over the length of `a` and indexes
// `b` with it, so `b` must be at least as long.
std::string FirstVectorDifference(const char* what, const std::vector<vp::MotionVector>& a,
                                  const std::vector<vp::MotionVector>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return std::string(what) + " of block " + std::to_string(i) + ": (" + std::to_string(a[i].vx2) + "," +
                   std::to_string(a[i].vy) + ") against (" + std::to_string(b[i].vx2) + "," +
                   std::to_string(b[i].vy) + ")";
        }
    }
    return std::string();
}

// Vectors anywhere in the ranges, a third of them zero.
std::vector<vp::MotionVector> RandomVectors(size_t n, std::mt19937& rng) {
    std::vector<vp::MotionVector> v(n);
    for (vp::MotionVector& m : v) {
        if (rng() % 3 == 0) {
            m = {0, 0};
        } else {
            // The remainders are cast to int before the subtraction, which in unsigned arithmetic
            // would wrap below zero. vx2 covers -kMotionMaxVx2 to kMotionMaxVx2. vy is drawn at
            // half range and doubled, so it is always even: a maximum of 8 would give 0..8, then
            // -4..4, then -8..8. An odd maximum would let vy pass the limit.
            m = {static_cast<int8_t>(static_cast<int>(rng() % (2 * vp::kMotionMaxVx2 + 1)) - vp::kMotionMaxVx2),
                 static_cast<int8_t>((static_cast<int>(rng() % (vp::kMotionMaxVy + 1)) - vp::kMotionMaxVy / 2) * 2)};
        }
    }
    return v;
}

// Both searches over three chained fields from the same raw results.
// One field searched by `threads` threads at once, each taking the next block row, as
// the processor's workers share it.
void SearchOnThreads(vp::SearchMotionFieldFn search, const vp::MotionSearchField& field, int threads) {
    // A single thread gets the field as it came, without row range or progress, so the plain call
    // of the kernel is tested as well.
    if (threads == 1) {
        search(field);
        return;
    }
    // One entry per block row, shared by the threads. It is made anew for each field, so no row
    // looks advanced because of an earlier search.
    std::vector<vp::MotionRowProgress> progress(static_cast<size_t>(field.blockRows), vp::MotionRowProgress{});
    std::atomic<int> nextRow{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // The atomic increment hands out each row once and in rising order. A thread stops at
            // the first number past the end, so with 5 rows and 3 threads the counter finishes at
            // 8. Threads beyond the number of rows find nothing to do and leave.
            for (int row = nextRow++; row < field.blockRows; row = nextRow++) {
                // The description is copied because each thread narrows it to its own row; the
                // vector, raw and trust arrays behind its pointers stay shared.
                vp::MotionSearchField rows = field;
                rows.firstBlockRow = row;
                rows.endBlockRow = row + 1;
                rows.progress = progress.data();
                search(rows);
            }
        });
    }
    // The threads hold references to locals of this function, `progress` and `nextRow` among them,
    // so all must be joined before it returns.
    for (std::thread& t : pool) t.join();
}

std::string CompareSearch(vp::SearchMotionFieldFn scalar, vp::SearchMotionFieldFn candidate, int w, int h,
                          MotionContent content, Placement placement, std::mt19937& rng) {
    // The draws from rng have a fixed order: clip seed, raw vectors, then direction. Moving one
    // changes the content of this case and of those after it for the same test seed.
    const MotionClip clip(w, h, content, rng(), placement);
    const std::vector<uint8_t> inputs = clip.Bytes();
    const size_t n = BlockCount(clip.g());
    std::vector<vp::MotionVector> rawA = RandomVectors(n, rng), rawB = rawA;
    // Both sides start from the same filler, so a block that one kernel writes and the other skips
    // shows up unless the written value happens to be 99.
    std::vector<vp::MotionVector> vecA(n, vp::MotionVector{99, 99}), vecB = vecA;
    std::vector<uint8_t> trustA(n, 99), trustB = trustA;
    const bool earlier = rng() & 1;
    // The clip stays the same for the three passes, but the raw results are not reset: each pass
    // starts from what the one before left. A difference therefore ends the case at once, since
    // later passes would only carry it on.
    for (int field = 0; field < 3; ++field) {
        scalar(SearchOf(clip, earlier, vecA.data(), rawA.data(), trustA.data()));
        // The pass number shifts the choice, so one case asks for three neighbouring counts: 16x6
        // passes 8, 9 and 10 to SpanCountOf.
        const int threads = SpanCountOf(field + w / 8 + h);
        SearchOnThreads(candidate, SearchOf(clip, earlier, vecB.data(), rawB.data(), trustB.data()), threads);
        std::string diff = FirstVectorDifference("vector", vecA, vecB);
        if (diff.empty()) diff = FirstVectorDifference("raw result", rawA, rawB);
        if (diff.empty() && trustA != trustB) {
            // The arrays have equal length and are known to differ, so mismatch stops before the
            // end and the distance is a valid block index.
            const size_t b = static_cast<size_t>(std::mismatch(trustA.begin(), trustA.end(), trustB.begin()).first -
                                                 trustA.begin());
            diff = "trust of block " + std::to_string(b) + ": " + std::to_string(trustA[b]) + " against " +
                   std::to_string(trustB[b]);
        }
        if (!diff.empty()) {
            return Where(w, h, content) + " field " + std::to_string(field) + " on " + std::to_string(threads) +
                   " threads: " + diff;
        }
    }
    if (inputs != clip.Bytes()) return Where(w, h, content) + ": a plane was written";
    return std::string();
}

// A made-up line's output buffer against a guard page, with its slack.
struct LineBuffers {
    // The output has its slack behind the line, up to the guard page. The directions have slack on
    // both sides and lie against the guard at their front, so a kernel that reaches further left
    // than the slack faults.
    explicit LineBuffers(int w)
        : out(static_cast<size_t>(w) + vp::kMotionLineSlack, Placement::kAgainstEnd),
          directions(static_cast<size_t>(w) + 2 * vp::kMotionLineSlack, Placement::kAgainstStart) {
        // Both kernels' buffers start with the same bytes, so a pixel left unwritten by one of
        // them does not depend on what the memory held.
        std::memset(out.data(), kSentinel, out.size());
    }
    // Points past the front slack: indices from -kMotionLineSlack up to w + kMotionLineSlack - 1
    // lie inside the buffer.
    int8_t* Directions() const { return reinterpret_cast<int8_t*>(directions.data()) + vp::kMotionLineSlack; }
    GuardedBuffer out, directions;
};

// Every made-up line of the Y, U and V planes by both kernels.
std::string CompareLines(vp::InterpolateMotionLineFn scalar, vp::InterpolateMotionLineFn candidate, int w, int h,
                         MotionContent content, Placement placement, std::mt19937& rng) {
    const MotionClip clip(w, h, content, rng(), placement);
    const vp::MotionGeometry& g = clip.g();
    const std::vector<uint8_t> inputs = clip.Bytes();
    const bool earlier = rng() & 1;
    // Luma vectors and their trust as the search finds them, or any in the ranges with
    // either trust.
    std::vector<vp::MotionVector> vectors(BlockCount(g)), raw(BlockCount(g), vp::MotionVector{0, 0});
    std::vector<uint8_t> trusted(BlockCount(g));
    if (rng() & 1) {
        // The second pass starts from the raw results of the first, so the vectors come from a
        // chained search and not just from the zero start.
        for (int i = 0; i < 2; ++i) {
            vp::SearchMotionField_Scalar(SearchOf(clip, earlier, vectors.data(), raw.data(), trusted.data()));
        }
    } else {
        vectors = RandomVectors(vectors.size(), rng);
        for (uint8_t& t : trusted) t = static_cast<uint8_t>(rng() & 1);
    }
    const vp::MotionFrame& prev = clip.planes[0].frame;
    const vp::MotionFrame& cur = clip.planes[1].frame;
    const vp::MotionFrame& next = clip.planes[2].frame;
    // The same choice as in SearchOf. The two must agree, or the searched vectors would be applied
    // to fields they were not found on.
    const vp::MotionFrame& before = earlier ? prev : cur;
    const vp::MotionFrame& after = earlier ? cur : next;
    for (int plane = 0; plane < 3; ++plane) {
        const bool luma = plane == 0;
        const int pw = luma ? g.width : g.chromaWidth;
        const int64_t pitch = luma ? g.lumaPitch : g.chromaPitch;
        const auto pick = [plane](const vp::MotionFrame& f, int parity) {
            return plane == 0 ? f.y[parity] : plane == 1 ? f.u[parity] : f.v[parity];
        };
        // The buffers are made once per plane and sized to its width; later lines overwrite the
        // earlier ones.
        LineBuffers a(pw), b(pw);
        // A chroma block row's vectors and trust, with the entry past its end, against
        // guard pages.
        const size_t entries = static_cast<size_t>(g.blocksPerRow) + 1;
        const GuardedBuffer chromaVectorBytes(entries * sizeof(vp::MotionVector), Placement::kAgainstEnd);
        const GuardedBuffer chromaTrustBytes(entries, Placement::kAgainstEnd);
        auto* chromaVectors = reinterpret_cast<vp::MotionVector*>(chromaVectorBytes.data());
        uint8_t* chromaTrusted = chromaTrustBytes.data();
        // Chroma planes run over the same number of made-up lines as luma, so line j picks the
        // same block row in all three planes; only widths, pitches and vectors differ.
        for (int j = 0; j < g.madeUpLines; ++j) {
            const int64_t at = j * pitch;
            const size_t blocks = static_cast<size_t>(j / vp::kMotionBlockLines) * g.blocksPerRow;
            vp::HalveMotionVectors(vectors.data() + blocks, trusted.data() + blocks, g.blocksPerRow, chromaVectors,
                                   chromaTrusted);
            const vp::MotionVector* v = luma ? vectors.data() + blocks : chromaVectors;
            const uint8_t* t = luma ? trusted.data() + blocks : chromaTrusted;
            const auto line = [&](const LineBuffers& buf) {
                // The kept lines come from parity 0 of the current, previous and next frame, the
                // lines to interpolate between from parity 1 of `before` and `after`. All are
                // taken at the same offset.
                return vp::MotionLine{buf.out.data(),       pick(cur, 0) + at,  pick(before, 1) + at,
                                      pick(after, 1) + at,  pick(prev, 0) + at, pick(next, 0) + at,
                                      pitch,                pw,                 v,
                                      t,                    buf.Directions(),   luma ? vp::kMotionBlockWidth
                                                                                     : vp::kMotionChromaBlockWidth};
            };
            scalar(line(a));
            candidate(line(b));
            // The comparison ends at the plane width; bytes a kernel leaves in the slack behind
            // the line may differ.
            if (std::memcmp(a.out.data(), b.out.data(), static_cast<size_t>(pw)) != 0) {
                // The scan needs no bound, because memcmp has just found a difference within the
                // first pw bytes.
                int x = 0;
                while (a.out.data()[x] == b.out.data()[x]) ++x;
                // The sum starts with a std::string, so "YUV"[plane] is appended as a letter and
                // not added to a pointer.
                return Where(w, h, content) + (earlier ? " earlier" : " later") + " plane " + "YUV"[plane] +
                       " made-up line " + std::to_string(j) + " x " + std::to_string(x) + ": " +
                       std::to_string(a.out.data()[x]) + " against " + std::to_string(b.out.data()[x]);
            }
        }
    }
    if (inputs != clip.Bytes()) return Where(w, h, content) + ": a plane was written";
    return std::string();
}

const PitchKind kPitches[] = {PitchKind::kExact, PitchKind::kPadded, PitchKind::kOddPadded, PitchKind::kNegative,
                              PitchKind::kNegativePadded};

}  // namespace

void CheckMotionSplit(vp::SplitMotionFrameFn scalar, vp::SplitMotionFrameFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    int run = 0;
    const auto one = [&](int w, int h, PitchKind pk) {
        // `run` is raised here, so the placement uses the old value and the lines below the new
        // one. The first case is against the end with content 1, the second against the start with
        // content 2.
        const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
        const int pitch = MakePitch(w, pk);
        GuardedFrame src(w, h, pitch, placement);
        // The cast relies on the enumerators of Content covering the values 0 to 5. Five pitches
        // against six contents shift the pairing from size to size, so 30 cases in a row meet all
        // 30 pairs.
        FillContent(src, static_cast<Content>(run % 6), rng);
        const std::vector<uint8_t> before = src.Snapshot();
        // Both plane blocks start out alike, so comparing them whole also finds a write outside
        // the planes.
        MotionPlanes expected(w, h, placement), actual(w, h, placement);
        scalar(src.base(), pitch, expected.g, expected.frame, vp::kWholeFrame);
        const int spans = SpanCountOf(run / 2);
        // The spans run one after the other on this thread and together must give what the scalar
        // split writes in one call over the whole frame.
        for (const vp::LineSpan& lines : LineSpans(h, spans)) candidate(src.base(), pitch, actual.g, actual.frame, lines);
        std::string diff = FirstDifference("plane block", expected.Bytes(), actual.Bytes(),
                                           static_cast<int>(expected.g.lumaPitch));
        if (diff.empty() && !DescribeChange(before, src).empty()) diff = "the source was written";
        count.Add(diff.empty() ? diff
                               : std::to_string(w) + "x" + std::to_string(h) + " pitch " + PitchKindName(pk) +
                                     " in " + std::to_string(spans) + " spans: " + diff);
    };
    for (int w : kWidths) {
        for (int h : kHeights) {
            for (PitchKind pk : kPitches) one(w, h, pk);
        }
    }
    // The index is taken before the call raises `run`. The 8 widths, 6 heights and 5 pitches make
    // 240 cases, so the three video sizes get pitches 0, 1 and 2.
    for (const auto& size : kVideo) one(size[0], size[1], kPitches[run % 5]);
}

// The search and the made-up line on clips of every small size with every content, then
// on the video sizes with the contents `videoContents(run)` names; placements alternate
// from case to case. `compare(w, h, content, placement, rng)` runs one case.
template <class Compare, class VideoContents>
void CheckOnMotionClips(TwinCount& count, Compare compare, VideoContents videoContents) {
    // One generator serves all cases, so the random content of a case depends on the cases before
    // it.
    std::mt19937 rng(TestSeed());
    int run = 0;
    const auto one = [&](int w, int h, MotionContent content) {
        const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
        count.Add(compare(w, h, content, placement, rng));
    };
    for (int w : kWidths) {
        for (int h : kHeights) {
            for (MotionContent content : kMotionContents) {
                // Leaves the whole function, so the video sizes are skipped too once enough has
                // been counted.
                if (count.Enough()) return;
                one(w, h, content);
            }
        }
    }
    for (const auto& size : kVideo) {
        // videoContents is asked once per size, before the inner loop, so `run` rising inside it
        // does not change the list being walked.
        for (MotionContent content : videoContents(run)) one(size[0], size[1], content);
    }
}

void CheckMotionSearch(vp::SearchMotionFieldFn scalar, vp::SearchMotionFieldFn candidate, TwinCount& count) {
    CheckOnMotionClips(
        count,
        [&](int w, int h, MotionContent content, Placement placement, std::mt19937& rng) {
            return CompareSearch(scalar, candidate, w, h, content, placement, rng);
        },
        [](int) { return std::vector<MotionContent>{MotionContent::kPan, MotionContent::kSmallChanges}; });
}

void CheckMotionLine(vp::InterpolateMotionLineFn scalar, vp::InterpolateMotionLineFn candidate, TwinCount& count) {
    CheckOnMotionClips(
        count,
        [&](int w, int h, MotionContent content, Placement placement, std::mt19937& rng) {
            return CompareLines(scalar, candidate, w, h, content, placement, rng);
        },
        [](int run) { return std::vector<MotionContent>{kMotionContents[run % 7]}; });
}

TimedCall TimeMotionSplit(vp::SplitMotionFrameFn kernel) {
    constexpr int w = kTimedWidth, h = kTimedHeight, pitch = 2 * w;
    struct Frames {
        GuardedFrame src{w, h, pitch, kTimedPlacement};
        MotionPlanes planes{w, h, kTimedPlacement};
    };
    auto f = std::make_shared<Frames>();
    std::mt19937 rng(1);
    f->src.FillRandom(rng);
    // The closure shares ownership of the frames, so they live as long as the TimedCall or a copy
    // of it and allocation stays out of the timing.
    return {[f, kernel] { kernel(f->src.base(), pitch, f->planes.g, f->planes.frame, vp::kWholeFrame); },
            int64_t{pitch} * h,
            kTimedSize};
}

// The search of one field of the timed frame, panning.
TimedCall TimeMotionSearch(vp::SearchMotionFieldFn kernel) {
    struct Search {
        MotionClip clip{kTimedWidth, kTimedHeight, MotionContent::kPan, 7, kTimedPlacement};
        std::vector<vp::MotionVector> vectors, raw;
        std::vector<uint8_t> trusted;
    };
    auto s = std::make_shared<Search>();
    s->vectors.resize(BlockCount(s->clip.g()));
    s->raw.resize(BlockCount(s->clip.g()));
    s->trusted.resize(BlockCount(s->clip.g()));
    // Raw results carry over between calls, so after the first call the kernel starts from its own
    // previous result. The byte count is that of the whole packed frame, 202752 at 352x288, though
    // one field is searched; this sets the size of the memcpy it is measured against.
    return {[s, kernel] { kernel(SearchOf(s->clip, false, s->vectors.data(), s->raw.data(), s->trusted.data())); },
            int64_t{2 * kTimedWidth} * kTimedHeight, "one luma field of 352x288 in cache"};
}

// Every made-up luma line of the timed frame, panning, with its searched vectors.
TimedCall TimeMotionLine(vp::InterpolateMotionLineFn kernel) {
    struct Lines {
        MotionClip clip{kTimedWidth, kTimedHeight, MotionContent::kPan, 7, kTimedPlacement};
        std::vector<vp::MotionVector> vectors, raw;
        std::vector<uint8_t> trusted;
        LineBuffers out{kTimedWidth};
    };
    auto l = std::make_shared<Lines>();
    const vp::MotionGeometry& g = l->clip.g();
    l->vectors.resize(BlockCount(g));
    l->raw.resize(BlockCount(g));
    l->trusted.resize(BlockCount(g));
    // Done before the timed closure exists, so the search costs nothing in the figure. Each pass
    // builds on the raw results of the one before.
    for (int i = 0; i < 3; ++i) {
        vp::SearchMotionField_Scalar(SearchOf(l->clip, false, l->vectors.data(), l->raw.data(), l->trusted.data()));
    }
    return {[l, kernel] {
                const vp::MotionGeometry& g = l->clip.g();
                const vp::MotionFrame& prev = l->clip.planes[0].frame;
                const vp::MotionFrame& cur = l->clip.planes[1].frame;
                const vp::MotionFrame& next = l->clip.planes[2].frame;
                for (int j = 0; j < g.madeUpLines; ++j) {
                    const int64_t at = j * g.lumaPitch;
                    const size_t blocks = static_cast<size_t>(j / vp::kMotionBlockLines) * g.blocksPerRow;
                    // The fields match SearchOf with `earlier` false: the current and the next
                    // frame's y[1]. The block width is left at its default, and all lines go to
                    // the same output buffer, so the figure leaves out the cost of writing a whole
                    // plane.
                    kernel(vp::MotionLine{l->out.out.data(), cur.y[0] + at, cur.y[1] + at, next.y[1] + at,
                                          prev.y[0] + at, next.y[0] + at, g.lumaPitch, g.width,
                                          l->vectors.data() + blocks, l->trusted.data() + blocks,
                                          l->out.Directions()});
                }
            },
            int64_t{kTimedWidth} * kTimedHeight, "the made-up Y lines of 352x288 in cache"};
}

}  // namespace vptest
