// The CPU mask for a scope, and kernel tables filled under a chosen mask.
#ifndef VP_TESTS_SUPPORT_CPU_MASK_H
#define VP_TESTS_SUPPORT_CPU_MASK_H

#include "common/cpu.h"
#include "kernels/dsp.h"

namespace vptest {

// Caps the kernel tables filled during its lifetime at `mask` (0: scalar only), and puts
// the earlier mask back when it ends.
class ScopedCpuMask {
public:
    explicit ScopedCpuMask(unsigned mask) : previous_(vp::SetCpuFeatureMask(mask)) {}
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

// The table of this processor at its best level.
inline vp::KernelTable BestKernelTable() { return KernelTableAt(~0u); }

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_CPU_MASK_H
