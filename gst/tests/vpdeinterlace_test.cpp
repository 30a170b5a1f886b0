// SPDX-License-Identifier: MIT
// The vpdeinterlace element in a GstHarness: frame counts and timestamps at frame and
// field rate with the planar mode's delay drained on EOS and dropped on flush, the field
// order taken from caps and buffer flags, pass-through of progressive and unflagged
// buffers, settings changed mid-stream, the library's threads, the latency it reports and
// the caps it refuses.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"
#include "element_harness.h"
#include "gstvpdeinterlace.h"

namespace {

using namespace vpgst;

using Times = std::vector<GstClockTime>;
Times Pts(const std::vector<GstBuffer*>& buffers) {
    Times pts;
    for (GstBuffer* b : buffers) pts.push_back(GST_BUFFER_PTS(b));
    return pts;
}

std::vector<uint8_t> Bytes(GstBuffer* b) {
    std::vector<uint8_t> bytes(gst_buffer_get_size(b));
    gst_buffer_extract(b, 0, bytes.data(), bytes.size());
    return bytes;
}

// The outputs of a whole stream of `frames` frames, EOS included.
std::vector<std::vector<uint8_t>> RunStream(std::vector<std::pair<const char*, const char*>> properties,
                                      const std::string& caps, int frames, guint flags = 0) {
    Element e(std::move(properties), caps);
    for (int i = 0; i < frames; ++i) EXPECT_EQ(e.Push(i, flags), GST_FLOW_OK);
    e.Eos();
    std::vector<GstBuffer*> out = e.Pull();
    std::vector<std::vector<uint8_t>> bytes;
    for (GstBuffer* b : out) bytes.push_back(Bytes(b));
    Unref(out);
    return bytes;
}

// Frames in, outputs before and after EOS, and the outputs' timestamps: frame k of a
// stream at frame rate at k x 40 ms, field k at field rate at k x 20 ms.
TEST(VpDeinterlace, CountsAndTimes) {
    struct Case {
        const char* method;
        const char* fields;
        int width;
        int frames;
        int beforeEos;
        int afterEos;
    };
    const Case cases[] = {
        {"planar", "first", kWidth, 5, 4, 5},  // one frame late, drained on EOS
        {"planar", "all", kWidth, 5, 8, 10},
        {"planar", "first", kWidth, 2, 1, 2},  // two frames: the early answer comes out
        {"planar", "all", kWidth, 2, 2, 4},
        {"planar", "first", kWidth, 1, 1, 1},
        {"planar", "all", 40, 4, 8, 8},  // a width the planar mode does not take: no delay
        {"planar", "as-method", kWidth, 4, 3, 4},
        {"mc", "first", kWidth, 5, 4, 5},
        {"mc", "all", kWidth, 5, 8, 10},
        {"mc", "all", 14, 4, 8, 8},  // a width the motion-compensated mode does not take: no delay
        {"line", "all", kWidth, 3, 6, 6},
        {"block", "first", kWidth, 3, 3, 3},
        {"pixel", "all", kWidth, 3, 6, 6},
        {"bypass", "all", kWidth, 2, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " fields=" + c.fields + " width " + std::to_string(c.width) + ", " +
                     std::to_string(c.frames) + " frames");
        Element e({{"method", c.method}, {"fields", c.fields}},
                  Caps("interleaved", ",field-order=top-field-first", c.width));
        for (int i = 0; i < c.frames; ++i) {
            GstBuffer* frame = Element::MakeFrame(i, 0, c.width);
            ASSERT_EQ(gst_harness_push(e.harness(), frame), GST_FLOW_OK);
        }
        std::vector<GstBuffer*> out = e.Pull();
        EXPECT_EQ(static_cast<int>(out.size()), c.beforeEos);
        e.Eos();
        std::vector<GstBuffer*> rest = e.Pull();
        out.insert(out.end(), rest.begin(), rest.end());
        ASSERT_EQ(static_cast<int>(out.size()), c.afterEos);
        const bool fieldRate = std::string(c.fields) == "all";
        const GstClockTime step = fieldRate ? kFrame / 2 : kFrame;
        EXPECT_EQ(e.OutputRate(), fieldRate ? 50 : 25);
        for (size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(GST_BUFFER_PTS(out[k]), k * step) << "output " << k;
            EXPECT_EQ(GST_BUFFER_DURATION(out[k]), step) << "output " << k;
            EXPECT_FALSE(GST_BUFFER_FLAG_IS_SET(out[k], GST_VIDEO_BUFFER_FLAG_INTERLACED));
            EXPECT_EQ(gst_buffer_get_size(out[k]), static_cast<gsize>(2 * c.width * kHeight));
        }
        Unref(out);
        EXPECT_EQ(e.Error(), "");
    }
}

// The two outputs of a frame at field rate keep different fields; at frame rate the one
// output keeps the first field, so it equals the first output of the pair.
TEST(VpDeinterlace, FieldRateOutputsKeepEachField) {
    for (const char* method : {"line", "block", "planar", "pixel", "mc"}) {
        SCOPED_TRACE(method);
        const auto fields = RunStream({{"method", method}, {"fields", "all"}}, kTff, 4);
        const auto frames = RunStream({{"method", method}, {"fields", "first"}}, kTff, 4);
        ASSERT_EQ(fields.size(), 8u);
        ASSERT_EQ(frames.size(), 4u);
        for (size_t n = 0; n < 4; ++n) {
            EXPECT_NE(fields[2 * n], fields[2 * n + 1]) << "frame " << n;
            // The first call of each pair runs the same stream as the frame-rate run.
            EXPECT_EQ(fields[2 * n], frames[n]) << "frame " << n;
        }
    }
}

// tff=auto takes the order from the caps, and from the buffers' TFF flag when the caps
// have none; tff/bff override both.
TEST(VpDeinterlace, FieldOrderFromCapsAndFlags) {
    const std::string bffCaps = Caps("interleaved", ",field-order=bottom-field-first");
    const std::string noOrder = Caps("interleaved");
    const std::string mixed = Caps("mixed");
    const guint interlaced = GST_VIDEO_BUFFER_FLAG_INTERLACED;
    const guint tffFlag = GST_VIDEO_BUFFER_FLAG_TFF | interlaced;
    const auto top = RunStream({{"fields", "first"}, {"tff", "tff"}}, kTff, 4);
    const auto bottom = RunStream({{"fields", "first"}, {"tff", "bff"}}, kTff, 4);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_NE(top, bottom);
    EXPECT_EQ(RunStream({{"fields", "first"}}, kTff, 4), top);
    EXPECT_EQ(RunStream({{"fields", "first"}}, bffCaps, 4), bottom);
    EXPECT_EQ(RunStream({{"fields", "first"}, {"tff", "tff"}}, bffCaps, 4), top);
    EXPECT_EQ(RunStream({{"fields", "first"}}, noOrder, 4, tffFlag), top);
    EXPECT_EQ(RunStream({{"fields", "first"}}, noOrder, 4, 0), bottom);
    EXPECT_EQ(RunStream({{"fields", "first"}}, mixed, 4, tffFlag), top);
    EXPECT_EQ(RunStream({{"fields", "first"}}, mixed, 4, interlaced), bottom);
}

// Progressive caps pass every buffer through untouched in the auto mode and are
// deinterlaced in the interlaced mode; the disabled mode passes interlaced caps as they
// are.
TEST(VpDeinterlace, PassThrough) {
    {
        Element e({{"fields", "all"}}, Caps("progressive"));
        GstBuffer* in = Element::MakeFrame(0, 0);
        gst_buffer_ref(in);
        ASSERT_EQ(gst_harness_push(e.harness(), in), GST_FLOW_OK);
        std::vector<GstBuffer*> out = e.Pull();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], in);
        EXPECT_EQ(e.OutputRate(), 25);
        Unref(out);
        gst_buffer_unref(in);
    }
    {
        Element e({{"fields", "first"}, {"method", "line"}, {"mode", "interlaced"}}, Caps("progressive"));
        GstBuffer* in = Element::MakeFrame(0, 0);
        const std::vector<uint8_t> source = Bytes(in);
        ASSERT_EQ(gst_harness_push(e.harness(), in), GST_FLOW_OK);
        std::vector<GstBuffer*> out = e.Pull();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NE(Bytes(out[0]), source);
        Unref(out);
    }
    {
        Element e({{"mode", "disabled"}}, kTff);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(e.Push(i), GST_FLOW_OK);
        e.Eos();
        std::vector<GstBuffer*> out = e.Pull();
        ASSERT_EQ(out.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            GstBuffer* expected = Element::MakeFrame(i, 0);
            EXPECT_EQ(Bytes(out[i]), Bytes(expected));
            gst_buffer_unref(expected);
        }
        GstCaps* caps = gst_pad_get_current_caps(e.harness()->sinkpad);
        EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(caps, 0), "interlace-mode"), "interleaved");
        gst_caps_unref(caps);
        Unref(out);
    }
}

// Mixed caps: buffers flagged interlaced are deinterlaced, the others pass untouched, in
// time order: the planar mode's held frame comes out before the progressive buffer, and
// the stream after it starts afresh.
TEST(VpDeinterlace, MixedStream) {
    Element e({{"fields", "all"}}, Caps("mixed"));
    const guint interlaced = GST_VIDEO_BUFFER_FLAG_INTERLACED | GST_VIDEO_BUFFER_FLAG_TFF;
    ASSERT_EQ(e.Push(0, interlaced), GST_FLOW_OK);
    ASSERT_EQ(e.Push(1, interlaced), GST_FLOW_OK);
    GstBuffer* progressive = Element::MakeFrame(2, 0);
    gst_buffer_ref(progressive);
    ASSERT_EQ(gst_harness_push(e.harness(), progressive), GST_FLOW_OK);
    ASSERT_EQ(e.Push(3, interlaced), GST_FLOW_OK);
    ASSERT_EQ(e.Push(4, interlaced), GST_FLOW_OK);
    e.Eos();
    std::vector<GstBuffer*> out = e.Pull();
    // Frames 0 and 1 two fields each, frame 2 as it came, frames 3 and 4 two fields each.
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[4], progressive);
    EXPECT_EQ(GST_BUFFER_DURATION(out[4]), kFrame);
    for (size_t k = 0; k < out.size(); ++k) {
        const GstClockTime expected = k <= 4 ? k * kFrame / 2 : 3 * kFrame + (k - 5) * kFrame / 2;
        EXPECT_EQ(GST_BUFFER_PTS(out[k]), expected) << "output " << k;
    }
    Unref(out);
    gst_buffer_unref(progressive);
}

// A change of fields, method or order mid-stream brings out what the processor holds,
// renegotiates the output rate and restarts the stream on the next buffer.
TEST(VpDeinterlace, SettingsChangeMidStream) {
    Element e({{"fields", "all"}}, kTff);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(e.Push(i), GST_FLOW_OK);
    std::vector<GstBuffer*> out = e.Pull();
    EXPECT_EQ(out.size(), 4u);  // frames 0 and 1, two fields each; frame 2 held
    EXPECT_EQ(e.OutputRate(), 50);
    Unref(out);

    e.Set("fields", "first");
    ASSERT_EQ(e.Push(3), GST_FLOW_OK);
    out = e.Pull();
    // Frame 2's two fields (drained at the old rate), then frame 3 as a first frame.
    ASSERT_EQ(Pts(out), (Times{2 * kFrame, 2 * kFrame + kFrame / 2, 3 * kFrame}));
    EXPECT_EQ(GST_BUFFER_DURATION(out[2]), kFrame);
    EXPECT_EQ(e.OutputRate(), 25);
    Unref(out);

    e.Set("method", "line");
    ASSERT_EQ(e.Push(4), GST_FLOW_OK);
    out = e.Pull();
    // Nothing was held after one planar frame; frame 4 comes out at once in the new method.
    EXPECT_EQ(Pts(out), Times{4 * kFrame});
    Unref(out);

    e.Set("method", "planar");
    for (int i = 5; i < 8; ++i) ASSERT_EQ(e.Push(i), GST_FLOW_OK);
    Unref(out = e.Pull());
    e.Set("tff", "bff");
    ASSERT_EQ(e.Push(8), GST_FLOW_OK);
    out = e.Pull();
    EXPECT_EQ(Pts(out), (Times{7 * kFrame, 8 * kFrame}));  // frame 7 drained, frame 8 a first frame
    Unref(out);
    e.Eos();
    EXPECT_TRUE(e.Pull().empty());
    EXPECT_EQ(e.Error(), "");
}

// The library's threads change no output, and changing them mid-stream ends nothing: the
// same bytes at 1 and 3 threads, and with the count changed between buffers.
TEST(VpDeinterlace, ThreadsGiveTheSameOutput) {
    for (const char* method : {"planar", "mc", "block"}) {
        const auto alone = RunStream({{"method", method}, {"fields", "all"}}, kTff, 6);
        EXPECT_EQ(alone, RunStream({{"method", method}, {"fields", "all"}, {"threads", "3"}}, kTff, 6)) << method;
        Element e({{"method", method}, {"fields", "all"}}, kTff);
        gint threads = -1;
        g_object_get(G_OBJECT(e.harness()->element), "threads", &threads, nullptr);
        EXPECT_EQ(threads, 1) << "one thread unless raised";
        const char* counts[] = {"2", "0", "1", "4", "3", "1"};
        for (int i = 0; i < 6; ++i) {
            e.Set("threads", counts[i]);
            ASSERT_EQ(e.Push(i), GST_FLOW_OK);
        }
        g_object_get(G_OBJECT(e.harness()->element), "threads", &threads, nullptr);
        EXPECT_EQ(threads, 1);
        e.Eos();
        std::vector<GstBuffer*> out = e.Pull();
        std::vector<std::vector<uint8_t>> bytes;
        for (GstBuffer* b : out) bytes.push_back(Bytes(b));
        Unref(out);
        EXPECT_EQ(alone, bytes) << method << " with the count changed mid-stream";
        EXPECT_EQ(e.Error(), "");
    }
}

// A mode change that makes the element pass buffers through, while the planar method
// holds a frame: the held frame comes out once, then the buffer passes untouched.
TEST(VpDeinterlace, HeldFrameDrainedWhenPassThroughStarts) {
    Element e({{"method", "planar"}, {"fields", "first"}}, kTff);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(e.Push(i), GST_FLOW_OK);
    e.Set("mode", "disabled");
    ASSERT_EQ(e.Push(3), GST_FLOW_OK);
    std::vector<GstBuffer*> out = e.Pull();
    EXPECT_EQ(Pts(out), (Times{0, kFrame, 2 * kFrame, 3 * kFrame}));
    Unref(out);
    e.Eos();
    EXPECT_TRUE(e.Pull().empty());
    EXPECT_EQ(e.Error(), "");
}

// A flush drops the held frame; the stream after it starts afresh. A discontinuity
// brings the held frame out first.
TEST(VpDeinterlace, FlushAndDiscontinuity) {
    Element e({{"fields", "first"}}, kTff);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(e.Push(i), GST_FLOW_OK);
    std::vector<GstBuffer*> out = e.Pull();
    EXPECT_EQ(out.size(), 2u);
    Unref(out);
    e.Flush();
    ASSERT_EQ(e.Push(10), GST_FLOW_OK);
    out = e.Pull();
    EXPECT_EQ(Pts(out), Times{10 * kFrame});  // a first frame, at once; frame 2 is gone
    Unref(out);

    for (int i = 11; i < 13; ++i) ASSERT_EQ(e.Push(i), GST_FLOW_OK);
    Unref(out = e.Pull());  // frame 11's early answer held back, frame 12 brings out frame 11
    ASSERT_EQ(e.Push(20, GST_BUFFER_FLAG_DISCONT), GST_FLOW_OK);
    out = e.Pull();
    EXPECT_EQ(Pts(out), (Times{12 * kFrame, 20 * kFrame}));
    Unref(out);
    e.Eos();
    EXPECT_TRUE(e.Pull().empty());
}

// The planar mode's frame of delay is added to the upstream latency, from the caps on.
TEST(VpDeinterlace, Latency) {
    const struct {
        const char* method;
        const char* fields;
        GstClockTime added;
    } cases[] = {{"planar", "all", kFrame}, {"planar", "first", kFrame}, {"mc", "all", kFrame},
                 {"line", "all", 0},       {"pixel", "first", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " fields=" + c.fields);
        Element e({{"method", c.method}, {"fields", c.fields}}, kTff);
        gst_harness_set_upstream_latency(e.harness(), 5 * GST_MSECOND);
        EXPECT_EQ(gst_harness_query_latency(e.harness()), 5 * GST_MSECOND + c.added);
        ASSERT_EQ(e.Push(0), GST_FLOW_OK);
        EXPECT_EQ(gst_harness_query_latency(e.harness()), 5 * GST_MSECOND + c.added);
        std::vector<GstBuffer*> out = e.Pull();
        Unref(out);
    }
}

// Caps the library cannot take are refused at negotiation, with the reason.
TEST(VpDeinterlace, RefusedCaps) {
    const struct {
        int width;
        int height;
        const char* reason;
    } cases[] = {{63, 32, "odd"}, {32768, 32768, "2^31 - 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Element e({}, Caps("interleaved", ",field-order=top-field-first", c.width, c.height));
        const std::string error = e.Error();
        EXPECT_NE(error.find("Cannot deinterlace"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(gst_pad_get_current_caps(e.harness()->sinkpad), nullptr);
    }
    Element fine({}, Caps("interleaved", ",field-order=top-field-first", 62, 32));
    EXPECT_EQ(fine.Error(), "");
}

// Caps outside the element's templates are refused before negotiation; the debug log
// names the field that does not fit.
class WarningLog {
public:
    WarningLog() {
        gst_debug_set_threshold_for_name("vpdeinterlace", GST_LEVEL_WARNING);
        gst_debug_add_log_function(Collect, this, nullptr);
    }
    ~WarningLog() {
        gst_debug_remove_log_function(Collect);
        gst_debug_unset_threshold_for_name("vpdeinterlace");
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    static void Collect(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint, GObject*,
                        GstDebugMessage* message, gpointer data) {
        if (level != GST_LEVEL_WARNING || !g_str_equal(gst_debug_category_get_name(category), "vpdeinterlace")) return;
        auto* self = static_cast<WarningLog*>(data);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->text_ += std::string(gst_debug_message_get(message)) + "\n";
    }
    std::mutex mutex_;
    std::string text_;
};

TEST(VpDeinterlace, RefusedCapsSayWhy) {
    const struct {
        std::string caps;
        const char* reason;
    } cases[] = {
        {"video/x-raw,format=RGBx,width=64,height=32,framerate=25/1,interlace-mode=interleaved", "format"},
        {"video/x-raw(memory:VPNowhere),format=YUY2,width=64,height=32,framerate=25/1", "features"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        Element e({}, kTff);
        WarningLog log;
        gst_harness_push_event(e.harness(), gst_event_new_caps(gst_caps_from_string(c.caps.c_str())));
        EXPECT_EQ(e.Push(0), GST_FLOW_NOT_NEGOTIATED);
        const std::string text = log.Text();
        EXPECT_NE(text.find("refused sink caps"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

// A method that does not cover the frame size says so once for each caps and method,
// naming both; the stream restarting does not repeat it, a method that covers the size
// gives none.
TEST(VpDeinterlace, FallbackWarnedOncePerCapsAndMethod) {
    constexpr int kOddWidth = 722;
    CPelkBaseVideoProcessor* probe = CreateVideoProcessor();
    ASSERT_NE(probe, nullptr);
    EXPECT_FALSE(vphost::ModeCovers(probe, {kOddWidth, kHeight, DI_MODE_PLANAR_ADAPTIVE, DI_FIELD_ORDER_TOP_FIRST,
                                            DI_OUTPUT_RATE_FRAME}));
    EXPECT_FALSE(vphost::ModeCovers(probe, {kOddWidth, kHeight, DI_MODE_BLOCK_ADAPTIVE, DI_FIELD_ORDER_TOP_FIRST,
                                            DI_OUTPUT_RATE_FRAME}));
    EXPECT_TRUE(vphost::ModeCovers(probe, {kOddWidth, kHeight, DI_MODE_LINE_INTERPOLATE, DI_FIELD_ORDER_TOP_FIRST,
                                           DI_OUTPUT_RATE_FRAME}));
    delete probe;

    const std::string odd = Caps("interleaved", ",field-order=top-field-first", kOddWidth);
    Element e({{"method", "planar"}, {"fields", "first"}}, odd);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(gst_harness_push(e.harness(), Element::MakeFrame(i, 0, kOddWidth)), GST_FLOW_OK);
    ASSERT_EQ(gst_harness_push(e.harness(), Element::MakeFrame(3, GST_BUFFER_FLAG_DISCONT, kOddWidth)), GST_FLOW_OK);
    const std::string warning = e.Warning();
    EXPECT_NE(warning.find("'planar'"), std::string::npos) << warning;
    EXPECT_NE(warning.find("722x32"), std::string::npos) << warning;
    EXPECT_EQ(e.Warning(), "") << "warned twice";

    e.Set("method", "line");
    ASSERT_EQ(gst_harness_push(e.harness(), Element::MakeFrame(4, 0, kOddWidth)), GST_FLOW_OK);
    EXPECT_EQ(e.Warning(), "") << "line interpolation covers every size";
    e.Set("method", "planar");
    ASSERT_EQ(gst_harness_push(e.harness(), Element::MakeFrame(5, 0, kOddWidth)), GST_FLOW_OK);
    EXPECT_EQ(e.Warning(), "") << "planar again, after line";
    e.Set("method", "block");
    ASSERT_EQ(gst_harness_push(e.harness(), Element::MakeFrame(6, 0, kOddWidth)), GST_FLOW_OK);
    EXPECT_NE(e.Warning().find("'block'"), std::string::npos) << "another method";

    gst_harness_set_src_caps_str(e.harness(), Caps("interleaved", ",field-order=top-field-first", kOddWidth, 64).c_str());
    ASSERT_EQ(gst_harness_push(e.harness(), Element::MakeFrame(7, 0, kOddWidth, 64)), GST_FLOW_OK);
    EXPECT_NE(e.Warning().find("722x64"), std::string::npos) << "new caps";
    e.Eos();
    std::vector<GstBuffer*> out = e.Pull();
    Unref(out);

    Element covered({{"method", "planar"}}, kTff);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(covered.Push(i), GST_FLOW_OK);
    EXPECT_EQ(covered.Warning(), "");
}

// A frame the library refuses (its buffers cannot be allocated) is a flow error with the
// reason, not a silent pass-through; the stream goes on once memory is there again. The
// address space is capped below what the planar mode's buffers need (sanitizers reserve
// far more address space than any cap allows, so their builds skip this).
TEST(VpDeinterlace, RefusedFrameIsAFlowError) {
#if defined(VP_SANITIZED)
    GTEST_SKIP() << "address space limits do not work under sanitizers";
#else
    constexpr int kBigWidth = 3840, kBigHeight = 2160;
    const gsize frameBytes = 2u * kBigWidth * kBigHeight;
    Element e({{"method", "planar"}, {"fields", "first"}},
              Caps("interleaved", ",field-order=top-field-first", kBigWidth, kBigHeight));
    GstBuffer* first = Element::MakeFrame(0, 0, kBigWidth, kBigHeight);
    GstBuffer* second = Element::MakeFrame(1, 0, kBigWidth, kBigHeight);

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    // Room for an output frame and a little more; the planar planes need 7.5 frames.
    uint64_t used = 0;
    {
        FILE* status = std::fopen("/proc/self/status", "r");
        ASSERT_NE(status, nullptr);
        char line[256];
        while (std::fgets(line, sizeof(line), status)) {
            unsigned long long kb;
            if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1) used = kb * 1024;
        }
        std::fclose(status);
    }
    ASSERT_GT(used, 0u);
    struct rlimit capped = saved;
    capped.rlim_cur = used + 2 * frameBytes;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    const GstFlowReturn refused = gst_harness_push(e.harness(), first);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

    EXPECT_EQ(refused, GST_FLOW_ERROR);
    const std::string error = e.Error();
    EXPECT_NE(error.find("refused a frame"), std::string::npos) << error;
    EXPECT_NE(error.find("0x80004003"), std::string::npos) << error;
    std::vector<GstBuffer*> out = e.Pull();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(gst_harness_push(e.harness(), second), GST_FLOW_OK);
    out = e.Pull();
    EXPECT_EQ(out.size(), 1u);
    Unref(out);
#endif
}

// Peak resident memory, in KiB, of a child process that negotiates `caps` with `method`
// and pushes `pushes` buffers of `bytes` bytes, each of which must be refused; -1 when a
// push was not refused as it should be.
long RefusedStreamPeakKib(const char* method, const std::string& caps, int pushes, gsize bytes) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        {
            Element e({{"method", method}, {"fields", "all"}}, caps);
            for (int i = 0; i < pushes; ++i) {
                GstBuffer* b = gst_buffer_new_allocate(nullptr, bytes, nullptr);
                gst_buffer_memset(b, 0, 0x80, bytes);
                GST_BUFFER_PTS(b) = i * kFrame;
                if (gst_harness_push(e.harness(), b) != GST_FLOW_ERROR) status = 1;
            }
            if (e.CountMessages(GST_MESSAGE_ERROR) != pushes) status = 1;
        }
        ::_exit(status);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return -2;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// Caps of a huge frame with buffers that are far too short: each push is refused, and
// the refusals cost no frame-sized memory, neither in the element nor in the library, for
// a method that keeps no history and for those that do.
TEST(VpDeinterlace, RefusedHugeFramesCostNoMemory) {
    const std::string huge = Caps("interleaved", ",field-order=top-field-first", 32768, 32766);
    const long baseline = RefusedStreamPeakKib("bypass", kTff, 8, 64);
    ASSERT_GT(baseline, 0);
    for (const char* method : {"bypass", "planar", "pixel"}) {
        SCOPED_TRACE(method);
        const long peak = RefusedStreamPeakKib(method, huge, 8, 64);
        ASSERT_GT(peak, 0) << "a push was not refused";
        EXPECT_LT(peak - baseline, 64 * 1024) << "peak " << peak << " KiB, baseline " << baseline << " KiB";
#if !defined(VP_SANITIZED)
        EXPECT_LT(peak, 64 * 1024) << "KiB";  // sanitizers' own memory counts in theirs
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The element is registered statically: no plugin is scanned, and the registry lives
    // in the build folder.
    g_setenv("GST_REGISTRY", VP_GST_REGISTRY, TRUE);
    g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", TRUE);
    g_setenv("GST_PLUGIN_PATH_1_0", "", TRUE);
    gst_init(&argc, &argv);
    g_log_set_default_handler(vpgst::CountLogProblems, nullptr);
    if (!gst_vp_deinterlace_register(nullptr)) return 1;
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    gst_deinit();
    return result;
}
