// Processor feature detection and the test-only cap that limits every kernel table to
// its scalar entries.
#ifndef VP_COMMON_CPU_H
#define VP_COMMON_CPU_H

namespace vp {

enum CpuFlags : unsigned {
    kCpuSse2 = 1u << 0,
    kCpuSse3 = 1u << 1,
};

// Features of this processor that the build has kernels for, less the mask below.
unsigned CpuFeatures();

// True when every feature in `flags` is present; kernel tables choose by it.
inline bool CpuHas(unsigned flags) { return (CpuFeatures() & flags) == flags; }

// What the SSE3 kernels of the planar mode use: SSE2 arithmetic and the SSE3 load.
constexpr unsigned kCpuPlanarSimd = kCpuSse2 | kCpuSse3;

// Test hook: features outside `mask` are treated as absent (0 = scalar kernels only).
// Kernel tables consult it when a kernel is chosen.
void SetCpuFeatureMask(unsigned mask);

}  // namespace vp

#endif  // VP_COMMON_CPU_H
