// SPDX-License-Identifier: MIT
// Planar and semi-planar frames through the vpdeinterlace element (I420, YV12, NV12,
// Y42B): each frame goes to the library through the shared conversion, field by field,
// and each output comes back in the input's format by the field it kept. So every
// method, rate and field order gives the element's YUY2 outputs for the converted
// frames, each converted back as the command converts it; weave gives the input back
// exactly; the caps keep the format, so a decoder's output links without a converter.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "VideoProcessorHost.h"
#include "element_harness.h"
#include "frame_convert.h"

namespace {

using namespace vpgst;
using Frames = std::vector<std::vector<uint8_t>>;

struct PlanarFormat {
    const char* name;
    vpconvert::Format format;
};
const PlanarFormat kFormats[] = {{"I420", vpconvert::Format::kI420},
                                 {"YV12", vpconvert::Format::kYv12},
                                 {"NV12", vpconvert::Format::kNv12},
                                 {"Y42B", vpconvert::Format::kY42b}};

GstVideoInfo InfoOf(const char* format) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(format), kWidth, kHeight);
    return info;
}

// The conversion module's view of a frame of `info` stored in `bytes`.
vpconvert::Image ImageOf(const GstVideoInfo& info, vpconvert::Format format, uint8_t* bytes) {
    vpconvert::Image image = {format, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), {}, {}};
    for (int c = 0; c < 3; ++c) {
        image.plane[c] = bytes + GST_VIDEO_INFO_PLANE_OFFSET(&info, GST_VIDEO_INFO_COMP_PLANE(&info, c)) +
                         GST_VIDEO_INFO_COMP_POFFSET(&info, c);
        image.stride[c] = GST_VIDEO_INFO_COMP_STRIDE(&info, c);
    }
    return image;
}

// Random frames in `info`'s layout: the two fields' chroma differ everywhere.
Frames RandomFrames(const GstVideoInfo& info, int count, uint32_t seed) {
    std::mt19937 random(seed);
    Frames frames(count, std::vector<uint8_t>(GST_VIDEO_INFO_SIZE(&info)));
    for (auto& f : frames) {
        for (uint8_t& b : f) b = static_cast<uint8_t>(random());
    }
    return frames;
}

std::string CapsOf(const char* format, const char* interlace, const char* order) {
    std::string caps = Caps(interlace, order[0] ? (std::string(",field-order=") + order).c_str() : "");
    caps.replace(caps.find("YUY2"), 4, format);
    return caps;
}

// The element's outputs for `frames` in caps `caps`, EOS included; the output caps'
// format in *outFormat.
Frames RunElement(const char* method, const char* fields, const std::string& caps, const Frames& frames,
           std::string* outFormat = nullptr) {
    Element e({{"method", method}, {"fields", fields}}, caps);
    for (size_t i = 0; i < frames.size(); ++i) {
        GstBuffer* b = gst_buffer_new_memdup(frames[i].data(), frames[i].size());
        GST_BUFFER_PTS(b) = i * kFrame;
        GST_BUFFER_DURATION(b) = kFrame;
        EXPECT_EQ(gst_harness_push(e.harness(), b), GST_FLOW_OK);
    }
    e.Eos();
    Frames bytes = TakeBytes(e.Pull());
    if (outFormat != nullptr) *outFormat = e.OutputFormat();
    EXPECT_EQ(e.Error(), "");
    EXPECT_EQ(e.Warning(), "");
    return bytes;
}

int32_t ModeValue(const char* method) {
    for (const vphost::ModeName& m : vphost::kModeNames) {
        if (std::string(m.name) == method) return m.value;
    }
    return -1;
}

TEST(ElementPlanar, EveryFormatMethodRateAndOrderGivesTheConvertedPackedOutputs) {
    const vpconvert::ChromaSiting siting = vpconvert::ChromaSiting::kCentred;  // the caps' default chroma site
    const GstVideoInfo packedInfo = InfoOf("YUY2");
    const int pitch = GST_VIDEO_INFO_PLANE_STRIDE(&packedInfo, 0);
    for (const PlanarFormat& f : kFormats) {
        const GstVideoInfo info = InfoOf(f.name);
        Frames frames = RandomFrames(info, 5, 20270101);
        // The same frames as the library takes them.
        Frames packed;
        for (auto& frame : frames) {
            packed.emplace_back(GST_VIDEO_INFO_SIZE(&packedInfo));
            ASSERT_TRUE(vpconvert::ToPacked(ImageOf(info, f.format, frame.data()), siting, vpconvert::Scan::kFields,
                                            packed.back().data(), pitch));
        }
        for (const char* method : {"planar", "mc", "block", "weave"}) {
            for (const char* fields : {"all", "first"}) {
                for (const char* order : {"top-field-first", "bottom-field-first"}) {
                    const std::string what = std::string(f.name) + " " + method + " fields=" + fields + " " + order;
                    std::string outFormat;
                    const Frames got = RunElement(method, fields, CapsOf(f.name, "interleaved", order), frames, &outFormat);
                    EXPECT_EQ(outFormat, f.name) << what;
                    Frames reference = RunElement(method, fields, CapsOf("YUY2", "interleaved", order), packed);
                    ASSERT_EQ(got.size(), reference.size()) << what;
                    ASSERT_EQ(got.size(), std::string(fields) == "all" ? 10u : 5u) << what;
                    const int32_t library = order[0] == 't' ? DI_FIELD_ORDER_TOP_FIRST : DI_FIELD_ORDER_BOTTOM_FIRST;
                    const bool fieldRate = std::string(fields) == "all";
                    for (size_t i = 0; i < got.size(); ++i) {
                        std::vector<uint8_t> expected(GST_VIDEO_INFO_SIZE(&info), 0);
                        const vpconvert::Scan scan = vpconvert::OutputScan(
                            ModeValue(method), library, fieldRate ? DI_OUTPUT_RATE_FIELD : DI_OUTPUT_RATE_FRAME,
                            fieldRate ? static_cast<int>(i % 2) : 0);
                        ASSERT_TRUE(vpconvert::FromPacked(reference[i].data(), pitch, vpconvert::Packing::kYuyv,
                                                          ImageOf(info, f.format, expected.data()), siting, scan));
                        EXPECT_EQ(got[i], expected) << what << ", output " << i;
                    }
                }
            }
        }
    }
}

// Woven output is the input exactly, at frame and field rate; progressive caps pass every
// buffer untouched.
TEST(ElementPlanar, WeaveAndProgressiveGiveTheInputBack) {
    for (const PlanarFormat& f : kFormats) {
        const GstVideoInfo info = InfoOf(f.name);
        const Frames frames = RandomFrames(info, 4, 7);
        for (const char* fields : {"all", "first"}) {
            const Frames got = RunElement("weave", fields, CapsOf(f.name, "interleaved", "bottom-field-first"), frames);
            const size_t per = std::string(fields) == "all" ? 2 : 1;
            ASSERT_EQ(got.size(), per * frames.size()) << f.name << " " << fields;
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], frames[i / per]) << f.name << " output " << i;
        }
        std::string outFormat;
        EXPECT_EQ(RunElement("planar", "all", CapsOf(f.name, "progressive", ""), frames, &outFormat), frames) << f.name;
        EXPECT_EQ(outFormat, f.name);
    }
}

}  // namespace
