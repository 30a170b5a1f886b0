// SPDX-License-Identifier: MIT
// UYVY through the vpdeinterlace element: the library takes the frames as they are, in
// its UYVY packing, so every method, rate and field order gives the bytes of the YUY2
// stream with the two bytes of every pixel exchanged, exchanged back; the caps keep the
// format, and an odd width is refused naming it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "element_harness.h"

namespace {

using namespace vpgst;
using Frames = std::vector<std::vector<uint8_t>>;

// The same bytes with the two of every pixel exchanged: YUY2 <-> UYVY.
std::vector<uint8_t> Exchanged(std::vector<uint8_t> bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

std::string CapsOf(const char* format, const char* order) {
    std::string caps = Caps("interleaved", (std::string(",field-order=") + order).c_str());
    caps.replace(caps.find("YUY2"), 4, format);
    return caps;
}

// The outputs of a stream of the harness's moving frames, given in `format` (UYVY: the
// YUY2 frames' bytes exchanged), EOS included; the output caps' format in *outFormat.
Frames RunStream(const char* method, const char* fields, const char* order, const char* format,
                 std::string* outFormat) {
    Element e({{"method", method}, {"fields", fields}}, CapsOf(format, order));
    const bool uyvy = std::string(format) == "UYVY";
    for (int i = 0; i < 5; ++i) {
        GstBuffer* b = Element::MakeFrame(i, 0);
        if (uyvy) {
            GstMapInfo map;
            gst_buffer_map(b, &map, GST_MAP_READWRITE);
            for (gsize k = 0; k + 1 < map.size; k += 2) std::swap(map.data[k], map.data[k + 1]);
            gst_buffer_unmap(b, &map);
        }
        EXPECT_EQ(gst_harness_push(e.harness(), b), GST_FLOW_OK);
    }
    e.Eos();
    Frames bytes = TakeBytes(e.Pull());
    *outFormat = e.OutputFormat();
    EXPECT_EQ(e.Error(), "");
    return bytes;
}

TEST(VpDeinterlaceUyvy, IsTheExchangedYuy2Stream) {
    for (const char* method : {"bypass", "weave", "line", "blend", "block", "planar", "pixel", "mc"}) {
        for (const char* fields : {"all", "first"}) {
            for (const char* order : {"top-field-first", "bottom-field-first"}) {
                SCOPED_TRACE(std::string(method) + " fields=" + fields + " " + order);
                std::string yuy2Format, uyvyFormat;
                const Frames yuy2 = RunStream(method, fields, order, "YUY2", &yuy2Format);
                const Frames uyvy = RunStream(method, fields, order, "UYVY", &uyvyFormat);
                EXPECT_EQ(uyvyFormat, "UYVY");
                ASSERT_EQ(uyvy.size(), yuy2.size());
                ASSERT_GT(uyvy.size(), 0u);
                for (size_t k = 0; k < uyvy.size(); ++k) EXPECT_EQ(uyvy[k], Exchanged(yuy2[k])) << "output " << k;
            }
        }
    }
}

TEST(VpDeinterlaceUyvy, OddWidthIsRefusedNamingTheFormat) {
    std::string caps = Caps("interleaved", ",field-order=top-field-first", kWidth - 1);
    caps.replace(caps.find("YUY2"), 4, "UYVY");
    Element e({}, caps);
    const std::string error = e.Error();
    EXPECT_NE(error.find("Cannot deinterlace 63x32 UYVY video"), std::string::npos) << error;
    EXPECT_NE(error.find("odd"), std::string::npos) << error;
}

}  // namespace
