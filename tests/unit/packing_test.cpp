// SPDX-License-Identifier: MIT
// The UYVY packing: in every mode, field order and output rate a UYVY stream gives the
// bytes of its YUYV twin (each pixel's two bytes exchanged) run as YUYV, exchanged back;
// and the packing property's values, refusals and restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "mode_harness.h"
#include "processor_access.h"
#include "test_seed.h"

namespace {

using namespace vptest;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kAllModes[] = {DI_MODE_BYPASS,        DI_MODE_WEAVE,          DI_MODE_LINE_INTERPOLATE,
                                 DI_MODE_BLEND,         DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE,
                                 DI_MODE_PIXEL_ADAPTIVE, DI_MODE_MOTION_COMPENSATED};
constexpr int32_t kOrders[] = {DI_FIELD_ORDER_AS_MODE, DI_FIELD_ORDER_TOP_FIRST, DI_FIELD_ORDER_BOTTOM_FIRST};
constexpr int32_t kRates[] = {DI_OUTPUT_RATE_FRAME, DI_OUTPUT_RATE_FIELD};
constexpr int kClipFrames = 6;

// Sizes: small ones (an odd height; a width whose pixel pairs do not fill the vector
// steps) and one wide enough for the widest steps of every level.
const std::pair<int, int> kSizes[] = {{64, 24}, {64, 23}, {70, 20}, {176, 32}};

// The same lines with the two bytes of every pixel exchanged: YUYV <-> UYVY.
Bytes Exchanged(Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

// Random frames in which the left half stays still (but for a few bytes) and the right
// half pans two pixels a frame, so that every mode with history takes its still and its
// moving paths; luma and chroma bytes differ throughout.
std::vector<Bytes> PanningClip(int w, int h, std::mt19937& rng) {
    const size_t n = 2 * static_cast<size_t>(w);
    std::vector<Bytes> clip;
    Bytes first(n * h);
    for (uint8_t& b : first) b = static_cast<uint8_t>(rng());
    clip.push_back(first);
    for (int i = 1; i < kClipFrames; ++i) {
        Bytes next = clip.back();
        for (int r = 0; r < h; ++r) {
            uint8_t* line = &next[r * n];
            const Bytes before(line, line + n);
            for (size_t x = n / 2; x < n; ++x) line[x] = before[n / 2 + (x - n / 2 + 4) % (n / 2)];
            line[rng() % n] ^= 0x21;
        }
        clip.push_back(std::move(next));
    }
    return clip;
}

enum class Pitches { kExact, kPaddedAndNegative, kInPlace };

Processor NewProcessor(int32_t mode, int32_t order, int32_t rate, int32_t packing, int w, int h) {
    Processor p = NewModeProcessor(mode, w, h);
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_FIELD_ORDER, &order));
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &rate));
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_PACKING, &packing));
    return p;
}

// The clip through p, `calls` calls per frame, each frame in fresh guarded frames at the
// chosen pitches; every output's lines in call order.
std::vector<Bytes> RunClip(CPelkBaseVideoProcessor* p, const std::vector<Bytes>& clip, int w, int h, int calls,
                       Pitches how) {
    const int sp = how == Pitches::kExact ? 2 * w : 2 * w + 16;
    const int dp = how == Pitches::kPaddedAndNegative ? -(2 * w + 6) : sp;
    std::vector<Bytes> out;
    for (const Bytes& frame : clip) {
        for (int c = 0; c < calls; ++c) {
            GuardedFrame src(w, h, sp, c == 0 ? Placement::kAgainstEnd : Placement::kAgainstStart);
            GuardedFrame separate(w, h, dp);
            for (int r = 0; r < h; ++r) std::copy_n(&frame[static_cast<size_t>(r) * 2 * w], 2 * w, src.line(r));
            GuardedFrame& dst = how == Pitches::kInPlace ? src : separate;
            EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), sp, how == Pitches::kInPlace ? sp : dp));
            out.push_back(Lines(dst));
        }
    }
    return out;
}

// Empty when two outputs agree, otherwise the first byte where they differ.
std::string Diff(const Bytes& expected, const Bytes& actual, int w) {
    if (expected.size() != actual.size()) return "sizes differ";
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            return "line " + std::to_string(i / (2 * w)) + " byte " + std::to_string(i % (2 * w)) + ": expected " +
                   std::to_string(expected[i]) + ", got " + std::to_string(actual[i]);
        }
    }
    return "";
}

// The packing's rule over every mode, order and rate: the UYVY run, at exact, padded and
// negative pitches and in place, gives the exchanged output of the YUYV run of the
// exchanged clip, byte for byte.
TEST(Packing, UyvyIsTheExchangedYuyvRun) {
    std::mt19937 rng(TestSeed());
    for (const auto& size : kSizes) {
        const int w = size.first, h = size.second;
        const std::vector<Bytes> uyvy = PanningClip(w, h, rng);
        std::vector<Bytes> yuyv;
        for (const Bytes& f : uyvy) yuyv.push_back(Exchanged(f));
        for (const int32_t mode : kAllModes) {
            for (const int32_t order : kOrders) {
                for (const int32_t rate : kRates) {
                    const int calls = rate == DI_OUTPUT_RATE_FIELD ? 2 : 1;
                    Processor reference = NewProcessor(mode, order, rate, DI_PACKING_YUYV, w, h);
                    const std::vector<Bytes> expected = RunClip(reference.get(), yuyv, w, h, calls, Pitches::kExact);
                    for (const Pitches how : {Pitches::kExact, Pitches::kPaddedAndNegative, Pitches::kInPlace}) {
                        Processor p = NewProcessor(mode, order, rate, DI_PACKING_UYVY, w, h);
                        const std::vector<Bytes> out = RunClip(p.get(), uyvy, w, h, calls, how);
                        for (size_t k = 0; k < out.size(); ++k) {
                            EXPECT_EQ("", Diff(Exchanged(expected[k]), out[k], w))
                                << w << "x" << h << " mode 0x" << std::hex << mode << std::dec << " order " << order
                                << " rate " << rate << " pitches " << static_cast<int>(how) << " call " << k;
                        }
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

// YUYV initially; UYVY and YUYV accepted and readable; every other value refused with
// the packing and the running stream left as they were; null pointers refused.
TEST(Packing, ValuesAndRefusals) {
    Processor p = NewModeProcessor(DI_MODE_BLOCK_ADAPTIVE, 64, 16);
    CPelkDeinterlaceInspector in(p.get());
    EXPECT_EQ(DI_PACKING_YUYV, Get(p.get(), DI_PROP_PACKING));
    struct Case {
        int32_t value, result;
    };
    const Case cases[] = {{DI_PACKING_UYVY, DI_S_OK}, {2, DI_S_FALSE},       {-1, DI_S_FALSE},
                          {INT_MIN, DI_S_FALSE},      {INT_MAX, DI_S_FALSE}, {DI_PACKING_YUYV, DI_S_OK},
                          {DI_PACKING_UYVY, DI_S_OK}, {0x100, DI_S_FALSE}};
    GuardedFrame src(64, 16, 128), dst(64, 16, 128);
    int32_t packing = DI_PACKING_YUYV;
    for (const Case& c : cases) {
        // A frame before each call: a refused value must leave the stream running.
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 128, 128));
        const int32_t count = in.frameCount();
        ASSERT_GT(count, 0);
        EXPECT_EQ(c.result, p->SetProperty(DI_PROP_PACKING, &c.value)) << c.value;
        if (c.result == DI_S_OK) packing = c.value;
        EXPECT_EQ(c.result == DI_S_OK ? 0 : count, in.frameCount()) << c.value;
        EXPECT_EQ(packing, Get(p.get(), DI_PROP_PACKING)) << c.value;
        // The other properties are not touched.
        EXPECT_EQ(DI_MODE_BLOCK_ADAPTIVE, Get(p.get(), DI_PROP_MODE));
        EXPECT_EQ(DI_FIELD_ORDER_AS_MODE, Get(p.get(), DI_PROP_FIELD_ORDER));
    }
    EXPECT_EQ(DI_E_POINTER, p->GetProperty(DI_PROP_PACKING, nullptr));
    EXPECT_EQ(DI_E_POINTER, p->SetProperty(DI_PROP_PACKING, nullptr));
    EXPECT_EQ(packing, Get(p.get(), DI_PROP_PACKING));
}

// An accepted packing, the one in force too, restarts the stream as an accepted mode
// does: the next frame is a first frame, with every history gone.
TEST(Packing, EveryAcceptedValueRestarts) {
    std::mt19937 rng(TestSeed());
    const auto set = [](int32_t v) {
        return [v](CPelkBaseVideoProcessor* p) { ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_PACKING, &v)); };
    };
    const std::vector<HostReset> resets = {
        {"packing in force", set(DI_PACKING_YUYV)},
        {"UYVY and back",
         [](CPelkBaseVideoProcessor* p) {
             const int32_t uyvy = DI_PACKING_UYVY, yuyv = DI_PACKING_YUYV;
             ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_PACKING, &uyvy));
             ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_PACKING, &yuyv));
         }},
    };
    const ResetFrames frames(64, 16, rng);
    ExpectEveryResetRestarts(DI_MODE_BLOCK_ADAPTIVE, frames, resets, nullptr, nullptr);
    ExpectEveryResetRestarts(DI_MODE_PIXEL_ADAPTIVE, frames, resets, nullptr,
                             [](CPelkDeinterlaceInspector& in, const char* r) {
                                 ASSERT_NE(nullptr, in.motionMemory()) << r;
                                 for (int i = 0; i < 64 * 16; ++i) {
                                     ASSERT_EQ(0, in.motionMemory()[i]) << r << " motion memory byte " << i;
                                 }
                             });
    ExpectThreeFrameModesRestart(frames, resets, nullptr);
}

}  // namespace
