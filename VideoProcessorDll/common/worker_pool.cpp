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
constexpr int kSpins = 1000;

}  // namespace

WorkerPool::WorkerPool() { InitializeWaitMutex(&mutex_); }

WorkerPool::~WorkerPool() {
    // Workers sleep on mutex_, so they must be joined before it is deleted.
    Stop();
    DeleteWaitMutex(&mutex_);
}

bool WorkerPool::Start(int threads) {
    // Stop also releases the scratch blocks, so ReserveScratch has to come after Start.
    Stop();
    if (threads < 2) return true;
    if (threads > kMaxThreads) threads = kMaxThreads;
    int started = 1;
    for (; started < threads; ++started) {
        Worker& w = workers_[started];
        w.pool = this;
        w.index = started;
        // A worker waits for the call after the ones the pool has run so far.
        w.startGeneration = static_cast<uint32_t>(__atomic_load_n(&next_, __ATOMIC_ACQUIRE) >> 32);
        if (!StartThread(&w.thread, &WorkerMain, &w)) break;
        // Counted at once, so that Stop joins exactly the threads started.
        threads_ = started + 1;
    }
    // With threads = 4 and the second creation refused, started and threads_ are both 2, and Stop
    // joins worker 1 alone.
    if (started < threads) {
        Stop();
        return false;
    }
    return true;
}

void WorkerPool::Stop() {
    if (threads_ > 1) {
        {
            // Set under the mutex, the flag cannot slip in between a worker's test and its sleep,
            // where the wake would be lost.
            WaitMutexGuard guard(&mutex_);
            stopping_ = true;
            WakeAllOnWaitMutex(&mutex_);
        }
        for (int i = 1; i < threads_; ++i) JoinThread(&workers_[i].thread);
        // Cleared only after the joins; left set, it would end the workers of the next Start at
        // once.
        stopping_ = false;
        threads_ = 1;
    }
    for (uint8_t*& block : scratch_) ReleaseBlock(block);
    scratchBytes_ = 0;
}

bool WorkerPool::ReserveScratch(uint64_t bytes) {
    if (bytes <= scratchBytes_) return true;
    for (int i = 0; i < threads_; ++i) {
        // The old block goes before the new one is requested, so scratch contents do not survive
        // growth.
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

void WorkerPool::TakeSlices(uint32_t generation, int worker) {
    for (;;) {
        uint64_t v = __atomic_load_n(&next_, __ATOMIC_ACQUIRE);
        if (static_cast<uint32_t>(v >> 32) != generation) return;
        const uint32_t slice = static_cast<uint32_t>(v >> 16) & 0xFFFF;
        const uint32_t count = static_cast<uint32_t>(v) & 0xFFFF;
        if (slice >= count) return;
        // For call 3 with 4 slices, next_ goes from 0x300000004 to 0x300010004 when slice 0 is
        // taken. If another thread changed next_ first, the exchange fails and everything is read
        // and checked again. The slice field stops at count, at most 0xFFFF, so it never carries
        // into the generation.
        if (!__atomic_compare_exchange_n(&next_, &v, v + (uint64_t{1} << 16), false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE)) {
            continue;
        }
        fn_(context_, static_cast<int>(slice), worker);
        // Only the thread finishing the last slice takes the mutex. It compares with its own copy
        // of count, since the caller may start another call once done_ is complete.
        if (__atomic_add_fetch(&done_, 1u, __ATOMIC_ACQ_REL) == count) {
            WaitMutexGuard guard(&mutex_);
            if (callerSleeps_) WakeAllOnWaitMutex(&mutex_);
        }
    }
}

void WorkerPool::Run(SliceFunction fn, void* context, int count) {
    // A larger count would not fit the 16 bits in next_, so the caller runs those slices itself,
    // in order.
    if (threads_ < 2 || count < 2 || count > 0xFFFF) {
        for (int s = 0; s < count; ++s) fn(context, s, 0);
        return;
    }
    const uint32_t generation = static_cast<uint32_t>(__atomic_load_n(&next_, __ATOMIC_ACQUIRE) >> 32) + 1;
    const uint32_t n = static_cast<uint32_t>(count);
    fn_ = fn;
    context_ = context;
    __atomic_store_n(&done_, 0u, __ATOMIC_RELEASE);
    {
        WaitMutexGuard guard(&mutex_);
        // This store publishes the call: fn_, context_ and the cleared done_ are written before
        // it, so a thread that reads the new generation sees them too. Holding the mutex keeps a
        // worker from missing the wake between its test and its sleep.
        __atomic_store_n(&next_, (static_cast<uint64_t>(generation) << 32) | n, __ATOMIC_RELEASE);
        WakeAllOnWaitMutex(&mutex_);
    }
    // The caller takes slices as worker 0, so the call completes even if no worker wakes in time.
    TakeSlices(generation, 0);
    const auto finished = [&] { return __atomic_load_n(&done_, __ATOMIC_ACQUIRE) == n; };
    for (int i = 0; i < kSpins && !finished(); ++i) CpuPause();
    if (finished()) return;
    WaitMutexGuard guard(&mutex_);
    // Set and read under the mutex: either the last worker sees it and wakes the caller, or the
    // caller finds done_ complete before sleeping.
    callerSleeps_ = true;
    while (!finished()) SleepOnWaitMutex(&mutex_);
    callerSleeps_ = false;
}

void WorkerPool::WorkerMain(void* self) {
    Worker& w = *static_cast<Worker*>(self);
    WorkerPool& pool = *w.pool;
    uint32_t seen = w.startGeneration;
    const auto current = [&] { return static_cast<uint32_t>(__atomic_load_n(&pool.next_, __ATOMIC_ACQUIRE) >> 32); };
    for (;;) {
        for (int i = 0; i < kSpins && current() == seen; ++i) CpuPause();
        {
            WaitMutexGuard guard(&pool.mutex_);
            while (!pool.stopping_ && current() == seen) SleepOnWaitMutex(&pool.mutex_);
            if (pool.stopping_) return;
            // Taken from next_ rather than counted up, since a worker may have slept through
            // several calls.
            seen = current();
        }
        pool.TakeSlices(seen, w.index);
    }
}

Progress::Progress() { InitializeWaitMutex(&mutex_); }
Progress::~Progress() { DeleteWaitMutex(&mutex_); }

// Wakes nobody, unlike Publish, so a thread already asleep in WaitFor would not notice the new
// value.
void Progress::Reset(int value) { __atomic_store_n(&value_, value, __ATOMIC_SEQ_CST); }

void Progress::Publish(int value) {
    __atomic_store_n(&value_, value, __ATOMIC_SEQ_CST);
    // The value is stored before sleepers_ is read, while WaitFor raises sleepers_ before it reads
    // the value again. In sequentially consistent order at least one side sees the other, so the
    // mutex can be skipped when nobody sleeps.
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
