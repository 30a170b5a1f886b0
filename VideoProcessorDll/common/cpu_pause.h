// SPDX-License-Identifier: MIT
// Waiting on another thread's progress: a short spin with the processor's pause (which
// tells it that the loop waits, saving power and the other hyper-thread's share of the
// core), then giving the core away between looks, so that a thread waited for that the
// system has put aside gets to run.
#ifndef VP_COMMON_CPU_PAUSE_H
#define VP_COMMON_CPU_PAUSE_H

namespace vp {

inline void CpuPause() {
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_ia32_pause();
#endif
}

// Offers the rest of the thread's time slice to other threads (platform_thread.cpp).
void YieldThread();

// Returns once ready() is true.
template <class Ready>
void WaitUntil(Ready&& ready) {
    constexpr int kSpins = 1000;
    for (int i = 0; i < kSpins; ++i) {
        if (ready()) return;
        CpuPause();
    }
    while (!ready()) YieldThread();
}

}  // namespace vp

#endif  // VP_COMMON_CPU_PAUSE_H
