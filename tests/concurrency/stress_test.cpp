// SPDX-License-Identifier: MIT
// Stress under threads, for every mode. Several host threads drive one processor at once
// (frames, mode, size, field order and output rate changes, FreeBuffers and
// AllocateBuffers, property reads, format tags): every frame must be one that some mode
// at some size and setting gives for that source, or be refused untouched. Several processors on several threads must give
// exactly the frames each gives when run alone. The ThreadSanitizer build must see no
// data race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>
#include <vector>

#include "host_threads.h"
#include "interface/VideoProcessor.h"

namespace {

constexpr int kMaxW = 64, kMaxH = 16, kPitch = 2 * kMaxW + 32;
constexpr uint8_t kFill = 0xAA;
const int kSizes[][2] = {{64, 16}, {48, 12}, {40, 9}};
const int32_t kModes[] = {DI_MODE_BYPASS,         DI_MODE_WEAVE,           DI_MODE_LINE_INTERPOLATE, DI_MODE_BLEND,
                          DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE, DI_MODE_PIXEL_ADAPTIVE, DI_MODE_MOTION_COMPENSATED};

using Frame = std::vector<uint8_t>;

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};
using Processor = std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter>;

uint64_t Hash(const Frame& f) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : f) h = (h ^ b) * 1099511628211ull;
    return h;
}

Frame RandomFrame(uint32_t seed) {
    Frame f(static_cast<size_t>(kPitch) * kMaxH);
    std::mt19937 rng(seed);
    for (auto& b : f) b = static_cast<uint8_t>(rng());
    return f;
}

int32_t ProcessInto(CPelkBaseVideoProcessor* p, const Frame& src, Frame& dst) {
    std::fill(dst.begin(), dst.end(), kFill);
    return p->ProcessFrame(src.data(), dst.data(), kPitch, kPitch);
}

// Every frame that a processor gives for a source that never changes: with the same
// source frame after frame, the output of each mode at each size depends only on how
// many frames it has seen since its last reset and on which of its buffers it holds.
std::unordered_set<uint64_t> WholeFramesFor(const Frame& src) {
    std::unordered_set<uint64_t> allowed;
    Frame dst(src.size());
    for (int32_t mode : kModes) {
        for (const auto& s : kSizes) {
            for (int32_t order = DI_FIELD_ORDER_AS_MODE; order <= DI_FIELD_ORDER_BOTTOM_FIRST; ++order) {
                for (int32_t rate = DI_OUTPUT_RATE_FRAME; rate <= DI_OUTPUT_RATE_FIELD; ++rate) {
                    Processor p(CreateVideoProcessor());
                    p->SetFrameSize(s[0], s[1]);
                    p->SetProperty(DI_PROP_MODE, &mode);
                    p->SetProperty(DI_PROP_FIELD_ORDER, &order);
                    p->SetProperty(DI_PROP_OUTPUT_RATE, &rate);
                    // Four frames of each stream.
                    auto frames = [&] {
                        for (int i = 0; i < 4 * (rate + 1); ++i) {
                            if (ProcessInto(p.get(), src, dst) == DI_S_OK) allowed.insert(Hash(dst));
                        }
                    };
                    frames();
                    p->FreeBuffers();
                    frames();
                    p->AllocateBuffers();
                    frames();
                }
            }
        }
    }
    return allowed;
}

// Host threads on one processor see whole frames in every mode.
TEST(Stress, SharedProcessor) {
    const Frame src = RandomFrame(1234);
    const std::unordered_set<uint64_t> allowed = WholeFramesFor(src);
    Frame untouched(src.size(), kFill);
    const uint64_t untouchedHash = Hash(untouched);

    Processor p(CreateVideoProcessor());
    ASSERT_NE(nullptr, p);
    p->SetFrameSize(kSizes[0][0], kSizes[0][1]);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0}, badFrames{0}, badResults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            Frame dst(src.size());
            while (!stop.load()) {
                const int32_t r = ProcessInto(p.get(), src, dst);
                const uint64_t h = Hash(dst);
                if (r == DI_S_OK) {
                    if (allowed.count(h) == 0) ++badFrames;
                } else if (r == DI_E_POINTER) {
                    if (h != untouchedHash) ++badFrames;
                } else {
                    ++badResults;
                }
                ++frames;
            }
        });
    }
    threads.emplace_back([&] {
        std::mt19937 rng(99);
        // Until both enough changes and enough frames have happened, whatever the
        // scheduler does.
        for (int i = 0; i < 200000 && (i < 5000 || frames.load() < 20000); ++i) {
            switch (rng() % 8) {
                case 0: {
                    const int32_t m = DI_MODE_BYPASS + static_cast<int32_t>(rng() % 9);  // 0x20000008 is invalid
                    const int32_t expected = m <= DI_MODE_MOTION_COMPENSATED ? DI_S_OK : DI_S_FALSE;
                    if (p->SetProperty(DI_PROP_MODE, &m) != expected) ++badResults;
                    break;
                }
                case 1: {
                    const auto& s = kSizes[rng() % 3];
                    p->SetFrameSize(s[0], s[1]);
                    break;
                }
                case 2:
                    if (p->FreeBuffers() != DI_S_OK) ++badResults;
                    break;
                case 3:
                    if (p->AllocateBuffers() != DI_S_OK) ++badResults;
                    break;
                case 4: {
                    const int32_t order = static_cast<int32_t>(rng() % 4);  // 3 is invalid
                    if (p->SetProperty(DI_PROP_FIELD_ORDER, &order) != (order < 3 ? DI_S_OK : DI_S_FALSE)) {
                        ++badResults;
                    }
                    break;
                }
                case 5: {
                    const int32_t rate = static_cast<int32_t>(rng() % 2);
                    if (p->SetProperty(DI_PROP_OUTPUT_RATE, &rate) != DI_S_OK) ++badResults;
                    break;
                }
                default:
                    // A pause lets the stateful modes reach their steady state.
                    for (int k = 0; k < 20; ++k) std::this_thread::yield();
                    break;
            }
        }
        stop.store(true);
    });
    threads.emplace_back([&] { vptest::ReadPropertiesUntil(p.get(), stop, DI_MODE_MOTION_COMPENSATED, badResults); });
    for (auto& th : threads) th.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(0, badResults.load());
    EXPECT_EQ(0, badFrames.load()) << "of " << frames.load() << " frames";
    p->FreeBuffers();
}

// One processor's stream: its own mode, field order and output rate, its own frames, a
// size change, a FreeBuffers and source pitches that change within a reset. Returns a
// hash of every output.
std::vector<uint64_t> RunStream(int32_t mode, int32_t order, int32_t rate, uint32_t seed) {
    std::vector<Frame> sources;
    for (uint32_t i = 0; i < 4; ++i) sources.push_back(RandomFrame(seed * 16 + i));
    // Two frames that differ in a few bytes only, so that still areas occur.
    sources.push_back(sources[0]);
    sources.back()[7] ^= 1;
    Processor p(CreateVideoProcessor());
    p->SetFrameSize(64, 16);
    p->SetProperty(DI_PROP_MODE, &mode);
    p->SetProperty(DI_PROP_FIELD_ORDER, &order);
    p->SetProperty(DI_PROP_OUTPUT_RATE, &rate);
    std::vector<uint64_t> out;
    Frame dst(sources[0].size());
    for (int i = 0; i < 60; ++i) {
        if (i == 25) p->SetFrameSize(48, 12);
        if (i == 40) p->FreeBuffers();
        if (i == 50) p->SetProperty(DI_PROP_MODE, &mode);
        const Frame& src = sources[static_cast<size_t>((i >> rate) * 3) % sources.size()];
        std::fill(dst.begin(), dst.end(), kFill);
        const int pitch = (i % 7 == 3) ? kPitch - 16 : kPitch;
        const int32_t r = p->ProcessFrame(src.data(), dst.data(), pitch, kPitch);
        out.push_back(Hash(dst) ^ static_cast<uint32_t>(r));
    }
    p->FreeBuffers();
    return out;
}

// Processors on separate threads give the frames they give alone.
TEST(Stress, SeparateProcessors) {
    struct Job {
        int32_t mode, order, rate;
        uint32_t seed;
    };
    std::vector<Job> jobs;
    for (int32_t mode : kModes) {
        const uint32_t seed = static_cast<uint32_t>(mode & 0xF);
        jobs.push_back({mode, DI_FIELD_ORDER_AS_MODE, DI_OUTPUT_RATE_FRAME, seed});
        jobs.push_back({mode, DI_FIELD_ORDER_AS_MODE, DI_OUTPUT_RATE_FRAME, seed + 100});
        jobs.push_back({mode, DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FIELD, seed + 200});
    }
    std::vector<std::vector<uint64_t>> alone;
    for (const Job& j : jobs) alone.push_back(RunStream(j.mode, j.order, j.rate, j.seed));

    for (int round = 0; round < 4; ++round) {
        std::vector<std::vector<uint64_t>> together(jobs.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < jobs.size(); ++i) {
            threads.emplace_back(
                [&, i] { together[i] = RunStream(jobs[i].mode, jobs[i].order, jobs[i].rate, jobs[i].seed); });
        }
        for (auto& th : threads) th.join();
        for (size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(alone[i], together[i]) << "mode 0x" << std::hex << jobs[i].mode << std::dec << " order "
                                             << jobs[i].order << " rate " << jobs[i].rate << " seed " << jobs[i].seed
                                             << ", round " << round;
        }
    }
}

}  // namespace
