// SPDX-License-Identifier: MIT
// The two byte orders of a packed 4:2:2 pixel pair: YUYV (bytes Y0 U Y1 V) and UYVY
// (bytes U Y0 V Y1). One is the other with the two bytes of every pixel exchanged, so a
// kernel that treats every byte alike, or every pixel's two bytes alike, serves both; a
// kernel that tells luma from chroma by its place in the pair has a form per packing, its
// byte offsets the compile-time parameters below.
#ifndef VP_KERNELS_PACKING_H
#define VP_KERNELS_PACKING_H

namespace vp {

enum class Packing : int { kYuyv = 0, kUyvy = 1 };
constexpr int kPackingCount = 2;

// Offsets in a pixel pair of its four bytes; kLuma is also the offset of the luma byte
// in each pixel's two bytes, and 1 - kLuma that of its chroma byte.
template <Packing kPacking>
struct PairBytes {
    static constexpr bool kLumaFirst = kPacking == Packing::kYuyv;
    static constexpr int kLuma = kLumaFirst ? 0 : 1;
    static constexpr int kY0 = kLuma;
    static constexpr int kY1 = kLuma + 2;
    static constexpr int kU = 1 - kLuma;
    static constexpr int kV = 3 - kLuma;
};

}  // namespace vp

#endif  // VP_KERNELS_PACKING_H
