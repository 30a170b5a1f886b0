// SPDX-License-Identifier: MIT
// Random host calls from several threads on shared processors while slice workers run:
// every mode, sizes from tiny and odd to ones cut in many slices, both packings, field
// orders and rates, thread counts 0 to 7, FreeBuffers and AllocateBuffers, pitches
// padded, negative and in place, processors destroyed and created with workers running.
// Every call must give a documented result and leave the bytes between the lines and
// around the frames alone; the ThreadSanitizer build must see no data race. The run
// lasts VP_STRESS_SECONDS seconds (default 2), so that a long campaign is the same test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "interface/VideoProcessor.h"
#include "test_seed.h"

namespace {

const int kSizes[][2] = {{2, 1}, {16, 3}, {18, 7}, {32, 6}, {40, 9}, {64, 72}, {96, 130}, {256, 64}, {720, 40}};
const int32_t kThreadCounts[] = {0, 1, 2, 3, 7};
constexpr int kGuard = 64;  // bytes checked before and after each frame's lines
constexpr uint8_t kGuardByte = 0xC3;

double Seconds() {
    const char* env = std::getenv("VP_STRESS_SECONDS");
    const double s = env != nullptr ? std::atof(env) : 0.0;
    return s > 0 ? s : 2.0;
}

// Frames are as large as the largest size: another thread may change the processor's
// size at any moment, and every size must fit the frame handed over. Each frame has its
// own pitch (padded, negative or not) inside a buffer with guard bytes around its lines
// and between them.
constexpr int kMaxLineBytes = 2 * 720, kMaxHeight = 130;

class Frame {
public:
    Frame(int pad, bool bottomUp, std::mt19937& rng)
        : pitch_(kMaxLineBytes + pad), bottomUp_(bottomUp),
          bytes_(2 * kGuard + static_cast<size_t>(pitch_) * kMaxHeight, kGuardByte) {
        const uint8_t fill = static_cast<uint8_t>(rng());
        for (int r = 0; r < kMaxHeight; ++r) {
            uint8_t* line = Line(r);
            std::memset(line, fill, kMaxLineBytes);
            for (int i = 0; i < 8; ++i) line[rng() % kMaxLineBytes] = static_cast<uint8_t>(rng());
        }
    }
    uint8_t* base() { return Line(0); }
    int pitch() const { return bottomUp_ ? -pitch_ : pitch_; }
    // True when no byte outside the lines changed.
    bool GuardsKept() const {
        for (size_t i = 0; i < bytes_.size(); ++i) {
            const size_t inFrame = i - kGuard;
            const bool line = i >= kGuard && inFrame < static_cast<size_t>(pitch_) * kMaxHeight &&
                              static_cast<int>(inFrame % pitch_) < kMaxLineBytes;
            if (!line && bytes_[i] != kGuardByte) return false;
        }
        return true;
    }

private:
    uint8_t* Line(int r) {
        const int row = bottomUp_ ? kMaxHeight - 1 - r : r;
        return bytes_.data() + kGuard + static_cast<size_t>(row) * pitch_;
    }
    int pitch_;
    bool bottomUp_;
    std::vector<uint8_t> bytes_;
};

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};
using Processor = std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter>;

// The processors the threads share. A slot is replaced by a new processor now and then;
// a thread holds a slot's processor through a shared pointer, so the old one is deleted
// once no call is using it (its workers may still be running when the last call ends).
class Slots {
public:
    explicit Slots(int n) : slots_(n) {
        for (auto& s : slots_) s = New();
    }
    std::shared_ptr<CPelkBaseVideoProcessor> Get(int i) {
        std::lock_guard<std::mutex> lock(mutex_);
        return slots_[i];
    }
    void Replace(int i) {
        std::shared_ptr<CPelkBaseVideoProcessor> fresh = New();
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[i] = std::move(fresh);
    }
    int size() const { return static_cast<int>(slots_.size()); }

private:
    static std::shared_ptr<CPelkBaseVideoProcessor> New() {
        return std::shared_ptr<CPelkBaseVideoProcessor>(CreateVideoProcessor(), ProcessorDeleter());
    }
    std::mutex mutex_;
    std::vector<std::shared_ptr<CPelkBaseVideoProcessor>> slots_;
};

// One random call on `p`; false when its result is not one the interface documents for it
// or it wrote outside a frame's lines.
bool RandomCall(CPelkBaseVideoProcessor* p, std::mt19937& rng) {
    const int op = static_cast<int>(rng() % 16);
    int32_t v = 0;
    switch (op) {
        case 0: {
            const auto& s = kSizes[rng() % (sizeof kSizes / sizeof kSizes[0])];
            p->SetFrameSize(s[0], s[1]);
            return true;
        }
        case 1:
            v = DI_MODE_BYPASS + static_cast<int32_t>(rng() % 8);
            return p->SetProperty(DI_PROP_MODE, &v) == DI_S_OK;
        case 2:
            v = static_cast<int32_t>(rng() % 3);
            return p->SetProperty(DI_PROP_FIELD_ORDER, &v) == DI_S_OK;
        case 3:
            v = static_cast<int32_t>(rng() % 2);
            return p->SetProperty(DI_PROP_OUTPUT_RATE, &v) == DI_S_OK;
        case 4:
            v = static_cast<int32_t>(rng() % 2);
            return p->SetProperty(DI_PROP_PACKING, &v) == DI_S_OK;
        case 5:
            v = kThreadCounts[rng() % 5];
            return p->SetProperty(DI_PROP_THREADS, &v) == DI_S_OK;
        case 6: return p->FreeBuffers() == DI_S_OK;
        case 7: return p->AllocateBuffers() == DI_S_OK;
        case 8: {
            const int32_t id = DI_PROP_MODE + static_cast<int32_t>(rng() % 8);
            v = -1;
            return p->GetProperty(id, &v) == DI_S_OK && v >= 0;
        }
        default: break;
    }
    const bool inPlace = rng() % 4 == 0;
    Frame src(static_cast<int>(rng() % 3) * 16 + static_cast<int>(rng() % 2) * 6, rng() % 3 == 0, rng);
    Frame dst(static_cast<int>(rng() % 3) * 16, rng() % 3 == 0, rng);
    const int32_t r = inPlace ? p->ProcessFrame(src.base(), src.base(), src.pitch(), src.pitch())
                              : p->ProcessFrame(src.base(), dst.base(), src.pitch(), dst.pitch());
    return (r == DI_S_OK || r == DI_E_POINTER) && src.GuardsKept() && dst.GuardsKept();
}

TEST(RandomCalls, SharedProcessorsWithSliceWorkers) {
    const double seconds = Seconds();
    Slots slots(2);
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(vptest::TestSeed() + static_cast<uint32_t>(t));
            while (!stop.load()) {
                std::shared_ptr<CPelkBaseVideoProcessor> p = slots.Get(static_cast<int>(rng() % 2));
                for (int i = 0; i < 8 && !stop.load(); ++i) {
                    if (!RandomCall(p.get(), rng)) ++bad;
                    ++calls;
                }
                // Now and then the processor is replaced while others may still use it.
                if (rng() % 64 == 0) slots.Replace(static_cast<int>(rng() % 2));
            }
        });
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && bad.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop.store(true);
    for (auto& th : threads) th.join();
    std::printf("%ld calls in %.0f s\n", calls.load(), seconds);
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(0, bad.load()) << "of " << calls.load() << " calls";
}

}  // namespace
