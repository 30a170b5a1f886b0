// SPDX-License-Identifier: MIT
// Critical-section operations for systems without them: a recursive pthread mutex, so
// the thread holding it may enter again, as a Windows critical section allows.
#if !defined(_WIN32)
#include "common/platform_lock.h"

namespace vp {

void InitializeLock(CriticalSection* cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}
void EnterLock(CriticalSection* cs) { pthread_mutex_lock(&cs->mutex); }
void LeaveLock(CriticalSection* cs) { pthread_mutex_unlock(&cs->mutex); }
void DeleteLock(CriticalSection* cs) { pthread_mutex_destroy(&cs->mutex); }

}  // namespace vp
#endif
