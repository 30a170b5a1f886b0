// Helpers for tests that drive a stateful mode through the processor: an owned
// processor set to a mode, the ways a host restarts a stream, and a heap that refuses
// every request after a number of grants.
#ifndef VP_TESTS_SUPPORT_MODE_HARNESS_H
#define VP_TESTS_SUPPORT_MODE_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/aligned_alloc.h"
#include "interface/VideoProcessor.h"

namespace vptest {

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};
using Processor = std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter>;

// A new processor of width x height in `mode`.
inline Processor NewModeProcessor(int32_t mode, int width, int height) {
    Processor p(CreateVideoProcessor());
    p->SetFrameSize(width, height);
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &mode));
    return p;
}

// Each way a host restarts the stream of a processor of width x height in `mode`.
using HostReset = std::pair<const char*, std::function<void(CPelkBaseVideoProcessor*)>>;
inline std::vector<HostReset> HostResets(int32_t mode, int width, int height) {
    return {
        {"mode set again", [mode](CPelkBaseVideoProcessor* p) { p->SetProperty(DI_PROP_MODE, &mode); }},
        {"new size",
         [width, height](CPelkBaseVideoProcessor* p) {
             p->SetFrameSize(width, height + 2);
             p->SetFrameSize(width, height);
         }},
        {"FreeBuffers", [](CPelkBaseVideoProcessor* p) { p->FreeBuffers(); }},
        {"FreeBuffers and AllocateBuffers",
         [](CPelkBaseVideoProcessor* p) {
             p->FreeBuffers();
             p->AllocateBuffers();
         }},
    };
}

// While it lives, the library's heap grants `allowed` requests and refuses the rest.
class LimitHeap {
public:
    explicit LimitHeap(int allowed) {
        Allowed() = allowed;
        vp::SetHeapRequestHook([](uint64_t) { return Allowed()-- > 0; });
    }
    ~LimitHeap() { vp::SetHeapRequestHook(nullptr); }
    LimitHeap(const LimitHeap&) = delete;
    LimitHeap& operator=(const LimitHeap&) = delete;

private:
    static int& Allowed() {
        static int allowed = 0;
        return allowed;
    }
};

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_MODE_HARNESS_H
