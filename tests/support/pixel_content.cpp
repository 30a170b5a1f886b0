// SPDX-License-Identifier: MIT
#include "pixel_content.h"

#include <cstdint>

namespace vptest {
namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void MakeNextFrame(const GuardedFrame& before, GuardedFrame& next, Change change, std::mt19937& rng) {
    const int64_t n = before.lineBytes();
    for (int r = 0; r < before.height(); ++r) {
        const uint8_t* b = before.line(r);
        uint8_t* d = next.line(r);
        // A band of lines shares one luma step of 14..19 around the threshold change 16/17.
        const int bandStep = 14 + static_cast<int>((r / 3 + (rng() & 1)) % 6);
        for (int64_t x = 0; x < n; ++x) {
            const bool luma = (x & 1) == 0;
            int v = b[x];
            switch (change) {
                case Change::kRandom: v = static_cast<uint8_t>(rng()); break;
                case Change::kNoise: v += luma ? static_cast<int>(rng() % 27) - 13 : static_cast<int>(rng() % 5) - 2; break;
                case Change::kBands: v += luma ? ((x / 32 + r / 3) % 3 == 0 ? bandStep : 0) : 0; break;
                case Change::kEdges: v += (luma && rng() % 23 == 0) ? 80 + static_cast<int>(rng() % 100) : 0; break;
                case Change::kStill: break;
            }
            // A step past either end of the range is taken the other way, so it keeps its size.
            if (v < 0 || v > 255) v = 2 * b[x] - v;
            d[x] = Clamp(v);
        }
    }
}

}  // namespace vptest
