#include "demo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "font.h"
#include "modes.h"
#include "png_writer.h"
#include "run.h"
#include "session.h"

namespace dtool {
namespace {

struct Yuv {
    uint8_t y, u, v;
};

constexpr Yuv kBarColour = {145, 90, 215};   // red
constexpr Yuv kTextColour = {210, 20, 150};  // yellow
constexpr Yuv kLineColour = {235, 128, 128}; // white
constexpr char kMovingText[] = "MOVING TEXT";
constexpr int kTextScale = 3;
constexpr int kBarSpeed = 4;   // pixels per field, to the right
constexpr int kTextSpeed = 3;  // pixels per field, to the left

Yuv DemoPixel(int t, int x, int y, int width, int height) {
    // Moving text over everything else.
    const int textTop = height * 5 / 8;
    const int textX = x - (width / 3 - kTextSpeed * t);
    if (TextInk(kMovingText, kTextScale, textX, y - textTop)) return kTextColour;
    // A bar slanted by one pixel per two lines, moving right.
    const int barLeft = 16 + kBarSpeed * t + (height - y) / 2;
    if (x >= barLeft && x < barLeft + 20 && y >= height / 8 && y < height * 7 / 8) return kBarColour;
    // Static diagonal line, two pixels wide.
    const int diagonal = x - (width / 2 - height / 2) - (height - 1 - y);
    if (diagonal >= 0 && diagonal < 2) return kLineColour;
    // Static fine horizontal stripes in the top right corner: one-line detail.
    if (x >= width * 5 / 8 && y < height / 4) return {static_cast<uint8_t>(y % 2 ? 100 : 160), 128, 128};
    // Static checkerboard along the bottom.
    if (y >= height * 7 / 8) return {static_cast<uint8_t>(((x / 8 + y / 8) & 1) ? 170 : 80), 150, 110};
    // Gradient background with a blue tint.
    return {static_cast<uint8_t>(40 + 100 * x / width), 150, static_cast<uint8_t>(110 + 30 * y / height)};
}

// Limited-range BT.601 to RGB.
void ToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t* rgb) {
    const double c = 1.164 * (y - 16), d = u - 128, e = v - 128;
    const double channels[3] = {c + 1.596 * e, c - 0.392 * d - 0.813 * e, c + 2.017 * d};
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(std::clamp(std::lround(channels[i]), 0L, 255L));
}

// An RGB canvas for the PNGs.
struct Canvas {
    int width, height;
    std::vector<uint8_t> rgb;
    Canvas(int w, int h, uint8_t grey) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, grey) {}
    uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }

    void DrawFrame(const uint8_t* packed, int w, int h, ptrdiff_t pitch, int left, int top) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* line = packed + y * pitch;
            for (int x = 0; x < w; ++x) {
                const uint8_t* pair = line + 4 * (x / 2);
                ToRgb(line[2 * x], pair[1], pair[3], At(left + x, top + y));
            }
        }
    }
    void DrawText(const std::string& text, int scale, int left, int top) {
        const int textWidth = static_cast<int>(text.size()) * kGlyphAdvance * scale;
        for (int y = 0; y < kGlyphHeight * scale; ++y) {
            for (int x = 0; x < textWidth; ++x) {
                if (TextInk(text.c_str(), scale, x, y) && left + x < width && top + y < height) {
                    std::memset(At(left + x, top + y), 255, 3);
                }
            }
        }
    }
};

struct ModeResult {
    const ModeInfo* mode;
    double psnr;
    std::vector<uint8_t> shown;  // output frame kDemoShownFrame
};

std::string PsnrText(double psnr) {
    if (std::isinf(psnr)) return "inf";
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", psnr);
    return text;
}

}  // namespace

void RenderDemoPicture(int t, int width, int height, uint8_t* packed, ptrdiff_t pitch) {
    for (int y = 0; y < height; ++y) {
        uint8_t* line = packed + y * pitch;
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
    for (int y = 1; y < height; y += 2) std::memcpy(packed + y * pitch, odd.data() + y * pitch, 2 * width);
}

double LumaSquaredError(const uint8_t* a, const uint8_t* b, int width, int height, ptrdiff_t pitch) {
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double d = a[y * pitch + 2 * x] - b[y * pitch + 2 * x];
            sum += d * d;
        }
    }
    return sum;
}

double PsnrFromMse(double mse) {
    if (mse <= 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

int RunDemo(const std::string& outDir, FILE* out, FILE* log) {
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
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

    int modeCount = 0;
    const ModeInfo* modes = Modes(&modeCount);
    std::vector<ModeResult> results;
    std::string error;
    for (int m = 0; m < modeCount; ++m) {
        const ModeInfo& mode = modes[m];
        Deinterlacer deinterlacer;
        if (!deinterlacer.Open(mode, w, h, &error)) {
            Report(log, error);
            return kExitFailure;
        }
        // A mode that passes the odd field through shows the odd field's instant.
        const auto& reference = mode.keptField == KeptField::kOdd ? oddPictures : evenPictures;
        ModeResult result{&mode, 0, {}};
        double squared = 0;
        int produced = 0;
        auto take = [&](const uint8_t* frame) {
            if (frame == nullptr) return;
            squared += LumaSquaredError(frame, reference[produced].data(), w, h, pitch);
            if (produced == kDemoShownFrame) result.shown.assign(frame, frame + frameBytes);
            ++produced;
        };
        const uint8_t* ready = nullptr;
        for (int f = 0; f < kDemoFrames; ++f) {
            std::memcpy(deinterlacer.NextInput(), clip[f].data(), frameBytes);
            if (!deinterlacer.Process(&ready, &error)) {
                Report(log, error);
                return kExitFailure;
            }
            take(ready);
        }
        if (!deinterlacer.Finish(&ready, &error)) {
            Report(log, error);
            return kExitFailure;
        }
        take(ready);
        if (produced != kDemoFrames) {
            Report(log, std::string("mode ") + mode.name + " gave " + std::to_string(produced) + " frames for " +
                            std::to_string(kDemoFrames));
            return kExitFailure;
        }
        result.psnr = PsnrFromMse(squared / (static_cast<double>(w) * h * kDemoFrames));
        results.push_back(std::move(result));
    }

    // One PNG per mode, then the contact sheet: the progressive picture and every mode.
    for (const ModeResult& r : results) {
        Canvas canvas(w, h, 0);
        canvas.DrawFrame(r.shown.data(), w, h, pitch, 0, 0);
        if (!WritePng(outDir + "/" + r.mode->name + ".png", canvas.rgb.data(), w, h, &error)) {
            Report(log, error);
            return kExitFailure;
        }
    }
    constexpr int kColumns = 4, kGap = 4, kLabelScale = 2;
    constexpr int kLabelHeight = kGlyphHeight * kLabelScale + 8;
    const int tiles = static_cast<int>(results.size()) + 1;
    const int rows = (tiles + kColumns - 1) / kColumns;
    Canvas sheet(kColumns * (w + kGap) + kGap, rows * (h + kLabelHeight + kGap) + kGap, 32);
    for (int i = 0; i < tiles; ++i) {
        const int left = kGap + (i % kColumns) * (w + kGap);
        const int top = kGap + (i / kColumns) * (h + kLabelHeight + kGap);
        const uint8_t* frame = i == 0 ? evenPictures[kDemoShownFrame].data() : results[i - 1].shown.data();
        const std::string label =
            i == 0 ? "PROGRESSIVE SOURCE" : std::string(results[i - 1].mode->name) + "  " +
                                                PsnrText(results[i - 1].psnr) + " DB";
        sheet.DrawText(label, kLabelScale, left + 2, top + 4);
        sheet.DrawFrame(frame, w, h, pitch, left, top + kLabelHeight);
    }
    if (!WritePng(outDir + "/contact_sheet.png", sheet.rgb.data(), sheet.width, sheet.height, &error)) {
        Report(log, error);
        return kExitFailure;
    }

    std::string table = "mode     luma PSNR (dB) against the progressive pictures, " + std::to_string(kDemoFrames) +
                        " frames " + std::to_string(w) + "x" + std::to_string(h) + "\n";
    for (const ModeResult& r : results) {
        char line[96];
        std::snprintf(line, sizeof(line), "%-8s %s\n", r.mode->name, PsnrText(r.psnr).c_str());
        table += line;
    }
    std::fputs(table.c_str(), out);
    FILE* file = std::fopen((outDir + "/psnr.txt").c_str(), "w");
    bool written = file != nullptr && std::fputs(table.c_str(), file) >= 0;
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
        Report(log, "cannot write '" + outDir + "/psnr.txt'");
        return kExitFailure;
    }
    std::fprintf(out, "wrote %s/contact_sheet.png, one PNG per mode and psnr.txt\n", outDir.c_str());
    return kExitOk;
}

}  // namespace dtool
