// SPDX-License-Identifier: MIT
// The wire layouts <-> packed Y0 U Y1 V: byte layouts, exact round trips, and the 4:2:0
// conversions against hand-computed values.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "formats.h"
#include "packing.h"

namespace dtool {
namespace {

TEST(Packing, PlacesEverySampleOfAPixelPair) {
    // 4x2: Y plane 8 samples, U and V planes 4 samples each.
    const std::vector<uint8_t> planes = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 21, 22, 23, 24};
    std::vector<uint8_t> packed(2 * 8);
    PackPlanar422(planes.data(), 4, 2, packed.data(), 8);
    const std::vector<uint8_t> expected = {1, 11, 2, 21, 3, 12, 4, 22, 5, 13, 6, 23, 7, 14, 8, 24};
    EXPECT_EQ(expected, packed);
}

TEST(Packing, RoundTripsExactlyAtEverySizeAndPitch) {
    std::mt19937 rng(1234);
    struct Case {
        int width, height, padding;
    };
    const Case cases[] = {{2, 1, 0}, {2, 3, 6}, {6, 5, 0}, {16, 8, 16}, {720, 4, 32}, {34, 7, 2}};
    for (const Case& c : cases) {
        const size_t planeBytes = 2 * static_cast<size_t>(c.width) * c.height;
        const ptrdiff_t pitch = 2 * c.width + c.padding;
        std::vector<uint8_t> planes(planeBytes);
        for (uint8_t& b : planes) b = static_cast<uint8_t>(rng());
        // Padding bytes hold a sentinel that neither direction may touch or read back.
        std::vector<uint8_t> packed(static_cast<size_t>(pitch) * c.height, 0xAA);
        PackPlanar422(planes.data(), c.width, c.height, packed.data(), pitch);
        for (int y = 0; y < c.height; ++y) {
            for (int p = 2 * c.width; p < pitch; ++p) ASSERT_EQ(0xAA, packed[y * pitch + p]) << c.width;
        }
        std::vector<uint8_t> back(planeBytes, 0x55);
        UnpackPlanar422(packed.data(), pitch, c.width, c.height, back.data());
        EXPECT_EQ(planes, back) << c.width << "x" << c.height;
        // And packed -> planar -> packed.
        std::vector<uint8_t> repacked(packed.size(), 0xAA);
        PackPlanar422(back.data(), c.width, c.height, repacked.data(), pitch);
        EXPECT_EQ(packed, repacked) << c.width << "x" << c.height;
    }
}

// The chroma of one column through the packed frame: U (k = 1) or V (k = 3) of each line.
std::vector<int> PackedChroma(const std::vector<uint8_t>& packed, int pitch, int height, int k) {
    std::vector<int> column;
    for (int y = 0; y < height; ++y) column.push_back(packed[y * pitch + k]);
    return column;
}

// A 2x8 frame has one chroma column of four 4:2:0 lines: lines 0 and 2 belong to the top
// field, 1 and 3 to the bottom field. Each field's lines are interpolated from its own two.
TEST(Packing, Interlaced420GoesTo422FieldByField) {
    std::vector<uint8_t> planes(16 + 4 + 4);
    for (int i = 0; i < 16; ++i) planes[i] = static_cast<uint8_t>(i);
    const uint8_t u[4] = {10, 91, 170, 250}, v[4] = {200, 100, 50, 0};
    std::copy(u, u + 4, planes.begin() + 16);
    std::copy(v, v + 4, planes.begin() + 20);
    struct Case {
        ChromaSiting siting;
        std::vector<int> u, v;
    };
    const Case cases[] = {
        // Top field: 1/8 and 7/8, then 5/8 and 3/8 of its lines; the bottom field mirrored.
        // Top line 1 (frame line 2) = (5 x 10 + 3 x 170 + 4) / 8 = 70; bottom line 1 (frame
        // line 3) = (7 x 91 + 250 + 4) / 8 = 111.
        {ChromaSiting::kCentred, {10, 91, 70, 111, 150, 190, 170, 250}, {200, 100, 144, 88, 69, 38, 50, 0}},
        // On the field's own lines, and their rounded average between them.
        {ChromaSiting::kCosited, {10, 91, 90, 171, 170, 250, 170, 250}, {200, 100, 125, 50, 50, 0, 50, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packed(8 * 4, 0xAA);
        PackPlanar420Fields(planes.data(), 2, 8, c.siting, packed.data(), 4);
        EXPECT_EQ(c.u, PackedChroma(packed, 4, 8, 1));
        EXPECT_EQ(c.v, PackedChroma(packed, 4, 8, 3));
        for (int y = 0; y < 8; ++y) {
            EXPECT_EQ(2 * y, packed[y * 4]);
            EXPECT_EQ(2 * y + 1, packed[y * 4 + 2]);
        }
    }
}

TEST(Packing, Progressive422GoesTo420ByItsSiting) {
    // 2x5: chroma U 10, 20, 30, 40, 50 down the lines; V 0 everywhere.
    std::vector<uint8_t> packed(5 * 4, 0);
    for (int y = 0; y < 5; ++y) packed[y * 4 + 1] = static_cast<uint8_t>(10 * (y + 1));
    struct Case {
        ChromaSiting siting;
        std::vector<uint8_t> u;
    };
    const Case cases[] = {
        {ChromaSiting::kCentred, {15, 35, 50}},  // (10 + 20 + 1) / 2; the last line repeats itself
        {ChromaSiting::kCosited, {13, 30, 48}},  // (10 + 2 x 10 + 20 + 2) / 4 at the top edge
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> planes(10 + 3 + 3, 0xAA);
        UnpackPlanar420(packed.data(), 4, 2, 5, c.siting, planes.data());
        EXPECT_EQ(c.u, std::vector<uint8_t>(planes.begin() + 10, planes.begin() + 13));
        EXPECT_EQ(std::vector<uint8_t>(3, 0), std::vector<uint8_t>(planes.begin() + 13, planes.end()));
    }
}

TEST(Packing, EveryFormatRoundTripsAtOddSizesAndPaddedPitches) {
    std::mt19937 rng(4321);
    const FrameFormat* formats[] = {FindRawFormat("yuyv422"), FindRawFormat("uyvy422"), FindRawFormat("yuv422p"),
                                    &Planar420Format(ChromaSiting::kCentred),
                                    &Planar420Format(ChromaSiting::kCosited)};
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{2, 1}, {2, 2}, {4, 3}, {6, 5}, {18, 7}, {34, 10}, {1, 1}, {3, 4}, {17, 5}};
    for (const FrameFormat* format : formats) {
        for (const Size& size : sizes) {
            if (size.width % 2 != 0 && !IsPlanar(*format)) continue;
            const std::string what = std::string(format->name) + " " + std::to_string(size.width) + "x" +
                                     std::to_string(size.height);
            // Wire frames whose 4:2:0 chroma is the same down each column survive exactly.
            std::vector<uint8_t> wire(static_cast<size_t>(WireFrameBytes(*format, size.width, size.height)));
            for (uint8_t& b : wire) b = static_cast<uint8_t>(rng());
            if (format->layout == Layout::kPlanar420) {
                const size_t chromaWidth = (size.width + 1) / 2, lines = (size.height + 1) / 2;
                for (size_t i = static_cast<size_t>(size.width) * size.height; i < wire.size(); ++i) {
                    const size_t inPlane = (i - static_cast<size_t>(size.width) * size.height) % (chromaWidth * lines);
                    if (inPlane >= chromaWidth) wire[i] = wire[i - chromaWidth];
                }
            }
            const int packedWidth = PackedWidth(*format, size.width);
            const ptrdiff_t pitch = 2 * packedWidth + 6;
            std::vector<uint8_t> packed(static_cast<size_t>(pitch) * size.height, 0xAA);
            WireToPacked(*format, wire.data(), size.width, size.height, packed.data(), pitch);
            for (int y = 0; y < size.height; ++y) {
                // The padding is not touched; an odd width's last pair repeats its luma.
                for (int p = 2 * packedWidth; p < pitch; ++p) ASSERT_EQ(0xAA, packed[y * pitch + p]) << what;
                if (packedWidth != size.width) {
                    EXPECT_EQ(packed[y * pitch + 2 * packedWidth - 4], packed[y * pitch + 2 * packedWidth - 2]) << what;
                }
            }
            std::vector<uint8_t> back(wire.size(), 0x55);
            PackedToWire(*format, packed.data(), pitch, size.width, size.height, back.data());
            EXPECT_EQ(wire, back) << what;
        }
    }
    // uyvy422 on the wire is U Y0 V Y1.
    const uint8_t packed[4] = {1, 2, 3, 4};
    uint8_t wire[4];
    PackedToWire(*FindRawFormat("uyvy422"), packed, 4, 2, 1, wire);
    EXPECT_EQ(std::vector<uint8_t>({2, 1, 4, 3}), std::vector<uint8_t>(wire, wire + 4));
}

}  // namespace
}  // namespace dtool
