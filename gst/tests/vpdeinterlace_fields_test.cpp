// SPDX-License-Identifier: MIT
// The vpdeinterlace element on caps of one field per buffer (interlace-mode alternate):
// two fields woven into a frame give exactly what that frame gives in interleaved caps, at
// frame and field rate, in both orders, with the first field's time and both fields'
// duration; a field without its other one goes out alone, line-doubled; the caps, the
// latency and short buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "element_harness.h"

namespace {

using namespace vpgst;

constexpr GstClockTime kField = kFrame / 2;

// `caps` in another packed format.
std::string InFormat(std::string caps, const char* format) {
    caps.replace(caps.find("YUY2"), 4, format);
    return caps;
}

std::string AlternateCaps(const char* extra = "", int height = kHeight) {
    return "video/x-raw(format:Interlaced),format=YUY2,width=" + std::to_string(kWidth) +
           ",height=" + std::to_string(height) + ",framerate=25/1,interlace-mode=alternate" + extra;
}

// The top (bottom) field of frame `index` of the harness's picture, one field buffer at
// `pts` for one field's time. Fields of an odd height hold (height + 1) / 2 lines.
GstBuffer* MakeField(int index, bool top, GstClockTime pts, int height = kHeight, guint flags = 0) {
    GstBuffer* frame = Element::MakeFrame(index, 0, kWidth, height);
    const gsize line = 2 * kWidth;
    const int lines = (height + 1) / 2;
    GstBuffer* field = gst_buffer_new_allocate(nullptr, line * lines, nullptr);
    GstMapInfo in, out;
    gst_buffer_map(frame, &in, GST_MAP_READ);
    gst_buffer_map(field, &out, GST_MAP_WRITE);
    for (int y = 0; y < lines; ++y) {
        int row = 2 * y + (top ? 0 : 1);
        if (row >= height) row -= 2;  // a bottom field of an odd height: its last line again
        memcpy(out.data + y * line, in.data + row * line, line);
    }
    gst_buffer_unmap(field, &out);
    gst_buffer_unmap(frame, &in);
    gst_buffer_unref(frame);
    GST_BUFFER_PTS(field) = pts;
    GST_BUFFER_DURATION(field) = kField;
    GST_BUFFER_FLAGS(field) |= (top ? GST_VIDEO_BUFFER_FLAG_TOP_FIELD : GST_VIDEO_BUFFER_FLAG_BOTTOM_FIELD) | flags;
    return field;
}

struct Out {
    GstClockTime pts;
    GstClockTime duration;
    std::vector<uint8_t> bytes;
    bool operator==(const Out& o) const { return pts == o.pts && duration == o.duration && bytes == o.bytes; }
};

std::vector<Out> Take(Element& e) {
    std::vector<Out> outs;
    for (GstBuffer* b : e.Pull()) {
        Out o{GST_BUFFER_PTS(b), GST_BUFFER_DURATION(b), std::vector<uint8_t>(gst_buffer_get_size(b))};
        gst_buffer_extract(b, 0, o.bytes.data(), o.bytes.size());
        EXPECT_FALSE(GST_BUFFER_FLAG_IS_SET(b, GST_VIDEO_BUFFER_FLAG_ONEFIELD));
        gst_buffer_unref(b);
        outs.push_back(std::move(o));
    }
    return outs;
}

// Every method, at frame and field rate, top and bottom field first, in both packings: the fields of each
// frame, one buffer each in time order, give the outputs of the woven frames in
// interleaved caps of that field order, byte for byte and time for time. The order comes
// from the fields themselves (the caps name none).
void CompareWithFrames(const char* method, const char* fields, bool tff, int height, const char* format) {
    constexpr int kFrames = 5;
    SCOPED_TRACE(std::string(method) + " fields=" + fields + (tff ? " tff" : " bff") + " height " +
                 std::to_string(height) + " " + format);
    const char* order = tff ? ",field-order=top-field-first" : ",field-order=bottom-field-first";
    Element frames({{"method", method}, {"fields", fields}},
                   InFormat(Caps("interleaved", order, kWidth, height), format));
    Element alternate({{"method", method}, {"fields", fields}}, InFormat(AlternateCaps("", height), format));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(gst_harness_push(frames.harness(), Element::MakeFrame(i, 0, kWidth, height)), GST_FLOW_OK);
        ASSERT_EQ(gst_harness_push(alternate.harness(), MakeField(i, tff, i * kFrame, height)), GST_FLOW_OK);
        ASSERT_EQ(gst_harness_push(alternate.harness(), MakeField(i, !tff, i * kFrame + kField, height)), GST_FLOW_OK);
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
                    for (const char* format : {"YUY2", "UYVY"}) CompareWithFrames(method, fields, tff, height, format);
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
