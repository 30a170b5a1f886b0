// SPDX-License-Identifier: MIT
#include "formats.h"

#include <cstring>

namespace dtool {
namespace {

// Raw yuv420p carries no siting; ffmpeg's default for it is MPEG-2's, vertically centred.
const FrameFormat kRawFormats[] = {
    {"yuyv422", Layout::kYuyv, ChromaSiting::kCentred},
    {"uyvy422", Layout::kUyvy, ChromaSiting::kCentred},
    {"yuv422p", Layout::kPlanar422, ChromaSiting::kCentred},
    {"yuv420p", Layout::kPlanar420, ChromaSiting::kCentred},
};
const FrameFormat kCositedPlanar420 = {"yuv420p", Layout::kPlanar420, ChromaSiting::kCosited};

}  // namespace

const FrameFormat* FindRawFormat(const std::string& name) {
    for (const FrameFormat& format : kRawFormats) {
        if (name == format.name) return &format;
    }
    return nullptr;
}

std::string RawFormatNames() {
    std::string names;
    for (const FrameFormat& format : kRawFormats) names += (names.empty() ? "" : ", ") + std::string(format.name);
    return names;
}

const FrameFormat& Planar422Format() { return kRawFormats[2]; }

const FrameFormat& Planar420Format(ChromaSiting siting) {
    return siting == ChromaSiting::kCosited ? kCositedPlanar420 : kRawFormats[3];
}

bool IsPlanar(const FrameFormat& format) {
    return format.layout == Layout::kPlanar422 || format.layout == Layout::kPlanar420;
}

int64_t PackedWidth(const FrameFormat& format, int width) {
    const int64_t w = width;
    return IsPlanar(format) ? w + w % 2 : w;
}

int64_t WireFrameBytes(const FrameFormat& format, int width, int height) {
    const int64_t w = width, h = height;
    const int64_t luma = w * h;
    if (format.layout == Layout::kPlanar422) return luma + 2 * ((w + 1) / 2) * h;
    if (format.layout != Layout::kPlanar420) return 2 * luma;
    return luma + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

void WireToPacked(const FrameFormat& format, const uint8_t* wire, int width, int height, uint8_t* packed,
                  ptrdiff_t pitch) {
    const ptrdiff_t lineBytes = 2 * static_cast<ptrdiff_t>(width);
    switch (format.layout) {
        case Layout::kYuyv:
            for (int row = 0; row < height; ++row) std::memcpy(packed + row * pitch, wire + row * lineBytes, lineBytes);
            break;
        case Layout::kUyvy:
            SwapPackedOrder(wire, lineBytes, width, height, packed, pitch);
            break;
        case Layout::kPlanar422:
            PackPlanar422(wire, width, height, packed, pitch);
            break;
        case Layout::kPlanar420:
            PackPlanar420Fields(wire, width, height, format.siting, packed, pitch);
            break;
    }
}

void PackedToWire(const FrameFormat& format, const uint8_t* packed, ptrdiff_t pitch, int width, int height,
                  uint8_t* wire) {
    const ptrdiff_t lineBytes = 2 * static_cast<ptrdiff_t>(width);
    switch (format.layout) {
        case Layout::kYuyv:
            for (int row = 0; row < height; ++row) std::memcpy(wire + row * lineBytes, packed + row * pitch, lineBytes);
            break;
        case Layout::kUyvy:
            SwapPackedOrder(packed, pitch, width, height, wire, lineBytes);
            break;
        case Layout::kPlanar422:
            UnpackPlanar422(packed, pitch, width, height, wire);
            break;
        case Layout::kPlanar420:
            UnpackPlanar420(packed, pitch, width, height, format.siting, wire);
            break;
    }
}

}  // namespace dtool
