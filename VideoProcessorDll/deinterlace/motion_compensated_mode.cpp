// SPDX-License-Identifier: MIT
// The motion-compensated mode. Every frame is split into six field planes; the planes of
// the last three frames are kept, and from the third frame after a reset on the middle
// one is output, one frame late: its even lines as they are, its odd lines made up from
// the five fields around the kept field's time, luma along one searched vector per
// block, chroma along the zero vector. The first two frames are stored and
// line-interpolated.
#include "deinterlace/motion_compensated_mode.h"

#include <cstring>

#include "common/aligned_alloc.h"
#include "common/frame_size.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"
#include "kernels/motion/motion_fields.h"

namespace vp {
namespace {

uint64_t RoundUp64(uint64_t n) { return (n + 63) & ~uint64_t{63}; }

// The block of one stream's history and where each part of it lies.
struct MotionLayout {
    uint64_t vectorsAt, rawAt, lineYAt, lineUAt, lineVAt, directionsAt, bytes;
};

MotionLayout LayoutOf(const MotionGeometry& g) {
    const uint64_t blocks = static_cast<uint64_t>(g.blocksPerRow) * static_cast<uint64_t>(g.blockRows);
    const uint64_t vectorBytes = RoundUp64(blocks * sizeof(MotionVector));
    const uint64_t lumaLine = RoundUp64(static_cast<uint64_t>(g.width) + kMotionLineSlack);
    const uint64_t chromaLine = RoundUp64(static_cast<uint64_t>(g.chromaWidth) + kMotionLineSlack);
    MotionLayout l{};
    l.vectorsAt = 3 * g.frameBytes;
    l.rawAt = l.vectorsAt + vectorBytes;
    l.lineYAt = l.rawAt + vectorBytes;
    l.lineUAt = l.lineYAt + lumaLine;
    l.lineVAt = l.lineUAt + chromaLine;
    l.directionsAt = l.lineVAt + chromaLine;
    l.bytes = l.directionsAt + RoundUp64(static_cast<uint64_t>(g.width) + 2 * kMotionLineSlack);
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
    h.lineY = block + l.lineYAt;
    h.lineU = block + l.lineUAt;
    h.lineV = block + l.lineVAt;
    h.directions = reinterpret_cast<int8_t*>(block + l.directionsAt) + kMotionLineSlack;
    return true;
}

// The output of frame `cur`: the vectors of its made-up luma field, then line by line
// its even lines packed from its planes and its odd lines made up plane by plane.
void InterpolateMotionFrame(const KernelTable& kernels, const MotionCompensatedState& h, const MotionGeometry& g,
                            bool earlierField, uint8_t* destination, int destinationPitch) {
    // Fields k - 1 and k + 1 are the other parity of the frames on either side of the
    // kept field's time; fields k - 2 and k + 2 are always the kept parity of the
    // previous and next frames.
    const MotionFrame& before = earlierField ? h.prev : h.cur;
    const MotionFrame& after = earlierField ? h.cur : h.next;
    kernels.motionSearch(MotionSearchField{before.y[1], after.y[1], g.lumaPitch, g.width, g.madeUpLines,
                                           g.blocksPerRow, g.blockRows, h.vectors, h.raw});
    const int64_t lp = g.lumaPitch, cp = g.chromaPitch;
    for (int r = 0; r < g.height; ++r) {
        uint8_t* line = LineAt(destination, r, destinationPitch);
        const int64_t j = r >> 1;
        if ((r & 1) == 0) {
            kernels.packLine(line, h.cur.y[0] + j * lp, h.cur.u[0] + j * cp, h.cur.v[0] + j * cp, g.chromaWidth);
            continue;
        }
        const MotionVector* vectors = h.vectors + (j / kMotionBlockLines) * g.blocksPerRow;
        kernels.motionLine(MotionLine{h.lineY, h.cur.y[0] + j * lp, before.y[1] + j * lp, after.y[1] + j * lp,
                                      h.prev.y[0] + j * lp, h.next.y[0] + j * lp, lp, g.width, vectors,
                                      h.directions});
        kernels.motionLine(MotionLine{h.lineU, h.cur.u[0] + j * cp, before.u[1] + j * cp, after.u[1] + j * cp,
                                      h.prev.u[0] + j * cp, h.next.u[0] + j * cp, cp, g.chromaWidth, nullptr,
                                      h.directions});
        kernels.motionLine(MotionLine{h.lineV, h.cur.v[0] + j * cp, before.v[1] + j * cp, after.v[1] + j * cp,
                                      h.prev.v[0] + j * cp, h.next.v[0] + j * cp, cp, g.chromaWidth, nullptr,
                                      h.directions});
        kernels.packLine(line, h.lineY, h.lineU, h.lineV, g.chromaWidth);
    }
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
        kernels.motionSplit(f.source, f.sourcePitch, g, count == 1 ? h.prev : h.cur);
        kernels.lineInterpolate(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
        return DI_S_OK;
    }
    // The whole source is split before the destination is written, so the two may be the
    // same frame.
    kernels.motionSplit(f.source, f.sourcePitch, g, h.next);
    InterpolateMotionFrame(kernels, h, g, f.earlierField, f.destination, f.destinationPitch);
    AdvanceThreeFrameHistory(h.prev, h.cur, h.next);
    return DI_S_OK;
}

}  // namespace vp
