// SPDX-License-Identifier: MIT
// The CPU mask for a scope, the instruction-set levels, and kernel tables filled under a
// chosen mask, all within the level cap of the test run.
#ifndef VP_TESTS_SUPPORT_CPU_MASK_H
#define VP_TESTS_SUPPORT_CPU_MASK_H

#include <algorithm>
#include <vector>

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

// The table of `packing` a processor created under `mask` holds.
inline vp::KernelTable KernelTableAt(unsigned mask, vp::Packing packing = vp::Packing::kYuyv) {
    const ScopedCpuMask scope(mask);
    vp::KernelTable table;
    vp::InitKernelTable(&table, packing);
    return table;
}

// The table of this processor at its best level within the run's cap.
inline vp::KernelTable BestKernelTable() { return KernelTableAt(~0u); }

// A level of the kernel table: its flag and the mask that stops the table there.
struct CpuLevel {
    const char* name;
    unsigned flag;  // 0 for the scalar level
    unsigned mask;
};

// Every level, lowest first; each mask holds the flags of the levels below it.
inline const std::vector<CpuLevel>& CpuLevels() {
    static const std::vector<CpuLevel> levels = {
        {"scalar", 0, 0},
        {"sse2", vp::kCpuSse2, vp::kCpuSse2},
        {"sse3", vp::kCpuSse3, vp::kCpuSse2 | vp::kCpuSse3},
        {"avx2", vp::kCpuAvx2, vp::kCpuSse2 | vp::kCpuSse3 | vp::kCpuAvx2},
        {"avx512", vp::kCpuAvx512, vp::kCpuSse2 | vp::kCpuSse3 | vp::kCpuAvx2 | vp::kCpuAvx512},
    };
    return levels;
}

// True when this processor (and the build) has the level.
inline bool DetectedLevel(const CpuLevel& level) { return (DetectedCpuFeatures() & level.flag) == level.flag; }
// True when the processor has the level and the run's cap allows it.
inline bool HasLevel(const CpuLevel& level) {
    return DetectedLevel(level) && (RunCpuMask() & level.flag) == level.flag;
}

// A kernel of the table and the lowest level that holds it.
template <typename Fn>
struct LevelKernel {
    const char* level;
    Fn fn;
};

// Every kernel the table's `entry` holds at the levels this processor has, the scalar
// twin first, each once.
template <typename Fn>
std::vector<LevelKernel<Fn>> KernelsOf(Fn vp::KernelTable::*entry) {
    std::vector<LevelKernel<Fn>> kernels;
    for (const CpuLevel& level : CpuLevels()) {
        if (!HasLevel(level)) continue;
        const Fn fn = KernelTableAt(level.mask).*entry;
        const auto same = [fn](const LevelKernel<Fn>& k) { return k.fn == fn; };
        if (std::none_of(kernels.begin(), kernels.end(), same)) kernels.push_back({level.name, fn});
    }
    return kernels;
}

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_CPU_MASK_H
