// SPDX-License-Identifier: MIT
// The vpdeinterlace element on caps of one field per buffer (interlace-mode alternate):
// two fields woven into a frame give exactly what that frame gives in interleaved caps, at
// frame and field rate, in both orders, with the first field's time and both fields'
// duration; a field without its other one goes out alone, line-doubled; the caps, the
// latency and short buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "element_harness.h"

namespace {

using namespace vpgst;

constexpr GstClockTime kField = kFrame / 2;

// Caps of whole frames (`interlace` interleaved and the like) or of one field per buffer
// (alternate) in `format`.
std::string FormatCaps(const char* format, const char* interlace, int height, const char* extra = "") {
    const bool alternate = g_str_equal(interlace, "alternate");
    return std::string(alternate ? "video/x-raw(format:Interlaced)" : "video/x-raw") + ",format=" + format +
           ",width=" + std::to_string(kWidth) + ",height=" + std::to_string(height) +
           ",framerate=25/1,interlace-mode=" + interlace + extra;
}
std::string AlternateCaps(const char* extra = "", int height = kHeight) {
    return FormatCaps("YUY2", "alternate", height, extra);
}

// The first component in each plane of `info`.
int PlaneComponent(const GstVideoInfo* info, guint plane) {
    guint comp = 0;
    while (comp + 1 < GST_VIDEO_INFO_N_COMPONENTS(info) && GST_VIDEO_INFO_COMP_PLANE(info, comp) != plane) ++comp;
    return static_cast<int>(comp);
}

// Frame `index` of a moving, combed picture in `format`: in every plane, noise with a bar
// that moves by 6 samples a field, each line showing the time of its field (in 4:2:0
// chroma, line j belongs to field j % 2, as in interlaced 4:2:0).
GstBuffer* MakeFormatFrame(const char* format, int index, int height) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(format), kWidth, static_cast<guint>(height));
    GstBuffer* b = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    GstVideoFrame frame;
    gst_video_frame_map(&frame, &info, b, GST_MAP_WRITE);
    std::mt19937 random(static_cast<uint32_t>(index));
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
        const int comp = PlaneComponent(&info, plane);
        const int bytes = GST_VIDEO_FRAME_COMP_WIDTH(&frame, comp) * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, comp);
        auto* data = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
        for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, comp); ++y) {
            for (int x = 0; x < bytes; ++x) {
                const int t = 2 * index + (y & 1);
                const bool bar = ((x - 6 * t) % bytes + bytes) % bytes < 12;
                data[y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane) + x] =
                    static_cast<guint8>(bar ? 235 : 16 + random() % 64);
            }
        }
    }
    gst_video_frame_unmap(&frame);
    GST_BUFFER_PTS(b) = index * kFrame;
    GST_BUFFER_DURATION(b) = kFrame;
    return b;
}

// The top (bottom) field of frame `index` of MakeFormatFrame's picture, one field buffer
// at `pts` for one field's time: the lines of that parity of each plane. Fields of an odd
// height hold (height + 1) / 2 lines; a bottom field's last one repeats its line before.
GstBuffer* MakeField(int index, bool top, GstClockTime pts, int height = kHeight, guint flags = 0,
                     const char* format = "YUY2") {
    GstBuffer* whole = MakeFormatFrame(format, index, height);
    GstVideoInfo frameInfo, fieldInfo;
    const GstVideoFormat f = gst_video_format_from_string(format);
    gst_video_info_set_format(&frameInfo, f, kWidth, static_cast<guint>(height));
    gst_video_info_set_interlaced_format(&fieldInfo, f, GST_VIDEO_INTERLACE_MODE_ALTERNATE, kWidth,
                                         static_cast<guint>(height));
    GstBuffer* field = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&fieldInfo), nullptr);
    GST_BUFFER_FLAGS(field) |= (top ? GST_VIDEO_BUFFER_FLAG_TOP_FIELD : GST_VIDEO_BUFFER_FLAG_BOTTOM_FIELD) | flags;
    GstVideoFrame in, out;
    gst_video_frame_map(&in, &frameInfo, whole, GST_MAP_READ);
    gst_video_frame_map(&out, &fieldInfo, field, GST_MAP_WRITE);
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&in); ++plane) {
        const int comp = PlaneComponent(&frameInfo, plane);
        const gsize bytes = static_cast<gsize>(GST_VIDEO_FRAME_COMP_WIDTH(&in, comp) * GST_VIDEO_FRAME_COMP_PSTRIDE(&in, comp));
        const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&in, comp);
        for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&out, comp); ++y) {
            int row = 2 * y + (top ? 0 : 1);
            if (row >= rows) row -= 2;
            memcpy(static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&out, plane)) + y * GST_VIDEO_FRAME_PLANE_STRIDE(&out, plane),
                   static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&in, plane)) + row * GST_VIDEO_FRAME_PLANE_STRIDE(&in, plane),
                   bytes);
        }
    }
    gst_video_frame_unmap(&out);
    gst_video_frame_unmap(&in);
    gst_buffer_unref(whole);
    GST_BUFFER_PTS(field) = pts;
    GST_BUFFER_DURATION(field) = kField;
    return field;
}

struct Out {
    GstClockTime pts;
    GstClockTime duration;
    std::vector<uint8_t> bytes;
    bool operator==(const Out& o) const { return pts == o.pts && duration == o.duration && bytes == o.bytes; }
};

// The outputs waiting in the harness: their times and the bytes of their picture, plane
// by plane and line by line (not the padding some formats have, such as I420's below an
// odd height's luma).
std::vector<Out> Take(Element& e) {
    std::vector<Out> outs;
    GstCaps* caps = gst_pad_get_current_caps(e.harness()->sinkpad);
    GstVideoInfo info;
    const bool known = caps != nullptr && gst_video_info_from_caps(&info, caps);
    if (caps != nullptr) gst_caps_unref(caps);
    for (GstBuffer* b : e.Pull()) {
        Out o{GST_BUFFER_PTS(b), GST_BUFFER_DURATION(b), {}};
        EXPECT_FALSE(GST_BUFFER_FLAG_IS_SET(b, GST_VIDEO_BUFFER_FLAG_ONEFIELD));
        GstVideoFrame frame;
        if (known && gst_video_frame_map(&frame, &info, b, GST_MAP_READ)) {
            for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
                const int comp = PlaneComponent(&info, plane);
                const int bytes = GST_VIDEO_FRAME_COMP_WIDTH(&frame, comp) * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, comp);
                for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, comp); ++y) {
                    const auto* row = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane)) +
                                      y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
                    o.bytes.insert(o.bytes.end(), row, row + bytes);
                }
            }
            gst_video_frame_unmap(&frame);
        } else {
            ADD_FAILURE() << "an output that does not map as its caps say";
        }
        gst_buffer_unref(b);
        outs.push_back(std::move(o));
    }
    return outs;
}

// Every method, at frame and field rate, top and bottom field first, in every format: the fields of each
// frame, one buffer each in time order, give the outputs of the woven frames in
// interleaved caps of that field order, byte for byte and time for time. The order comes
// from the fields themselves (the caps name none).
void CompareWithFrames(const char* method, const char* fields, bool tff, int height, const char* format) {
    constexpr int kFrames = 5;
    SCOPED_TRACE(std::string(method) + " fields=" + fields + (tff ? " tff" : " bff") + " height " +
                 std::to_string(height) + " " + format);
    const char* order = tff ? ",field-order=top-field-first" : ",field-order=bottom-field-first";
    Element frames({{"method", method}, {"fields", fields}}, FormatCaps(format, "interleaved", height, order));
    Element alternate({{"method", method}, {"fields", fields}}, FormatCaps(format, "alternate", height));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(gst_harness_push(frames.harness(), MakeFormatFrame(format, i, height)), GST_FLOW_OK);
        ASSERT_EQ(gst_harness_push(alternate.harness(), MakeField(i, tff, i * kFrame, height, 0, format)), GST_FLOW_OK);
        ASSERT_EQ(gst_harness_push(alternate.harness(), MakeField(i, !tff, i * kFrame + kField, height, 0, format)),
                  GST_FLOW_OK);
    }
    frames.Eos();
    alternate.Eos();
    const std::vector<Out> want = Take(frames);
    const std::vector<Out> got = Take(alternate);
    ASSERT_EQ(want.size(), static_cast<size_t>(std::string(fields) == "all" ? 2 * kFrames : kFrames));
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_TRUE(got[k] == want[k]) << "output " << k;
    EXPECT_EQ(alternate.OutputRate(), frames.OutputRate());
    EXPECT_EQ(alternate.Error(), "");
    EXPECT_EQ(alternate.Warning(), "");
}

TEST(VpDeinterlaceFields, WovenFramesEqualInterleavedFrames) {
    for (const char* method : {"weave", "line", "block", "planar", "pixel", "mc"}) {
        for (const char* fields : {"first", "all"}) {
            for (const bool tff : {true, false}) {
                for (const int height : {kHeight, 31}) {
                    for (const char* format : {"YUY2", "UYVY", "I420", "YV12", "NV12", "Y42B"}) {
                        CompareWithFrames(method, fields, tff, height, format);
                    }
                }
            }
        }
    }
}

// A field whose other field does not follow (the next one has the same parity, is a
// discontinuity, or the stream ends) goes out alone after what came before it: one frame
// at its time for its duration, its own lines kept as they are and the others made up.
// With an order named, a frame starts at a field of that parity.
TEST(VpDeinterlaceFields, LoneFieldsGoOutAlone) {
    struct Field {
        bool top;
        guint flags;
    };
    const struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> properties;
        std::vector<Field> fields;
        std::vector<GstClockTime> pts;       // of the outputs, in field times
        std::vector<GstClockTime> duration;  // in field times
        int lone;                            // the output that is a lone field, checked line by line
        bool loneTop;
    } cases[] = {
        {"same parity twice", {{"method", "planar"}, {"fields", "first"}},
         {{true, 0}, {false, 0}, {true, 0}, {true, 0}, {false, 0}}, {0, 2, 3}, {2, 1, 2}, 1, true},
        {"discontinuity", {{"method", "line"}, {"fields", "all"}},
         {{true, 0}, {false, GST_BUFFER_FLAG_DISCONT}, {true, 0}}, {0, 1, 2}, {1, 1, 1}, 0, true},
        {"ends waiting", {{"method", "planar"}, {"fields", "all"}}, {{false, 0}, {true, 0}, {false, 0}},
         {0, 1, 2}, {1, 1, 1}, 2, false},
        {"named order", {{"method", "planar"}, {"fields", "first"}, {"tff", "tff"}},
         {{false, 0}, {true, 0}, {false, 0}, {true, 0}, {false, 0}}, {0, 1, 3}, {1, 2, 2}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e(c.properties, AlternateCaps());
        std::vector<GstBuffer*> lone;
        const size_t loneField = static_cast<size_t>(c.pts[c.lone]);  // field i is at i field times
        for (size_t i = 0; i < c.fields.size(); ++i) {
            GstBuffer* field = MakeField(static_cast<int>(i), c.fields[i].top, i * kField, kHeight, c.fields[i].flags);
            if (i == loneField) lone.push_back(gst_buffer_ref(field));
            ASSERT_EQ(gst_harness_push(e.harness(), field), GST_FLOW_OK) << "field " << i;
        }
        e.Eos();
        const std::vector<Out> out = Take(e);
        ASSERT_EQ(out.size(), c.pts.size());
        for (size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].pts, c.pts[k] * kField) << "output " << k;
            EXPECT_EQ(out[k].duration, c.duration[k] * kField) << "output " << k;
        }
        ASSERT_EQ(lone.size(), 1u);
        GstMapInfo map;
        gst_buffer_map(lone[0], &map, GST_MAP_READ);
        const gsize line = 2 * kWidth;
        const std::vector<uint8_t>& frame = out[static_cast<size_t>(c.lone)].bytes;
        for (int y = 0; y < kHeight / 2; ++y) {
            const int row = 2 * y + (c.loneTop ? 0 : 1);
            EXPECT_EQ(0, memcmp(frame.data() + row * line, map.data + y * line, line)) << "line " << row;
        }
        gst_buffer_unmap(lone[0], &map);
        gst_buffer_unref(lone[0]);
        EXPECT_EQ(e.Error(), "");
    }
}

// Caps of one field per buffer give progressive caps without the format:Interlaced
// feature, at the frame rate or twice it; the latency adds the wait for a frame's second
// field. The disabled mode passes the fields through in their own caps.
TEST(VpDeinterlaceFields, CapsAndLatency) {
    const struct {
        const char* method;
        const char* fields;
        int rate;
        GstClockTime latency;
    } cases[] = {{"line", "all", 50, kField}, {"line", "first", 25, kField}, {"planar", "first", 25, kFrame + kField}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.fields);
        Element e({{"method", c.method}, {"fields", c.fields}}, AlternateCaps());
        ASSERT_EQ(gst_harness_push(e.harness(), MakeField(0, true, 0)), GST_FLOW_OK);
        ASSERT_EQ(gst_harness_push(e.harness(), MakeField(0, false, kField)), GST_FLOW_OK);
        GstCaps* caps = gst_pad_get_current_caps(e.harness()->sinkpad);
        ASSERT_NE(caps, nullptr);
        GstCaps* want = gst_caps_from_string(("video/x-raw,format=YUY2,width=64,height=32,interlace-mode=progressive,"
                                              "framerate=" + std::to_string(c.rate) + "/1").c_str());
        EXPECT_TRUE(gst_caps_is_subset(caps, want)) << gst_caps_to_string(caps);
        gst_caps_unref(want);
        gst_caps_unref(caps);
        gst_harness_set_upstream_latency(e.harness(), 0);
        EXPECT_EQ(gst_harness_query_latency(e.harness()), c.latency);
        std::vector<GstBuffer*> out = e.Pull();
        Unref(out);
    }
    Element off({{"mode", "disabled"}}, AlternateCaps());
    ASSERT_EQ(gst_harness_push(off.harness(), MakeField(0, true, 0)), GST_FLOW_OK);
    std::vector<GstBuffer*> out = off.Pull();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(GST_VIDEO_BUFFER_IS_TOP_FIELD(out[0]));
    Unref(out);
}

// A field buffer shorter than a field of its caps is refused with an error before it
// changes anything: the field waiting still pairs with the next one.
TEST(VpDeinterlaceFields, ShortFieldRefused) {
    Element e({{"method", "line"}, {"fields", "first"}}, AlternateCaps());
    ASSERT_EQ(gst_harness_push(e.harness(), MakeField(0, true, 0)), GST_FLOW_OK);
    GstBuffer* shortField = gst_buffer_new_allocate(nullptr, 2 * kWidth * kHeight / 2 - 1, nullptr);
    GST_BUFFER_FLAGS(shortField) |= GST_VIDEO_BUFFER_FLAG_BOTTOM_FIELD;
    EXPECT_EQ(gst_harness_push(e.harness(), shortField), GST_FLOW_ERROR);
    EXPECT_NE(e.Error().find("Could not map an input frame"), std::string::npos);
    ASSERT_EQ(gst_harness_push(e.harness(), MakeField(0, false, kField)), GST_FLOW_OK);
    const std::vector<Out> out = Take(e);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].duration, kFrame);
}

}  // namespace

namespace {

// Sets a property on the element when the next caps event leaves it: a property changed
// while a buffer renegotiates, after the caps for it were chosen.
struct SetAtCaps {
    GstElement* element;
    const char* name;
    const char* value;  // null: nothing more to set
    static GstPadProbeReturn Probe(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<SetAtCaps*>(data);
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS && self->value != nullptr) {
            gst_util_set_object_arg(G_OBJECT(self->element), self->name, self->value);
            self->value = nullptr;
        }
        return GST_PAD_PROBE_OK;
    }
};

// Checks every buffer as it leaves the element against the caps in force on its source
// pad at that moment: the size of their frames and, with `durations`, the duration of one
// frame at their rate (which a field that goes out alone does not have).
struct CapsAtPush {
    bool durations;
    int buffers = 0;
    std::vector<std::string> wrong;
    CapsAtPush(GstElement* element, bool checkDurations) : durations(checkDurations) {
        GstPad* src = gst_element_get_static_pad(element, "src");
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, &CapsAtPush::Probe, this, nullptr);
        gst_object_unref(src);
    }
    static GstPadProbeReturn Probe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<CapsAtPush*>(data);
        GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        GstVideoInfo v;
        if (caps == nullptr || !gst_video_info_from_caps(&v, caps)) {
            self->wrong.push_back("a buffer without caps");
        } else {
            const GstClockTime frame = gst_util_uint64_scale_int(GST_SECOND, v.fps_d, v.fps_n);
            if (gst_buffer_get_size(b) != GST_VIDEO_INFO_SIZE(&v) ||
                (self->durations && GST_BUFFER_DURATION(b) != frame)) {
                gchar* text = gst_caps_to_string(caps);
                self->wrong.push_back(std::to_string(gst_buffer_get_size(b)) + " bytes, " +
                                      std::to_string(GST_BUFFER_DURATION(b)) + " ns in " + text);
                g_free(text);
            }
        }
        if (caps != nullptr) gst_caps_unref(caps);
        ++self->buffers;
        return GST_PAD_PROBE_OK;
    }
};

// A mode or rate changed before a buffer, or while that buffer renegotiates, takes effect
// in caps made for it, and what the stream held before the change (a frame held back, a
// field waiting for its other one) leaves in the caps it was made for: every buffer fits
// the caps in force as it leaves, whether fields pass through or are woven, and whether
// one frame or two come out of each.
TEST(VpDeinterlaceFields, PropertyChangedDuringRenegotiation) {
    struct Case {
        bool alternate;      // one field per buffer, else whole interleaved frames
        const char* method;
        const char* name;    // the property
        const char* first;   // its value as the stream starts
        const char* second;  // set before a buffer, which renegotiates for it
        const char* third;   // set while that renegotiation sends its caps (null: nothing)
    };
    const Case cases[] = {
        {true, "line", "mode", "interlaced", "disabled", "interlaced"},
        {true, "line", "mode", "disabled", "interlaced", "disabled"},
        {true, "line", "mode", "interlaced", "disabled", nullptr},
        {false, "line", "fields", "first", "all", "first"},
        {false, "line", "fields", "all", "first", "all"},
        {false, "planar", "fields", "all", "first", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + ", " + c.name + ": " + c.first + " -> " + c.second + " -> " +
                     (c.third ? c.third : "-") + (c.alternate ? ", fields" : ", frames"));
        Element e({{"method", c.method}, {"fields", "first"}, {c.name, c.first}}, c.alternate ? AlternateCaps() : kTff);
        SetAtCaps change = {e.harness()->element, c.name, nullptr};
        GstPad* src = gst_element_get_static_pad(e.harness()->element, "src");
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &SetAtCaps::Probe, &change, nullptr);
        gst_object_unref(src);
        CapsAtPush check(e.harness()->element, !c.alternate);
        int index = 0;
        auto push = [&]() {
            GstBuffer* b = c.alternate ? MakeField(index / 2, index % 2 == 0, index * kField) : Element::MakeFrame(index, 0);
            ASSERT_EQ(gst_harness_push(e.harness(), b), GST_FLOW_OK);
            ++index;
        };
        // An odd count of fields: a field waits for its other one as the property changes,
        // and the buffer that renegotiates is a second field. Three frames: the planar
        // method holds one back.
        for (int i = 0; i < 3; ++i) push();
        e.Set(c.name, c.second);
        change.value = c.third;
        for (int i = 0; i < 4; ++i) push();
        e.Eos();
        std::vector<GstBuffer*> out = e.Pull();
        EXPECT_EQ(static_cast<int>(out.size()), check.buffers);
        Unref(out);
        EXPECT_GT(check.buffers, 0);
        EXPECT_EQ(check.wrong, std::vector<std::string>{});
        EXPECT_EQ(change.value, nullptr);
        EXPECT_EQ(e.Error(), "");
    }
}

// Frames of mixed caps that pass through (not flagged interlaced) leave in progressive
// caps. Where 4:2:0 lays the chroma out by field in mixed caps (heights that are not a
// multiple of 4), they are copied into the progressive layout: every sample in its place.
TEST(VpDeinterlaceFields, MixedFramesPassThroughInTheOutputLayout) {
    for (const char* format : {"I420", "YV12", "NV12"}) {
        for (int height : {5, 6, 8}) {
            SCOPED_TRACE(std::string(format) + " " + std::to_string(kWidth) + "x" + std::to_string(height));
            Element e({{"method", "line"}, {"fields", "first"}}, FormatCaps(format, "mixed", height));
            CapsAtPush check(e.harness()->element, true);
            GstVideoInfo in;
            gst_video_info_set_interlaced_format(&in, gst_video_format_from_string(format),
                                                 GST_VIDEO_INTERLACE_MODE_MIXED, kWidth, static_cast<guint>(height));
            GstBuffer* frame = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&in), nullptr);
            GstMapInfo map;
            gst_buffer_map(frame, &map, GST_MAP_WRITE);
            std::mt19937 random(static_cast<uint32_t>(height));
            for (gsize i = 0; i < map.size; ++i) map.data[i] = static_cast<guint8>(random());
            gst_buffer_unmap(frame, &map);
            GST_BUFFER_PTS(frame) = 0;
            GST_BUFFER_DURATION(frame) = kFrame;
            ASSERT_EQ(gst_harness_push(e.harness(), gst_buffer_ref(frame)), GST_FLOW_OK);
            std::vector<GstBuffer*> out = e.Pull();
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(check.wrong, std::vector<std::string>{});
            GstCaps* caps = gst_pad_get_current_caps(e.harness()->sinkpad);
            GstVideoInfo outInfo;
            ASSERT_TRUE(gst_video_info_from_caps(&outInfo, caps));
            gst_caps_unref(caps);
            GstVideoFrame a, b;
            ASSERT_TRUE(gst_video_frame_map(&a, &in, frame, GST_MAP_READ));
            ASSERT_TRUE(gst_video_frame_map(&b, &outInfo, out[0], GST_MAP_READ));
            // Every sample of every component (NV12's U and V interleave, pixel stride 2).
            for (guint comp = 0; comp < GST_VIDEO_FRAME_N_COMPONENTS(&a); ++comp) {
                const int step = GST_VIDEO_FRAME_COMP_PSTRIDE(&a, comp);
                for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&a, comp); ++y) {
                    const auto* ra = static_cast<const guint8*>(GST_VIDEO_FRAME_COMP_DATA(&a, comp)) +
                                     y * GST_VIDEO_FRAME_COMP_STRIDE(&a, comp);
                    const auto* rb = static_cast<const guint8*>(GST_VIDEO_FRAME_COMP_DATA(&b, comp)) +
                                     y * GST_VIDEO_FRAME_COMP_STRIDE(&b, comp);
                    std::vector<guint8> sa, sb;
                    for (int x = 0; x < GST_VIDEO_FRAME_COMP_WIDTH(&a, comp); ++x) {
                        sa.push_back(ra[x * step]);
                        sb.push_back(rb[x * step]);
                    }
                    EXPECT_EQ(sa, sb) << "component " << comp << " line " << y;
                }
            }
            gst_video_frame_unmap(&b);
            gst_video_frame_unmap(&a);
            gst_buffer_unref(frame);
            Unref(out);
        }
    }
}

}  // namespace
