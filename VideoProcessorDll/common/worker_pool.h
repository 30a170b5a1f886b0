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

    // Runs fn(context, s, worker) for s = 0 .. count - 1 (count below 65536), slices taken in order by
    // whichever thread is free, the calling thread among them; returns when all are done
    // (a worker that has not woken by then takes none).
    void Run(SliceFunction fn, void* context, int count);

private:
    static void WorkerMain(void* self);
    // Takes and runs slices of call `generation` until none is left.
    void TakeSlices(uint32_t generation, int worker);

    struct Worker {
        WorkerPool* pool;
        int index;
        uint32_t startGeneration;
        ThreadHandle thread;
    };

    // Sleeping workers wait on it for a call or the stop, a sleeping caller for its last
    // slice.
    WaitMutex mutex_;
    int threads_ = 1;
    // The call in progress: fn_ and context_ stay as they are while a slice of the call is
    // not done, so a thread that took a slice reads them safely. `next_` holds the call's
    // generation (bits 32..63), its next slice (16..31) and its slice count (0..15), taken
    // together by compare-and-swap, so that a worker that wakes late takes no slice of
    // another call.
    SliceFunction fn_ = nullptr;
    void* context_ = nullptr;
    uint64_t next_ = 0;   // atomic
    uint32_t done_ = 0;   // atomic: slices of the call done
    bool callerSleeps_ = false;  // under the mutex
    bool stopping_ = false;      // under the mutex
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
