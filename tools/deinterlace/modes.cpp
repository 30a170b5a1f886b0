#include "modes.h"

#include <cerrno>
#include <cstdlib>

#include "VideoProcessor.h"

namespace dtool {
namespace {

const ModeInfo kModes[] = {
    {.name = "bypass",
     .alias = "bypass",
     .description = "copies every frame unchanged",
     .value = DI_MODE_BYPASS,
     .keptField = KeptField::kBoth,
     .widthMultiple = 2,
     .minWidth = 2,
     .minHeight = 1,
     .evenHeight = false},
    {.name = "weave",
     .alias = "weave",
     .description = "keeps both fields woven, as bypass",
     .value = DI_MODE_WEAVE,
     .keptField = KeptField::kBoth,
     .widthMultiple = 2,
     .minWidth = 2,
     .minHeight = 1,
     .evenHeight = false},
    {.name = "line",
     .alias = "line-interpolate",
     .description = "keeps one field, each other line the average of the lines around it",
     .value = DI_MODE_LINE_INTERPOLATE,
     .keptField = KeptField::kEven,
     .widthMultiple = 2,
     .minWidth = 2,
     .minHeight = 2,
     .evenHeight = true},
    {.name = "blend",
     .alias = "blend",
     .description = "blends every line with its neighbours: no combing, half the vertical detail",
     .value = DI_MODE_BLEND,
     .keptField = KeptField::kBoth,
     .widthMultiple = 16,
     .minWidth = 16,
     .minHeight = 2,
     .evenHeight = true},
    {.name = "block",
     .alias = "block-adaptive",
     .description = "keeps one field, rebuilds the other per 8x4 block where it moved since the last frame",
     .value = DI_MODE_BLOCK_ADAPTIVE,
     .keptField = KeptField::kEven,
     .widthMultiple = 8,
     .minWidth = 8,
     .minHeight = 8,
     .evenHeight = true},
    {.name = "planar",
     .alias = "planar-adaptive",
     .description = "keeps one field, rebuilds the other per sample from three frames, one frame late",
     .value = DI_MODE_PLANAR_ADAPTIVE,
     .keptField = KeptField::kEven,
     .widthMultiple = 16,
     .minWidth = 32,
     .minHeight = 4,
     .evenHeight = true},
    {.name = "pixel",
     .alias = "pixel-adaptive",
     .description = "keeps one field, rebuilds the other per pixel where a luma motion memory says it moved",
     .value = DI_MODE_PIXEL_ADAPTIVE,
     .keptField = KeptField::kOdd,
     .widthMultiple = 16,
     .minWidth = 16,
     .minHeight = 4,
     .evenHeight = true},
    {.name = "mc",
     .alias = "motion-compensated",
     .description = "keeps one field, rebuilds the other from five fields along block vectors, one frame late",
     .value = DI_MODE_MOTION_COMPENSATED,
     .keptField = KeptField::kEven,
     .widthMultiple = 2,
     .minWidth = 16,
     .minHeight = 6,
     .evenHeight = false},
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

std::string ModeNames() {
    std::string names;
    for (const ModeInfo& mode : kModes) names += (names.empty() ? "" : ", ") + std::string(mode.name);
    return names;
}

std::string GeometryText(const ModeInfo& mode) {
    std::string text =
        mode.widthMultiple == 2 ? "width even" : "width a multiple of " + std::to_string(mode.widthMultiple);
    if (mode.minWidth > mode.widthMultiple) text += ", at least " + std::to_string(mode.minWidth);
    text += mode.evenHeight ? "; height even" : "; any height";
    if (mode.minHeight > 2) text += ", at least " + std::to_string(mode.minHeight);
    return text;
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
