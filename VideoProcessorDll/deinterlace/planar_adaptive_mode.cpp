// ProcessPlanarAdaptive: the planar three-frame mode. Every frame is split into Y, U and
// V planes; the planes of the last three frames are kept, and from the third frame after
// a reset on the middle one is output, one frame late: its odd lines rebuilt plane by
// plane and packed again. The first two frames are stored and line-interpolated.
// The missing lines pair the current and next frames when the kept field is the later
// one of its frame, the previous and current frames when it is the earlier one.
#include <cstdint>

#include "common/aligned_alloc.h"
#include "common/frame_size.h"
#include "deinterlace/deinterlace.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"
#include "kernels/planar/split_packed_frame.h"

namespace {

constexpr int kPlanarBufferCount = 11;

// Requests every block; when any request fails, the blocks granted are released at once
// and every field is null again, so the buffers are held all together or not at all.
bool AllocateAll(uint8_t** const (&fields)[kPlanarBufferCount], const uint64_t (&sizes)[kPlanarBufferCount]) {
    bool all = true;
    for (int i = 0; i < kPlanarBufferCount; ++i) {
        *fields[i] = vp::AlignedAlloc(sizes[i]);
        all = all && *fields[i] != nullptr;
    }
    if (!all) {
        for (uint8_t** field : fields) vp::ReleaseBlock(*field);
    }
    return all;
}

}  // namespace

int32_t CPelkDeinterlace::ProcessPlanarAdaptive(vp::ModeStream& stream, bool earlierField, const uint8_t* source,
                                                uint8_t* destination, int width, int height, int sourcePitch,
                                                int destinationPitch) {
    int32_t result;
    if (vp::AnswerWithoutHistory(vp::IsPlanarSize(width, height), kernels.lineInterpolate, source, destination,
                                 width, height, sourcePitch, destinationPitch, &result)) {
        return result;
    }
    vp::PlaneSet& prevPlanes = stream.prevPlanes;
    vp::PlaneSet& curPlanes = stream.curPlanes;
    vp::PlaneSet& nextPlanes = stream.nextPlanes;
    if (prevPlanes.Y == nullptr) {
        // The packed frame fits 2^31 bytes, so none of these sizes can wrap.
        const uint64_t luma = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        const uint64_t chroma = luma >> 1;
        const uint64_t chromaWithTail = chroma + 4 * static_cast<uint64_t>(width);
        uint8_t** const fields[kPlanarBufferCount] = {
            &prevPlanes.Y, &prevPlanes.U, &prevPlanes.V, &curPlanes.Y, &curPlanes.U,  &curPlanes.V,
            &nextPlanes.Y, &nextPlanes.U, &nextPlanes.V, &stream.lumaResult, &stream.chromaResult};
        const uint64_t sizes[kPlanarBufferCount] = {luma, chroma, chromaWithTail, luma, chroma, chromaWithTail,
                                                    luma, chroma, chromaWithTail, luma, chroma};
        // Without its whole history the frame is refused rather than answered without one.
        if (!AllocateAll(fields, sizes)) return DI_E_POINTER;
    }
    // Frames with overlapping lines are not pictures the history can use: they get the
    // output of a frame without history and leave the history as it was.
    if (!vp::IsPlanarPitch(width, sourcePitch) || !vp::IsPlanarPitch(width, destinationPitch)) {
        kernels.lineInterpolate(source, destination, width, height, sourcePitch, destinationPitch);
        return DI_S_OK;
    }

    const uint32_t count = vp::AdvanceFrameCount(stream.frameCount);
    if (count == 1 || count == 2) {
        // Split first: the line interpolation may write over an in-place source.
        const vp::PlaneSet& store = count == 1 ? prevPlanes : curPlanes;
        kernels.split(source, store.Y, store.U, store.V, width, height, sourcePitch);
        kernels.lineInterpolate(source, destination, width, height, sourcePitch, destinationPitch);
        return DI_S_OK;
    }
    // The whole source is split before the destination is written, so the two may be the
    // same frame.
    kernels.split(source, nextPlanes.Y, nextPlanes.U, nextPlanes.V, width, height, sourcePitch);
    InterpolatePlanarFrame(stream, earlierField, destination, prevPlanes, curPlanes, nextPlanes, width, height,
                           destinationPitch);
    // The history moves on by exchanging addresses; the oldest frame's buffers take the
    // next split.
    const vp::PlaneSet oldest = prevPlanes;
    prevPlanes = curPlanes;
    curPlanes = nextPlanes;
    nextPlanes = oldest;
    return DI_S_OK;
}

void CPelkDeinterlace::InterpolatePlanarFrame(vp::ModeStream& stream, bool earlierField, uint8_t* destination,
                                              const vp::PlaneSet& previous, const vp::PlaneSet& current,
                                              const vp::PlaneSet& next, int width, int height,
                                              int destinationPitch) {
    // The pairing of previous and current frames is the rule with those two in the places
    // of current and next; the rule's other terms are the same expression with previous
    // and next exchanged, and averages, differences and the margin's maximum are
    // symmetric, so it is the same kernels called with previous and next swapped. The
    // packing's tail lines still come from the current frame.
    const vp::PlaneSet& before = earlierField ? next : previous;
    const vp::PlaneSet& after = earlierField ? previous : next;
    const int chromaWidth = width >> 1;
    kernels.luma(stream.lumaResult, before.Y, current.Y, after.Y, width, height);
    kernels.chroma(stream.chromaResult, before.U, current.U, after.U, chromaWidth, height);
    kernels.pack(destination, before.V, current.V, after.V, stream.lumaResult, stream.chromaResult, chromaWidth,
                 height, destinationPitch);
    if (height & 1) {
        // At an odd height the rows from planes end at height - 4 and the tail lines start
        // at height - 2; the even line between them is the current frame's own line,
        // packed again from its planes.
        const int64_t row = height - 3;
        kernels.packLine(vp::LineAt(destination, row, destinationPitch), current.Y + row * width,
                         current.U + row * chromaWidth, current.V + row * chromaWidth, chromaWidth);
    }
}
