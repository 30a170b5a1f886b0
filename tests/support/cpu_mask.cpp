// SPDX-License-Identifier: MIT
// The run's level cap, read once from VP_TEST_CPU_LEVEL and put in force before any test
// runs.
#include "cpu_mask.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vptest {
namespace {

unsigned MaskForLevel(const char* level) {
    for (const CpuLevel& l : CpuLevels()) {
        if (std::strcmp(level, l.name) == 0) return l.mask;
    }
    std::fprintf(stderr, "VP_TEST_CPU_LEVEL=%s: not one of scalar, sse2, sse3, avx2, avx512\n", level);
    std::exit(2);
}

unsigned ReadRunMask() {
    const char* level = std::getenv("VP_TEST_CPU_LEVEL");
    if (level == nullptr || *level == '\0') return ~0u;
    const unsigned mask = MaskForLevel(level);
    std::fprintf(stderr, "kernel levels capped at %s\n", level);
    return mask;
}

// Puts the cap in force for the whole run: this file is linked with every program that
// uses ScopedCpuMask.
[[maybe_unused]] const unsigned kAppliedMask = [] {
    const unsigned mask = RunCpuMask();
    vp::SetCpuFeatureMask(mask);
    return mask;
}();

}  // namespace

unsigned RunCpuMask() {
    static const unsigned mask = ReadRunMask();
    return mask;
}

unsigned DetectedCpuFeatures() {
    const unsigned previous = vp::SetCpuFeatureMask(~0u);
    const unsigned features = vp::CpuFeatures();
    vp::SetCpuFeatureMask(previous);
    return features;
}

}  // namespace vptest
