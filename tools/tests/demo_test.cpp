// SPDX-License-Identifier: MIT
// The demo: its clip, its PSNR arithmetic and the files it writes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo.h"
#include "modes.h"
#include "run.h"

namespace dtool {
namespace {

TEST(Demo, ClipWeavesTwoInstantsAndMoves) {
    const int w = 64, h = 48;
    std::vector<uint8_t> frame(2 * w * h), even(2 * w * h), odd(2 * w * h), later(2 * w * h);
    RenderDemoFrame(3, w, h, frame.data(), 2 * w);
    RenderDemoPicture(6, w, h, even.data(), 2 * w);
    RenderDemoPicture(7, w, h, odd.data(), 2 * w);
    for (int y = 0; y < h; ++y) {
        const std::vector<uint8_t>& field = y % 2 ? odd : even;
        ASSERT_TRUE(std::equal(field.begin() + y * 2 * w, field.begin() + (y + 1) * 2 * w, frame.begin() + y * 2 * w))
            << "line " << y;
    }
    EXPECT_NE(even, odd);  // the fields show different instants
    RenderDemoPicture(6, w, h, later.data(), 2 * w);
    EXPECT_EQ(even, later);  // and each instant is reproducible
}

TEST(Demo, PsnrArithmetic) {
    EXPECT_TRUE(std::isinf(PsnrFromMse(0)));
    EXPECT_NEAR(48.1308, PsnrFromMse(1), 1e-4);
    EXPECT_NEAR(0, PsnrFromMse(255.0 * 255.0), 1e-9);
    const uint8_t a[8] = {10, 0, 20, 0, 30, 0, 40, 0}, b[8] = {13, 99, 16, 99, 30, 99, 40, 99};
    EXPECT_EQ(25, LumaSquaredError(a, b, 2, 2, 4));  // chroma bytes are not counted
    const uint8_t mask[4] = {1, 0, 0, 1};
    EXPECT_EQ(9, LumaSquaredError(a, b, 2, 2, 4, mask, 1));
    EXPECT_EQ(16, LumaSquaredError(a, b, 2, 2, 4, mask, 0));
}

TEST(Demo, WritesAPngPerModeTheContactSheetAndThePsnrTable) {
    char pattern[] = "/tmp/deinterlace-demo-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string dir = root + "/nested";
    FILE* out = std::tmpfile();
    ASSERT_EQ(kExitOk, RunDemo(dir, out, stderr));
    std::fclose(out);
    int count = 0;
    const ModeInfo* modes = Modes(&count);
    std::vector<std::string> files = {"contact_sheet.png"};
    for (int m = 0; m < count; ++m) files.push_back(std::string(modes[m].name) + ".png");
    for (const std::string& name : files) {
        std::ifstream png(dir + "/" + name, std::ios::binary);
        char signature[8] = {};
        png.read(signature, 8);
        EXPECT_EQ(0, std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8)) << name;
    }
    // Rows "<mode> <moving> <static> <shows>" after the header lines.
    std::ifstream table(dir + "/psnr.txt");
    // Then, after a line "at field rate ...", the two rows of the field-rate run.
    std::map<std::string, std::pair<double, double>> psnr;
    std::vector<std::pair<double, double>> fieldRate;
    std::string line;
    bool atFieldRate = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, moving, still;
        fields >> name >> moving >> still;
        if (name == "at") atFieldRate = true;
        if (FindMode(name) == nullptr) continue;
        (atFieldRate ? fieldRate.emplace_back() : psnr[name]) = {std::stod(moving), std::stod(still)};
    }
    ASSERT_EQ(static_cast<size_t>(count), psnr.size());
    // The first field's outputs at field rate are those of the frame rate; the second
    // field's are measured against the second field's pictures, on which they score alike.
    ASSERT_EQ(2u, fieldRate.size());
    EXPECT_EQ(psnr["planar"], fieldRate[0]);
    EXPECT_GT(fieldRate[1].first, 20.0);
    EXPECT_NEAR(fieldRate[0].second, fieldRate[1].second, 1.0);
    for (const auto& [name, value] : psnr) {
        // No output is pixel-exact where the picture moves.
        EXPECT_GT(value.first, 10.0) << name;
        EXPECT_FALSE(std::isinf(value.first)) << name;
    }
    // Woven fields are exact where nothing moves; interpolating a field loses the static
    // detail that a motion-adaptive mode keeps.
    EXPECT_TRUE(std::isinf(psnr["bypass"].second));
    EXPECT_EQ(psnr["bypass"], psnr["weave"]);
    EXPECT_GT(psnr["block"].second, psnr["line"].second + 5);
    EXPECT_GT(psnr["pixel"].second, psnr["line"].second + 5);
    std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
}  // namespace dtool
