// SPDX-License-Identifier: MIT
// Mode names and numbers, and the frame sizes each mode takes.
#include <gtest/gtest.h>

#include "VideoProcessor.h"
#include "modes.h"

namespace dtool {
namespace {

TEST(Modes, FoundByNameAliasValueAndIndex) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"bypass", DI_MODE_BYPASS},
        {"weave", DI_MODE_WEAVE},
        {"line", DI_MODE_LINE_INTERPOLATE},
        {"line-interpolate", DI_MODE_LINE_INTERPOLATE},
        {"blend", DI_MODE_BLEND},
        {"block", DI_MODE_BLOCK_ADAPTIVE},
        {"planar", DI_MODE_PLANAR_ADAPTIVE},
        {"planar-adaptive", DI_MODE_PLANAR_ADAPTIVE},
        {"pixel", DI_MODE_PIXEL_ADAPTIVE},
        {"0x20000005", DI_MODE_PLANAR_ADAPTIVE},
        {"536870914", DI_MODE_LINE_INTERPOLATE},
        {"0", DI_MODE_BYPASS},
        {"6", DI_MODE_PIXEL_ADAPTIVE},
        {"mc", DI_MODE_MOTION_COMPENSATED},
        {"motion-compensated", DI_MODE_MOTION_COMPENSATED},
        {"7", DI_MODE_MOTION_COMPENSATED},
    };
    for (const Case& c : cases) {
        const ModeInfo* mode = FindMode(c.text);
        ASSERT_NE(nullptr, mode) << c.text;
        EXPECT_EQ(c.value, mode->value) << c.text;
    }
    for (const char* bad : {"", "8", "-1", "+1", "0x20000008", "0x1FFFFFFF", "planar ", "Planar", "5x", "0x",
                            "99999999999999999999999"}) {
        EXPECT_EQ(nullptr, FindMode(bad)) << bad;
    }
}

// The sizes each mode covers are the library's answers: the modes without history every
// even width and any height; block, planar and pixel where they keep their history (other
// sizes would give line interpolation). Every size within the frame limit at the pitch
// the command gives the library.
TEST(Modes, GeometryLimitsPerMode) {
    struct Case {
        const char* mode;
        int64_t width, height;
        bool ok;
    };
    const Case cases[] = {
        {"bypass", 2, 1, true},       {"bypass", 3, 2, false},     {"bypass", 0, 2, false},
        {"weave", 722, 575, true},    {"line", 2, 2, true},        {"line", 720, 575, true},
        {"blend", 16, 2, true},       {"blend", 24, 7, true},      {"block", 8, 8, true},
        {"block", 720, 6, false},     {"block", 36, 8, false},     {"block", 64, 9, true},
        {"planar", 32, 4, true},      {"planar", 16, 4, false},    {"planar", 720, 2, false},
        {"planar", 720, 3, false},    {"planar", 1920, 1080, true}, {"planar", 1928, 1080, false},
        {"planar", 48, 5, true},      {"pixel", 16, 4, true},      {"pixel", 16, 3, true},
        {"pixel", 16, 2, false},      {"pixel", 8, 4, false},      {"mc", 16, 6, true},
        {"mc", 18, 7, true},          {"mc", 14, 6, false},        {"mc", 16, 5, false},      {"line", 32768, 32768, false},
        {"line", 46336, 23170, true}, {"line", 46340, 23170, false}, {"line", -2, 4, false},
        {"bypass", 1073741822, 1, false}, {"bypass", 1073741818, 1, false}, {"bypass", 1073741816, 1, true},
        {"planar", 4294967296, 2, false}, {"planar", 32, 4294967296, false},
    };
    for (const Case& c : cases) {
        const ModeInfo* mode = FindMode(c.mode);
        ASSERT_NE(nullptr, mode);
        const std::string reason = CheckGeometry(*mode, c.width, c.height);
        EXPECT_EQ(c.ok, reason.empty()) << c.mode << " " << c.width << "x" << c.height << ": " << reason;
    }
    EXPECT_EQ("mode 'planar' needs a width that is a multiple of 16 pixels and at least 32, and a height of "
              "at least 4 lines (got 16x4)",
              CheckGeometry(*FindMode("planar"), 16, 4));
    // The field order and the rate count: keeping the top field, the pixel mode sees a 3-line
    // frame upside down without its last line.
    EXPECT_EQ("", CheckGeometry(*FindMode("pixel"), 16, 3, DI_FIELD_ORDER_BOTTOM_FIRST, false));
    const std::string top = CheckGeometry(*FindMode("pixel"), 16, 3, DI_FIELD_ORDER_TOP_FIRST, false);
    EXPECT_NE(std::string::npos, top.find("does not cover 16x3 frames with this field order and rate")) << top;
    EXPECT_NE("", CheckGeometry(*FindMode("pixel"), 16, 3, DI_FIELD_ORDER_BOTTOM_FIRST, true));
    EXPECT_EQ("", CheckGeometry(*FindMode("pixel"), 16, 5, DI_FIELD_ORDER_TOP_FIRST, true));
    EXPECT_EQ("width a multiple of 8; height at least 8", GeometryText(*FindMode("block")));
    EXPECT_EQ("width even; any height", GeometryText(*FindMode("blend")));
}

TEST(Modes, PitchCoversWholeUnitsOfSixteenBytes) {
    // Two bytes per pixel, rounded up: 10 pixels are 20 bytes and take 32, while 720 pixels are
    // 1440, already 90 x 16.
    EXPECT_EQ(16, PitchFor(2));
    EXPECT_EQ(16, PitchFor(8));
    EXPECT_EQ(32, PitchFor(10));
    EXPECT_EQ(1440, PitchFor(720));
}

}  // namespace
}  // namespace dtool
