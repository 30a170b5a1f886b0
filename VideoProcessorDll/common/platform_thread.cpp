// SPDX-License-Identifier: MIT
// The thread operations of platform_thread.h, on Windows kernel objects or POSIX threads.
#include "common/platform_thread.h"

#include "common/cpu_pause.h"

#if !defined(_WIN32)
#include <sched.h>
#include <unistd.h>
#endif

namespace vp {

#if defined(_WIN32)

namespace {
// The system calls an entry point of its own signature, so the thread gets the ThreadHandle and
// takes body and argument from there. That is why the handle may not move while the thread runs.
DWORD WINAPI RunThreadBody(LPVOID p) {
    ThreadHandle* t = static_cast<ThreadHandle*>(p);
    t->body(t->argument);
    return 0;
}
}  // namespace

bool StartThread(ThreadHandle* thread, ThreadBody body, void* argument) {
    // Both fields are set before the thread exists, because it may read them before CreateThread
    // returns.
    thread->body = body;
    thread->argument = argument;
    thread->handle = ::CreateThread(nullptr, 0, &RunThreadBody, thread, 0, nullptr);
    return thread->handle != nullptr;
}
void JoinThread(ThreadHandle* thread) {
    ::WaitForSingleObject(thread->handle, INFINITE);
    ::CloseHandle(thread->handle);
    thread->handle = nullptr;
}

void InitializeWaitMutex(WaitMutex* m) {
    ::InitializeCriticalSection(&m->section);
    ::InitializeConditionVariable(&m->condition);
}
// A Windows condition variable holds nothing that needs deleting, so only the section goes.
void DeleteWaitMutex(WaitMutex* m) { ::DeleteCriticalSection(&m->section); }
void EnterWaitMutex(WaitMutex* m) { ::EnterCriticalSection(&m->section); }
void LeaveWaitMutex(WaitMutex* m) { ::LeaveCriticalSection(&m->section); }
// The section is released once for the sleep, so the caller must have entered it exactly once
// although it is re-entrant.
void SleepOnWaitMutex(WaitMutex* m) { ::SleepConditionVariableCS(&m->condition, &m->section, INFINITE); }
void WakeAllOnWaitMutex(WaitMutex* m) { ::WakeAllConditionVariable(&m->condition); }

void YieldThread() { ::SwitchToThread(); }

int OnlineCores() {
    // Counts every processor group, so machines with more than 64 logical processors are covered;
    // 0 means failure and becomes 1.
    const DWORD n = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<int>(n) : 1;
}

#else

namespace {
void* RunThreadBody(void* p) {
    ThreadHandle* t = static_cast<ThreadHandle*>(p);
    t->body(t->argument);
    return nullptr;
}
}  // namespace

bool StartThread(ThreadHandle* thread, ThreadBody body, void* argument) {
    thread->body = body;
    thread->argument = argument;
    // A nonzero result leaves thread->thread undefined, so such a handle must not be joined.
    return pthread_create(&thread->thread, nullptr, &RunThreadBody, thread) == 0;
}
void JoinThread(ThreadHandle* thread) { pthread_join(thread->thread, nullptr); }

void InitializeWaitMutex(WaitMutex* m) {
    // Default attributes: unlike the processor's lock, this mutex is not meant to be entered again
    // by its holder.
    pthread_mutex_init(&m->mutex, nullptr);
    pthread_cond_init(&m->condition, nullptr);
}
void DeleteWaitMutex(WaitMutex* m) {
    pthread_cond_destroy(&m->condition);
    pthread_mutex_destroy(&m->mutex);
}
void EnterWaitMutex(WaitMutex* m) { pthread_mutex_lock(&m->mutex); }
void LeaveWaitMutex(WaitMutex* m) { pthread_mutex_unlock(&m->mutex); }
void SleepOnWaitMutex(WaitMutex* m) { pthread_cond_wait(&m->condition, &m->mutex); }
void WakeAllOnWaitMutex(WaitMutex* m) { pthread_cond_broadcast(&m->condition); }

void YieldThread() { sched_yield(); }

int OnlineCores() {
    // sysconf answers -1 on failure, which also becomes 1.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

#endif

}  // namespace vp
