// The pixel plans with the store kinds of every x86 level, for a level's rows
// PixelRows<kStreamOut, kStreamMap> and CopyRows<kStreamOut>: large frames stream what is
// not read again during the frame, and a fence orders the streamed stores before the
// caller goes on. SSE2; internal linkage, as in sse2.h.
#ifndef VP_KERNELS_X86_PIXEL_ADAPTIVE_STORES_H
#define VP_KERNELS_X86_PIXEL_ADAPTIVE_STORES_H

#include <emmintrin.h>

#include <cstdint>

#include "common/frame_size.h"
#include "kernels/two_frame/pixel_adaptive_plan.h"
#include "kernels/x86/sse2.h"

namespace vp {
namespace sse2 {
namespace {

// The kernel reads the copy right after this pass, so its stores stay in the cache; a
// large aligned destination is streamed, as the host reads it only after the frame.
template <template <bool> class CopyRows>
void PixelAdaptiveCopyWithStores(const uint8_t* src, uint8_t* copy, uint8_t* dst, int width, int height,
                                 int srcPitch, int copyPitch, int dstPitch) {
    const bool streamOut = UseStreamingStores(dst, dstPitch, LineBytes(width), height);
    WithStoreKind(streamOut, [&](auto outKind) {
        PixelAdaptiveCopyPlan<CopyRows<decltype(outKind)::kStream>>(src, copy, dst, width, height, srcPitch,
                                                                    copyPitch, dstPitch);
    });
    if (streamOut) _mm_sfence();
}

// An aligned destination (the host reads it afterwards) and, for a large frame, the
// difference map are streamed.
template <template <bool, bool> class PixelRows>
void PixelAdaptiveWithStores(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width, int height,
                             int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    const int64_t n = LineBytes(width);
    const bool large = n * height >= kStreamingMinBytes;
    const bool streamOut = UseStreamingStores(dst, dstPitch, n, height);
    WithStoreKind(streamOut, [&](auto outKind) {
        WithStoreKind(large, [&](auto mapKind) {
            PixelAdaptivePlan<PixelRows<decltype(outKind)::kStream, decltype(mapKind)::kStream>>(
                dst, current, previous, width, height, copyPitch, dstPitch, buffers);
        });
    });
    if (large) _mm_sfence();
}

}  // namespace
}  // namespace sse2
}  // namespace vp

#endif  // VP_KERNELS_X86_PIXEL_ADAPTIVE_STORES_H
