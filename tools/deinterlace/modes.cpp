// SPDX-License-Identifier: MIT
#include "modes.h"

#include <cerrno>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"

namespace dtool {
namespace {

// Which field a mode passes through unchanged, for the demo's labels: bypass, weave and
// blend treat both fields alike, the pixel mode keeps the odd lines, the others the even.
KeptField KeptFieldOf(int32_t value) {
    switch (value) {
        case DI_MODE_BYPASS:
        case DI_MODE_WEAVE:
        case DI_MODE_BLEND:
            return KeptField::kBoth;
        case DI_MODE_PIXEL_ADAPTIVE:
            return KeptField::kOdd;
        default:
            return KeptField::kEven;
    }
}

const std::vector<ModeInfo>& Table() {
    static const std::vector<ModeInfo> modes = [] {
        std::vector<ModeInfo> list;
        for (const vphost::ModeName& m : vphost::kModeNames) {
            list.push_back({m.name, m.alias, m.description, m.value, KeptFieldOf(m.value)});
        }
        return list;
    }();
    return modes;
}

// A processor kept for questions about sizes; null when none can be made.
CPelkBaseVideoProcessor* Probe() {
    static CPelkBaseVideoProcessor* const probe = CreateVideoProcessor();
    return probe;
}

bool Covers(const ModeInfo& mode, int64_t width, int64_t height, int32_t fieldOrder = DI_FIELD_ORDER_AS_MODE,
            bool fieldRate = false) {
    CPelkBaseVideoProcessor* probe = Probe();
    if (probe == nullptr || width > INT32_MAX || height > INT32_MAX) return false;
    return vphost::ModeCovers(probe, {static_cast<int32_t>(width), static_cast<int32_t>(height), mode.value, fieldOrder,
                                      fieldRate ? DI_OUTPUT_RATE_FIELD : DI_OUTPUT_RATE_FRAME});
}

// The sizes a mode covers, summed up from the library's answers over small sizes (each
// mode keeping its own field, at frame rate): the widths it covers on tall frames (their
// common step and the smallest) and the heights it covers on a wide frame it takes.
struct Geometry {
    int widthStep = 0;  // 0: no size tried is covered
    int minWidth = 0;
    int minHeight = 0;
    bool evenHeight = true;
};

Geometry GeometryOf(const ModeInfo& mode) {
    constexpr int kMaxWidth = 256, kMaxHeight = 64;
    Geometry g;
    int widest = 0;
    for (int w = 2; w <= kMaxWidth; w += 2) {
        if (!Covers(mode, w, kMaxHeight)) continue;
        if (g.minWidth == 0) g.minWidth = w;
        g.widthStep = std::gcd(g.widthStep, w);
        widest = w;
    }
    if (widest == 0) return g;
    for (int h = 1; h <= kMaxHeight; ++h) {
        if (!Covers(mode, widest, h)) continue;
        if (g.minHeight == 0) g.minHeight = h;
        if (h % 2 != 0) g.evenHeight = false;
    }
    return g;
}

}  // namespace

const ModeInfo* Modes(int* count) {
    *count = static_cast<int>(Table().size());
    return Table().data();
}

const ModeInfo* FindMode(const std::string& text) {
    for (const ModeInfo& mode : Table()) {
        if (text == mode.name || text == mode.alias) return &mode;
    }
    if (text.empty() || text[0] == '-' || text[0] == '+') return nullptr;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') return nullptr;
    for (const ModeInfo& mode : Table()) {
        if (number == mode.value || number == mode.value - DI_MODE_BYPASS) return &mode;
    }
    return nullptr;
}

std::string ModeNames() {
    std::string names;
    for (const ModeInfo& mode : Table()) names += (names.empty() ? "" : ", ") + std::string(mode.name);
    return names;
}

std::string GeometryText(const ModeInfo& mode) {
    const Geometry g = GeometryOf(mode);
    if (g.widthStep == 0) return "no size the command tries";
    std::string text = g.widthStep == 2 ? "width even" : "width a multiple of " + std::to_string(g.widthStep);
    if (g.minWidth > g.widthStep) text += ", at least " + std::to_string(g.minWidth);
    if (g.evenHeight) return text + "; height even" + (g.minHeight > 2 ? ", at least " + std::to_string(g.minHeight) : "");
    return text + (g.minHeight > 1 ? "; height at least " + std::to_string(g.minHeight) : "; any height");
}

bool CoversFrame(const ModeInfo& mode, int64_t width, int64_t height, int32_t fieldOrder, bool fieldRate) {
    return width > 0 && height > 0 && width % 2 == 0 && vphost::FitsFrameLimit(PitchFor(width), height) &&
           Covers(mode, width, height, fieldOrder, fieldRate);
}

bool ChromaPlanesGain(const ModeInfo& mode, int64_t height) {
    // Planar on 1080i chroma gains less from its frames than the packed frame's cubic
    // interpolation gives: 0.8 dB less there, 0.2 dB more at 576 lines.
    constexpr int64_t kStandardDefinition = 576;
    switch (mode.value) {
        case DI_MODE_MOTION_COMPENSATED:
            return true;
        case DI_MODE_PLANAR_ADAPTIVE:
            return height <= kStandardDefinition;
        default:
            return false;
    }
}

bool ChromaPlanesMean(const ModeInfo& mode, bool cosited) {
    // 576i: U 38.73 against 38.65 on the planes alone and 38.45 through the packed frame;
    // on the lines (DV) the planes alone are better, and so for the motion-compensated mode.
    return mode.value == DI_MODE_PLANAR_ADAPTIVE && !cosited;
}

std::string CheckGeometry(const ModeInfo& mode, int64_t width, int64_t height, int32_t fieldOrder, bool fieldRate) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) return "frame size " + size + " is empty";
    if (width % 2 != 0) return "width " + std::to_string(width) + " is odd: packed 4:2:2 needs an even width";
    // The frames handed to the library have PitchFor(width) bytes a line.
    if (width > INT32_MAX || !vphost::FitsFrameLimit(PitchFor(width), height)) {
        return "frame size " + size + " exceeds the library's limit of 2^31-1 bytes per frame";
    }
    if (Covers(mode, width, height, fieldOrder, fieldRate)) return "";
    const Geometry g = GeometryOf(mode);
    const bool fits = g.widthStep != 0 && width % g.widthStep == 0 && width >= g.minWidth && height >= g.minHeight &&
                      (!g.evenHeight || height % 2 == 0);
    if (fits) {
        // Covered keeping the mode's own field, not the one this stream keeps.
        return "mode '" + std::string(mode.name) + "' does not cover " + size +
               " frames with this field order and rate: a call that keeps the field the mode does not keep by "
               "itself sees the frame without the last line of an odd height (--field-order mode keeps its own)";
    }
    if (g.widthStep == 0) return "mode '" + std::string(mode.name) + "' does not cover " + size + " frames";
    std::string need = "mode '" + std::string(mode.name) + "' needs a width that is a multiple of " +
                       std::to_string(g.widthStep) + " pixels";
    if (g.minWidth > g.widthStep) need += " and at least " + std::to_string(g.minWidth);
    return need + ", and " + (g.evenHeight ? "an even height" : "a height") + " of at least " +
           std::to_string(g.minHeight) + " lines (got " + size + ")";
}

}  // namespace dtool
