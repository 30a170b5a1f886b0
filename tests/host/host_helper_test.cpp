// SPDX-License-Identifier: MIT
// The host helper (VideoProcessorHost.h) with the shared library as a host loads it: the
// frame size limit in 64-bit, Configure's refusals, the sizes a mode covers (which must be
// where it runs its own rule), and FrameDelay's routing, which must
// bring out every frame once per call of its pair, in order, for the modes with and
// without a delay, at frame and field rate, for streams of every short length.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"
#include "test_seed.h"

namespace {

CreateVideoProcessorFn Factory() {
    static void* handle = dlopen(VP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<CreateVideoProcessorFn>(dlsym(handle, "CreateVideoProcessor")) : nullptr;
}

TEST(HostHelper, FrameLimitIn64Bit) {
    struct Case {
        int64_t lineBytes, height;
        bool fits;
    };
    const Case cases[] = {
        {2 * 32768, 32766, true},          {2 * 32768, 32768, false},        {0x7FFFFFFF, 1, true},
        {0x80000000LL, 1, false},          {1, 0x7FFFFFFF, true},             {2, 0x40000000, false},
        {0, 4, false},                     {16, 0, false},                    {-32, 4, false},
        {16, -4, false},                   {INT64_MAX, 2, false},             {2, INT64_MAX, false},
        {0x100000000LL, 0x100000000LL, false},  // 2^64: would wrap to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fits, vphost::FitsFrameLimit(c.lineBytes, c.height)) << c.lineBytes << " x " << c.height;
    }
}

TEST(HostHelper, ConfigureNamesTheRefusedSetting) {
    CreateVideoProcessorFn create = Factory();
    ASSERT_NE(nullptr, create) << dlerror();
    CPelkBaseVideoProcessor* p = create();
    int32_t delay = -1;
    EXPECT_EQ(vphost::Refused::kNothing,
              vphost::Configure(p, {64, 16, DI_MODE_PLANAR_ADAPTIVE, DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FIELD}, &delay));
    EXPECT_EQ(1, delay);
    EXPECT_EQ(vphost::Refused::kNothing,
              vphost::Configure(p, {16, 16, DI_MODE_PLANAR_ADAPTIVE, DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FRAME}, &delay));
    EXPECT_EQ(0, delay);  // a width the planar mode does not run at
    EXPECT_EQ(vphost::Refused::kMode, vphost::Configure(p, {64, 16, DI_MODE_BYPASS - 1, 0, 0}, &delay));
    EXPECT_EQ(vphost::Refused::kFieldOrder, vphost::Configure(p, {64, 16, DI_MODE_LINE_INTERPOLATE, 3, 0}, &delay));
    EXPECT_EQ(vphost::Refused::kOutputRate, vphost::Configure(p, {64, 16, DI_MODE_LINE_INTERPOLATE, 0, 2}, &delay));
    p->FreeBuffers();
    delete p;
}

// DI_PROP_SIZE_COVERED says whether a mode runs its own rule at a size: where it says 1,
// the mode keeps a history, so a still picture fed three times comes out otherwise than
// the first time; where it says 0, every frame comes out as a first frame would.
TEST(HostHelper, CoveredSizesRunTheModesOwnRule) {
    CreateVideoProcessorFn create = Factory();
    ASSERT_NE(nullptr, create) << dlerror();
    struct Case {
        int32_t mode;
        int width, height;
        int32_t order;
        bool covered;
    };
    constexpr int32_t kTop = DI_FIELD_ORDER_TOP_FIRST, kBottom = DI_FIELD_ORDER_BOTTOM_FIRST, kOwn = DI_FIELD_ORDER_AS_MODE;
    const Case cases[] = {
        {DI_MODE_BLOCK_ADAPTIVE, 8, 8, kTop, true},     {DI_MODE_BLOCK_ADAPTIVE, 8, 6, kTop, false},
        {DI_MODE_BLOCK_ADAPTIVE, 12, 8, kTop, false},   {DI_MODE_BLOCK_ADAPTIVE, 16, 9, kTop, true},
        {DI_MODE_BLOCK_ADAPTIVE, 16, 9, kBottom, true},  // turned over: 8 lines of the 9
        {DI_MODE_PLANAR_ADAPTIVE, 32, 4, kTop, true},   {DI_MODE_PLANAR_ADAPTIVE, 16, 4, kTop, false},
        {DI_MODE_PLANAR_ADAPTIVE, 32, 3, kTop, false},  {DI_MODE_PLANAR_ADAPTIVE, 48, 5, kBottom, true},
        {DI_MODE_PIXEL_ADAPTIVE, 16, 3, kOwn, true},    {DI_MODE_PIXEL_ADAPTIVE, 16, 3, kBottom, true},
        {DI_MODE_PIXEL_ADAPTIVE, 16, 3, kTop, false},  // turned over: 2 lines of the 3
        {DI_MODE_PIXEL_ADAPTIVE, 16, 2, kOwn, false},   {DI_MODE_PIXEL_ADAPTIVE, 24, 4, kOwn, false},
        {DI_MODE_PIXEL_ADAPTIVE, 32, 7, kTop, true},
        {DI_MODE_MOTION_COMPENSATED, 16, 6, kTop, true}, {DI_MODE_MOTION_COMPENSATED, 14, 6, kTop, false},
        {DI_MODE_MOTION_COMPENSATED, 18, 5, kTop, false}, {DI_MODE_MOTION_COMPENSATED, 18, 7, kBottom, true},
        {DI_MODE_MOTION_COMPENSATED, 17, 8, kOwn, false},
    };
    std::mt19937 random(vptest::TestSeed());
    CPelkBaseVideoProcessor* probe = create();
    for (const Case& c : cases) {
        SCOPED_TRACE("mode 0x" + std::to_string(c.mode - DI_MODE_BYPASS) + " at " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + ", order " + std::to_string(c.order));
        const int pitch = 2 * c.width;
        std::vector<uint8_t> frame(pitch * c.height);
        for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
        std::vector<uint8_t> first(frame.size()), third(frame.size());
        CPelkBaseVideoProcessor* p = create();
        int32_t delay = 0;
        ASSERT_EQ(vphost::Refused::kNothing,
                  vphost::Configure(p, {c.width, c.height, c.mode, c.order, DI_OUTPUT_RATE_FRAME},
                                    &delay));
        EXPECT_EQ(c.covered, vphost::Covers(p));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(frame.data(), first.data(), pitch, pitch));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(frame.data(), third.data(), pitch, pitch));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(frame.data(), third.data(), pitch, pitch));
        // (A 3-line pixel frame of noise comes out alike either way: only the answer is held.)
        if (c.mode != DI_MODE_PIXEL_ADAPTIVE || c.height != 3) {
            EXPECT_EQ(!c.covered, first == third);
        }
        // At field rate one call of the pair is turned over: both must run.
        const int32_t rate = DI_OUTPUT_RATE_FIELD;
        ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &rate));
        const bool turnedOverRuns = c.mode != DI_MODE_PIXEL_ADAPTIVE || c.height != 3;
        EXPECT_EQ(c.covered && turnedOverRuns, vphost::Covers(p));
        p->FreeBuffers();
        delete p;
    }
    // The modes without history run at every size the library takes, and at no other.
    for (const vphost::ModeName& m : vphost::kModeNames) {
        const bool history = m.value == DI_MODE_BLOCK_ADAPTIVE || m.value == DI_MODE_PLANAR_ADAPTIVE ||
                             m.value == DI_MODE_PIXEL_ADAPTIVE || m.value == DI_MODE_MOTION_COMPENSATED;
        EXPECT_EQ(!history, vphost::ModeCovers(probe, {2, 1, m.value, 0, 0})) << m.name;
        EXPECT_FALSE(vphost::ModeCovers(probe, {0, 0, m.value, 0, 0})) << m.name;
        EXPECT_FALSE(vphost::ModeCovers(probe, {32768, 32768, m.value, 0, 0})) << m.name;
        EXPECT_TRUE(vphost::ModeCovers(probe, {64, 64, m.value, 0, 0})) << m.name;
        EXPECT_FALSE(vphost::ModeCovers(probe, {64, 64, m.value, 3, 0})) << m.name;  // a refused order
    }
    probe->FreeBuffers();
    delete probe;
}

TEST(HostHelper, FrameDelayTakesNoDelayAboveOne) {
    vphost::FrameDelay delay;
    EXPECT_TRUE(delay.Restart(1));
    EXPECT_TRUE(delay.delayed());
    EXPECT_FALSE(delay.Restart(2));
    EXPECT_FALSE(delay.delayed());
    EXPECT_TRUE(delay.Restart(0));
}

// Every frame's kept field survives byte for byte in the output that shows it, which so
// tells which frame an output shows: frame n's outputs must be outputs n x calls and on.
TEST(HostHelper, FrameDelayBringsOutEveryFrameInOrder) {
    CreateVideoProcessorFn create = Factory();
    ASSERT_NE(nullptr, create) << dlerror();
    constexpr int kWidth = 64, kHeight = 16, kPitch = 2 * kWidth;
    std::mt19937 random(vptest::TestSeed());
    for (const int32_t mode : {DI_MODE_PLANAR_ADAPTIVE, DI_MODE_LINE_INTERPOLATE, DI_MODE_BLOCK_ADAPTIVE}) {
        for (const int32_t rate : {DI_OUTPUT_RATE_FRAME, DI_OUTPUT_RATE_FIELD}) {
            for (int frames = 1; frames <= 6; ++frames) {
                SCOPED_TRACE("mode 0x" + std::to_string(mode - DI_MODE_BYPASS) + ", rate " + std::to_string(rate) +
                             ", " + std::to_string(frames) + " frames");
                std::vector<std::vector<uint8_t>> input(frames, std::vector<uint8_t>(kPitch * kHeight));
                for (auto& frame : input) {
                    for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
                }
                CPelkBaseVideoProcessor* p = create();
                int32_t libraryDelay = 0;
                ASSERT_EQ(vphost::Refused::kNothing,
                          vphost::Configure(p, {kWidth, kHeight, mode, DI_FIELD_ORDER_TOP_FIRST, rate}, &libraryDelay));
                vphost::FrameDelay delay;
                ASSERT_TRUE(delay.Restart(libraryDelay));
                const int calls = vphost::CallsPerFrame(rate);
                std::vector<std::vector<uint8_t>> out, held;
                auto run = [&](const std::vector<uint8_t>& frame) {
                    std::vector<uint8_t> result(kPitch * kHeight);
                    EXPECT_EQ(DI_S_OK, p->ProcessFrame(frame.data(), result.data(), kPitch, kPitch));
                    return result;
                };
                for (int n = 0; n < frames; ++n) {
                    const vphost::FrameDelay::Route route = delay.Next();
                    if (route == vphost::FrameDelay::Route::kOutputPrevious) held.clear();
                    for (int c = 0; c < calls; ++c) {
                        (route == vphost::FrameDelay::Route::kHold ? held : out).push_back(run(input[n]));
                    }
                    delay.Handed();
                    EXPECT_EQ(libraryDelay > 0 && n >= 1, delay.Holding());
                }
                switch (delay.End()) {
                    case vphost::FrameDelay::Ending::kSendHeld:
                        EXPECT_EQ(2, frames);
                        out.insert(out.end(), held.begin(), held.end());
                        break;
                    case vphost::FrameDelay::Ending::kFeedLastAgain:
                        EXPECT_GT(frames, 2);
                        for (int c = 0; c < calls; ++c) out.push_back(run(input[frames - 1]));
                        break;
                    case vphost::FrameDelay::Ending::kNothing:
                        EXPECT_TRUE(libraryDelay == 0 || frames == 1);
                        break;
                }
                ASSERT_EQ(static_cast<size_t>(frames * calls), out.size());
                for (size_t k = 0; k < out.size(); ++k) {
                    // The first call of a pair keeps the top field (even lines), the second
                    // the bottom field.
                    const int firstLine = static_cast<int>(k % calls);
                    const std::vector<uint8_t>& shown = input[k / calls];
                    for (int y = firstLine; y < kHeight; y += 2) {
                        ASSERT_EQ(0, std::memcmp(out[k].data() + y * kPitch, shown.data() + y * kPitch, kPitch))
                            << "output " << k << " line " << y;
                    }
                }
                p->FreeBuffers();
                delete p;
            }
        }
    }
}

}  // namespace
