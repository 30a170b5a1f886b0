#include "modes.h"

#include <cerrno>
#include <cstdlib>

#include "VideoProcessor.h"

namespace dtool {
namespace {

const ModeInfo kModes[] = {
    {"bypass", "bypass", DI_MODE_BYPASS, KeptField::kBoth, 2, 2, 1, false, false},
    {"weave", "weave", DI_MODE_WEAVE, KeptField::kBoth, 2, 2, 1, false, false},
    {"line", "line-interpolate", DI_MODE_LINE_INTERPOLATE, KeptField::kEven, 2, 2, 2, true, false},
    {"blend", "blend", DI_MODE_BLEND, KeptField::kEven, 16, 16, 2, true, false},
    {"block", "block-adaptive", DI_MODE_BLOCK_ADAPTIVE, KeptField::kEven, 8, 8, 8, true, false},
    {"planar", "planar-adaptive", DI_MODE_PLANAR_ADAPTIVE, KeptField::kEven, 16, 32, 4, true, true},
    {"pixel", "pixel-adaptive", DI_MODE_PIXEL_ADAPTIVE, KeptField::kOdd, 16, 16, 4, true, false},
};
constexpr int kModeCount = static_cast<int>(sizeof(kModes) / sizeof(kModes[0]));

}  // namespace

const ModeInfo* Modes(int* count) {
    *count = kModeCount;
    return kModes;
}

const ModeInfo* FindMode(const std::string& text) {
    for (const ModeInfo& mode : kModes) {
        if (text == mode.name || text == mode.alias) return &mode;
    }
    if (text.empty() || text[0] == '-' || text[0] == '+') return nullptr;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') return nullptr;
    for (const ModeInfo& mode : kModes) {
        if (number == mode.value || number == mode.value - DI_MODE_BYPASS) return &mode;
    }
    return nullptr;
}

std::string CheckGeometry(const ModeInfo& mode, int64_t width, int64_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) return "frame size " + size + " is empty";
    if (width % 2 != 0) return "width " + std::to_string(width) + " is odd: packed 4:2:2 needs an even width";
    // The frames handed to the library have PitchFor(width) bytes a line, and its pitch
    // and frame size are 32-bit.
    if (static_cast<uint64_t>(PitchFor(width)) * static_cast<uint64_t>(height) > kMaxFrameBytes) {
        return "frame size " + size + " exceeds the library's limit of 2^31-1 bytes per frame";
    }
    if (width % mode.widthMultiple != 0 || width < mode.minWidth ||
        height < mode.minHeight || (mode.evenHeight && height % 2 != 0)) {
        std::string need = "mode '" + std::string(mode.name) + "' needs a width that is a multiple of " +
                           std::to_string(mode.widthMultiple) + " pixels";
        if (mode.minWidth > mode.widthMultiple) need += " and at least " + std::to_string(mode.minWidth);
        need += std::string(", and ") + (mode.evenHeight ? "an even height" : "a height") + " of at least " +
                std::to_string(mode.minHeight) + " lines (got " + size + ")";
        return need;
    }
    return "";
}

}  // namespace dtool
