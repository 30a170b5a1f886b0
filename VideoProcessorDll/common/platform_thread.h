// SPDX-License-Identifier: MIT
// Threads for the opt-in slice workers, beside the lock: start and join a thread, a
// mutex with a condition to sleep on, and the number of online cores. On Windows these
// are kernel threads, critical sections and condition variables (kernel32 alone, no C
// runtime); on other systems POSIX threads. No operation throws; a thread that cannot be
// started is reported by StartThread's result.
#ifndef VP_COMMON_PLATFORM_THREAD_H
#define VP_COMMON_PLATFORM_THREAD_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace vp {

using ThreadBody = void (*)(void* argument);

#if defined(_WIN32)
struct ThreadHandle {
    HANDLE handle;
    ThreadBody body;
    void* argument;
};
struct WaitMutex {
    CRITICAL_SECTION section;
    CONDITION_VARIABLE condition;
};
#else
struct ThreadHandle {
    pthread_t thread;
    ThreadBody body;
    void* argument;
};
struct WaitMutex {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
};
#endif

// Starts body(argument) on a new thread; false when the system refuses. `thread` must stay
// where it is until JoinThread.
bool StartThread(ThreadHandle* thread, ThreadBody body, void* argument);
// Waits for the thread's body to return and releases the thread.
void JoinThread(ThreadHandle* thread);

void InitializeWaitMutex(WaitMutex* m);
void DeleteWaitMutex(WaitMutex* m);
void EnterWaitMutex(WaitMutex* m);
void LeaveWaitMutex(WaitMutex* m);
// Leaves the mutex, sleeps until woken, enters it again; may also wake spuriously.
void SleepOnWaitMutex(WaitMutex* m);
void WakeAllOnWaitMutex(WaitMutex* m);

// Cores online for this process, at least 1.
int OnlineCores();

class WaitMutexGuard {
public:
    explicit WaitMutexGuard(WaitMutex* m) : m_(m) { EnterWaitMutex(m_); }
    ~WaitMutexGuard() { LeaveWaitMutex(m_); }
    WaitMutexGuard(const WaitMutexGuard&) = delete;
    WaitMutexGuard& operator=(const WaitMutexGuard&) = delete;

private:
    WaitMutex* m_;
};

}  // namespace vp

#endif  // VP_COMMON_PLATFORM_THREAD_H
