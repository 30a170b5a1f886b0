// SPDX-License-Identifier: MIT
// CPUID-based feature detection. SSE3 is read from CPUID leaf 1, AVX2 and AVX-512 F/BW
// from leaf 7; the wide levels also need the operating system to save their registers
// on a context switch, which XGETBV reports (XCR0).
#include "common/cpu.h"

#include "common/atomic_value.h"

#if defined(VP_HAVE_SIMD) && (defined(__x86_64__) || defined(_M_X64))
#include <cpuid.h>
#include <immintrin.h>
#define VP_X86 1
#endif

namespace vp {
namespace {

AtomicValue<unsigned> g_featureMask{~0u};
// Detected features with kDetectedBit set once known. Two threads that detect at the
// same time store the same value, so no guard is needed.
constexpr unsigned kDetectedBit = 1u << 31;
AtomicValue<unsigned> g_detected{0};

#if defined(VP_X86)
// XCR0 bits: SSE and AVX state (XMM, YMM upper halves), then the AVX-512 opmask and the
// upper ZMM halves and registers 16-31.
constexpr unsigned long long kYmmState = 0x6;
constexpr unsigned long long kZmmState = 0xE6;

__attribute__((target("xsave"))) unsigned long long EnabledStates() { return _xgetbv(0); }

unsigned DetectFeatures() {
    unsigned features = 0;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
    if ((edx & (1u << 26)) == 0) return features;
    features |= kCpuSse2;
    if ((ecx & 1u) == 0) return features;
    features |= kCpuSse3;
    const bool osxsave = (ecx & (1u << 27)) != 0, avx = (ecx & (1u << 28)) != 0;
    if (!osxsave || !avx) return features;
    const unsigned long long states = EnabledStates();
    unsigned ebx7 = 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx7, &ecx, &edx)) return features;
    if ((states & kYmmState) != kYmmState || (ebx7 & (1u << 5)) == 0) return features;
    features |= kCpuAvx2;
    const bool avx512fbw = (ebx7 & (1u << 16)) != 0 && (ebx7 & (1u << 30)) != 0;
    if ((states & kZmmState) == kZmmState && avx512fbw) features |= kCpuAvx512;
    return features;
}
#else
unsigned DetectFeatures() { return 0; }
#endif

}  // namespace

unsigned CpuFeatures() {
    unsigned detected = g_detected.Load();
    if ((detected & kDetectedBit) == 0) {
        detected = DetectFeatures() | kDetectedBit;
        g_detected.Store(detected);
    }
    return detected & ~kDetectedBit & g_featureMask.Load();
}

unsigned SetCpuFeatureMask(unsigned mask) { return g_featureMask.Exchange(mask); }

}  // namespace vp
