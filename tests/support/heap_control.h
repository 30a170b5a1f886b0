// SPDX-License-Identifier: MIT
// Control over the library's heap requests for tests and the fuzzer: counts every
// request, records the sizes asked for, and makes chosen requests fail as if the heap
// were exhausted. One controller at a time; it installs the library's request hook for
// its lifetime.
#ifndef VP_TESTS_SUPPORT_HEAP_CONTROL_H
#define VP_TESTS_SUPPORT_HEAP_CONTROL_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/aligned_alloc.h"

namespace vptest {

class HeapControl {
public:
    HeapControl() {
        Reset();
        vp::SetHeapRequestHook(&HeapControl::Hook);
    }
    ~HeapControl() {
        vp::SetHeapRequestHook(nullptr);
        Reset();
    }
    HeapControl(const HeapControl&) = delete;
    HeapControl& operator=(const HeapControl&) = delete;

    // Every request is granted again and the counts start from zero.
    static void Reset() {
        State& s = state();
        s.requests = 0;
        s.refused = 0;
        s.failFirst = 0;
        s.failLast = 0;
        s.failAbove = UINT64_MAX;
        std::lock_guard<std::mutex> g(s.sizesMutex);
        s.sizes.clear();
    }

    // Requests number `first` to `last` (counted from 1 since the last Reset) fail.
    static void FailRequests(uint64_t first, uint64_t last) {
        state().failFirst = first;
        state().failLast = last;
    }
    // Every request from number `first` on fails, until the next FailRequests or Reset.
    static void FailFrom(uint64_t first) { FailRequests(first, UINT64_MAX); }
    // Requests of more than `bytes` fail (they are still counted and recorded).
    static void FailAbove(uint64_t bytes) { state().failAbove = bytes; }

    static uint64_t requests() { return state().requests; }
    static uint64_t refused() { return state().refused; }
    // Sizes of every request since the last Reset, granted or not, in order.
    static std::vector<uint64_t> sizes() {
        std::lock_guard<std::mutex> g(state().sizesMutex);
        return state().sizes;
    }

private:
    struct State {
        std::atomic<uint64_t> requests{0}, refused{0};
        std::atomic<uint64_t> failFirst{0}, failLast{0}, failAbove{UINT64_MAX};
        std::mutex sizesMutex;
        std::vector<uint64_t> sizes;
    };
    static State& state() {
        static State s;
        return s;
    }

    static bool Hook(uint64_t size) {
        State& s = state();
        const uint64_t n = ++s.requests;
        {
            std::lock_guard<std::mutex> g(s.sizesMutex);
            s.sizes.push_back(size);
        }
        const bool fail = (n >= s.failFirst && n <= s.failLast && s.failFirst != 0) || size > s.failAbove;
        if (fail) ++s.refused;
        return !fail;
    }
};

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_HEAP_CONTROL_H
