// SPDX-License-Identifier: MIT
// The processor behind the interface: result codes, resets, the mode property, buffer
// lifetime, size checks, allocation failures and the per-frame dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/aligned_alloc.h"
#include "common/frame_size.h"
#include "cpu_mask.h"
#include "guarded_frame.h"
#include "heap_control.h"
#include "interface/VideoProcessor.h"
#include "processor_access.h"

namespace {

using vptest::GuardedFrame;

// Ownership of the object CreateVideoProcessor returns passes to the Processor, so each test
// deletes its processor at scope end. The buffer tests rely on this: any buffer still held then
// has to be released by the destructor.
struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};
using Processor = std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter>;

Processor NewProcessor() { return Processor(CreateVideoProcessor()); }

int32_t SetMode(CPelkBaseVideoProcessor* p, int32_t mode) { return p->SetProperty(DI_PROP_MODE, &mode); }

// The check is an EXPECT because the function returns a value: a failed read is reported against
// the running test, which then goes on with whatever m holds, 0 if nothing was written.
int32_t GetMode(CPelkBaseVideoProcessor* p) {
    int32_t m = 0;
    EXPECT_EQ(DI_S_OK, p->GetProperty(DI_PROP_MODE, &m));
    return m;
}

const int32_t kAllModes[] = {DI_MODE_BYPASS,         DI_MODE_WEAVE,          DI_MODE_LINE_INTERPOLATE, DI_MODE_BLEND,
                             DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE, DI_MODE_PIXEL_ADAPTIVE,
                             DI_MODE_MOTION_COMPENSATED};
// The modes that need buffers of their own. The remaining four of kAllModes are the ones
// ModesWithoutHistoryHoldNothing runs, so a new mode belongs in one of these two groups as well as
// in kAllModes.
const int32_t kStatefulModes[] = {DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE, DI_MODE_PIXEL_ADAPTIVE,
                                  DI_MODE_MOTION_COMPENSATED};

// While it lives, every heap request of the library is refused.
struct RefuseHeap {
    // Members are constructed before the constructor body runs, so heap already exists when the
    // refusal is set. FailFrom(1) refuses from the first request on, and the refusal ends when
    // heap is destroyed with this object.
    RefuseHeap() { vptest::HeapControl::FailFrom(1); }
    vptest::HeapControl heap;
};

// New processor is bypass at size zero and writes nothing.
TEST(ProcessorInterface, NewProcessorIsBypassAtSizeZero) {
    Processor p = NewProcessor();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(DI_MODE_BYPASS, GetMode(p.get()));
    CPelkDeinterlaceInspector in(p.get());
    EXPECT_EQ(0, in.width());
    EXPECT_EQ(0, in.height());
    EXPECT_EQ(DI_MODE_BYPASS, in.formatTag());
    EXPECT_TRUE(in.HoldsNoBuffer());
    // Real frames are passed although the size is still zero, so an unchanged destination shows
    // that nothing was written, not that there was nothing to write to.
    GuardedFrame src(16, 4, 32), dst(16, 4, 32);
    const auto before = dst.Snapshot();
    EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 32, 32));
    EXPECT_EQ("", vptest::DescribeChange(before, dst));
}

TEST(ProcessorInterface, ResultCodesOfTheInterfaceCases) {
    Processor p = NewProcessor();
    p->SetFrameSize(16, 4);
    GuardedFrame src(16, 4, 32), dst(16, 4, 32);
    int32_t out = 12345;
    const int32_t valid = DI_MODE_BLEND;
    // One value sits just past the last mode. INT32_MIN is the lowest signed value but 0x80000000
    // when read as unsigned, so a range check has to refuse it under either reading.
    const int32_t below = 0x1FFFFFFF, above = DI_MODE_MOTION_COMPENSATED + 1, farAbove = INT32_MIN;
    struct Case {
        const char* what;
        int32_t expected;
        int32_t actual;
    };
    // The calls run while the array is being built, in the order written, as braced initialisers
    // are evaluated left to right. The second FreeBuffers therefore really follows the first. A
    // null value pointer wins over an unknown id: both null cases with unknown ids expect
    // DI_E_POINTER, not DI_S_FALSE.
    const Case cases[] = {
        {"ProcessFrame null source", DI_S_FALSE, p->ProcessFrame(nullptr, dst.base(), 32, 32)},
        {"ProcessFrame null destination", DI_S_FALSE, p->ProcessFrame(src.base(), nullptr, 32, 32)},
        {"ProcessFrame both null", DI_S_FALSE, p->ProcessFrame(nullptr, nullptr, 32, 32)},
        {"GetProperty null value, mode id", DI_E_POINTER, p->GetProperty(DI_PROP_MODE, nullptr)},
        {"GetProperty null value, unknown id", DI_E_POINTER, p->GetProperty(0x1234, nullptr)},
        {"GetProperty unknown id", DI_S_FALSE, p->GetProperty(DI_PROP_SIZE_COVERED + 1, &out)},
        {"SetProperty null value, mode id", DI_E_POINTER, p->SetProperty(DI_PROP_MODE, nullptr)},
        {"SetProperty null value, unknown id", DI_E_POINTER, p->SetProperty(7, nullptr)},
        {"SetProperty unknown id", DI_S_FALSE, p->SetProperty(DI_PROP_MODE - 1, &valid)},
        {"SetProperty mode below range", DI_S_FALSE, p->SetProperty(DI_PROP_MODE, &below)},
        {"SetProperty mode above range", DI_S_FALSE, p->SetProperty(DI_PROP_MODE, &above)},
        {"SetProperty mode far outside", DI_S_FALSE, p->SetProperty(DI_PROP_MODE, &farAbove)},
        {"AllocateBuffers", DI_S_OK, p->AllocateBuffers()},
        {"FreeBuffers", DI_S_OK, p->FreeBuffers()},
        {"FreeBuffers again", DI_S_OK, p->FreeBuffers()},
        {"ReservedOp1", DI_S_OK, p->ReservedOp1()},
        {"ReservedOp2", DI_S_OK, p->ReservedOp2()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.actual) << c.what;
    EXPECT_EQ(12345, out) << "an unknown id writes nothing";
    EXPECT_EQ(DI_MODE_BYPASS, GetMode(p.get())) << "refused modes change nothing";
    // Reading back after each accepted mode shows that the value is stored, where the cases above
    // only showed that refused values are not.
    for (int32_t m : kAllModes) {
        EXPECT_EQ(DI_S_OK, SetMode(p.get(), m));
        EXPECT_EQ(m, GetMode(p.get()));
    }
}

TEST(ProcessorInterface, NullFramesWriteNothing) {
    Processor p = NewProcessor();
    p->SetFrameSize(16, 4);
    for (int32_t m : kAllModes) {
        SetMode(p.get(), m);
        GuardedFrame src(16, 4, 32), dst(16, 4, 32);
        const auto srcBefore = src.Snapshot(), dstBefore = dst.Snapshot();
        EXPECT_EQ(DI_S_FALSE, p->ProcessFrame(src.base(), nullptr, 32, 32));
        EXPECT_EQ(DI_S_FALSE, p->ProcessFrame(nullptr, dst.base(), 32, 32));
        EXPECT_EQ("", vptest::DescribeChange(srcBefore, src));
        EXPECT_EQ("", vptest::DescribeChange(dstBefore, dst));
        // A refused frame must not count as part of the stream, or the next real frame would be
        // treated as having a predecessor.
        EXPECT_EQ(0, CPelkDeinterlaceInspector(p.get()).frameCount());
    }
}

// One frame of w x h at exact pitches, of the given fill.
int32_t Feed(CPelkBaseVideoProcessor* p, int w, int h, uint8_t fill = 0x40) {
    // Both frames die on return, so the only thing that carries over from one Feed to the next is
    // the processor's own state. The pitch is 2 * w because a pixel takes two bytes.
    GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
    for (int r = 0; r < h; ++r) memset(src.line(r), fill, src.lineBytes());
    return p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w);
}

// The motion memory of the first stream is all zero, and so are the difference map's
// margins (the map's values and the smoothed rows are rewritten by every frame).
void ExpectMotionAtZero(const CPelkDeinterlaceInspector& in, int w, int h) {
    // A failed ASSERT leaves only this helper, and the calling test carries on. The null check has
    // to come first because the loops below read through the pointer.
    ASSERT_NE(nullptr, in.motionMemory());
    ASSERT_EQ(w + 2 * vp::kDiffMargin, in.diffStride());
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(0, in.motionMemory()[i]) << "memory byte " << i;
    for (int r = 0; r < h; ++r) {
        // A row is a left margin, w values and a right margin. With w = 32 and a margin of 16, the
        // stride is 64, the values are bytes 16 to 47 and the right margin is bytes 48 to 63.
        const uint8_t* row = in.diffMap() + r * in.diffStride();
        for (int i = 0; i < vp::kDiffMargin; ++i) {
            ASSERT_EQ(0, row[i]) << "left margin of row " << r;
            ASSERT_EQ(0, row[vp::kDiffMargin + w + i]) << "right margin of row " << r;
        }
    }
}

// Size changes reset and the same size keeps everything.
TEST(ProcessorResets, NewSizeResetsSameSizeKeeps) {
    Processor p = NewProcessor();
    CPelkDeinterlaceInspector in(p.get());
    p->SetFrameSize(32, 8);
    ASSERT_EQ(DI_S_OK, SetMode(p.get(), DI_MODE_PIXEL_ADAPTIVE));
    ASSERT_EQ(DI_S_OK, Feed(p.get(), 32, 8));
    ASSERT_NE(nullptr, in.motionMemory());
    EXPECT_EQ(32 + 32, in.diffStride());
    // One fed frame leaves the count at 1. Writing 5 by hand gives a value that no reset or single
    // frame could produce, so finding it later proves that the stream was left alone.
    in.frameCountRef() = 5;
    uint8_t* memory = in.motionMemory();
    p->SetFrameSize(32, 8);
    EXPECT_EQ(5, in.frameCount()) << "the same size resets nothing";
    // The same address shows that the buffer was kept, not released and allocated again.
    EXPECT_EQ(memory, in.motionMemory());
    p->SetFrameSize(48, 8);
    EXPECT_EQ(0, in.frameCount()) << "a new width resets";
    EXPECT_TRUE(in.HoldsNoBuffer()) << "a reset releases every buffer";
    // Feeding a frame brings the buffers back at the new width, 48 plus two margins of 16, so that
    // the height change below has something to reset.
    ASSERT_EQ(DI_S_OK, Feed(p.get(), 48, 8));
    EXPECT_EQ(48 + 32, in.diffStride());
    in.frameCountRef() = 5;
    p->SetFrameSize(48, 10);
    EXPECT_EQ(0, in.frameCount()) << "a new height resets";
}

// Every accepted mode resets; the next frame finds the motion memory at zero.
TEST(ProcessorResets, EveryAcceptedModeResets) {
    Processor p = NewProcessor();
    CPelkDeinterlaceInspector in(p.get());
    p->SetFrameSize(32, 8);
    ASSERT_EQ(DI_S_OK, SetMode(p.get(), DI_MODE_PIXEL_ADAPTIVE));
    ASSERT_EQ(DI_S_OK, Feed(p.get(), 32, 8));
    ExpectMotionAtZero(in, 32, 8);
    // Dirty both buffers with a nonzero value, margins included, since the stride covers them. The
    // zeros checked after the reset then have to come from clearing and cannot be left over from
    // the first frame.
    memset(in.motionMemory(), 200, 32 * 8);
    memset(in.diffMap(), 200, 8 * in.diffStride());
    in.frameCountRef() = 3;
    const int32_t bad = DI_MODE_MOTION_COMPENSATED + 1;
    EXPECT_EQ(DI_S_FALSE, p->SetProperty(DI_PROP_MODE, &bad));
    EXPECT_EQ(3, in.frameCount()) << "a refused mode keeps the stream";
    EXPECT_EQ(200, in.motionMemory()[0]);
    ASSERT_EQ(DI_S_OK, SetMode(p.get(), DI_MODE_PIXEL_ADAPTIVE));
    EXPECT_EQ(0, in.frameCount()) << "the mode in force, set again, still resets";
    EXPECT_TRUE(in.HoldsNoBuffer());
    // The first frame after a reset has no earlier frame to differ from, so the motion memory must
    // still be zero once it has been processed.
    ASSERT_EQ(DI_S_OK, Feed(p.get(), 32, 8));
    ExpectMotionAtZero(in, 32, 8);
}

// AllocateBuffers allocates nothing; FreeBuffers releases all.
TEST(ProcessorBuffers, AllocateAllocatesNothingFreeReleasesAll) {
    Processor p = NewProcessor();
    CPelkDeinterlaceInspector in(p.get());
    p->SetFrameSize(64, 16);
    ASSERT_EQ(DI_S_OK, SetMode(p.get(), DI_MODE_PIXEL_ADAPTIVE));
    EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
    EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
    EXPECT_TRUE(in.HoldsNoBuffer()) << "buffers come with the first frame that needs them";
    // The first frame only provides history. The second differs from it by 0xF0 - 0x10 = 224 in
    // every byte, which is what makes the motion memory nonzero.
    ASSERT_EQ(DI_S_OK, Feed(p.get(), 64, 16, 0x10));
    ASSERT_EQ(DI_S_OK, Feed(p.get(), 64, 16, 0xF0));
    // The motion memory has no margins, so its stride is the width: this is row 3, column 5.
    ASSERT_NE(0, in.motionMemory()[3 * 64 + 5]) << "a uniform change of 224 moves every pixel";
    // Within a stream, AllocateBuffers starts the motion again from zero and keeps the
    // history and the count.
    uint8_t* history = in.prevFrame();
    EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
    ExpectMotionAtZero(in, 64, 16);
    EXPECT_EQ(history, in.prevFrame());
    EXPECT_EQ(2, in.frameCount());
    EXPECT_EQ(DI_S_OK, p->FreeBuffers());
    EXPECT_TRUE(in.HoldsNoBuffer());
    EXPECT_EQ(0, in.frameCount());
    EXPECT_EQ(DI_S_OK, p->FreeBuffers());
    EXPECT_TRUE(in.HoldsNoBuffer());
    EXPECT_EQ(64, in.width()) << "FreeBuffers keeps the size and mode";
}

// Modes without history make no heap request at any rate, order or size, and hold nothing.
TEST(ProcessorBuffers, ModesWithoutHistoryHoldNothing) {
    const int w = 1920, h = 1080;
    // The frames are made before the counter is in place, and each processor before the Reset
    // below, so the count covers only what the processor requests from SetFrameSize onwards.
    GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
    vptest::HeapControl heap;
    for (int32_t m : {DI_MODE_BYPASS, DI_MODE_WEAVE, DI_MODE_LINE_INTERPOLATE, DI_MODE_BLEND}) {
        for (int32_t rate : {DI_OUTPUT_RATE_FRAME, DI_OUTPUT_RATE_FIELD}) {
            Processor p = NewProcessor();
            CPelkDeinterlaceInspector in(p.get());
            vptest::HeapControl::Reset();
            p->SetFrameSize(w, h);
            ASSERT_EQ(DI_S_OK, SetMode(p.get(), m));
            const int32_t order = DI_FIELD_ORDER_BOTTOM_FIRST;
            ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_FIELD_ORDER, &order));
            ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &rate));
            EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
            // At field rate a frame takes two calls, so four calls cover four frames at frame rate
            // and two whole frames at field rate.
            for (int i = 0; i < 4; ++i) ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w));
            EXPECT_EQ(0u, vptest::HeapControl::requests()) << "mode " << m << " rate " << rate;
            EXPECT_TRUE(in.HoldsNoBuffer());
        }
    }
}

// Destructor releases buffers still held.
TEST(ProcessorBuffers, DestructorReleasesHeldBuffers) {
    // Every mode, a few frames each, then destruction without FreeBuffers: the leak
    // checker of the sanitizer build fails the test if any block is lost.
    for (int32_t m : kAllModes) {
        Processor p = NewProcessor();
        p->SetFrameSize(64, 16);
        SetMode(p.get(), m);
        GuardedFrame src(64, 16, 128), dst(64, 16, 128);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 128, 128)) << m;
    }
}

struct SizeCase {
    int width, height;
};

// Sizes without a valid frame allocate nothing and stateful modes write nothing.
TEST(ProcessorSizes, SizesWithoutAFrameAllocateNothing) {
    // The first six have a dimension that is zero or negative. The others exceed the byte limit in
    // different ways: 65536 x 65536 is 2^32 pixels, which wraps to 0 in 32 bits; 46341 squared is
    // 2147488281, just above INT32_MAX; 32768 x 32768 is 2^30 pixels, which fits, but its 2^31
    // bytes do not.
    const SizeCase sizes[] = {{0, 0},          {0, 8},          {16, 0},      {-16, 8},       {16, -8},
                              {INT32_MIN, 8},  {65536, 65536},  {46341, 46341}, {32768, 32768}, {INT32_MAX, 2},
                              {1073741824, 1}, {2, 1073741824}};
    for (const SizeCase& s : sizes) {
        Processor p = NewProcessor();
        CPelkDeinterlaceInspector in(p.get());
        p->SetFrameSize(s.width, s.height);
        // The size is stored as given even when no frame can have it. The refusal comes later,
        // from ProcessFrame.
        EXPECT_EQ(s.width, in.width());
        EXPECT_TRUE(in.HoldsNoBuffer()) << s.width << "x" << s.height;
        EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
        EXPECT_TRUE(in.HoldsNoBuffer()) << s.width << "x" << s.height;
        const bool empty = s.width <= 0 || s.height <= 0;
        for (int32_t m : kStatefulModes) {
            SetMode(p.get(), m);
            // These frames are far smaller than the oversized cases claim, so a processor that
            // touched pixels before checking its buffers would run past their ends.
            GuardedFrame src(16, 4, 32), dst(16, 4, 32);
            const auto before = dst.Snapshot();
            // An empty size is a successful call with nothing to do. An oversized one leaves the
            // stateful modes without buffers, and that is reported as DI_E_POINTER.
            EXPECT_EQ(empty ? DI_S_OK : DI_E_POINTER, p->ProcessFrame(src.base(), dst.base(), 32, 32))
                << s.width << "x" << s.height << " mode " << m;
            EXPECT_EQ("", vptest::DescribeChange(before, dst));
            EXPECT_TRUE(in.HoldsNoBuffer());
            EXPECT_EQ(0, in.frameCount());
        }
    }
}

// The limit is two to the thirty one minus one frame bytes.
TEST(ProcessorSizes, FrameLimitIsTwoToThe31MinusOneBytes) {
    // 2 x 16384 x 65535 = 2147450880 bytes fits; 2 x 46341 x 23171 = 2147534622 does not,
    // nor does any size whose 32-bit products would wrap to something small.
    EXPECT_TRUE(vp::IsBufferableSize(16384, 65535));
    // The tightest pair around the limit of 2147483647: this width needs 2147483646 bytes and
    // fits, and one pixel more needs 2147483648 and does not.
    EXPECT_TRUE(vp::IsBufferableSize(1073741823, 1));
    EXPECT_FALSE(vp::IsBufferableSize(1073741824, 1));
    EXPECT_FALSE(vp::IsBufferableSize(46341, 23171));
    EXPECT_FALSE(vp::IsBufferableSize(65536, 32768));  // 2^32 frame bytes: 0 in 32 bits
    Processor p = NewProcessor();
    CPelkDeinterlaceInspector in(p.get());
    p->SetFrameSize(46341, 23171);
    EXPECT_TRUE(in.HoldsNoBuffer());
}

// Refused allocations leave null, refuse the frame and the factory gives null.
TEST(ProcessorFailures, RefusedAllocationsLeaveNullPointers) {
    {
        // The inner block bounds the refusal. The processor below has to be created after it ends,
        // since the factory returns null while the heap is refused.
        RefuseHeap refuse;
        EXPECT_EQ(nullptr, CreateVideoProcessor());
        EXPECT_EQ(nullptr, vp::AlignedAlloc(16));
    }
    Processor p = NewProcessor();
    CPelkDeinterlaceInspector in(p.get());
    {
        RefuseHeap refuse;
        p->SetFrameSize(32, 8);
        ASSERT_EQ(DI_S_OK, SetMode(p.get(), DI_MODE_PIXEL_ADAPTIVE));
        // Still DI_S_OK, because AllocateBuffers requests nothing before the first frame. The
        // refusal shows only when a frame needs its buffers.
        EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
        EXPECT_EQ(DI_E_POINTER, Feed(p.get(), 32, 8));
        EXPECT_TRUE(in.HoldsNoBuffer());
        EXPECT_EQ(0, in.frameCount());
    }
    // The same processor recovers without its size or mode being set again: the next frame retries
    // the allocation. The count of 1 below confirms that the refused frame was not counted.
    EXPECT_EQ(DI_S_OK, Feed(p.get(), 32, 8));
    EXPECT_NE(nullptr, in.motionMemory());
    EXPECT_EQ(1, in.frameCount());
}

// Blocks are aligned and carry their distance.
TEST(ProcessorAlignedAlloc, BlocksAreAlignedAndCarryTheirDistance) {
    std::vector<uint8_t*> blocks;
    // Each size is tried with 0 to 7 bytes added, so the requests cross multiples of 16 at
    // different points: 15 runs to 22, and 4095 to 4102.
    for (uint64_t size : {0ull, 1ull, 15ull, 16ull, 17ull, 100ull, 4095ull, 65536ull, 1000003ull}) {
        for (int i = 0; i < 8; ++i) {
            uint8_t* b = vp::AlignedAlloc(size + static_cast<uint64_t>(i));
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 16);
            // The four bytes before the block hold its distance from the start of the underlying
            // allocation. Those four bytes plus 1 to 16 bytes of alignment give the range 5 to 20.
            // An allocation that already starts on a multiple of 16 gives exactly 16.
            int32_t distance;
            memcpy(&distance, b - 4, 4);
            EXPECT_GE(distance, 5);
            EXPECT_LE(distance, 20);
            memset(b, 0x5A, size + static_cast<uint64_t>(i));  // the whole block is usable
            // Blocks are kept until the end so that all are live together. Freeing each at once
            // could hand the same address back every time and test alignment on very few
            // addresses.
            blocks.push_back(b);
        }
    }
    for (uint8_t* b : blocks) vp::AlignedFree(b);
    // Adding up to 20 bytes of overhead would wrap 64 bits: UINT64_MAX - 5 + 20 comes to 14. The
    // size must be refused, not turned into a tiny block.
    EXPECT_EQ(nullptr, vp::AlignedAlloc(UINT64_MAX - 5));
}

// Each mode gives its kernels output at every pitch.
// A source frame with distinct lines and the expected output of each stateless mode.
TEST(ProcessorDispatch, EachModeGivesItsKernelsOutput) {
    std::mt19937 rng(vptest::TestSeed());
    const vp::KernelTable k = vptest::BestKernelTable();
    struct ModeKernel {
        int32_t mode;
        vp::KernelFn kernel;
    };
    const ModeKernel table[] = {{DI_MODE_BYPASS, k.frameCopy},
                                {DI_MODE_WEAVE, k.frameCopy},
                                {DI_MODE_LINE_INTERPOLATE, k.lineInterpolate},
                                {DI_MODE_BLEND, k.blend}};
    // An odd width makes lines of 74 bytes, which is four 16-byte vectors and 10 bytes over, so
    // the kernels' line ends are exercised too. The odd height leaves a last line without a
    // partner.
    const int w = 37, h = 11;
    for (const ModeKernel& mk : table) {
        // Exact, padded and negative source pitches, crossed with an exact and a padded negative
        // destination pitch. A negative pitch means the lines run bottom-up in memory, so some
        // pairs flip direction between source and destination.
        for (int sp : {2 * w, 2 * w + 10, -2 * w}) {
            for (int dp : {2 * w, -(2 * w + 6)}) {
                Processor p = NewProcessor();
                p->SetFrameSize(w, h);
                ASSERT_EQ(DI_S_OK, SetMode(p.get(), mk.mode));
                EXPECT_EQ(mk.kernel, CPelkDeinterlaceInspector(p.get()).copyKernel());
                GuardedFrame src(w, h, sp), viaProcessor(w, h, dp), direct(w, h, dp);
                src.FillRandom(rng);
                EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), viaProcessor.base(), sp, dp));
                // The kernel called directly, with the same source, size and pitches, is the
                // reference. The test thus checks that the processor picks the right kernel and
                // passes its arguments through, not that the kernel's arithmetic is right.
                mk.kernel(src.base(), direct.base(), w, h, sp, dp);
                EXPECT_EQ("", vptest::DescribeDifference(direct, viaProcessor)) << "mode " << mk.mode;
                // The format tag changes no output and keeps the mode's kernel.
                p->SetFormatTag(0x7777);
                EXPECT_EQ(0x7777, CPelkDeinterlaceInspector(p.get()).formatTag());
                EXPECT_EQ(mk.kernel, CPelkDeinterlaceInspector(p.get()).copyKernel());
                GuardedFrame again(w, h, dp);
                EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), again.base(), sp, dp));
                EXPECT_EQ("", vptest::DescribeDifference(direct, again));
            }
        }
    }
}

// Format tag leaves every modes output unchanged.
TEST(ProcessorDispatch, FormatTagChangesNoOutput) {
    std::mt19937 rng(vptest::TestSeed());
    const int w = 64, h = 16;
    GuardedFrame frames[3] = {GuardedFrame(w, h, 2 * w), GuardedFrame(w, h, 2 * w), GuardedFrame(w, h, 2 * w)};
    for (auto& f : frames) f.FillRandom(rng);
    for (int32_t m : kAllModes) {
        // Two processors are needed because a stateful mode's output depends on the frames before
        // it. Both get the same sequence, so the tag is the only difference between them.
        Processor plain = NewProcessor(), tagged = NewProcessor();
        for (auto* p : {plain.get(), tagged.get()}) {
            p->SetFrameSize(w, h);
            SetMode(p, m);
        }
        for (int i = 0; i < 6; ++i) {
            // The tag changes before every frame, from -3 through 4366 up to 21842, so a tag that
            // reset the stream or selected another path would show up as a difference in a later
            // frame.
            tagged->SetFormatTag(i * 0x1111 - 3);
            GuardedFrame a(w, h, 2 * w), b(w, h, 2 * w);
            // The result codes are compared as well as the pixels. The frames repeat as 0, 1, 2,
            // 0, 1, 2, so neighbouring frames always differ and the stateful modes have motion to
            // work on.
            EXPECT_EQ(plain->ProcessFrame(frames[i % 3].base(), a.base(), 2 * w, 2 * w),
                      tagged->ProcessFrame(frames[i % 3].base(), b.base(), 2 * w, 2 * w));
            EXPECT_EQ("", vptest::DescribeDifference(a, b)) << "mode " << m << " frame " << i;
        }
    }
}

}  // namespace
