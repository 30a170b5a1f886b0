// The demo: its clip, its PSNR arithmetic and the files it writes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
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
    std::ifstream table(dir + "/psnr.txt");
    std::string line;
    std::getline(table, line);
    for (int m = 0; m < count; ++m) {
        ASSERT_TRUE(std::getline(table, line));
        std::istringstream fields(line);
        std::string name, value;
        fields >> name >> value;
        EXPECT_EQ(modes[m].name, name);
        // Every mode gets a finite PSNR: no output is pixel-exact on moving content.
        EXPECT_GT(std::stod(value), 10.0) << line;
    }
    std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
}  // namespace dtool
