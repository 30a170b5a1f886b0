// AVX-512 (F and BW) InterpolateLumaPlane and InterpolateChromaPlane: 64 samples per step,
// then one step each of 32, 16 and 8 where the inner width needs them (see
// planar_rule_x86.h).
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"
#include "kernels/x86/planar_rule_x86.h"

namespace vp {
namespace {

using L = x86::Avx512Level;

}  // namespace

void InterpolateLumaPlane_Avx512(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                 const uint8_t* next, int width, int height) {
    x86::planar::InterpolatePlane<2, L, x86::Zmm<L>, x86::Ymm<L>, x86::Xmm<L>, x86::Xmm8<L>>(
        result, previous, current, next, width, height);
}

void InterpolateChromaPlane_Avx512(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                   const uint8_t* next, int width, int height) {
    x86::planar::InterpolatePlane<1, L, x86::Zmm<L>, x86::Ymm<L>, x86::Xmm<L>, x86::Xmm8<L>>(
        result, previous, current, next, width, height);
}

}  // namespace vp
