// SPDX-License-Identifier: MIT
// The built-in demonstration: a short interlaced clip with known motion, woven from
// progressive pictures, run through every mode. Writes one PNG per mode, a contact sheet
// of all modes and the luma PSNR of each mode against the pictures the clip came from,
// for its moving and its static parts apart.
#ifndef DEINTERLACE_TOOL_DEMO_H
#define DEINTERLACE_TOOL_DEMO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dtool {

constexpr int kDemoWidth = 320;
constexpr int kDemoHeight = 240;
constexpr int kDemoFrames = 12;
constexpr int kDemoShownFrame = 6;  // the frame drawn in the PNGs, counted from 0

// The progressive picture at time t, counted in fields, as packed 4:2:2: static detail
// that a deinterlacer should keep (text, a fine checkerboard, one-line stripes, a
// photo-like texture) over a gradient, and a slanted bar moving right with a line of
// text moving left.
void RenderDemoPicture(int t, int width, int height, uint8_t* packed, ptrdiff_t pitch);

// Interlaced frame f (from 0): even lines from picture 2f, odd lines from picture 2f+1.
void RenderDemoFrame(int f, int width, int height, uint8_t* packed, ptrdiff_t pitch);

// Sum of squared luma differences of two packed frames, over the pixels whose `mask`
// byte (one a pixel, rows of width bytes) equals `selected`; every pixel for a null mask.
double LumaSquaredError(const uint8_t* a, const uint8_t* b, int width, int height, ptrdiff_t pitch,
                        const uint8_t* mask = nullptr, uint8_t selected = 1);

// PSNR in dB for a mean squared error over 8-bit samples (infinite for 0).
double PsnrFromMse(double mse);

// Runs the demo into `outDir` (created when missing); the table goes to `out`.
int RunDemo(const std::string& outDir, FILE* out, FILE* log);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_DEMO_H
