// SPDX-License-Identifier: MIT
// Processor feature detection, read once per process, and the test-only mask that caps
// the kernel table at a lower level. Only the kernel table's init asks for the features.
#ifndef VP_COMMON_CPU_H
#define VP_COMMON_CPU_H

namespace vp {

// Instruction-set levels of the kernel table, each one including those before it.
enum CpuFlags : unsigned {
    kCpuSse2 = 1u << 0,
    kCpuSse3 = 1u << 1,
    kCpuAvx2 = 1u << 2,    // AVX and AVX2, with the operating system saving the YMM state
    kCpuAvx512 = 1u << 3,  // AVX-512 F and BW, with the operating system saving the ZMM state
};

// Features of this processor that the build has kernels for, less the mask below.
unsigned CpuFeatures();

// Test hook: features outside `mask` are treated as absent (0 = scalar kernels only).
// A kernel table filled afterwards honours it; returns the mask it replaces.
unsigned SetCpuFeatureMask(unsigned mask);

}  // namespace vp

#endif  // VP_COMMON_CPU_H
