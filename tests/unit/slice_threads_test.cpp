// SPDX-License-Identifier: MIT
// Slice threads: the thread-count property (values, refusals, read back), and every
// mode's output at several counts byte for byte the output of the calling thread alone,
// over sizes down to heights below the count, in place and bottom-up, at frame and field
// rate, with the count changed mid-stream and processors released with workers running.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "interface/VideoProcessorHost.h"
#include "mode_harness.h"
#include "motion_content.h"
#include "processor_access.h"

namespace {

using vptest::GuardedFrame;
using vptest::Processor;

TEST(SliceThreads, PropertyValuesRefusalsAndReadBack) {
    Processor p(CreateVideoProcessor());
    int32_t v = -5;
    ASSERT_EQ(DI_S_OK, p->GetProperty(DI_PROP_THREADS, &v));
    EXPECT_EQ(1, v) << "one thread until the host asks for more";
    EXPECT_EQ(DI_E_POINTER, p->GetProperty(DI_PROP_THREADS, nullptr));
    EXPECT_EQ(DI_E_POINTER, p->SetProperty(DI_PROP_THREADS, nullptr));
    for (int32_t accepted : {2, 0, 64, 7, 1}) {
        EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_THREADS, &accepted)) << accepted;
        ASSERT_EQ(DI_S_OK, p->GetProperty(DI_PROP_THREADS, &v));
        EXPECT_EQ(accepted, v);
    }
    const int32_t three = 3;
    ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_THREADS, &three));
    for (int32_t refused : {-1, 65, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(DI_S_FALSE, p->SetProperty(DI_PROP_THREADS, &refused)) << refused;
        ASSERT_EQ(DI_S_OK, p->GetProperty(DI_PROP_THREADS, &v));
        EXPECT_EQ(3, v) << "a refused count changes nothing";
    }
}

// The count is no mode setting: setting it keeps the stream's history.
TEST(SliceThreads, SettingTheCountKeepsTheStream) {
    Processor p = vptest::NewModeProcessor(DI_MODE_PLANAR_ADAPTIVE, 64, 48);
    CPelkDeinterlaceInspector inspect(p.get());
    GuardedFrame src(64, 48, 128), dst(64, 48, 128);
    std::mt19937 rng(3);
    src.FillRandom(rng);
    ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 128, 128));
    const int32_t four = 4;
    ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_THREADS, &four));
    EXPECT_EQ(1, inspect.frameCount());
    EXPECT_NE(nullptr, inspect.lumaResult());
}

// Workers start with the first call that can use them, end when the count changes, with
// FreeBuffers and with the processor; a count of 1 starts none.
TEST(SliceThreads, WorkersStartOnFirstUseAndEnd) {
    GuardedFrame src(64, 64, 128), dst(64, 64, 128);
    std::mt19937 rng(5);
    src.FillRandom(rng);
    Processor p = vptest::NewModeProcessor(DI_MODE_PLANAR_ADAPTIVE, 64, 64);
    CPelkDeinterlaceInspector inspect(p.get());
    ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 128, 128));
    EXPECT_EQ(1, inspect.workerThreads());
    const int32_t counts[] = {3, 5};
    for (int32_t n : counts) {
        ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_THREADS, &n));
        EXPECT_EQ(1, inspect.workerThreads()) << "started by a call, not by the property";
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 128, 128));
        EXPECT_EQ(n, inspect.workerThreads());
    }
    p->FreeBuffers();
    EXPECT_EQ(1, inspect.workerThreads());
    ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 128, 128));
    EXPECT_EQ(5, inspect.workerThreads());
    // Released with its workers waiting for the next call (the sanitizer builds see a
    // leaked or still running thread).
    p.reset();

    Processor q = vptest::NewModeProcessor(DI_MODE_MOTION_COMPENSATED, 64, 64);
    const int32_t seven = 7;
    ASSERT_EQ(DI_S_OK, q->SetProperty(DI_PROP_THREADS, &seven));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(DI_S_OK, q->ProcessFrame(src.base(), dst.base(), 128, 128));
    delete q.release();
}

struct Layout {
    const char* name;
    bool inPlace;
    bool bottomUp;
    int padding;  // bytes beyond a line's 2 x width
};
const Layout kLayouts[] = {
    {"separate frames", false, false, 0},
    {"in place, padded", true, false, 32},
    {"bottom-up, padded", false, true, 16},
};

struct Rate {
    const char* name;
    int32_t outputRate;
    int32_t fieldOrder;
};
const Rate kRates[] = {
    {"frame rate", DI_OUTPUT_RATE_FRAME, DI_FIELD_ORDER_AS_MODE},
    {"field rate, bottom first", DI_OUTPUT_RATE_FIELD, DI_FIELD_ORDER_BOTTOM_FIRST},
};

// The outputs (each line's 2 x width bytes) and results of a panning clip through one
// processor, the thread count set before frame i to counts[i % counts.size()].
std::vector<uint8_t> RunClip(int32_t mode, const std::vector<GuardedFrame>& clip, const Layout& layout,
                             const Rate& rate, const std::vector<int32_t>& counts) {
    const int w = clip[0].width(), h = clip[0].height();
    Processor p = vptest::NewModeProcessor(mode, w, h);
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_FIELD_ORDER, &rate.fieldOrder));
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &rate.outputRate));
    const int pitch = (2 * w + layout.padding) * (layout.bottomUp ? -1 : 1);
    std::vector<uint8_t> out;
    const int calls = rate.outputRate == DI_OUTPUT_RATE_FIELD ? 2 : 1;
    for (size_t i = 0; i < clip.size(); ++i) {
        EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_THREADS, &counts[i % counts.size()]));
        for (int c = 0; c < calls; ++c) {
            GuardedFrame src(w, h, pitch), dst(w, h, -pitch);
            src.CopyFrom(clip[i]);
            const GuardedFrame& to = layout.inPlace ? src : dst;
            out.push_back(static_cast<uint8_t>(p->ProcessFrame(src.base(), to.base(), pitch, to.pitch())));
            for (int r = 0; r < h; ++r) out.insert(out.end(), to.line(r), to.line(r) + to.lineBytes());
        }
    }
    return out;
}

// Every mode gives the same bytes at 1, 2, 3 and 7 threads, and with the count changed
// every frame; the sizes run from heights below the count to frames cut in many slices.
TEST(SliceThreads, EveryModeGivesTheSameBytesAtEveryCount) {
    const int kSizes[][2] = {{32, 6}, {48, 7}, {64, 22}, {96, 37}, {256, 100}, {160, 131}};
    const std::vector<std::vector<int32_t>> kCounts = {{2}, {3}, {7}, {3, 7, 1, 0, 2}};
    for (const vphost::ModeName& m : vphost::kModeNames) {
        for (const auto& size : kSizes) {
            std::vector<GuardedFrame> clip;
            for (int i = 0; i < 4; ++i) {
                clip.push_back(vptest::MotionClipFrame(size[0], size[1], vptest::MotionContent::kPan, i, 17));
            }
            for (const Layout& layout : kLayouts) {
                for (const Rate& rate : kRates) {
                    const std::vector<uint8_t> alone = RunClip(m.value, clip, layout, rate, {1});
                    for (const std::vector<int32_t>& counts : kCounts) {
                        const std::vector<uint8_t> sliced = RunClip(m.value, clip, layout, rate, counts);
                        ASSERT_TRUE(alone == sliced)
                            << m.name << " " << size[0] << "x" << size[1] << ", " << layout.name << ", " << rate.name
                            << ", " << counts.size() << " counts from " << counts[0];
                    }
                }
            }
        }
    }
}

// One thread takes frames whose luma planes exceed a megabyte in bands of block rows, the
// search of each band followed by its lines; several threads search whole rows as slices.
// Both give the bytes of one search in raster order.
TEST(SliceThreads, MotionCompensatedBandsGiveTheSameBytes) {
    std::vector<GuardedFrame> clip;
    for (int i = 0; i < 4; ++i) clip.push_back(vptest::MotionClipFrame(2048, 1042, vptest::MotionContent::kPan, i, 17));
    for (const Rate& rate : kRates) {
        const std::vector<uint8_t> banded = RunClip(DI_MODE_MOTION_COMPENSATED, clip, kLayouts[0], rate, {1});
        const std::vector<uint8_t> sliced = RunClip(DI_MODE_MOTION_COMPENSATED, clip, kLayouts[0], rate, {3});
        ASSERT_TRUE(banded == sliced) << rate.name;
    }
}

}  // namespace
