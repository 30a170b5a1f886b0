// ProcessPlanarAdaptive: the planar three-frame mode. Every frame is split into Y, U and
// V planes; the planes of the last three frames are kept, and from the third frame after
// a reset on the middle one is output, one frame late: its odd lines rebuilt plane by
// plane and packed again. The first two frames are stored and line-interpolated.
#include <cstdint>

#include "common/aligned_alloc.h"
#include "common/frame_size.h"
#include "deinterlace/deinterlace.h"
#include "deinterlace/mode_support.h"
#include "kernels/planar/split_packed_frame.h"

namespace {

constexpr int kPlanarBufferCount = 11;

// Sizes the planar kernels cover exactly: whole units of 16 pixels, at least two of them
// (edge columns on both sides of the chroma rows), and at least two line pairs.
bool IsPlanarSize(int width, int height) { return width >= 32 && width % 16 == 0 && height >= 4; }

// Pitches of frames whose lines do not overlap; a pitch may be negative (a bottom-up frame).
bool IsPlanarPitch(int width, int pitch) {
    const int64_t p = pitch;
    return (p < 0 ? -p : p) >= vp::LineBytes(width);
}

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

int32_t CPelkDeinterlace::ProcessPlanarAdaptive(const uint8_t* source, uint8_t* destination, int width,
                                                int height, int sourcePitch, int destinationPitch) {
    // Sizes off the planar grid keep no history.
    int32_t result;
    if (vp::AnswerWithoutHistory(IsPlanarSize(width, height), kernels.lineInterpolate, source, destination, width,
                                 height, sourcePitch, destinationPitch, &result)) {
        return result;
    }
    if (prevPlanes.Y == nullptr) {
        // The packed frame fits 2^31 bytes, so none of these sizes can wrap.
        const uint64_t luma = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        const uint64_t chroma = luma >> 1;
        const uint64_t chromaWithTail = chroma + 4 * static_cast<uint64_t>(width);
        uint8_t** const fields[kPlanarBufferCount] = {
            &prevPlanes.Y, &prevPlanes.U, &prevPlanes.V, &curPlanes.Y, &curPlanes.U,  &curPlanes.V,
            &nextPlanes.Y, &nextPlanes.U, &nextPlanes.V, &lumaResult,  &chromaResult};
        const uint64_t sizes[kPlanarBufferCount] = {luma, chroma, chromaWithTail, luma, chroma, chromaWithTail,
                                                    luma, chroma, chromaWithTail, luma, chroma};
        if (!AllocateAll(fields, sizes)) return DI_E_POINTER;
    }
    // Frames with overlapping lines are not pictures the history can use: they get the
    // output of a frame without history and leave the history as it was.
    if (!IsPlanarPitch(width, sourcePitch) || !IsPlanarPitch(width, destinationPitch)) {
        kernels.lineInterpolate(source, destination, width, height, sourcePitch, destinationPitch);
        return DI_S_OK;
    }

    vp::AdvanceFrameCount(frameCount);
    const uint32_t count = static_cast<uint32_t>(frameCount);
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
    InterpolatePlanarFrame(destination, prevPlanes, curPlanes, nextPlanes, width, height, destinationPitch);
    // The history moves on by exchanging addresses; the oldest frame's buffers take the
    // next split.
    const vp::PlaneSet oldest = prevPlanes;
    prevPlanes = curPlanes;
    curPlanes = nextPlanes;
    nextPlanes = oldest;
    return DI_S_OK;
}

void CPelkDeinterlace::InterpolatePlanarFrame(uint8_t* destination, const vp::PlaneSet& previous,
                                              const vp::PlaneSet& current, const vp::PlaneSet& next, int width,
                                              int height, int destinationPitch) {
    const int chromaWidth = width >> 1;
    kernels.luma(lumaResult, previous.Y, current.Y, next.Y, width, height);
    kernels.chroma(chromaResult, previous.U, current.U, next.U, chromaWidth, height);
    kernels.pack(destination, previous.V, current.V, next.V, lumaResult, chromaResult, chromaWidth, height,
                 destinationPitch);
    if (height & 1) {
        // At an odd height the rows from planes end at height - 4 and the tail lines start
        // at height - 2; the even line between them is the current frame's own line,
        // packed again from its planes.
        const int64_t row = height - 3;
        kernels.packLine(vp::LineAt(destination, row, destinationPitch), current.Y + row * width,
                         current.U + row * chromaWidth, current.V + row * chromaWidth, chromaWidth);
    }
}
