#include "packing.h"

namespace dtool {

void PackPlanar422(const uint8_t* planes, int width, int height, uint8_t* packed, ptrdiff_t pitch) {
    const ptrdiff_t lumaSize = static_cast<ptrdiff_t>(width) * height;
    const ptrdiff_t chromaWidth = width / 2;
    const uint8_t* yPlane = planes;
    const uint8_t* uPlane = planes + lumaSize;
    const uint8_t* vPlane = uPlane + chromaWidth * height;
    for (int row = 0; row < height; ++row) {
        const uint8_t* y = yPlane + static_cast<ptrdiff_t>(row) * width;
        const uint8_t* u = uPlane + row * chromaWidth;
        const uint8_t* v = vPlane + row * chromaWidth;
        uint8_t* out = packed + row * pitch;
        for (ptrdiff_t c = 0; c < chromaWidth; ++c) {
            out[4 * c] = y[2 * c];
            out[4 * c + 1] = u[c];
            out[4 * c + 2] = y[2 * c + 1];
            out[4 * c + 3] = v[c];
        }
    }
}

void UnpackPlanar422(const uint8_t* packed, ptrdiff_t pitch, int width, int height, uint8_t* planes) {
    const ptrdiff_t lumaSize = static_cast<ptrdiff_t>(width) * height;
    const ptrdiff_t chromaWidth = width / 2;
    uint8_t* yPlane = planes;
    uint8_t* uPlane = planes + lumaSize;
    uint8_t* vPlane = uPlane + chromaWidth * height;
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = packed + row * pitch;
        uint8_t* y = yPlane + static_cast<ptrdiff_t>(row) * width;
        uint8_t* u = uPlane + row * chromaWidth;
        uint8_t* v = vPlane + row * chromaWidth;
        for (ptrdiff_t c = 0; c < chromaWidth; ++c) {
            y[2 * c] = in[4 * c];
            u[c] = in[4 * c + 1];
            y[2 * c + 1] = in[4 * c + 2];
            v[c] = in[4 * c + 3];
        }
    }
}

}  // namespace dtool
