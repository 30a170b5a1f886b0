// SPDX-License-Identifier: MIT
// AVX-512 (F and BW) PackPlanarFrame, both packings: the packing's line-pair plan with the rows of
// pack_planar_frame_avx2.h, the V rule 64 chroma columns per step.
#include "kernels/x86/levels.h"
#include "kernels/x86/pack_planar_frame_avx2.h"

namespace vp {

void PackPlanarFrame_Avx512(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                            const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                            int chromaWidth, int height, int destinationPitch, LineSpan lines) {
    x86::pack::PackFrame<Packing::kYuyv, true>(destination, previous, current, next, lumaResult, chromaResult,
                                               chromaWidth, height, destinationPitch, lines);
}

void PackPlanarFrameUyvy_Avx512(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                                const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                                int chromaWidth, int height, int destinationPitch, LineSpan lines) {
    x86::pack::PackFrame<Packing::kUyvy, true>(destination, previous, current, next, lumaResult, chromaResult,
                                               chromaWidth, height, destinationPitch, lines);
}

}  // namespace vp
