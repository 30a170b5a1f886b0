// SPDX-License-Identifier: MIT
// The motion-compensated mode. Every frame is split into six field planes; the planes of
// the last three frames are kept, and from the third frame after a reset on the middle
// one is output, one frame late: its even lines as they are, its odd lines made up from
// the five fields around the kept field's time, luma along one searched vector per
// block, chroma along the same block's vector halved. The first two frames are stored
// and line-interpolated.
#include "deinterlace/motion_compensated_mode.h"

#include <cstring>

#include "common/aligned_alloc.h"
#include "common/cpu_pause.h"
#include "common/frame_size.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"
#include "kernels/motion/motion_fields.h"

namespace vp {
namespace {

uint64_t RoundUp64(uint64_t n) { return (n + 63) & ~uint64_t{63}; }

// One made-up line of each plane, the edge directions of a line and the chroma blocks'
// vectors and trust of a block row: what one thread needs to make lines. Offsets from the
// scratch's start.
struct ScratchLayout {
    uint64_t uAt, vAt, directionsAt, chromaVectorsAt, chromaTrustedAt, bytes;
};

ScratchLayout ScratchLayoutOf(const MotionGeometry& g) {
    ScratchLayout l{};
    l.uAt = RoundUp64(static_cast<uint64_t>(g.width) + kMotionLineSlack);
    l.vAt = l.uAt + RoundUp64(static_cast<uint64_t>(g.chromaWidth) + kMotionLineSlack);
    l.directionsAt = l.vAt + RoundUp64(static_cast<uint64_t>(g.chromaWidth) + kMotionLineSlack);
    l.chromaVectorsAt = l.directionsAt + RoundUp64(static_cast<uint64_t>(g.width) + 2 * kMotionLineSlack);
    // One entry more than the row's blocks (see HalveMotionVectors).
    const uint64_t entries = static_cast<uint64_t>(g.blocksPerRow) + 1;
    l.chromaTrustedAt = l.chromaVectorsAt + RoundUp64(entries * sizeof(MotionVector));
    l.bytes = l.chromaTrustedAt + RoundUp64(entries);
    return l;
}

struct LineScratch {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int8_t* directions;  // entry 0 is column 0; kMotionLineSlack entries lie before it
    MotionVector* chromaVectors;
    uint8_t* chromaTrusted;
};

LineScratch ScratchAt(uint8_t* base, const MotionGeometry& g) {
    const ScratchLayout l = ScratchLayoutOf(g);
    return {base,
            base + l.uAt,
            base + l.vAt,
            reinterpret_cast<int8_t*>(base + l.directionsAt) + kMotionLineSlack,
            reinterpret_cast<MotionVector*>(base + l.chromaVectorsAt),
            base + l.chromaTrustedAt};
}

// The block of one stream's history and where each part of it lies: the three frames,
// the vectors, raw results and trust bytes, the calling thread's line scratch and the
// search's progress per block row.
struct MotionLayout {
    uint64_t vectorsAt, rawAt, trustedAt, scratchAt, progressAt, bytes;
};

MotionLayout LayoutOf(const MotionGeometry& g) {
    const uint64_t blocks = static_cast<uint64_t>(g.blocksPerRow) * static_cast<uint64_t>(g.blockRows);
    const uint64_t vectorBytes = RoundUp64(blocks * sizeof(MotionVector));
    MotionLayout l{};
    l.vectorsAt = 3 * g.frameBytes;
    l.rawAt = l.vectorsAt + vectorBytes;
    l.trustedAt = l.rawAt + vectorBytes;
    l.scratchAt = l.trustedAt + RoundUp64(blocks);
    l.progressAt = l.scratchAt + ScratchLayoutOf(g).bytes;
    l.bytes = l.progressAt + static_cast<uint64_t>(g.blockRows) * sizeof(MotionRowProgress);
    return l;
}

bool AllocateHistory(MotionCompensatedState& h, const MotionGeometry& g) {
    const MotionLayout l = LayoutOf(g);
    uint8_t* block = AlignedAlloc(l.bytes);
    if (block == nullptr) return false;
    h.block = block;
    h.prev = MotionFrameAt(block, g);
    h.cur = MotionFrameAt(block + g.frameBytes, g);
    h.next = MotionFrameAt(block + 2 * g.frameBytes, g);
    h.vectors = reinterpret_cast<MotionVector*>(block + l.vectorsAt);
    h.raw = reinterpret_cast<MotionVector*>(block + l.rawAt);
    h.trusted = block + l.trustedAt;
    const LineScratch scratch = ScratchAt(block + l.scratchAt, g);
    h.lineY = scratch.y;
    h.lineU = scratch.u;
    h.lineV = scratch.v;
    h.directions = scratch.directions;
    h.progress = reinterpret_cast<MotionRowProgress*>(block + l.progressAt);
    return true;
}

// One frame of output in the making: the frames on either side of the kept field's time
// and where its lines go. Fields k - 1 and k + 1 are the other parity of the frames on
// either side of the kept field's time; fields k - 2 and k + 2 are always the kept parity
// of the previous and next frames.
struct MotionOutput {
    const KernelTable& kernels;
    const MotionCompensatedState& h;
    const MotionGeometry& g;
    const MotionFrame& before;
    const MotionFrame& after;
    uint8_t* destination;
    int destinationPitch;
};

MotionSearchField SearchOf(const MotionOutput& o) {
    return MotionSearchField{o.before.y[1], o.after.y[1], o.h.cur.y[0], o.h.prev.y[0], o.h.next.y[0],
                             o.g.lumaPitch, o.g.width, o.g.madeUpLines, o.g.blocksPerRow, o.g.blockRows,
                             o.h.vectors, o.h.raw, o.h.trusted};
}

// Output lines `lines`, line by line: the even lines packed from the current frame's
// planes, the odd lines made up plane by plane into `scratch` and packed. With `progress`
// an odd line first waits until the search has done its block row. The chroma vectors of
// a block row are made at its first made-up line in the span.
void MakeMotionLines(const MotionOutput& o, const LineScratch& scratch, LineSpan lines,
                     const MotionRowProgress* progress) {
    const MotionCompensatedState& h = o.h;
    const MotionGeometry& g = o.g;
    const int64_t lp = g.lumaPitch, cp = g.chromaPitch;
    const int end = lines.end < g.height ? lines.end : g.height;
    int64_t chromaRow = -1;  // the block row whose chroma vectors scratch holds
    for (int r = lines.begin; r < end; ++r) {
        uint8_t* line = LineAt(o.destination, r, o.destinationPitch);
        const int64_t j = r >> 1;
        if ((r & 1) == 0) {
            o.kernels.packLine(line, h.cur.y[0] + j * lp, h.cur.u[0] + j * cp, h.cur.v[0] + j * cp, g.chromaWidth);
            continue;
        }
        const int64_t blockRow = j / kMotionBlockLines;
        if (progress != nullptr) {
            const MotionRowProgress& row = progress[blockRow];
            WaitUntil([&] { return __atomic_load_n(&row.blocks, __ATOMIC_ACQUIRE) >= g.blocksPerRow; });
        }
        const int64_t blocks = blockRow * g.blocksPerRow;
        if (chromaRow != blockRow) {
            HalveMotionVectors(h.vectors + blocks, h.trusted + blocks, g.blocksPerRow, scratch.chromaVectors,
                               scratch.chromaTrusted);
            chromaRow = blockRow;
        }
        o.kernels.motionLine(MotionLine{scratch.y, h.cur.y[0] + j * lp, o.before.y[1] + j * lp,
                                        o.after.y[1] + j * lp, h.prev.y[0] + j * lp, h.next.y[0] + j * lp, lp,
                                        g.width, h.vectors + blocks, h.trusted + blocks, scratch.directions});
        o.kernels.motionLine(MotionLine{scratch.u, h.cur.u[0] + j * cp, o.before.u[1] + j * cp,
                                        o.after.u[1] + j * cp, h.prev.u[0] + j * cp, h.next.u[0] + j * cp, cp,
                                        g.chromaWidth, scratch.chromaVectors, scratch.chromaTrusted,
                                        scratch.directions, kMotionChromaBlockWidth});
        o.kernels.motionLine(MotionLine{scratch.v, h.cur.v[0] + j * cp, o.before.v[1] + j * cp,
                                        o.after.v[1] + j * cp, h.prev.v[0] + j * cp, h.next.v[0] + j * cp, cp,
                                        g.chromaWidth, scratch.chromaVectors, scratch.chromaTrusted,
                                        scratch.directions, kMotionChromaBlockWidth});
        o.kernels.packLine(line, scratch.y, scratch.u, scratch.v, g.chromaWidth);
    }
}

// The output on the call's threads in one run of slices: first the search's block rows,
// one slice each (a row following the one above it block by block), then spans of output
// lines, whose odd lines wait for the rows they need. Slices are taken in order, so every
// row waited for is being searched by a thread that waits only for rows before it.
struct SlicedMotionOutput {
    const MotionOutput& o;
    WorkerPool& workers;
    int spans;

    static void Run(void* context, int slice, int worker) {
        const SlicedMotionOutput& s = *static_cast<const SlicedMotionOutput*>(context);
        const MotionOutput& o = s.o;
        const int rows = o.g.blockRows;
        if (slice < rows) {
            MotionSearchField field = SearchOf(o);
            field.firstBlockRow = slice;
            field.endBlockRow = slice + 1;
            field.progress = o.h.progress;
            o.kernels.motionSearch(field);
            return;
        }
        const int span = slice - rows;
        const int64_t pairs = (o.g.height + 1) / 2;
        const LineSpan lines{static_cast<int>(2 * (pairs * span / s.spans)),
                             static_cast<int>(2 * (pairs * (span + 1) / s.spans))};
        const LineScratch scratch = ScratchAt(worker == 0 ? o.h.lineY : s.workers.Scratch(worker), o.g);
        MakeMotionLines(o, scratch, lines, o.h.progress);
    }
};

// Spans of output lines per thread: enough that threads finishing the search late still
// find lines to make.
constexpr int kLineSpansPerThread = 4;

// The output of frame `cur`: the vectors of its made-up luma field, then its lines.
void InterpolateMotionFrame(const KernelTable& kernels, const MotionCompensatedState& h, const MotionGeometry& g,
                            const FrameView& f) {
    const MotionOutput o{kernels,
                         h,
                         g,
                         f.earlierField ? h.prev : h.cur,
                         f.earlierField ? h.cur : h.next,
                         f.destination,
                         f.destinationPitch};
    WorkerPool* workers = f.workers;
    if (workers != nullptr && workers->ReserveScratch(ScratchLayoutOf(g).bytes)) {
        for (int r = 0; r < g.blockRows; ++r) __atomic_store_n(&h.progress[r].blocks, 0, __ATOMIC_RELAXED);
        const int pairs = (g.height + 1) / 2;
        int spans = workers->threads() * kLineSpansPerThread;
        if (spans > pairs) spans = pairs;
        SlicedMotionOutput sliced{o, *workers, spans};
        workers->Run(&SlicedMotionOutput::Run, &sliced, g.blockRows + spans);
        return;
    }
    // Planes larger than the second-level cache are taken in bands of block rows, each
    // searched and then its lines made, while the rows both read are still in the caches
    // (at 1920 x 1080, 0.95 of the time of the whole search first; at 720 x 576, whose
    // planes fit, bands took 1.03 of it). A block row's lines need only its own vectors,
    // and its search only the rows above and the previous search's raw results below.
    const LineScratch scratch = ScratchAt(h.lineY, g);
    MotionSearchField field = SearchOf(o);
    constexpr uint64_t kBandsAbovePlaneBytes = uint64_t{1} << 20;
    constexpr int kBandRows = 4;
    const int band = g.lumaPlaneBytes > kBandsAbovePlaneBytes ? kBandRows : g.blockRows;
    constexpr int kLinesPerBlockRow = 2 * kMotionBlockLines;
    for (int r = 0; r < g.blockRows; r += band) {
        field.firstBlockRow = r;
        field.endBlockRow = r + band;
        kernels.motionSearch(field);
        const bool last = r + band >= g.blockRows;
        MakeMotionLines(o, scratch, LineSpan{r * kLinesPerBlockRow, last ? g.height : (r + band) * kLinesPerBlockRow},
                        nullptr);
    }
}

// The whole frame into field planes, its lines taken in spans on the call's threads.
void SplitMotionFrame(const KernelTable& kernels, const FrameView& f, const MotionGeometry& g,
                      const MotionFrame& planes) {
    constexpr int kMinSlicePairs = 8;
    ForEachLineSpan(f.workers, f.height, kMinSlicePairs, [&](LineSpan lines, int) {
        kernels.motionSplit(f.source, f.sourcePitch, g, planes, lines);
    });
}

}  // namespace

void MotionCompensatedState::Release() {
    ReleaseBlock(block);
    *this = MotionCompensatedState{};
}

int32_t RunMotionCompensated(ModeStream& stream, const KernelTable& kernels, const FrameView& f) {
    int32_t result;
    if (AnswerWithoutHistory(IsMotionCompensatedSize(f.width, f.height), kernels.lineInterpolate, f, &result)) {
        return result;
    }
    MotionCompensatedState& h = StateOf<MotionCompensatedState>(stream);
    const MotionGeometry g = GetMotionGeometry(f.width, f.height);
    // Without its whole history the frame is refused rather than answered without one.
    if (h.block == nullptr && !AllocateHistory(h, g)) return DI_E_POINTER;
    // Frames with overlapping lines are not pictures the history can use: they get the
    // output of a frame without history and leave the history as it was.
    if (!IsPlanarPitch(f.width, f.sourcePitch) || !IsPlanarPitch(f.width, f.destinationPitch)) {
        kernels.lineInterpolate(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
        return DI_S_OK;
    }

    const uint32_t count = AdvanceFrameCount(stream.frameCount);
    if (count == 1 || count == 2) {
        // The first search of a history starts from zero vectors.
        if (count == 1) {
            std::memset(h.raw, 0,
                        sizeof(MotionVector) * static_cast<size_t>(g.blocksPerRow) * static_cast<size_t>(g.blockRows));
        }
        // Split first: the line interpolation may write over an in-place source.
        SplitMotionFrame(kernels, f, g, count == 1 ? h.prev : h.cur);
        kernels.lineInterpolate(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
        return DI_S_OK;
    }
    // The whole source is split before the destination is written, so the two may be the
    // same frame.
    SplitMotionFrame(kernels, f, g, h.next);
    InterpolateMotionFrame(kernels, h, g, f);
    AdvanceThreeFrameHistory(h.prev, h.cur, h.next);
    return DI_S_OK;
}

}  // namespace vp
