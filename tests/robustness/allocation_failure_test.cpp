// SPDX-License-Identifier: MIT
// Heap exhaustion at every point of a stream, in every mode: the n-th heap request of
// the library fails (alone, or with every request after it in the same host call).
// Every call must give a documented result, a refused frame must leave the destination
// and the frame count as they were, nothing may leak (the sanitizer build checks), and
// once memory is back the processor must give exactly the frames that a processor that
// never failed gives for the frames it accepted. Also with a field order set and at field
// rate, where a refused call is not one of the pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guarded_frame.h"
#include "heap_control.h"
#include "processor_access.h"
#include "stream_support.h"

namespace {

using vptest::GuardedFrame;
using vptest::HeapControl;

enum class Op { kSize, kMode, kProperty, kFrame, kFree, kAllocate };

struct Step {
    Op op;
    int a = 0;  // width, mode, property id or frame content index
    int b = 0;  // height, property value or extra source pitch bytes
};

// Size changes (to an odd height too), a mode reset, FreeBuffers and AllocateBuffers
// between frames, and source pitches that change within a reset. At field rate every
// frame comes twice.
std::vector<Step> HostStream(int32_t mode, const vptest::FieldSetting& setting) {
    const std::vector<Step> frames = {{Op::kSize, 64, 16},
                                      {Op::kMode, mode},
                                      {Op::kProperty, DI_PROP_FIELD_ORDER, setting.order},
                                      {Op::kProperty, DI_PROP_OUTPUT_RATE, setting.rate},
                                      {Op::kFrame, 0, 0},
                                      {Op::kFrame, 1, 32},
                                      {Op::kFrame, 2, 0},
                                      {Op::kFrame, 3, 0},
                                      {Op::kSize, 96, 13},
                                      {Op::kFrame, 4, 0},
                                      {Op::kFrame, 5, 48},
                                      {Op::kFrame, 6, 0},
                                      {Op::kFree},
                                      {Op::kFrame, 7, 0},
                                      {Op::kFrame, 8, 0},
                                      {Op::kAllocate},
                                      {Op::kFrame, 9, 0},
                                      {Op::kFrame, 10, 16},
                                      {Op::kMode, mode},
                                      {Op::kFrame, 11, 0},
                                      {Op::kFrame, 12, 0},
                                      {Op::kFrame, 13, 0}};
    std::vector<Step> steps;
    for (const Step& s : frames) {
        steps.push_back(s);
        if (s.op == Op::kFrame && setting.rate == DI_OUTPUT_RATE_FIELD) steps.push_back(s);
    }
    return steps;
}

// Frames counted by both streams.
int32_t FramesCounted(const CPelkDeinterlaceInspector& in) { return in.stream(0).frameCount + in.stream(1).frameCount; }

struct FrameOutcome {
    int32_t result = -1;  // -1: not processed
    std::vector<uint8_t> output;
};

struct RunResult {
    bool created = false;
    std::vector<FrameOutcome> frames;     // one per frame step
    std::vector<uint64_t> requestsAfter;  // heap requests counted after each step
    std::string violations;               // broken invariants, one per line
};

// Runs the stream on a new processor. With `include`, frame i is only handed over when
// include[i] is true (the reference run replays the frames a failing run accepted).
RunResult RunStream(const std::vector<Step>& steps, const std::vector<bool>* include) {
    RunResult run;
    vptest::Processor p(CreateVideoProcessor());
    run.created = p != nullptr;
    if (!p) return run;
    CPelkDeinterlaceInspector in(p.get());
    int w = 0, h = 0;
    size_t frameIndex = 0;
    for (const Step& s : steps) {
        switch (s.op) {
            case Op::kSize:
                p->SetFrameSize(s.a, s.b);
                w = s.a;
                h = s.b;
                break;
            case Op::kMode:
                if (vptest::SetMode(p.get(), s.a) != DI_S_OK) run.violations += "mode refused\n";
                break;
            case Op::kProperty:
                if (p->SetProperty(s.a, &s.b) != DI_S_OK) run.violations += "property refused\n";
                break;
            case Op::kFree:
                if (p->FreeBuffers() != DI_S_OK) run.violations += "FreeBuffers result\n";
                if (FramesCounted(in) != 0) run.violations += "FreeBuffers kept the frame count\n";
                break;
            case Op::kAllocate:
                if (p->AllocateBuffers() != DI_S_OK) run.violations += "AllocateBuffers result\n";
                break;
            case Op::kFrame: {
                FrameOutcome outcome;
                if (include == nullptr || (*include)[frameIndex]) {
                    GuardedFrame src(w, h, 2 * w + s.b), dst(w, h, 2 * w + 16);
                    vptest::FillStreamFrame(src, s.a);
                    const auto srcBefore = src.Snapshot(), dstBefore = dst.Snapshot();
                    const int32_t countBefore = FramesCounted(in);
                    outcome.result = p->ProcessFrame(src.base(), dst.base(), src.pitch(), dst.pitch());
                    outcome.output = dst.Snapshot();
                    const std::string where = "frame " + std::to_string(frameIndex) + ": ";
                    if (outcome.result != DI_S_OK && outcome.result != DI_E_POINTER) {
                        run.violations += where + "result " + std::to_string(outcome.result) + "\n";
                    }
                    if (outcome.result == DI_E_POINTER) {
                        if (outcome.output != dstBefore) run.violations += where + "refused but wrote\n";
                        if (FramesCounted(in) != countBefore) run.violations += where + "refused but counted\n";
                    }
                    if (src.Snapshot() != srcBefore) run.violations += where + "source changed\n";
                }
                run.frames.push_back(std::move(outcome));
                ++frameIndex;
                break;
            }
        }
        run.requestsAfter.push_back(HeapControl::requests());
    }
    return run;
}

// Checks one failing run against a reference that replays the frames it accepted.
// `settled` calls at the end find memory back.
void CheckFailingRun(const std::vector<Step>& steps, const RunResult& failing, size_t settled,
                     const std::string& what) {
    EXPECT_EQ("", failing.violations) << what;
    std::vector<bool> accepted;
    for (const FrameOutcome& f : failing.frames) accepted.push_back(f.result == DI_S_OK);
    // The stream ends with a reset and three frames: memory is back by then.
    for (size_t i = accepted.size() - settled; i < accepted.size(); ++i) {
        EXPECT_TRUE(accepted[i]) << what << ": frame " << i << " refused after memory came back";
    }
    HeapControl::Reset();
    const RunResult reference = RunStream(steps, &accepted);
    ASSERT_TRUE(reference.created);
    for (size_t i = 0; i < accepted.size(); ++i) {
        if (!accepted[i]) continue;
        EXPECT_EQ(DI_S_OK, reference.frames[i].result) << what << ": frame " << i;
        EXPECT_TRUE(reference.frames[i].output == failing.frames[i].output)
            << what << ": frame " << i << " differs from the frame a processor that never failed gives";
    }
}

// Every heap request of a stream may fail in every mode.
TEST(AllocationFailure, AnyRequestMayFail) {
    HeapControl heap;
    for (const vptest::FieldSetting& setting : vptest::kFieldSettings) {
        for (int32_t mode : vptest::kAllModes) {
            const std::vector<Step> steps = HostStream(mode, setting);
            const std::string name = vptest::ModeName(mode) + setting.name;
            HeapControl::Reset();
            const RunResult clean = RunStream(steps, nullptr);
            ASSERT_TRUE(clean.created);
            ASSERT_EQ("", clean.violations) << name;
            for (const FrameOutcome& f : clean.frames) ASSERT_EQ(DI_S_OK, f.result) << name;
            const uint64_t total = clean.requestsAfter.back();
            // The processor object, and the buffers of a mode with history, come from the heap.
            if (vptest::IsStatefulMode(mode)) {
                ASSERT_GT(total, 1u) << name;
            } else {
                ASSERT_EQ(1u, total) << name << ": a mode without history holds no buffer";
            }

            for (uint64_t n = 1; n <= total; ++n) {
                // The last request of the host call that makes request n in a clean run.
                uint64_t endOfCall = total;
                for (uint64_t after : clean.requestsAfter) {
                    if (after >= n) {
                        endOfCall = after;
                        break;
                    }
                }
                for (const uint64_t last : {n, endOfCall}) {
                    const std::string what = name + ", requests " + std::to_string(n) + " to " + std::to_string(last) +
                                             " of " + std::to_string(total) + " fail";
                    HeapControl::Reset();
                    HeapControl::FailRequests(n, last);
                    const RunResult failing = RunStream(steps, nullptr);
                    if (!failing.created) {
                        EXPECT_EQ(1u, n) << what << ": only the first request is the processor object";
                        continue;
                    }
                    EXPECT_GT(HeapControl::refused(), 0u) << what;
                    // The last two frames (pairs at field rate) find memory back.
                    CheckFailingRun(steps, failing, setting.rate == DI_OUTPUT_RATE_FIELD ? 4 : 2, what);
                }
            }
        }
    }
}

// Exhausted heap refuses every stateful frame until memory is back.
TEST(AllocationFailure, ExhaustedHeap) {
    // With the heap refusing everything, a stateful mode cannot keep its history: every
    // frame is refused with the destination untouched. The same processor then runs
    // normally, from a first frame, once the heap grants requests again.
    HeapControl heap;
    for (int32_t mode : vptest::kAllModes) {
        if (!vptest::IsStatefulMode(mode)) continue;
        vptest::Processor p(CreateVideoProcessor());
        vptest::Processor reference(CreateVideoProcessor());
        ASSERT_TRUE(p && reference);
        CPelkDeinterlaceInspector in(p.get());
        HeapControl::FailFrom(1);
        p->SetFrameSize(64, 16);
        vptest::SetMode(p.get(), mode);
        EXPECT_TRUE(in.HoldsNoBuffer());
        for (int i = 0; i < 3; ++i) {
            GuardedFrame src(64, 16, 128), dst(64, 16, 128);
            vptest::FillStreamFrame(src, i);
            const auto before = dst.Snapshot();
            EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(src.base(), dst.base(), 128, 128)) << vptest::ModeName(mode);
            EXPECT_EQ("", vptest::DescribeChange(before, dst)) << vptest::ModeName(mode);
            EXPECT_EQ(0, in.frameCount());
        }
        HeapControl::Reset();
        // Memory is back; the pixel mode's AllocateBuffers buffers come with a reset.
        vptest::SetMode(p.get(), mode);
        reference->SetFrameSize(64, 16);
        vptest::SetMode(reference.get(), mode);
        for (int i = 0; i < 5; ++i) {
            GuardedFrame src(64, 16, 128), a(64, 16, 128), b(64, 16, 128);
            vptest::FillStreamFrame(src, i);
            EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), a.base(), 128, 128));
            EXPECT_EQ(DI_S_OK, reference->ProcessFrame(src.base(), b.base(), 128, 128));
            EXPECT_EQ("", vptest::DescribeDifference(b, a)) << vptest::ModeName(mode) << " frame " << i;
        }
    }
}

}  // namespace
