// Planar 4:2:2 <-> packed Y0 U Y1 V conversion: the byte layout and exact round trips.
#include <gtest/gtest.h>

#include <random>
#include <vector>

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

}  // namespace
}  // namespace dtool
