// SPDX-License-Identifier: MIT
#include "demo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "VideoProcessor.h"
#include "contact_sheet.h"
#include "font.h"
#include "modes.h"
#include "png_writer.h"
#include "run.h"
#include "session.h"

namespace dtool {
namespace {

// Draws a synthetic picture pixel by pixel for a given time, weaves pictures of two neighbouring
// times into interlaced frames, and measures how closely each deinterlacing mode recovers the
// pictures. RunDemo holds the clip and its progressive references in memory, splits the pixels
// into still and moving ones, then runs the modes and pools their squared errors into ModeResult
// records. The PNGs, the contact sheet and the PSNR table are all made from those records, in the
// order the runs added them. Time is counted in fields throughout, so the 12 frames cover times 0
// to 23.
struct Yuv {
    uint8_t y, u, v;
};

constexpr Yuv kBarColour = {145, 90, 215};         // red
constexpr Yuv kMovingTextColour = {210, 20, 150};  // yellow
constexpr Yuv kStaticTextColour = {235, 128, 128};  // white
constexpr char kMovingText[] = "MOVING TEXT";
constexpr char kStaticText[] = "Static text";
constexpr int kMovingTextScale = 3;
constexpr int kStaticTextScale = 2;
constexpr int kBarSpeed = 4;   // pixels per field, to the right
constexpr int kTextSpeed = 3;  // pixels per field, to the left

// The layout in units of a 320 x 240 picture, scaled to the picture's size.
struct Box {
    int left, top, right, bottom;
    bool Contains(int x, int y, int width, int height) const {
        // Both sides are multiplied out instead of dividing, so no rounding shifts an edge. The
        // right and bottom edges are exclusive: at width 640 a box from 8 to 160 covers x from 16
        // to 319.
        return x * 320 >= left * width && x * 320 < right * width && y * 240 >= top * height &&
               y * 240 < bottom * height;
    }
};
constexpr Box kCheckerBox = {8, 36, 160, 72};
constexpr Box kStripesBox = {176, 8, 312, 72};
constexpr Box kTextureBox = {8, 168, 312, 232};
constexpr int kBarTop = 84, kBarBottom = 156, kBarWidth = 20;
constexpr int kMovingTextTop = 124;

int BarLeft(int t, int y, int width, int height) {
    return 16 * width / 320 + kBarSpeed * t + (kBarBottom * height / 240 - y) / 2;
}

// Smooth pseudo-random values on a lattice of `cell` pixels, bilinearly interpolated:
// layered at a few cell sizes, a texture with the detail of a photograph.
int LatticeValue(int x, int y) {
    // Unsigned arithmetic lets the products wrap with a defined result. The value depends on the
    // position alone, which keeps the texture identical at every time t and so among the still
    // pixels.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h ^ (h >> 16)) & 255);
}

double ValueNoise(int x, int y, int cell) {
    // Splits the position into a lattice cell and a fraction within it: for x = 6 and cell 4 that
    // is cell 1 and fraction 0.5, an equal mix of lattice columns 1 and 2. With cell 1 the
    // fractions are 0 and the lattice value comes back unsmoothed. Coordinates must not be
    // negative.
    const int cx = x / cell, cy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell, fy = static_cast<double>(y % cell) / cell;
    const double top = LatticeValue(cx, cy) * (1 - fx) + LatticeValue(cx + 1, cy) * fx;
    const double bottom = LatticeValue(cx, cy + 1) * (1 - fx) + LatticeValue(cx + 1, cy + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

Yuv TexturePixel(int x, int y) {
    // The weights sum to 0.85, so luma runs from 45 to nearly 262 and needs the cap at 235 before
    // it is narrowed to a byte.
    const double luma = 45 + 0.45 * ValueNoise(x, y, 16) + 0.25 * ValueNoise(x, y, 4) + 0.15 * ValueNoise(x, y, 1);
    // Dividing by 6 limits the noise to 42, keeping the tint mild. V samples the noise 999 pixels
    // further on so that it does not simply follow U.
    return {static_cast<uint8_t>(std::min(luma, 235.0)), static_cast<uint8_t>(100 + ValueNoise(x, y, 24) / 6),
            static_cast<uint8_t>(120 + ValueNoise(x + 999, y, 24) / 6)};
}

Yuv DemoPixel(int t, int x, int y, int width, int height) {
    // Moving text over everything else.
    const int textTop = kMovingTextTop * height / 240;
    // The tests run from front to back and the first match wins, so the moving text covers the
    // bar, and both cover the static parts. The text's left edge at width 320 goes from 106 at
    // time 0 to 37 at time 23.
    const int textX = x - (width / 3 - kTextSpeed * t);
    if (TextInk(kMovingText, kMovingTextScale, textX, y - textTop)) return kMovingTextColour;
    // A bar slanted by one pixel per two lines, moving right.
    const int barLeft = BarLeft(t, y, width, height);
    if (x >= barLeft && x < barLeft + std::max(2, kBarWidth * width / 320) && y * 240 >= kBarTop * height &&
        y * 240 < kBarBottom * height) {
        return kBarColour;
    }
    if (TextInk(kStaticText, kStaticTextScale, x - 8 * width / 320, y - 8 * height / 240)) return kStaticTextColour;
    // A checkerboard of 2 x 2 squares: detail two lines high.
    if (kCheckerBox.Contains(x, y, width, height)) {
        return {static_cast<uint8_t>(((x / 2 + y / 2) & 1) ? 180 : 60), 150, 110};
    }
    // One-line horizontal stripes: detail that only a woven field keeps.
    if (kStripesBox.Contains(x, y, width, height)) return {static_cast<uint8_t>(y % 2 ? 100 : 160), 128, 128};
    if (kTextureBox.Contains(x, y, width, height)) return TexturePixel(x, y);
    // Gradient background with a blue tint.
    return {static_cast<uint8_t>(40 + 100 * x / width), 150, static_cast<uint8_t>(110 + 30 * y / height)};
}

// The mode pointer refers to an entry of the mode table, not to a copy. The shown frame is copied
// out of the run, because it is drawn only after the run's Deinterlacer has been destroyed.
struct ModeResult {
    const ModeInfo* mode;
    int field;                   // at field rate: 0 for the first field's outputs, 1 for the second's; else -1
    double moving, still;        // PSNR of the moving and the static pixels
    std::vector<uint8_t> shown;  // output frame kDemoShownFrame
};

std::string PsnrText(double psnr, const char* format = "%.2f") {
    // A perfect match has infinite PSNR, which is spelled out here so that the text does not
    // depend on the format passed in.
    if (std::isinf(psnr)) return "inf";
    char text[32];
    std::snprintf(text, sizeof(text), format, psnr);
    return text;
}

// What an output shows, and so which picture it is measured against.
std::string Shows(const ModeResult& r) {
    // The second field is tested first because it is a property of the run; results with field 0
    // or -1 are described by the mode alone.
    if (r.field == 1) return "2nd field time";
    if (r.mode->keptField != KeptField::kBoth) return "1st field time";
    return r.mode->value == DI_MODE_BLEND ? "fields blended" : "woven fields";
}

bool WriteText(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    bool written = file != nullptr && std::fputs(text.c_str(), file) >= 0;
    // Buffered text may reach the disk only on closing, so a failed fclose counts as a failed
    // write too.
    if (file != nullptr && std::fclose(file) != 0) written = false;
    return written;
}

}  // namespace

void RenderDemoPicture(int t, int width, int height, uint8_t* packed, ptrdiff_t pitch) {
    for (int y = 0; y < height; ++y) {
        uint8_t* line = packed + y * pitch;
        // Pixels are written in pairs, so the width must be even and the pitch at least twice the
        // width. The pair takes its U and V from the left pixel, and those of the right one are
        // dropped.
        for (int x = 0; x < width; x += 2) {
            const Yuv left = DemoPixel(t, x, y, width, height);
            const Yuv right = DemoPixel(t, x + 1, y, width, height);
            line[2 * x] = left.y;
            line[2 * x + 1] = left.u;
            line[2 * x + 2] = right.y;
            line[2 * x + 3] = left.v;
        }
    }
}

void RenderDemoFrame(int f, int width, int height, uint8_t* packed, ptrdiff_t pitch) {
    std::vector<uint8_t> odd(static_cast<size_t>(pitch) * height);
    RenderDemoPicture(2 * f, width, height, packed, pitch);
    RenderDemoPicture(2 * f + 1, width, height, odd.data(), pitch);
    // Both pictures are drawn whole, then the odd lines replace those of the first. In frame 6 the
    // even lines show time 12 and the odd ones time 13, so the bar's edges are 4 pixels apart
    // between the two fields beyond its slant.
    for (int y = 1; y < height; y += 2) std::memcpy(packed + y * pitch, odd.data() + y * pitch, 2 * width);
}

double LumaSquaredError(const uint8_t* a, const uint8_t* b, int width, int height, ptrdiff_t pitch,
                        const uint8_t* mask, uint8_t selected) {
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (mask != nullptr && mask[static_cast<size_t>(y) * width + x] != selected) continue;
            const double d = a[y * pitch + 2 * x] - b[y * pitch + 2 * x];
            sum += d * d;
        }
    }
    // Returns the sum and not the mean, so a caller can add up several frames before dividing by
    // the number of pixels.
    return sum;
}

double PsnrFromMse(double mse) {
    if (mse <= 0) return std::numeric_limits<double>::infinity();
    // An error of 1 gives about 48.1 dB, and the largest possible one, 65025, gives 0 dB.
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

int RunDemo(const std::string& outDir, FILE* out, FILE* log) {
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    // The directory itself is checked rather than the error code, which only supplies detail for
    // the message.
    if (!std::filesystem::is_directory(outDir)) {
        Report(log, "cannot create the directory '" + outDir + "'" + (ec ? ": " + ec.message() : std::string()));
        return kExitFailure;
    }
    const int w = kDemoWidth, h = kDemoHeight;
    const ptrdiff_t pitch = static_cast<ptrdiff_t>(PitchFor(w));
    const size_t frameBytes = static_cast<size_t>(pitch) * h;
    // The clip, and the pictures at the instants of its even and its odd fields.
    std::vector<std::vector<uint8_t>> clip, evenPictures, oddPictures;
    for (int f = 0; f < kDemoFrames; ++f) {
        clip.emplace_back(frameBytes);
        evenPictures.emplace_back(frameBytes);
        oddPictures.emplace_back(frameBytes);
        RenderDemoFrame(f, w, h, clip.back().data(), pitch);
        RenderDemoPicture(2 * f, w, h, evenPictures.back().data(), pitch);
        RenderDemoPicture(2 * f + 1, w, h, oddPictures.back().data(), pitch);
    }
    // Static pixels (1) have the same luma in every picture of the clip; the others move.
    std::vector<uint8_t> still(static_cast<size_t>(w) * h, 1);
    size_t stillPixels = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t first = evenPictures[0][y * pitch + 2 * x];
            for (int f = 0; f < kDemoFrames; ++f) {
                // Compares all 24 pictures with the one at time 0, so a single differing instant
                // marks the pixel as moving. Only luma is compared, as only luma is measured
                // later.
                if (evenPictures[f][y * pitch + 2 * x] != first || oddPictures[f][y * pitch + 2 * x] != first) {
                    still[static_cast<size_t>(y) * w + x] = 0;
                }
            }
            stillPixels += still[static_cast<size_t>(y) * w + x];
        }
    }
    const size_t movingPixels = static_cast<size_t>(w) * h - stillPixels;

    // Every mode as the command runs it on this top-field-first clip, keeping the first
    // field; then one mode at field rate, its outputs at the times of both fields.
    int modeCount = 0;
    const ModeInfo* modes = Modes(&modeCount);
    std::vector<ModeResult> results;
    std::string error;
    // Runs one mode over the whole clip and appends one result, or two at field rate. On failure
    // it returns false with the reason in error and appends nothing.
    auto run = [&](const ModeInfo& mode, bool fieldRate) {
        Deinterlacer deinterlacer;
        if (!deinterlacer.Open({&mode, w, h, DI_FIELD_ORDER_TOP_FIRST, fieldRate}, &error)) return false;
        const int fields = fieldRate ? 2 : 1;
        std::vector<ModeResult> runs;
        for (int field = 0; field < fields; ++field) runs.push_back({&mode, fieldRate ? field : -1, 0, 0, {}});
        double squaredMoving[2] = {}, squaredStill[2] = {};
        int produced = 0;
        auto take = [&](const Outputs& ready) {
            for (int i = 0; i < ready.count; ++i) {
                // Outputs are matched to pictures by counting them, not by the input frame that
                // was just fed, so an output that arrives in a later call is still measured
                // correctly. At field rate output 13 is field 1 of frame 6, compared with the
                // picture at time 13; otherwise the field stays 0 and the even pictures serve.
                const int field = produced % fields, frame = produced / fields;
                const uint8_t* reference = (field == 0 ? evenPictures : oddPictures)[frame].data();
                squaredMoving[field] += LumaSquaredError(ready.frames[i], reference, w, h, pitch, still.data(), 0);
                squaredStill[field] += LumaSquaredError(ready.frames[i], reference, w, h, pitch, still.data(), 1);
                if (frame == kDemoShownFrame) runs[field].shown.assign(ready.frames[i], ready.frames[i] + frameBytes);
                ++produced;
            }
        };
        Outputs ready;
        for (int f = 0; f < kDemoFrames; ++f) {
            std::memcpy(deinterlacer.input(), clip[f].data(), frameBytes);
            if (!deinterlacer.Process(&ready, &error)) return false;
            take(ready);
        }
        // Collects the outputs still pending after the last input; without them the count below
        // could fall short.
        if (!deinterlacer.Finish(&ready, &error)) return false;
        take(ready);
        // The means below divide by kDemoFrames, so they hold only if each field had exactly that
        // many outputs.
        if (produced != fields * kDemoFrames) {
            error = std::string("mode ") + mode.name + " gave " + std::to_string(produced) + " frames for " +
                    std::to_string(fields * kDemoFrames);
            return false;
        }
        for (int field = 0; field < fields; ++field) {
            // Errors are pooled over the clip before the logarithm is taken, which is not the same
            // as averaging the PSNR of each frame.
            runs[field].moving = PsnrFromMse(squaredMoving[field] / (static_cast<double>(movingPixels) * kDemoFrames));
            runs[field].still = PsnrFromMse(squaredStill[field] / (static_cast<double>(stillPixels) * kDemoFrames));
            results.push_back(std::move(runs[field]));
        }
        return true;
    };
    for (int m = 0; m < modeCount; ++m) {
        if (!run(modes[m], false)) {
            Report(log, error);
            return kExitFailure;
        }
    }
    // Goes after the other runs because the table prints its field rate heading when it meets the
    // result with field 0, and the rows below it belong to that heading.
    if (!run(*FindMode(kSheetFieldRateMode), true)) {
        Report(log, error);
        return kExitFailure;
    }

    // One PNG per mode.
    for (const ModeResult& r : results) {
        // Field rate results share their mode's name and would overwrite the PNG of its normal
        // run.
        if (r.field >= 0) continue;
        Canvas canvas(w, h, 0);
        canvas.DrawFrame(r.shown.data(), pitch, 0, 0, w, h, 1, 0, 0);
        if (!WritePng(outDir + "/" + r.mode->name + ".png", canvas.rgb.data(), w, h, &error)) {
            Report(log, error);
            return kExitFailure;
        }
    }

    // The contact sheet: the progressive picture, then one tile per distinct output (bypass
    // and weave give the same frames), each with a 3x crop of the moving bar's edges.
    std::vector<SheetTile> tiles = {{"source, 1st field time", "progressive picture", evenPictures[kDemoShownFrame].data()}};
    for (const ModeResult& r : results) {
        if (r.mode->value == DI_MODE_WEAVE) continue;
        std::string name = r.mode->value == DI_MODE_BYPASS ? "bypass=weave" : r.mode->name;
        if (r.field >= 0) name += " x2";
        // The tile only points into the result's shown frame, so results must not change until the
        // sheet has been written.
        tiles.push_back({name + ": " + Shows(r),
                         "moving " + PsnrText(r.moving, "%.1f") + " static " + PsnrText(r.still, "%.1f") + " dB",
                         r.shown.data()});
    }
    SheetCrop crop = SheetCropSize(w, h);
    // Centres the crop on the middle of the bar's height: 120 - 20 = 100 at this size. The clamp
    // keeps it inside the frame, since DrawFrame does not check what it reads.
    crop.y = std::clamp((kBarTop + kBarBottom) / 2 * h / 240 - crop.height / 2, 0, h - crop.height);
    // Follows the bar to its place in the shown frame. Its left edge there is 82, and adding 10,
    // half the bar's width, centres the crop on it: 82 - 52 + 10 = 40.
    crop.x = std::clamp(BarLeft(2 * kDemoShownFrame, crop.y + crop.height / 2, w, h) - crop.width / 2 + 10, 0,
                        w - crop.width);
    const std::vector<std::string> header = {
        "Luma PSNR against the progressive picture at the time each tile shows,",
        "moving and static parts apart; x2: one frame per field (field rate).",
        "Below each frame: the moving bar at 3x, nearest neighbour."};
    if (!WriteContactSheet(outDir + "/contact_sheet.png", header, tiles, w, h, pitch, crop, &error)) {
        Report(log, error);
        return kExitFailure;
    }

    std::string table = "Luma PSNR (dB) of each mode against the progressive picture at the time its output shows, " +
                        std::to_string(kDemoFrames) + " frames " + std::to_string(w) + "x" + std::to_string(h) +
                        ";\nmoving: the pixels that change during the clip, static: the others; every mode keeps "
                        "the 1st field (the clip is top field first), woven and blended output is measured at its "
                        "time.\n";
    table += "mode     moving  static  shows\n";
    for (const ModeResult& r : results) {
        if (r.field == 0) table += "at field rate (x2 on the sheet), one frame per field:\n";
        char line[128];
        // The numbers are passed as text, so that "inf" is padded to the same column width as a
        // figure.
        std::snprintf(line, sizeof(line), "%-8s %6s  %6s  %s\n", r.mode->name, PsnrText(r.moving).c_str(),
                      PsnrText(r.still).c_str(), Shows(r).c_str());
        table += line;
    }
    std::fputs(table.c_str(), out);
    if (!WriteText(outDir + "/psnr.txt", table)) {
        Report(log, "cannot write '" + outDir + "/psnr.txt'");
        return kExitFailure;
    }
    std::fprintf(out, "wrote %s/contact_sheet.png, one PNG per mode and psnr.txt\n", outDir.c_str());
    return kExitOk;
}

}  // namespace dtool
