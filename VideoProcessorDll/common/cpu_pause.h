// SPDX-License-Identifier: MIT
// The pause of a thread that spins on another's progress: it tells the processor that
// the loop waits, which saves power and the other hyper-thread's share of the core.
#ifndef VP_COMMON_CPU_PAUSE_H
#define VP_COMMON_CPU_PAUSE_H

namespace vp {

inline void CpuPause() {
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_ia32_pause();
#endif
}

}  // namespace vp

#endif  // VP_COMMON_CPU_PAUSE_H
