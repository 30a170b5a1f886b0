// SPDX-License-Identifier: MIT
// The pixel-motion adaptive mode. The odd field is kept and the even lines are decided per
// pixel. Between frames a stream keeps the previous source in one of two frame copies at
// their own aligned pitch (swapped after every frame) and the motion memory.
#include "deinterlace/pixel_adaptive_mode.h"

#include <cstring>
#include <utility>

#include "common/aligned_alloc.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"

namespace vp {

namespace {

// Requests every block that is missing for a frame of width x height (a size the mode
// covers, so no product can wrap); true when all five are held. What is granted is kept
// for the next frame, untouched until the frame can run.
bool HoldsBlocks(PixelAdaptiveState& state, const FrameCopyGeometry& copy, int width, int height) {
    PixelAdaptiveBuffers& m = state.motion;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    if (state.prevFrame == nullptr) state.prevFrame = AlignedAlloc(copy.bytes);
    if (state.workFrame == nullptr) state.workFrame = AlignedAlloc(copy.bytes);
    if (m.motionMemory == nullptr) m.motionMemory = AlignedAlloc(w * h);
    if (m.diffMap == nullptr) m.diffMap = AlignedAlloc(h * (w + 2 * kDiffMargin));
    if (m.smoothRows == nullptr) m.smoothRows = AlignedAlloc(2 * w);
    return state.prevFrame != nullptr && state.workFrame != nullptr && m.motionMemory != nullptr &&
           m.diffMap != nullptr && m.smoothRows != nullptr;
}

// The bytes a frame's lines cover, lowest address first.
struct FrameSpan {
    uintptr_t begin, end;
};

FrameSpan SpanOf(const uint8_t* base, int width, int height, int pitch) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(base);
    const int64_t last = static_cast<int64_t>(height - 1) * pitch;
    const uintptr_t first = last < 0 ? at - static_cast<uintptr_t>(-last) : at;
    return {first, first + static_cast<uintptr_t>(last < 0 ? -last : last) + static_cast<uintptr_t>(LineBytes(width))};
}

// The kernel takes each source line when its first decision needs it and writes the
// destination's lines behind: that holds for frames apart and for a frame processed in
// place (the same lines at the same pitch, none overlapping the next). A source that shares
// memory with the destination in any other way is copied whole before the destination is
// written, as the mode has it.
bool TakesSourceAsItGoes(const FrameView& f) {
    if (f.source == f.destination && f.sourcePitch == f.destinationPitch) return IsPlanarPitch(f.width, f.sourcePitch);
    const FrameSpan s = SpanOf(f.source, f.width, f.height, f.sourcePitch);
    const FrameSpan d = SpanOf(f.destination, f.width, f.height, f.destinationPitch);
    return s.end <= d.begin || d.end <= s.begin;
}

}  // namespace

void PixelAdaptiveState::Release() {
    ReleaseBlock(motion.diffMap);
    ReleaseBlock(motion.smoothRows);
    ReleaseBlock(motion.motionMemory);
    ReleaseBlock(prevFrame);
    ReleaseBlock(workFrame);
    *this = PixelAdaptiveState{};
}

void PixelAdaptiveState::ClearMotion() {
    const uint64_t width = static_cast<uint64_t>(motion.diffStride - 2 * kDiffMargin);
    const uint64_t rows = static_cast<uint64_t>(motionRows);
    std::memset(motion.motionMemory, 0, width * rows);
    // The right margin of one row and the left margin of the next are adjacent.
    std::memset(motion.diffMap, 0, kDiffMargin);
    const uint64_t stride = static_cast<uint64_t>(motion.diffStride);
    for (uint64_t r = 0; r < rows; ++r) {
        std::memset(motion.diffMap + r * stride + kDiffMargin + width, 0, r + 1 < rows ? 2 * kDiffMargin : kDiffMargin);
    }
}

void RestartPixelMotion(ModeStream& stream) {
    PixelAdaptiveState& state = StateOf<PixelAdaptiveState>(stream);
    if (state.motionRows != 0) state.ClearMotion();
}

int32_t RunPixelAdaptive(ModeStream& stream, const KernelTable& kernels, const FrameView& f) {
    int32_t result;
    if (AnswerWithoutHistory(IsPixelAdaptiveSize(f.width, f.height), kernels.lineInterpolate, f, &result)) {
        return result;
    }
    FrameCopyGeometry copy;
    if (!GetFrameCopyGeometry(f.width, f.height, &copy)) return DI_E_POINTER;
    PixelAdaptiveState& state = StateOf<PixelAdaptiveState>(stream);
    // Without both frame copies and the motion buffers the frame is refused rather than
    // answered without history.
    if (!HoldsBlocks(state, copy, f.width, f.height)) return DI_E_POINTER;
    // The difference map's values and both smoothed rows are rewritten on every frame
    // before they are read; only the memory and the map's margins start at zero.
    if (state.motionRows == 0) {
        state.motion.diffStride = f.width + 2 * kDiffMargin;
        state.motionRows = f.height;
        state.ClearMotion();
    }

    if (AdvanceFrameCount(stream.frameCount) == 1) {
        StartFrameHistory(kernels, f, state.prevFrame, copy.pitch);
        return DI_S_OK;
    }
    // The frame copy and the field copy on the way through the kernel.
    const uint8_t* source = f.source;
    int sourcePitch = f.sourcePitch;
    if (!TakesSourceAsItGoes(f)) {
        kernels.frameCopy(f.source, state.workFrame, f.width, f.height, f.sourcePitch, copy.pitch);
        source = state.workFrame;
        sourcePitch = copy.pitch;
    }
    kernels.pixelAdaptive(source, f.destination, state.workFrame, state.prevFrame, f.width, f.height, sourcePitch,
                          f.destinationPitch, copy.pitch, state.motion);
    std::swap(state.prevFrame, state.workFrame);
    return DI_S_OK;
}

}  // namespace vp
