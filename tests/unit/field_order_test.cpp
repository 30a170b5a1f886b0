// SPDX-License-Identifier: MIT
// Field order and output rate: which field every mode keeps at frame and field rate, the
// upside-down view that keeps the other field, the two independent streams of field
// rate, and the four properties (values, read-only ids, restarts, the pair count).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "mode_harness.h"
#include "processor_access.h"

namespace {

using namespace vptest;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kAllModes[] = {DI_MODE_BYPASS,        DI_MODE_WEAVE,          DI_MODE_LINE_INTERPOLATE,
                                 DI_MODE_BLEND,         DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE,
                                 DI_MODE_PIXEL_ADAPTIVE, DI_MODE_MOTION_COMPENSATED};
constexpr int32_t kFieldModes[] = {DI_MODE_LINE_INTERPOLATE, DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE,
                                   DI_MODE_PIXEL_ADAPTIVE, DI_MODE_MOTION_COMPENSATED};
constexpr int32_t kOrders[] = {DI_FIELD_ORDER_AS_MODE, DI_FIELD_ORDER_TOP_FIRST, DI_FIELD_ORDER_BOTTOM_FIRST};
constexpr int kWidth = 64;
constexpr int kHeights[] = {24, 23};
constexpr int kClipFrames = 6;

bool KeepsField(int32_t mode) {
    for (int32_t m : kFieldModes) {
        if (m == mode) return true;
    }
    return false;
}

// The modes whose output is the frame before from their third frame on.
bool ShowsFrameBefore(int32_t mode) { return mode == DI_MODE_PLANAR_ADAPTIVE || mode == DI_MODE_MOTION_COMPENSATED; }

// The field a mode keeps on the frame as it is: 0 top (even lines), 1 bottom.
int NativeField(int32_t mode) { return mode == DI_MODE_PIXEL_ADAPTIVE ? 1 : 0; }

std::string Where(int32_t mode, int32_t order, int32_t rate, int height) {
    char buf[96];
    snprintf(buf, sizeof buf, "mode 0x%08x order %d rate %d height %d", static_cast<unsigned>(mode), order, rate,
             height);
    return buf;
}

// A clip of moving content: slanted bars that pan 3 pixels a frame over a still ramp,
// with a little noise, so that every stateful mode takes its moving and still paths.
std::vector<Bytes> MovingClip(int w, int h, int frames) {
    std::vector<Bytes> clip;
    const int64_t n = 2 * static_cast<int64_t>(w);
    for (int i = 0; i < frames; ++i) {
        Bytes f(static_cast<size_t>(n * h));
        for (int r = 0; r < h; ++r) {
            for (int64_t x = 0; x < n; ++x) {
                const int64_t pixel = x / 2;
                const bool bar = ((pixel + r + 3 * i) / 6) % 2 == 0 && pixel >= w / 4;
                const uint32_t noise = (static_cast<uint32_t>(x * 2654435761u) ^ static_cast<uint32_t>(i * 40503u) ^
                                        static_cast<uint32_t>(r * 97u)) >>
                                       29;
                f[static_cast<size_t>(r * n + x)] = static_cast<uint8_t>((bar ? 200 : 30 + (x & 63)) + noise);
            }
        }
        clip.push_back(std::move(f));
    }
    return clip;
}

// Lines H' - 1 .. 0 of a frame, H' being its height rounded down to even: the frame as a
// mode sees it upside down.
Bytes FlipView(const Bytes& frame, int w, int h) {
    const size_t n = 2 * static_cast<size_t>(w);
    const int view = h & ~1;
    Bytes out(n * view);
    for (int r = 0; r < view; ++r) memcpy(&out[r * n], &frame[(view - 1 - r) * n], n);
    return out;
}

// A view's output turned back, with the line the view leaves out taken from the source.
Bytes Unflip(const Bytes& viewOutput, const Bytes& source, int w, int h) {
    const size_t n = 2 * static_cast<size_t>(w);
    Bytes out = source;
    const int view = h & ~1;
    for (int r = 0; r < view; ++r) memcpy(&out[r * n], &viewOutput[(view - 1 - r) * n], n);
    return out;
}

// Empty when two frames' lines agree, otherwise where they first differ.
std::string Diff(const Bytes& expected, const Bytes& actual, int w) {
    if (expected.size() != actual.size()) return "sizes differ";
    const size_t n = 2 * static_cast<size_t>(w);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            return "line " + std::to_string(i / n) + " byte " + std::to_string(i % n) + ": expected " +
                   std::to_string(expected[i]) + ", got " + std::to_string(actual[i]);
        }
    }
    return "";
}

Processor NewProcessor(int32_t mode, int32_t order, int32_t rate, int w, int h) {
    Processor p = NewModeProcessor(mode, w, h);
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_FIELD_ORDER, &order));
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &rate));
    return p;
}

// How a test hands frames to a processor.
enum class Pitches { kExact, kPaddedAndNegative, kInPlace };

// One call: the frame in a fresh sentinel-filled frame at the chosen pitches; the output's
// lines.
Bytes Call(CPelkBaseVideoProcessor* p, const Bytes& frame, int w, int h, Pitches how) {
    const int sp = how == Pitches::kExact ? 2 * w : 2 * w + 16;
    const int dp = how == Pitches::kPaddedAndNegative ? -2 * w : sp;
    GuardedFrame src(w, h, sp), separate(w, h, dp);
    for (int r = 0; r < h; ++r) memcpy(src.line(r), &frame[static_cast<size_t>(r) * 2 * w], 2 * w);
    GuardedFrame& dst = how == Pitches::kInPlace ? src : separate;
    EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), sp, dp));
    return Lines(dst);
}

// The clip through a processor, `calls` calls per frame; every output in call order.
std::vector<Bytes> RunClip(CPelkBaseVideoProcessor* p, const std::vector<Bytes>& clip, int w, int h, int calls,
                           Pitches how) {
    std::vector<Bytes> out;
    for (const Bytes& f : clip) {
        for (int c = 0; c < calls; ++c) out.push_back(Call(p, f, w, h, how));
    }
    return out;
}

// The moving clip at height h, and its frames as a mode sees them upside down (`view`
// lines each).
struct ClipAndView {
    explicit ClipAndView(int height) : h(height), view(height & ~1), clip(MovingClip(kWidth, height, kClipFrames)) {
        for (const Bytes& f : clip) flipped.push_back(FlipView(f, kWidth, h));
    }
    int h, view;
    std::vector<Bytes> clip, flipped;
};

// Lines of one field (0 top, 1 bottom) of a frame, one after another.
Bytes FieldLines(const Bytes& frame, int w, int h, int field) {
    const size_t n = 2 * static_cast<size_t>(w);
    Bytes out;
    for (int r = field; r < h; r += 2) out.insert(out.end(), frame.begin() + r * n, frame.begin() + (r + 1) * n);
    return out;
}

// Every mode that keeps a field keeps the first one at frame rate with an order set (its
// own without one), and at field rate the first call of a pair the first field, the second
// call the second; the kept lines are the source's own, byte for byte. The planar mode
// shows the frame before from its third frame on. The modes that keep no field give their
// frame-rate output for every call.
TEST(FieldOrder, EachSettingKeepsItsField) {
    for (const int h : kHeights) {
        const std::vector<Bytes> clip = MovingClip(kWidth, h, kClipFrames);
        for (const int32_t mode : kAllModes) {
            Processor plain = NewModeProcessor(mode, kWidth, h);
            const std::vector<Bytes> frameRate = RunClip(plain.get(), clip, kWidth, h, 1, Pitches::kExact);
            for (const int32_t order : kOrders) {
                for (const int32_t rate : {DI_OUTPUT_RATE_FRAME, DI_OUTPUT_RATE_FIELD}) {
                    const std::string where = Where(mode, order, rate, h);
                    const int calls = rate == DI_OUTPUT_RATE_FIELD ? 2 : 1;
                    Processor p = NewProcessor(mode, order, rate, kWidth, h);
                    const std::vector<Bytes> out =
                        RunClip(p.get(), clip, kWidth, h, calls, Pitches::kPaddedAndNegative);
                    for (size_t k = 0; k < out.size(); ++k) {
                        const int frame = static_cast<int>(k) / calls, call = static_cast<int>(k) % calls;
                        if (!KeepsField(mode)) {
                            EXPECT_EQ("", Diff(frameRate[frame], out[k], kWidth))
                                << where << " frame " << frame << " call " << call;
                            continue;
                        }
                        const int first = order == DI_FIELD_ORDER_BOTTOM_FIRST ? 1 : 0;
                        const int field = rate == DI_OUTPUT_RATE_FIELD      ? first ^ call
                                          : order == DI_FIELD_ORDER_AS_MODE ? NativeField(mode)
                                                                            : first;
                        // The pixel mode's first frame is the line interpolation of the
                        // frame it sees, which keeps the other field.
                        if (mode == DI_MODE_PIXEL_ADAPTIVE && frame == 0) continue;
                        const int shown = ShowsFrameBefore(mode) && frame >= 2 ? frame - 1 : frame;
                        EXPECT_EQ("", Diff(FieldLines(clip[shown], kWidth, h, field),
                                           FieldLines(out[k], kWidth, h, field), kWidth))
                            << where << " frame " << frame << " call " << call << " field " << field;
                    }
                }
            }
        }
    }
}

// A field kept upside down is the mode run on the flipped frames keeping the field it
// keeps as they are, turned back; at an odd height the line the view leaves out is the
// source's. Separate frames at padded and negative pitches, and in place.
TEST(FieldOrder, UpsideDownIsTheFlippedRunTurnedBack) {
    for (const int height : kHeights) {
        const ClipAndView c(height);
        for (const int32_t mode : kFieldModes) {
            // The order that turns the frame over, and the one that keeps the same field of
            // the flipped frames as they are.
            const int32_t turns = NativeField(mode) == 0 ? DI_FIELD_ORDER_BOTTOM_FIRST : DI_FIELD_ORDER_TOP_FIRST;
            const int32_t keeps =
                turns == DI_FIELD_ORDER_TOP_FIRST ? DI_FIELD_ORDER_BOTTOM_FIRST : DI_FIELD_ORDER_TOP_FIRST;
            Processor reference = NewProcessor(mode, keeps, DI_OUTPUT_RATE_FRAME, kWidth, c.view);
            const std::vector<Bytes> expected = RunClip(reference.get(), c.flipped, kWidth, c.view, 1, Pitches::kExact);
            for (const Pitches how : {Pitches::kPaddedAndNegative, Pitches::kInPlace}) {
                Processor p = NewProcessor(mode, turns, DI_OUTPUT_RATE_FRAME, kWidth, c.h);
                const std::vector<Bytes> out = RunClip(p.get(), c.clip, kWidth, c.h, 1, how);
                for (size_t i = 0; i < c.clip.size(); ++i) {
                    EXPECT_EQ("", Diff(Unflip(expected[i], c.clip[i], kWidth, c.h), out[i], kWidth))
                        << Where(mode, turns, DI_OUTPUT_RATE_FRAME, c.h) << " frame " << i << " in place "
                        << (how == Pitches::kInPlace);
                }
            }
        }
    }
}

// At field rate the first calls give what a frame-rate processor with the order set gives
// (the first field), the second calls what a processor keeping the second field as the
// mode keeps its own gives (on the flipped frames when that is the other field): two
// processors, each fed every frame once. DI_PROP_NEXT_FIELD tells the calls apart.
TEST(FieldOrder, FieldRateIsTwoIndependentStreams) {
    for (const int height : kHeights) {
        const ClipAndView c(height);
        for (const int32_t mode : kAllModes) {
            for (const int32_t order : kOrders) {
                const std::string where = Where(mode, order, DI_OUTPUT_RATE_FIELD, c.h);
                const int32_t firstOrder = order == DI_FIELD_ORDER_AS_MODE ? DI_FIELD_ORDER_TOP_FIRST : order;
                const int second = firstOrder == DI_FIELD_ORDER_TOP_FIRST ? 1 : 0;
                Processor a = NewProcessor(mode, firstOrder, DI_OUTPUT_RATE_FRAME, kWidth, c.h);
                const std::vector<Bytes> firstCalls = RunClip(a.get(), c.clip, kWidth, c.h, 1, Pitches::kExact);
                std::vector<Bytes> secondCalls;
                if (!KeepsField(mode) || second == NativeField(mode)) {
                    Processor b = NewModeProcessor(mode, kWidth, c.h);
                    secondCalls = RunClip(b.get(), c.clip, kWidth, c.h, 1, Pitches::kExact);
                } else {
                    Processor b = NewModeProcessor(mode, kWidth, c.view);
                    const std::vector<Bytes> viewOut = RunClip(b.get(), c.flipped, kWidth, c.view, 1, Pitches::kExact);
                    for (size_t i = 0; i < c.clip.size(); ++i)
                        secondCalls.push_back(Unflip(viewOut[i], c.clip[i], kWidth, c.h));
                }
                Processor p = NewProcessor(mode, order, DI_OUTPUT_RATE_FIELD, kWidth, c.h);
                for (size_t i = 0; i < c.clip.size(); ++i) {
                    int32_t next = -1;
                    EXPECT_EQ(DI_S_OK, p->GetProperty(DI_PROP_NEXT_FIELD, &next));
                    EXPECT_EQ(0, next) << where;
                    EXPECT_EQ("", Diff(firstCalls[i],
                                       Call(p.get(), c.clip[i], kWidth, c.h, Pitches::kPaddedAndNegative), kWidth))
                        << where << " frame " << i << " first call";
                    EXPECT_EQ(DI_S_OK, p->GetProperty(DI_PROP_NEXT_FIELD, &next));
                    EXPECT_EQ(1, next) << where;
                    // In place too.
                    EXPECT_EQ("", Diff(secondCalls[i], Call(p.get(), c.clip[i], kWidth, c.h, Pitches::kInPlace),
                                       kWidth))
                        << where << " frame " << i << " second call";
                }
            }
        }
    }
}

// Order as mode at frame rate, set explicitly after other values, gives what a processor
// never told about order or rate gives, in every mode and at changing pitches.
TEST(FieldOrder, AsModeAtFrameRateIsUnchanged) {
    std::mt19937 rng(TestSeed());
    for (const int h : kHeights) {
        const std::vector<GuardedFrame> clip =
            MakeClip(kWidth, h, kClipFrames, rng, [&rng](const GuardedFrame& before, GuardedFrame& next, int index) {
                next.CopyFrom(before);
                for (int r = index % 3; r < next.height(); r += 3) next.line(r)[rng() % next.lineBytes()] ^= 0x5A;
            });
        for (const int32_t mode : kAllModes) {
            const Stream reference = RunModeStream(mode, clip, StreamRun{});
            const int32_t values[][2] = {{DI_PROP_FIELD_ORDER, DI_FIELD_ORDER_BOTTOM_FIRST},
                                         {DI_PROP_OUTPUT_RATE, DI_OUTPUT_RATE_FIELD},
                                         {DI_PROP_FIELD_ORDER, DI_FIELD_ORDER_AS_MODE},
                                         {DI_PROP_OUTPUT_RATE, DI_OUTPUT_RATE_FRAME}};
            Processor p = NewModeProcessor(mode, kWidth, h);
            for (const auto& v : values) ASSERT_EQ(DI_S_OK, p->SetProperty(v[0], &v[1]));
            const int pitches[] = {2 * kWidth, -2 * kWidth, 2 * kWidth + 48};
            for (size_t i = 0; i < clip.size(); ++i) {
                GuardedFrame src(kWidth, h, pitches[i % 3]), dst(kWidth, h, pitches[(i + 1) % 3]);
                src.CopyFrom(clip[i]);
                ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), src.pitch(), dst.pitch()));
                EXPECT_EQ("", Diff(reference[i], Lines(dst), kWidth)) << Where(mode, 0, 0, h) << " frame " << i;
            }
        }
    }
}

// The four properties: initial values, accepted and refused values, the read-only ids,
// and null value pointers.
TEST(FieldProperties, ValuesReadOnlyIdsAndNullPointers) {
    Processor p = NewModeProcessor(DI_MODE_BLOCK_ADAPTIVE, 64, 16);
    CPelkDeinterlaceInspector in(p.get());
    EXPECT_EQ(DI_FIELD_ORDER_AS_MODE, Get(p.get(), DI_PROP_FIELD_ORDER));
    EXPECT_EQ(DI_OUTPUT_RATE_FRAME, Get(p.get(), DI_PROP_OUTPUT_RATE));
    EXPECT_EQ(0, Get(p.get(), DI_PROP_NEXT_FIELD));
    EXPECT_EQ(0, Get(p.get(), DI_PROP_DELAY));

    struct Case {
        int32_t id, value, result;
    };
    const Case cases[] = {
        {DI_PROP_FIELD_ORDER, DI_FIELD_ORDER_BOTTOM_FIRST, DI_S_OK},
        {DI_PROP_FIELD_ORDER, -1, DI_S_FALSE},
        {DI_PROP_FIELD_ORDER, 3, DI_S_FALSE},
        {DI_PROP_FIELD_ORDER, INT_MIN, DI_S_FALSE},
        {DI_PROP_FIELD_ORDER, DI_FIELD_ORDER_TOP_FIRST, DI_S_OK},
        {DI_PROP_OUTPUT_RATE, DI_OUTPUT_RATE_FIELD, DI_S_OK},
        {DI_PROP_OUTPUT_RATE, 2, DI_S_FALSE},
        {DI_PROP_OUTPUT_RATE, -1, DI_S_FALSE},
        {DI_PROP_NEXT_FIELD, 0, DI_S_FALSE},
        {DI_PROP_NEXT_FIELD, 1, DI_S_FALSE},
        {DI_PROP_DELAY, 0, DI_S_FALSE},
        {DI_PROP_SIZE_COVERED, 1, DI_S_FALSE},
        {DI_PROP_SIZE_COVERED + 1, 0, DI_S_FALSE},
    };
    GuardedFrame src(64, 16, 128), dst(64, 16, 128);
    int32_t order = DI_FIELD_ORDER_AS_MODE, rate = DI_OUTPUT_RATE_FRAME;
    for (const Case& c : cases) {
        // A frame before each call: a refused value must leave the stream running.
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 128, 128));
        const int32_t next = Get(p.get(), DI_PROP_NEXT_FIELD);
        const int32_t count = in.frameCount();
        EXPECT_EQ(c.result, p->SetProperty(c.id, &c.value)) << c.id << " " << c.value;
        if (c.result == DI_S_OK) {
            (c.id == DI_PROP_FIELD_ORDER ? order : rate) = c.value;
            EXPECT_EQ(0, in.frameCount());
            EXPECT_EQ(0, Get(p.get(), DI_PROP_NEXT_FIELD));
        } else {
            EXPECT_EQ(count, in.frameCount()) << c.id << " " << c.value;
            EXPECT_EQ(next, Get(p.get(), DI_PROP_NEXT_FIELD)) << c.id << " " << c.value;
        }
        EXPECT_EQ(order, Get(p.get(), DI_PROP_FIELD_ORDER));
        EXPECT_EQ(rate, Get(p.get(), DI_PROP_OUTPUT_RATE));
    }
    int32_t out = 777;
    EXPECT_EQ(DI_S_FALSE, p->GetProperty(DI_PROP_SIZE_COVERED + 1, &out));
    EXPECT_EQ(777, out);
    for (const int32_t id : {DI_PROP_FIELD_ORDER, DI_PROP_OUTPUT_RATE, DI_PROP_NEXT_FIELD, DI_PROP_DELAY}) {
        EXPECT_EQ(DI_E_POINTER, p->GetProperty(id, nullptr)) << id;
        EXPECT_EQ(DI_E_POINTER, p->SetProperty(id, nullptr)) << id;
    }
    EXPECT_EQ(order, Get(p.get(), DI_PROP_FIELD_ORDER));
    EXPECT_EQ(rate, Get(p.get(), DI_PROP_OUTPUT_RATE));
}

// Every accepted order or rate, the value in force too, restarts the stream as an accepted
// mode does: history and buffers gone, motion memory zero, the next frame a first frame.
TEST(FieldProperties, EveryAcceptedValueRestarts) {
    std::mt19937 rng(TestSeed());
    const auto set = [](int32_t id, int32_t v) {
        return [id, v](CPelkBaseVideoProcessor* p) { ASSERT_EQ(DI_S_OK, p->SetProperty(id, &v)); };
    };
    const auto setTwice = [](int32_t id, int32_t v, int32_t back) {
        return [id, v, back](CPelkBaseVideoProcessor* p) {
            ASSERT_EQ(DI_S_OK, p->SetProperty(id, &v));
            ASSERT_EQ(DI_S_OK, p->SetProperty(id, &back));
        };
    };
    const std::vector<HostReset> resets = {
        {"order in force", set(DI_PROP_FIELD_ORDER, DI_FIELD_ORDER_AS_MODE)},
        {"rate in force", set(DI_PROP_OUTPUT_RATE, DI_OUTPUT_RATE_FRAME)},
        {"order top first and back", setTwice(DI_PROP_FIELD_ORDER, DI_FIELD_ORDER_TOP_FIRST, DI_FIELD_ORDER_AS_MODE)},
        {"order bottom first and back",
         setTwice(DI_PROP_FIELD_ORDER, DI_FIELD_ORDER_BOTTOM_FIRST, DI_FIELD_ORDER_AS_MODE)},
        {"field rate and back", setTwice(DI_PROP_OUTPUT_RATE, DI_OUTPUT_RATE_FIELD, DI_OUTPUT_RATE_FRAME)},
    };
    const ResetFrames frames(64, 16, rng);
    const ResetCheck firstStreamOnly = [](CPelkDeinterlaceInspector& in, const char* r) {
        EXPECT_EQ(0, in.stream(1).frameCount) << r;
        EXPECT_EQ(nullptr, in.prevFrame(1)) << r;
        EXPECT_EQ(nullptr, in.motionMemory(1)) << r << ": frame rate uses one stream";
    };
    ExpectEveryResetRestarts(DI_MODE_BLOCK_ADAPTIVE, frames, resets, nullptr, firstStreamOnly);
    ExpectEveryResetRestarts(DI_MODE_PIXEL_ADAPTIVE, frames, resets, nullptr,
                             [&firstStreamOnly](CPelkDeinterlaceInspector& in, const char* r) {
                                 firstStreamOnly(in, r);
                                 ASSERT_NE(nullptr, in.motionMemory()) << r;
                                 for (int i = 0; i < 64 * 16; ++i) {
                                     ASSERT_EQ(0, in.motionMemory()[i]) << r << " motion memory byte " << i;
                                 }
                             });
    // The three-frame modes: from their steady state back to two line-interpolated first
    // frames.
    ExpectThreeFrameModesRestart(frames, resets, firstStreamOnly);
}

// DI_PROP_DELAY: 1 in the planar and motion-compensated modes at a size they keep a
// history at, else 0; it follows the mode and the size.
TEST(FieldProperties, DelayFollowsModeAndSize) {
    struct Case {
        int width, height, delay, motionDelay;
    };
    const Case cases[] = {{32, 4, 1, 0},  {48, 5, 1, 0},   {720, 576, 1, 1}, {1920, 1080, 1, 1},
                          {16, 8, 0, 1},  {40, 8, 0, 1},   {18, 6, 0, 1},    {17, 6, 0, 0},
                          {14, 6, 0, 0},  {32, 3, 0, 0},   {0, 0, 0, 0},     {-32, 8, 0, 0},
                          {65536, 65536, 0, 0}};
    for (const Case& c : cases) {
        for (const int32_t mode : kAllModes) {
            Processor p(CreateVideoProcessor());
            p->SetFrameSize(c.width, c.height);
            ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &mode));
            const int expected = mode == DI_MODE_PLANAR_ADAPTIVE        ? c.delay
                                 : mode == DI_MODE_MOTION_COMPENSATED ? c.motionDelay
                                                                      : 0;
            EXPECT_EQ(expected, Get(p.get(), DI_PROP_DELAY)) << c.width << "x" << c.height << " mode " << mode;
            const int32_t rate = DI_OUTPUT_RATE_FIELD;
            ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &rate));
            EXPECT_EQ(expected, Get(p.get(), DI_PROP_DELAY)) << c.width << "x" << c.height << " at field rate";
        }
    }
    Processor p = NewModeProcessor(DI_MODE_PLANAR_ADAPTIVE, 64, 16);
    EXPECT_EQ(1, Get(p.get(), DI_PROP_DELAY));
    p->SetFrameSize(60, 16);
    EXPECT_EQ(0, Get(p.get(), DI_PROP_DELAY));
    p->SetFrameSize(64, 16);
    EXPECT_EQ(1, Get(p.get(), DI_PROP_DELAY));
    const int32_t blend = DI_MODE_BLEND;
    ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &blend));
    EXPECT_EQ(0, Get(p.get(), DI_PROP_DELAY));
}

// The pair count at field rate: it advances on every call that produced a frame, not on
// a null frame (1) nor on a frame refused for lack of buffers (DI_E_POINTER); FreeBuffers,
// a new size and any accepted property restart it, AllocateBuffers and the same size do
// not; at frame rate it stays 0. A pitch of -2^31, which cannot be turned over, is
// refused with 1 when the frame would be, and does not count either.
TEST(FieldProperties, PairAdvancesOnlyOnProducedFrames) {
    const int w = 64, h = 16;
    Processor p = NewProcessor(DI_MODE_BLOCK_ADAPTIVE, DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FIELD, w, h);
    CPelkDeinterlaceInspector in(p.get());
    GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
    const auto next = [&p] { return Get(p.get(), DI_PROP_NEXT_FIELD); };
    const auto frame = [&] { return p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w); };
    EXPECT_EQ(0, next());
    EXPECT_EQ(DI_S_OK, frame());
    EXPECT_EQ(1, next());
    EXPECT_EQ(DI_S_FALSE, p->ProcessFrame(nullptr, dst.base(), 2 * w, 2 * w));
    EXPECT_EQ(DI_S_FALSE, p->ProcessFrame(src.base(), nullptr, 2 * w, 2 * w));
    EXPECT_EQ(1, next());
    // The second call turns the frame over: a pitch of -2^31 cannot be.
    const auto before = dst.Snapshot();
    EXPECT_EQ(DI_S_FALSE, p->ProcessFrame(src.base(), dst.base(), INT_MIN, 2 * w));
    EXPECT_EQ("", DescribeChange(before, dst));
    EXPECT_EQ(1, next());
    EXPECT_EQ(0, in.stream(1).frameCount);
    EXPECT_EQ(DI_S_OK, frame());
    EXPECT_EQ(0, next());
    EXPECT_EQ(1, in.stream(0).frameCount);
    EXPECT_EQ(1, in.stream(1).frameCount);
    {
        // The second stream's frame copy cannot be allocated: refused, not counted.
        EXPECT_EQ(DI_S_OK, frame());
        p->FreeBuffers();
        EXPECT_EQ(0, next()) << "FreeBuffers restarts the pair";
        EXPECT_EQ(DI_S_OK, frame());
        LimitHeap heap(0);
        EXPECT_EQ(DI_E_POINTER, frame());
        EXPECT_EQ(1, next());
        EXPECT_EQ(0, in.stream(1).frameCount);
    }
    EXPECT_EQ(DI_S_OK, frame());
    EXPECT_EQ(0, next());
    EXPECT_EQ(DI_S_OK, frame());
    EXPECT_EQ(DI_S_OK, p->AllocateBuffers());
    EXPECT_EQ(1, next()) << "AllocateBuffers keeps the pair";
    p->SetFrameSize(w, h);
    EXPECT_EQ(1, next()) << "the same size keeps the pair";
    p->SetFrameSize(w, h + 2);
    EXPECT_EQ(0, next()) << "a new size restarts the pair";
    p->SetFrameSize(w, h);
    EXPECT_EQ(DI_S_OK, frame());
    const int32_t mode = DI_MODE_BLOCK_ADAPTIVE;
    ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &mode));
    EXPECT_EQ(0, next()) << "a mode restarts the pair";
    // Every mode counts pairs, also the ones that keep no field.
    const int32_t bypass = DI_MODE_BYPASS;
    ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &bypass));
    EXPECT_EQ(DI_S_OK, frame());
    EXPECT_EQ(1, next());
    const int32_t frameRate = DI_OUTPUT_RATE_FRAME;
    ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &frameRate));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DI_S_OK, frame());
        EXPECT_EQ(0, next()) << "frame rate";
    }
}

// A frame of one line has no second field: turned over, its view is empty, and the
// output is the source's line, in every field-keeping mode and at a pitch of -2^31 too
// (a single line needs no pitch).
TEST(FieldOrder, OneLineFrameIsTheSourcesLine) {
    const int w = 64;
    for (const int32_t mode : kFieldModes) {
        Processor p = NewProcessor(mode, DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FIELD, w, 1);
        std::vector<uint8_t> src(2 * w), dst(2 * w, kSentinel);
        for (int i = 0; i < 2 * w; ++i) src[i] = static_cast<uint8_t>(i * 7);
        for (int call = 0; call < 4; ++call) {
            std::fill(dst.begin(), dst.end(), kSentinel);
            const int pitch = call < 2 ? 2 * w : INT_MIN;
            EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.data(), dst.data(), pitch, pitch)) << mode << " call " << call;
            EXPECT_EQ(src, dst) << mode << " call " << call;
        }
    }
}

// Memory: at frame rate only the first stream holds buffers; at field rate the second
// holds the same set as the first, so memory is at most twice the mode's.
TEST(FieldProperties, SecondStreamHoldsBuffersOnlyAtFieldRate) {
    const int w = 64, h = 16;
    GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
    for (const int32_t mode : {DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE, DI_MODE_PIXEL_ADAPTIVE,
                               DI_MODE_MOTION_COMPENSATED}) {
        for (const int32_t rate : {DI_OUTPUT_RATE_FRAME, DI_OUTPUT_RATE_FIELD}) {
            Processor p = NewProcessor(mode, DI_FIELD_ORDER_BOTTOM_FIRST, rate, w, h);
            CPelkDeinterlaceInspector in(p.get());
            for (int i = 0; i < 4; ++i) ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w));
            const bool field = rate == DI_OUTPUT_RATE_FIELD;
            EXPECT_EQ(field ? 2 : 4, in.frameCount(0)) << mode;
            EXPECT_EQ(field ? 2 : 0, in.frameCount(1)) << mode;
            EXPECT_EQ(in.prevFrame(0) != nullptr && field, in.prevFrame(1) != nullptr) << mode;
            EXPECT_EQ(in.workFrame(0) != nullptr && field, in.workFrame(1) != nullptr) << mode;
            EXPECT_EQ(in.motionMemory(0) != nullptr && field, in.motionMemory(1) != nullptr) << mode;
            EXPECT_EQ(in.prevPlanes(0).Y != nullptr && field, in.prevPlanes(1).Y != nullptr) << mode;
            EXPECT_EQ(in.lumaResult(0) != nullptr && field, in.lumaResult(1) != nullptr) << mode;
            EXPECT_EQ(in.motionBlock(0) != nullptr && field, in.motionBlock(1) != nullptr) << mode;
            p->FreeBuffers();
            EXPECT_TRUE(in.HoldsNoBuffer());
        }
    }
}

}  // namespace
