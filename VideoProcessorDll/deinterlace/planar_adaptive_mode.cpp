// SPDX-License-Identifier: MIT
// The planar three-frame mode. Every frame is split into Y, U and
// V planes; the planes of the last three frames are kept, and from the third frame after
// a reset on the middle one is output, one frame late: its odd lines rebuilt plane by
// plane and packed again. The first two frames are stored and line-interpolated.
// The missing lines pair the current and next frames when the kept field is the later
// one of its frame, the previous and current frames when it is the earlier one.
#include "deinterlace/planar_adaptive_mode.h"

#include "common/aligned_alloc.h"
#include "common/frame_size.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"
#include "kernels/planar/split_packed_frame.h"

namespace vp {

namespace {

using BlockList = uint8_t** [PlanarAdaptiveState::kBlockCount];

// Requests every block; when any request fails, the blocks granted are released at once
// and every field is null again, so the buffers are held all together or not at all.
bool AllocateAll(PlanarAdaptiveState& state, int width, int height) {
    BlockList blocks;
    state.Blocks(blocks);
    // The packed frame fits 2^31 bytes, so none of these sizes can wrap.
    const uint64_t luma = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t chroma = luma >> 1;
    const uint64_t chromaWithTail = chroma + 4 * static_cast<uint64_t>(width);
    const uint64_t sizes[PlanarAdaptiveState::kBlockCount] = {
        luma, chroma, chromaWithTail, luma, chroma, chromaWithTail, luma, chroma, chromaWithTail, luma, chroma};
    bool all = true;
    for (int i = 0; i < PlanarAdaptiveState::kBlockCount; ++i) {
        *blocks[i] = AlignedAlloc(sizes[i]);
        all = all && *blocks[i] != nullptr;
    }
    if (!all) state.Release();
    return all;
}

// Lines below this many pairs per thread are not worth a slice of their own.
constexpr int kMinSlicePairs = 8;

// The planes of a whole frame, its lines taken in spans on the call's threads.
void SplitFrame(const KernelTable& kernels, const FrameView& f, const PlaneSet& planes) {
    ForEachLineSpan(f.workers, f.height, kMinSlicePairs, [&](LineSpan lines, int) {
        kernels.split(f.source, planes.Y, planes.U, planes.V, f.width, f.height, f.sourcePitch, lines);
    });
}

// The output lines `lines` of the middle frame of three: luma and U interpolation into
// the result planes, then the packing that also rebuilds V. Each reads the result rows
// of its own lines only, so that spans are independent. With `earlierField` the missing
// lines pair the previous and current frames.
void InterpolatePlanarLines(const KernelTable& kernels, const PlanarAdaptiveState& state, bool earlierField,
                            uint8_t* destination, int width, int height, int destinationPitch, LineSpan lines) {
    // The pairing of previous and current frames is the rule with those two in the places
    // of current and next; the rule's other terms are the same expression with previous
    // and next exchanged, and averages, differences and the margin's maximum are
    // symmetric, so it is the same kernels called with previous and next swapped. The
    // packing's tail lines still come from the current frame.
    const PlaneSet& current = state.curPlanes;
    const PlaneSet& before = earlierField ? state.nextPlanes : state.prevPlanes;
    const PlaneSet& after = earlierField ? state.prevPlanes : state.nextPlanes;
    const int chromaWidth = width >> 1;
    kernels.luma(state.lumaResult, before.Y, current.Y, after.Y, width, height, lines);
    kernels.chroma(state.chromaResult, before.U, current.U, after.U, chromaWidth, height, lines);
    kernels.pack(destination, before.V, current.V, after.V, state.lumaResult, state.chromaResult, chromaWidth,
                 height, destinationPitch, lines);
    if ((height & 1) && lines.Holds(height - 3)) {
        // At an odd height the rows from planes end at height - 4 and the tail lines start
        // at height - 2; the even line between them is the current frame's own line,
        // packed again from its planes.
        const int64_t row = height - 3;
        kernels.packLine(LineAt(destination, row, destinationPitch), current.Y + row * width,
                         current.U + row * chromaWidth, current.V + row * chromaWidth, chromaWidth);
    }
}

}  // namespace

void PlanarAdaptiveState::Blocks(uint8_t** (&blocks)[kBlockCount]) {
    uint8_t** const all[kBlockCount] = {&prevPlanes.Y, &prevPlanes.U, &prevPlanes.V, &curPlanes.Y,
                                        &curPlanes.U,  &curPlanes.V,  &nextPlanes.Y, &nextPlanes.U,
                                        &nextPlanes.V, &lumaResult,   &chromaResult};
    for (int i = 0; i < kBlockCount; ++i) blocks[i] = all[i];
}

void PlanarAdaptiveState::Release() {
    BlockList blocks;
    Blocks(blocks);
    for (uint8_t** block : blocks) ReleaseBlock(*block);
}

int32_t RunPlanarAdaptive(ModeStream& stream, const KernelTable& kernels, const FrameView& f) {
    int32_t result;
    if (AnswerWithoutHistory(IsPlanarSize(f.width, f.height), kernels.lineInterpolate, f, &result)) {
        return result;
    }
    PlanarAdaptiveState& state = StateOf<PlanarAdaptiveState>(stream);
    // Without its whole history the frame is refused rather than answered without one.
    if (state.prevPlanes.Y == nullptr && !AllocateAll(state, f.width, f.height)) return DI_E_POINTER;
    // Frames with overlapping lines are not pictures the history can use: they get the
    // output of a frame without history and leave the history as it was.
    if (!IsPlanarPitch(f.width, f.sourcePitch) || !IsPlanarPitch(f.width, f.destinationPitch)) {
        kernels.lineInterpolate(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
        return DI_S_OK;
    }

    const uint32_t count = AdvanceFrameCount(stream.frameCount);
    if (count == 1 || count == 2) {
        // Split first: the line interpolation may write over an in-place source.
        const PlaneSet& store = count == 1 ? state.prevPlanes : state.curPlanes;
        SplitFrame(kernels, f, store);
        kernels.lineInterpolate(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
        return DI_S_OK;
    }
    // A span's output lines are written after the split of that span and of its neighbours,
    // the lines the rule reads from the split frame, so the source and the destination may
    // be the same frame.
    const PlaneSet& split = state.nextPlanes;
    ForEachLineSpanInTwoSteps(
        f.workers, f.height, kMinSlicePairs,
        [&](LineSpan lines, int) {
            kernels.split(f.source, split.Y, split.U, split.V, f.width, f.height, f.sourcePitch, lines);
        },
        [&](LineSpan lines, int) {
            InterpolatePlanarLines(kernels, state, f.earlierField, f.destination, f.width, f.height,
                                   f.destinationPitch, lines);
        });
    AdvanceThreeFrameHistory(state.prevPlanes, state.curPlanes, state.nextPlanes);
    return DI_S_OK;
}

}  // namespace vp
