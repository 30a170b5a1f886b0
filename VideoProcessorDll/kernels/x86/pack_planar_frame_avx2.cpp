// SPDX-License-Identifier: MIT
// AVX2 PackPlanarFrame and PackPlanarLine, both packings: the packing's line-pair plan with the rows of
// pack_planar_frame_avx2.h, 32 chroma columns per step.
#include "kernels/x86/levels.h"
#include "kernels/x86/pack_planar_frame_avx2.h"

namespace vp {

// The streaming choice is given a row length of 4 bytes per chroma column, with columns rounded
// down to a multiple of 8: 45 columns count as 40, or 160 bytes.
void PackPlanarFrame_Avx2(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                          const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                          int chromaWidth, int height, int destinationPitch, LineSpan lines) {
    // With kZmm false the 64-column loop of the shared rows never runs.
    x86::pack::PackFrame<Packing::kYuyv, false>(destination, previous, current, next, lumaResult, chromaResult,
                                                chromaWidth, height, destinationPitch, lines);
}

void PackPlanarFrameUyvy_Avx2(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                              const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                              int chromaWidth, int height, int destinationPitch, LineSpan lines) {
    x86::pack::PackFrame<Packing::kUyvy, false>(destination, previous, current, next, lumaResult, chromaResult,
                                                chromaWidth, height, destinationPitch, lines);
}

// Runs of 32, 16, 8 and 4 pairs are followed by single ones: 47 columns go as 32, 8 and 4, then
// pairs 44 to 46 singly. Zero columns write nothing.
void PackPlanarLine_Avx2(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    x86::pack::PackLine<Packing::kYuyv>(line, y, u, v, chromaWidth);
}

void PackPlanarLineUyvy_Avx2(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    // Vector runs and single trailing pairs both take their byte order from this one argument.
    x86::pack::PackLine<Packing::kUyvy>(line, y, u, v, chromaWidth);
}

}  // namespace vp
