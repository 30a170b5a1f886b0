// SPDX-License-Identifier: MIT
// Helpers shared by the stateful modes.
#ifndef VP_DEINTERLACE_MODE_SUPPORT_H
#define VP_DEINTERLACE_MODE_SUPPORT_H

#include <cstdint>

#include "common/frame_size.h"
#include "deinterlace/mode_table.h"
#include "interface/VideoProcessor.h"
#include "kernels/dsp.h"
#include "kernels/kernel.h"

namespace vp {

// Result of a stateful mode for a size it can hold no buffers for: an empty frame has
// nothing to produce (0); a frame over kMaxFrameBytes cannot be buffered (DI_E_POINTER).
// Nothing is written in either case.
inline int32_t UnbufferableSizeResult(int width, int height) {
    return (width <= 0 || height <= 0) ? DI_S_OK : DI_E_POINTER;
}

// The answer of a stateful mode to a frame it keeps no history for. A size without
// buffers gets nothing written (UnbufferableSizeResult); a size the mode does not cover
// gets the line interpolation of the frame, holds no buffers and does not count. Returns
// true, with the frame's result in *result, when the frame was answered so.
inline bool AnswerWithoutHistory(bool modeCoversSize, KernelFn lineInterpolate, const FrameView& f,
                                 int32_t* result) {
    if (!IsBufferableSize(f.width, f.height)) {
        *result = UnbufferableSizeResult(f.width, f.height);
        return true;
    }
    if (!modeCoversSize) {
        lineInterpolate(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
        *result = DI_S_OK;
        return true;
    }
    return false;
}

// Counts one more frame of a stateful mode and returns the new count. The count wraps
// after 2^32 frames (computed unsigned, so it never overflows); the frame that brings it
// back to 1 starts the history afresh, as after a reset.
inline uint32_t AdvanceFrameCount(int32_t& frameCount) {
    const uint32_t next = static_cast<uint32_t>(frameCount) + 1u;
    frameCount = static_cast<int32_t>(next);
    return next;
}

// Moves a three-frame history on by one frame by exchanging addresses: the oldest frame's
// buffers take the next frame's split.
template <class Frame>
inline void AdvanceThreeFrameHistory(Frame& previous, Frame& current, Frame& next) {
    const Frame oldest = previous;
    previous = current;
    current = next;
    next = oldest;
}

// The first frame of a two-frame mode after a reset: the source becomes the history and
// the output is its line interpolation. The copy comes first, since the interpolation
// may write over an in-place source.
inline void StartFrameHistory(const KernelTable& kernels, const FrameView& f, uint8_t* history, int historyPitch) {
    kernels.frameCopy(f.source, history, f.width, f.height, f.sourcePitch, historyPitch);
    kernels.lineInterpolate(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
}

// Runs body(span, worker) over a frame of `height` lines cut into spans of whole line
// pairs, a few per thread of `workers` (null: one span, the whole frame), the last span
// ending at `height`; returns when every span is done. More spans than threads let the
// others take the spans of a thread the system holds back. Each span is at least
// `minPairs` pairs, so that a slice is worth its start.
template <class Body>
void ForEachLineSpan(WorkerPool* workers, int height, int minPairs, Body&& body) {
    struct Job {
        Body* body;
        int height, pairs, count;
        static void Run(void* context, int slice, int worker) {
            const Job& j = *static_cast<const Job*>(context);
            const int64_t begin = 2 * (static_cast<int64_t>(j.pairs) * slice / j.count);
            const int64_t end =
                slice + 1 == j.count ? j.height : 2 * (static_cast<int64_t>(j.pairs) * (slice + 1) / j.count);
            (*j.body)(LineSpan{static_cast<int>(begin), static_cast<int>(end)}, worker);
        }
    };
    const int pairs = height / 2;
    constexpr int kSpansPerThread = 4;
    int count = workers != nullptr && workers->threads() > 1 ? workers->threads() * kSpansPerThread : 1;
    if (minPairs < 1) minPairs = 1;
    if (count > pairs / minPairs) count = pairs / minPairs;
    if (count <= 1) {
        body(LineSpan{0, height}, 0);
        return;
    }
    Job job{&body, height, pairs, count};
    workers->Run(&Job::Run, &job, count);
}

// Geometry of a frame copy kept by a two-frame mode: its own line pitch, 2 x width
// rounded up to 16 bytes (so every line starts 16-byte aligned whatever the host's
// pitch), and its size. False when the copy would exceed kMaxFrameBytes.
struct FrameCopyGeometry {
    int pitch;
    uint64_t bytes;
};
inline bool GetFrameCopyGeometry(int width, int height, FrameCopyGeometry* out) {
    if (!IsBufferableSize(width, height)) return false;
    const uint64_t pitch = (static_cast<uint64_t>(LineBytes(width)) + 15) & ~uint64_t{15};
    const uint64_t bytes = pitch * static_cast<uint64_t>(height);
    if (bytes > kMaxFrameBytes) return false;
    out->pitch = static_cast<int>(pitch);
    out->bytes = bytes;
    return true;
}

}  // namespace vp

#endif  // VP_DEINTERLACE_MODE_SUPPORT_H
