// SSE3 helpers, for files built for that level: the unaligned 16-byte load the planar
// kernels use. Internal linkage, as in sse2.h.
#ifndef VP_KERNELS_X86_SSE3_H
#define VP_KERNELS_X86_SSE3_H

#include <pmmintrin.h>

#include <cstdint>

#include "kernels/x86/sse2.h"

namespace vp {
namespace sse3 {
namespace {

inline __m128i LoadUnaligned(const uint8_t* p) { return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace
}  // namespace sse3
}  // namespace vp

#endif  // VP_KERNELS_X86_SSE3_H
