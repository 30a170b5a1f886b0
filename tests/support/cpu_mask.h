// The CPU mask for a scope, and kernel tables filled under a chosen mask, both within the
// level cap of the test run.
#ifndef VP_TESTS_SUPPORT_CPU_MASK_H
#define VP_TESTS_SUPPORT_CPU_MASK_H

#include "common/cpu.h"
#include "kernels/dsp.h"

namespace vptest {

// The levels this test run may use: all of them, or those up to the level named by the
// environment variable VP_TEST_CPU_LEVEL (scalar, sse2, sse3, avx2, avx512), so that one
// build runs its suite at every level the machine has. Processors and tables made outside
// any ScopedCpuMask keep to it as well. An unknown name ends the run.
unsigned RunCpuMask();

// The CPU features of this processor, as detected, whatever the mask.
unsigned DetectedCpuFeatures();

// Caps the kernel tables filled during its lifetime at `mask` (0: scalar only) within
// the run's cap, and puts the earlier mask back when it ends.
class ScopedCpuMask {
public:
    explicit ScopedCpuMask(unsigned mask) : previous_(vp::SetCpuFeatureMask(mask & RunCpuMask())) {}
    ~ScopedCpuMask() { vp::SetCpuFeatureMask(previous_); }
    ScopedCpuMask(const ScopedCpuMask&) = delete;
    ScopedCpuMask& operator=(const ScopedCpuMask&) = delete;

private:
    unsigned previous_;
};

// The table a processor created under `mask` holds.
inline vp::KernelTable KernelTableAt(unsigned mask) {
    const ScopedCpuMask scope(mask);
    vp::KernelTable table;
    vp::InitKernelTable(&table);
    return table;
}

// The table of this processor at its best level within the run's cap.
inline vp::KernelTable BestKernelTable() { return KernelTableAt(~0u); }

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_CPU_MASK_H
