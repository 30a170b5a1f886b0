// SPDX-License-Identifier: MIT
// The slice workers of one processor: threads - 1 threads that, with the calling
// thread, run the slices of one call and then sleep until the next. Started by the first
// call that asks for them, stopped (joined) on request; each worker has its own scratch
// block, kept until the pool stops. Nothing here allocates per call.
#ifndef VP_COMMON_WORKER_POOL_H
#define VP_COMMON_WORKER_POOL_H

#include <cstdint>

#include "common/platform_thread.h"

namespace vp {

// One slice of a call: slice is 0 .. count - 1; worker 0 is the calling thread, 1 ..
// threads - 1 the pool's threads.
using SliceFunction = void (*)(void* context, int slice, int worker);

class WorkerPool {
public:
    static constexpr int kMaxThreads = 64;

    WorkerPool();
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts threads - 1 workers (threads 2 .. kMaxThreads); false, with none running, when
    // the system refuses one of them.
    bool Start(int threads);
    // Ends every worker and releases the scratch blocks; the pool can start again.
    void Stop();
    // Threads that run a call: 1 when the pool is stopped.
    int threads() const { return threads_; }

    // Every worker's scratch block at least `bytes` long (a block is allocated only when
    // it grows); false when a block cannot be had.
    bool ReserveScratch(uint64_t bytes);
    uint8_t* Scratch(int worker) const { return scratch_[worker]; }

    // Runs fn(context, s, worker) for s = 0 .. count - 1, slices taken in order by
    // whichever thread is free, the calling thread among them; returns when all are done.
    void Run(SliceFunction fn, void* context, int count);

private:
    static void WorkerMain(void* self);
    void TakeSlices(int worker);

    struct Worker {
        WorkerPool* pool;
        int index;
        uint32_t startGeneration;
        ThreadHandle thread;
    };

    WaitMutex mutex_;
    int threads_ = 1;
    // The call in progress, published under the mutex with a new generation.
    SliceFunction fn_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    int nextSlice_ = 0;  // taken with an atomic increment
    uint32_t generation_ = 0;
    int busy_ = 0;  // workers still in the current call
    bool stopping_ = false;
    uint64_t scratchBytes_ = 0;
    uint8_t* scratch_[kMaxThreads] = {};
    Worker workers_[kMaxThreads] = {};
};

// A count that one thread raises and others wait for (the rows of a result made so far).
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Reset(int value);
    void Publish(int value);
    // Returns once the published value is at least `value`.
    void WaitFor(int value);

private:
    WaitMutex mutex_;
    int value_ = 0;
    int sleepers_ = 0;
};

}  // namespace vp

#endif  // VP_COMMON_WORKER_POOL_H
