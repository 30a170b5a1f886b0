// SPDX-License-Identifier: MIT
// Several host threads on one processor at once: frames, size, mode, field order and
// output rate changes, property reads and format tags, with and without slice workers. Every frame must be the whole output of one mode at
// one size (or untouched), every result code one the interface documents, and the
// sanitizer build must see no data race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "cpu_mask.h"
#include "host_threads.h"
#include "interface/VideoProcessor.h"

namespace {

constexpr int kMaxW = 48, kMaxH = 12, kPitch = 2 * kMaxW;
const int kSizes[][2] = {{48, 12}, {32, 8}};
const int32_t kStatelessModes[] = {DI_MODE_BYPASS, DI_MODE_WEAVE, DI_MODE_LINE_INTERPOLATE, DI_MODE_BLEND};

using Frame = std::vector<uint8_t>;

// Output of `mode` at size w x h into a frame prefilled with `fill`; `upsideDown` for the
// line interpolation keeping the bottom field (the heights here are even).
Frame Expected(int32_t mode, int w, int h, const Frame& src, uint8_t fill, bool upsideDown = false) {
    Frame out(kPitch * kMaxH, fill);
    const vp::KernelTable k = vptest::BestKernelTable();
    const vp::KernelFn fn =
        mode == DI_MODE_LINE_INTERPOLATE ? k.lineInterpolate : (mode == DI_MODE_BLEND ? k.blend : k.frameCopy);
    const ptrdiff_t last = upsideDown ? static_cast<ptrdiff_t>(h - 1) * kPitch : 0;
    fn(src.data() + last, out.data() + last, w, h, upsideDown ? -kPitch : kPitch, upsideDown ? -kPitch : kPitch);
    return out;
}

// Host threads on one processor see only whole frames.
TEST(Concurrency, WholeFrames) {
    CPelkBaseVideoProcessor* p = CreateVideoProcessor();
    ASSERT_NE(nullptr, p);
    p->SetFrameSize(kSizes[0][0], kSizes[0][1]);
    Frame src(kPitch * kMaxH);
    std::mt19937 rng(7);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    constexpr uint8_t kFill = 0xAA;
    std::vector<Frame> allowed;
    for (int32_t m : kStatelessModes) {
        for (const auto& s : kSizes) allowed.push_back(Expected(m, s[0], s[1], src, kFill));
    }
    for (const auto& s : kSizes) allowed.push_back(Expected(DI_MODE_LINE_INTERPOLATE, s[0], s[1], src, kFill, true));

    std::atomic<bool> stop{false};
    std::atomic<int> badFrames{0}, badResults{0}, frames{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            Frame dst(kPitch * kMaxH);
            while (!stop.load()) {
                std::fill(dst.begin(), dst.end(), kFill);
                const int32_t r = p->ProcessFrame(src.data(), dst.data(), kPitch, kPitch);
                if (r != DI_S_OK) ++badResults;
                bool match = false;
                for (const Frame& a : allowed) match = match || a == dst;
                if (!match) ++badFrames;
                ++frames;
                (void)t;
            }
        });
    }
    threads.emplace_back([&] {
        std::mt19937 r(11);
        // Until both enough changes and enough frames have happened, whatever the
        // scheduler does: on a loaded machine the changes alone may end before a frame.
        for (int i = 0; i < 2000000 && (i < 20000 || frames.load() < 200); ++i) {
            const int32_t m = kStatelessModes[r() % 4];
            if (p->SetProperty(DI_PROP_MODE, &m) != DI_S_OK) ++badResults;
            const auto& s = kSizes[r() % 2];
            p->SetFrameSize(s[0], s[1]);
            const int32_t order = static_cast<int32_t>(r() % 3), rate = static_cast<int32_t>(r() % 2);
            if (i % 3 == 0 && p->SetProperty(DI_PROP_FIELD_ORDER, &order) != DI_S_OK) ++badResults;
            if (i % 5 == 0 && p->SetProperty(DI_PROP_OUTPUT_RATE, &rate) != DI_S_OK) ++badResults;
            if (i % 7 == 0) p->FreeBuffers();
            if (i % 11 == 0 && p->AllocateBuffers() != DI_S_OK) ++badResults;
        }
        stop.store(true);
    });
    threads.emplace_back([&] { vptest::ReadPropertiesUntil(p, stop, DI_MODE_BLEND, badResults); });
    for (auto& th : threads) th.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(0, badResults.load());
    EXPECT_EQ(0, badFrames.load());

    // After the storm the processor still follows its last settings exactly.
    const int32_t blend = DI_MODE_BLEND;
    ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &blend));
    p->SetFrameSize(kSizes[1][0], kSizes[1][1]);
    Frame dst(kPitch * kMaxH, kFill);
    ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.data(), dst.data(), kPitch, kPitch));
    EXPECT_EQ(Expected(DI_MODE_BLEND, kSizes[1][0], kSizes[1][1], src, kFill), dst);
    p->FreeBuffers();
    delete p;
}

// Stateful modes under concurrent resets never fault.
TEST(Concurrency, ConcurrentResets) {
    // Results may be any documented code; what matters is no fault, no race and whole
    // buffers, with the stateful modes allocating and releasing while others reset.
    CPelkBaseVideoProcessor* p = CreateVideoProcessor();
    ASSERT_NE(nullptr, p);
    p->SetFrameSize(kSizes[0][0], kSizes[0][1]);
    std::atomic<bool> stop{false};
    std::atomic<int> badResults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            Frame src(kPitch * kMaxH, static_cast<uint8_t>(t * 40)), dst(kPitch * kMaxH);
            int n = 0;
            while (!stop.load()) {
                src[static_cast<size_t>(n++ % src.size())] ^= 0x5A;
                const int32_t r = p->ProcessFrame(src.data(), dst.data(), kPitch, kPitch);
                if (r != DI_S_OK && r != DI_E_POINTER) ++badResults;
            }
        });
    }
    threads.emplace_back([&] {
        const int32_t modes[] = {DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE, DI_MODE_PIXEL_ADAPTIVE,
                                 DI_MODE_LINE_INTERPOLATE, DI_MODE_MOTION_COMPENSATED};
        for (int i = 0; i < 5000; ++i) {
            p->SetProperty(DI_PROP_MODE, &modes[i % 5]);
            p->SetFrameSize(kSizes[(i / 4) % 2][0], kSizes[(i / 4) % 2][1]);
            // Both streams at field rate, turned over or not, while the others reset.
            const int32_t order = (i / 8) % 3, rate = (i / 24) % 2;
            if (i % 8 == 0) p->SetProperty(DI_PROP_FIELD_ORDER, &order);
            if (i % 24 == 0) p->SetProperty(DI_PROP_OUTPUT_RATE, &rate);
            // The other packing's kernels while frames run.
            const int32_t packing = (i / 6) % 2;
            if (i % 6 == 0) p->SetProperty(DI_PROP_PACKING, &packing);
            if (i % 5 == 0) p->FreeBuffers();
            p->SetFormatTag(i);
        }
        stop.store(true);
    });
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, badResults.load());
    p->FreeBuffers();
    delete p;
}

// Slice workers under host threads: frames large enough to be cut in slices while the
// count, the mode and the buffers change from another thread, and a processor destroyed
// with its workers running. The thread sanitizer build sees every access of the workers.
TEST(Concurrency, SliceWorkersUnderHostThreads) {
    constexpr int w = 64, h = 72, pitch = 2 * w;
    CPelkBaseVideoProcessor* p = CreateVideoProcessor();
    ASSERT_NE(nullptr, p);
    p->SetFrameSize(w, h);
    std::atomic<bool> stop{false};
    std::atomic<int> badResults{0}, frames{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            Frame src(pitch * h, static_cast<uint8_t>(t * 70)), dst(pitch * h);
            int n = 0;
            while (!stop.load()) {
                src[static_cast<size_t>(n++ * 131) % src.size()] ^= 0x3C;
                const int32_t r = p->ProcessFrame(src.data(), dst.data(), pitch, pitch);
                if (r != DI_S_OK && r != DI_E_POINTER) ++badResults;
                ++frames;
            }
        });
    }
    threads.emplace_back([&] {
        const int32_t modes[] = {DI_MODE_PLANAR_ADAPTIVE, DI_MODE_MOTION_COMPENSATED, DI_MODE_BLOCK_ADAPTIVE,
                                 DI_MODE_PIXEL_ADAPTIVE, DI_MODE_BLEND};
        const int32_t counts[] = {3, 1, 0, 4};
        // Until frames have been processed too, so that a loaded machine cannot end it first.
        for (int i = 0; (i < 600 || frames.load() == 0) && badResults.load() == 0; ++i) {
            if (i % 2 == 0 && p->SetProperty(DI_PROP_THREADS, &counts[(i / 2) % 4]) != DI_S_OK) ++badResults;
            if (i % 5 == 0) p->SetProperty(DI_PROP_MODE, &modes[(i / 5) % 5]);
            if (i % 9 == 0) p->FreeBuffers();
            int32_t v = -1;
            if (p->GetProperty(DI_PROP_THREADS, &v) != DI_S_OK || v < 0 || v > DI_MAX_THREADS) ++badResults;
            std::this_thread::yield();
        }
        stop.store(true);
    });
    for (auto& th : threads) th.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(0, badResults.load());
    delete p;
}

}  // namespace
