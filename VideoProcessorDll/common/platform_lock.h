// SPDX-License-Identifier: MIT
// The processor's re-entrant lock. On Windows it is a kernel critical section; on other
// systems a small layer of our own offers the same four operations on a recursive
// mutex. LockGuard enters on construction and leaves on destruction, and does nothing
// for a null address.
#ifndef VP_COMMON_PLATFORM_LOCK_H
#define VP_COMMON_PLATFORM_LOCK_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace vp {

#if defined(_WIN32)
using CriticalSection = CRITICAL_SECTION;
inline void InitializeLock(CriticalSection* cs) { ::InitializeCriticalSection(cs); }
inline void EnterLock(CriticalSection* cs) { ::EnterCriticalSection(cs); }
inline void LeaveLock(CriticalSection* cs) { ::LeaveCriticalSection(cs); }
inline void DeleteLock(CriticalSection* cs) { ::DeleteCriticalSection(cs); }
#else
struct CriticalSection {
    pthread_mutex_t mutex;
};
void InitializeLock(CriticalSection* cs);
void EnterLock(CriticalSection* cs);
void LeaveLock(CriticalSection* cs);
void DeleteLock(CriticalSection* cs);
#endif

class LockGuard {
public:
    explicit LockGuard(CriticalSection* cs) : cs_(cs) {
        if (cs_ != nullptr) EnterLock(cs_);
    }
    ~LockGuard() {
        if (cs_ != nullptr) LeaveLock(cs_);
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CriticalSection* cs_;
};

}  // namespace vp

#endif  // VP_COMMON_PLATFORM_LOCK_H
