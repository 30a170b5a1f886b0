// SPDX-License-Identifier: MIT
#include "formats.h"


namespace dtool {
namespace {

// Raw yuv420p carries no siting; ffmpeg's default for it is MPEG-2's, vertically centred.
const FrameFormat kRawFormats[] = {
    {"yuyv422", Layout::kYuyv, ChromaSiting::kCentred},
    {"uyvy422", Layout::kUyvy, ChromaSiting::kCentred},
    {"yuv422p", Layout::kPlanar422, ChromaSiting::kCentred},
    {"yuv420p", Layout::kPlanar420, ChromaSiting::kCentred},
};
// Kept out of kRawFormats because FindRawFormat stops at the first matching name, so a second
// "yuv420p" in the table could not be reached.
const FrameFormat kCositedPlanar420 = {"yuv420p", Layout::kPlanar420, ChromaSiting::kCosited};

vpconvert::Format ConvertFormat(const FrameFormat& format) {
    switch (format.layout) {
        case Layout::kYuyv:
            return vpconvert::Format::kYuyv;
        case Layout::kUyvy:
            return vpconvert::Format::kUyvy;
        case Layout::kPlanar422:
            return vpconvert::Format::kY42b;
        case Layout::kPlanar420:
            break;
    }
    // 4:2:0 breaks out of the switch to here, so every path returns a value.
    return vpconvert::Format::kI420;
}

}  // namespace

// The match is exact, case included. The result points into the static table, so it stays valid
// and the caller must not free it.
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

// Index 2 here and index 3 in Planar420Format depend on the order of kRawFormats: reordering the
// table changes what both return.
const FrameFormat& Planar422Format() { return kRawFormats[2]; }

const FrameFormat& Planar420Format(ChromaSiting siting) {
    return siting == ChromaSiting::kCosited ? kCositedPlanar420 : kRawFormats[3];
}

bool IsPlanar(const FrameFormat& format) {
    return format.layout == Layout::kPlanar422 || format.layout == Layout::kPlanar420;
}

int64_t PackedWidth(const FrameFormat& format, int width) {
    // Widened before the addition, so an odd width of 2147483647 gives 2147483648 rather than
    // overflowing an int. Planar 5 gives 6 and 6 stays 6; a packed width comes back unchanged.
    const int64_t w = width;
    return IsPlanar(format) ? w + w % 2 : w;
}

int64_t WireFrameBytes(const FrameFormat& format, int width, int height) {
    const int64_t w = width, h = height;
    const int64_t luma = w * h;
    // Each chroma plane rounds its width up, and for 4:2:0 its height too. A 5 x 3 frame takes 15
    // + 2 * 3 * 3 = 33 bytes as 4:2:2 planes and 15 + 2 * 3 * 2 = 27 as 4:2:0.
    if (format.layout == Layout::kPlanar422) return luma + 2 * ((w + 1) / 2) * h;
    if (format.layout != Layout::kPlanar420) return 2 * luma;
    return luma + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

vpconvert::Image WireImage(const FrameFormat& format, uint8_t* wire, int width, int height) {
    return vpconvert::ContiguousImage(ConvertFormat(format), width, height, wire);
}

void WireToPacked(const FrameFormat& format, const uint8_t* wire, int width, int height, uint8_t* packed,
                  ptrdiff_t pitch) {
    // The cast is there only because WireImage takes a writable pointer, one function serving both
    // directions.
    const vpconvert::Image image = WireImage(format, const_cast<uint8_t*>(wire), width, height);
    vpconvert::ToPacked(image, format.siting, vpconvert::Scan::kFields, packed, pitch);
}

void PackedToWire(const FrameFormat& format, const uint8_t* packed, ptrdiff_t pitch, int width, int height,
                  uint8_t* wire, vpconvert::Scan scan) {
    // The image describes the caller's buffer, so `wire` needs room for WireFrameBytes bytes.
    const vpconvert::Image image = WireImage(format, wire, width, height);
    vpconvert::FromPacked(packed, pitch, vpconvert::Packing::kYuyv, image, format.siting, scan);
}

}  // namespace dtool
