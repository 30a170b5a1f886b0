// SPDX-License-Identifier: MIT
// The slice workers: one mutex and condition for the start and the end of a call, an
// atomic counter for the slices.
#include "common/worker_pool.h"

#include "common/aligned_alloc.h"
#include "common/cpu_pause.h"

namespace vp {

namespace {

// Spins of a waiter before it sleeps: the next call, or the rows it waits for, usually
// come within microseconds, sooner than a sleeping thread wakes.
constexpr int kSpins = 4000;

}  // namespace

WorkerPool::WorkerPool() { InitializeWaitMutex(&mutex_); }

WorkerPool::~WorkerPool() {
    Stop();
    DeleteWaitMutex(&mutex_);
}

bool WorkerPool::Start(int threads) {
    Stop();
    if (threads < 2) return true;
    if (threads > kMaxThreads) threads = kMaxThreads;
    int started = 1;
    for (; started < threads; ++started) {
        Worker& w = workers_[started];
        w.pool = this;
        w.index = started;
        // A worker waits for the call after the ones the pool has run so far.
        w.startGeneration = generation_;
        if (!StartThread(&w.thread, &WorkerMain, &w)) break;
        // Counted at once, so that Stop joins exactly the threads started.
        threads_ = started + 1;
    }
    if (started < threads) {
        Stop();
        return false;
    }
    return true;
}

void WorkerPool::Stop() {
    if (threads_ > 1) {
        {
            WaitMutexGuard guard(&mutex_);
            stopping_ = true;
            WakeAllOnWaitMutex(&mutex_);
        }
        for (int i = 1; i < threads_; ++i) JoinThread(&workers_[i].thread);
        stopping_ = false;
        threads_ = 1;
    }
    for (uint8_t*& block : scratch_) ReleaseBlock(block);
    scratchBytes_ = 0;
}

bool WorkerPool::ReserveScratch(uint64_t bytes) {
    if (bytes <= scratchBytes_) return true;
    for (int i = 0; i < threads_; ++i) {
        ReleaseBlock(scratch_[i]);
        scratch_[i] = AlignedAlloc(bytes);
        if (scratch_[i] == nullptr) {
            for (uint8_t*& block : scratch_) ReleaseBlock(block);
            scratchBytes_ = 0;
            return false;
        }
    }
    scratchBytes_ = bytes;
    return true;
}

void WorkerPool::TakeSlices(int worker) {
    for (;;) {
        const int s = __atomic_fetch_add(&nextSlice_, 1, __ATOMIC_ACQ_REL);
        if (s >= count_) return;
        fn_(context_, s, worker);
    }
}

void WorkerPool::Run(SliceFunction fn, void* context, int count) {
    if (threads_ < 2 || count < 2) {
        for (int s = 0; s < count; ++s) fn(context, s, 0);
        return;
    }
    {
        WaitMutexGuard guard(&mutex_);
        fn_ = fn;
        context_ = context;
        count_ = count;
        __atomic_store_n(&nextSlice_, 0, __ATOMIC_RELEASE);
        __atomic_store_n(&busy_, threads_ - 1, __ATOMIC_RELEASE);
        __atomic_store_n(&generation_, generation_ + 1, __ATOMIC_RELEASE);
        WakeAllOnWaitMutex(&mutex_);
    }
    TakeSlices(0);
    // Every worker leaves the call before this one returns: the next call may reuse the
    // fields, and the slices' results are complete.
    for (int i = 0; i < kSpins && __atomic_load_n(&busy_, __ATOMIC_ACQUIRE) != 0; ++i) CpuPause();
    WaitMutexGuard guard(&mutex_);
    while (__atomic_load_n(&busy_, __ATOMIC_ACQUIRE) != 0) SleepOnWaitMutex(&mutex_);
}

void WorkerPool::WorkerMain(void* self) {
    Worker& w = *static_cast<Worker*>(self);
    WorkerPool& pool = *w.pool;
    uint32_t seen = w.startGeneration;
    for (;;) {
        for (int i = 0; i < kSpins && __atomic_load_n(&pool.generation_, __ATOMIC_ACQUIRE) == seen; ++i) CpuPause();
        {
            WaitMutexGuard guard(&pool.mutex_);
            while (!pool.stopping_ && __atomic_load_n(&pool.generation_, __ATOMIC_ACQUIRE) == seen) SleepOnWaitMutex(&pool.mutex_);
            if (pool.stopping_) return;
            seen = pool.generation_;
        }
        pool.TakeSlices(w.index);
        WaitMutexGuard guard(&pool.mutex_);
        if (__atomic_sub_fetch(&pool.busy_, 1, __ATOMIC_ACQ_REL) == 0) WakeAllOnWaitMutex(&pool.mutex_);
    }
}

Progress::Progress() { InitializeWaitMutex(&mutex_); }
Progress::~Progress() { DeleteWaitMutex(&mutex_); }

void Progress::Reset(int value) { __atomic_store_n(&value_, value, __ATOMIC_SEQ_CST); }

void Progress::Publish(int value) {
    __atomic_store_n(&value_, value, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&sleepers_, __ATOMIC_SEQ_CST) == 0) return;
    WaitMutexGuard guard(&mutex_);
    WakeAllOnWaitMutex(&mutex_);
}

void Progress::WaitFor(int value) {
    for (int i = 0; i < kSpins; ++i) {
        if (__atomic_load_n(&value_, __ATOMIC_SEQ_CST) >= value) return;
        CpuPause();
    }
    WaitMutexGuard guard(&mutex_);
    __atomic_add_fetch(&sleepers_, 1, __ATOMIC_SEQ_CST);
    while (__atomic_load_n(&value_, __ATOMIC_SEQ_CST) < value) SleepOnWaitMutex(&mutex_);
    __atomic_sub_fetch(&sleepers_, 1, __ATOMIC_SEQ_CST);
}

}  // namespace vp
