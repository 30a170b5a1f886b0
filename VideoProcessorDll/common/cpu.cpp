// CPUID-based feature detection. x86-64 always has SSE2; SSE3 is read from CPUID leaf 1.
#include "common/cpu.h"

#include "common/atomic_value.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <cpuid.h>
#define VP_X86 1
#endif

namespace vp {
namespace {

AtomicValue<unsigned> g_featureMask{~0u};
// Detected features with kDetectedBit set once known. Two threads that detect at the
// same time store the same value, so no guard is needed.
constexpr unsigned kDetectedBit = 1u << 31;
AtomicValue<unsigned> g_detected{0};

unsigned DetectFeatures() {
    unsigned features = 0;
#if defined(VP_X86) && defined(VP_HAVE_SIMD)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        if (edx & (1u << 26)) features |= kCpuSse2;
        if (ecx & 1u) features |= kCpuSse3;
    }
#endif
    return features;
}

}  // namespace

unsigned CpuFeatures() {
    unsigned detected = g_detected.Load();
    if ((detected & kDetectedBit) == 0) {
        detected = DetectFeatures() | kDetectedBit;
        g_detected.Store(detected);
    }
    return detected & ~kDetectedBit & g_featureMask.Load();
}

void SetCpuFeatureMask(unsigned mask) { g_featureMask.Store(mask); }

}  // namespace vp
