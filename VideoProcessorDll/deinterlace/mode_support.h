// SPDX-License-Identifier: MIT
// Helpers shared by the stateful modes.
#ifndef VP_DEINTERLACE_MODE_SUPPORT_H
#define VP_DEINTERLACE_MODE_SUPPORT_H

#include <cstdint>

#include "common/cpu_pause.h"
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

// The spans of a frame of `height` lines on the threads of `workers` (null: one span,
// the whole frame): whole line pairs, a few spans per thread so that the others take the
// spans of a thread the system holds back, each at least `minPairs` pairs so that a slice
// is worth its start, the last ending at `height`.
struct LineSpans {
    int height, pairs, count;
    LineSpans(const WorkerPool* workers, int lines, int minPairs) : height(lines), pairs(lines / 2) {
        constexpr int kSpansPerThread = 4;
        count = workers != nullptr && workers->threads() > 1 ? workers->threads() * kSpansPerThread : 1;
        if (minPairs < 1) minPairs = 1;
        if (count > pairs / minPairs) count = pairs / minPairs;
        if (count < 1) count = 1;
    }
    LineSpan At(int span) const {
        if (count == 1) return LineSpan{0, height};
        const int64_t begin = 2 * (static_cast<int64_t>(pairs) * span / count);
        const int64_t end = span + 1 == count ? height : 2 * (static_cast<int64_t>(pairs) * (span + 1) / count);
        return LineSpan{static_cast<int>(begin), static_cast<int>(end)};
    }
};

// Runs body(span, worker) over the spans of a frame (LineSpans); returns when every span
// is done.
template <class Body>
void ForEachLineSpan(WorkerPool* workers, int height, int minPairs, Body&& body) {
    struct Job {
        Body* body;
        LineSpans spans;
        static void Run(void* context, int slice, int worker) {
            const Job& j = *static_cast<const Job*>(context);
            (*j.body)(j.spans.At(slice), worker);
        }
    };
    Job job{&body, LineSpans(workers, height, minPairs)};
    if (job.spans.count == 1) {
        body(job.spans.At(0), 0);
        return;
    }
    workers->Run(&Job::Run, &job, job.spans.count);
}

// Runs first(span, worker) over the spans of a frame and second(span, worker) after it, in
// one call of the workers: a span's second step starts as soon as the first step has done
// that span and its neighbours, rather than after the whole frame's first step, and runs
// while those lines are still in cache. For a second step that reads the first step's
// lines at most one span away (a span is at least `minPairs` pairs). The first steps are
// handed out a few spans ahead of the second steps; a second step waits only for first
// steps handed out before it, so that every step waited for is already running.
template <class First, class Second>
void ForEachLineSpanInTwoSteps(WorkerPool* workers, int height, int minPairs, First&& first, Second&& second) {
    struct Job {
        First* first;
        Second* second;
        LineSpans spans;
        int lead;
        uint8_t firstDone[WorkerPool::kMaxThreads * 4];  // atomic: 1 once span's first step is done
        static void Run(void* context, int slice, int worker) {
            Job& j = *static_cast<Job*>(context);
            const int n = j.spans.count, lead = j.lead;
            // Slices: the first steps of spans 0 .. lead - 1, then by turns a second step
            // and the first step `lead` spans further on, then the remaining second steps.
            int span;
            bool isFirst;
            if (slice < lead) {
                span = slice;
                isFirst = true;
            } else if (slice - lead < 2 * (n - lead)) {
                const int t = slice - lead;
                isFirst = (t & 1) != 0;
                span = isFirst ? lead + t / 2 : t / 2;
            } else {
                isFirst = false;
                span = n - lead + (slice - lead - 2 * (n - lead));
            }
            if (isFirst) {
                (*j.first)(j.spans.At(span), worker);
                __atomic_store_n(&j.firstDone[span], uint8_t{1}, __ATOMIC_RELEASE);
                return;
            }
            const int from = span > 0 ? span - 1 : span;
            const int to = span + 1 < n ? span + 1 : span;
            for (int k = from; k <= to; ++k) {
                WaitUntil([&] { return __atomic_load_n(&j.firstDone[k], __ATOMIC_ACQUIRE) != 0; });
            }
            (*j.second)(j.spans.At(span), worker);
        }
    };
    Job job{&first, &second, LineSpans(workers, height, minPairs), 0, {}};
    const int n = job.spans.count;
    if (n == 1) {
        first(job.spans.At(0), 0);
        second(job.spans.At(0), 0);
        return;
    }
    // At least two spans ahead, so that a second step's neighbour below was handed out
    // before it; more with more threads, so that it has mostly been done by then.
    const int lead = workers->threads() / 2 + 2;
    job.lead = lead < n ? lead : n;
    workers->Run(&Job::Run, &job, 2 * n);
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
