// SPDX-License-Identifier: MIT
// The rows of the mode table: one per mode, in value order.
#include "deinterlace/block_adaptive_mode.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_table.h"
#include "deinterlace/motion_compensated_mode.h"
#include "deinterlace/pixel_adaptive_mode.h"
#include "deinterlace/planar_adaptive_mode.h"
#include "interface/VideoProcessor.h"

namespace vp {

namespace {

// In value order. The planar and motion-compensated modes output the middle one of the
// last three frames, one frame late.
constexpr ModeRow kModeTable[] = {
    KernelRow(DI_MODE_BYPASS, KeptField::kNone, &KernelTable::frameCopy),
    KernelRow(DI_MODE_WEAVE, KeptField::kNone, &KernelTable::frameCopy),
    KernelRow(DI_MODE_LINE_INTERPOLATE, KeptField::kEvenLines, &KernelTable::lineInterpolate),
    KernelRow(DI_MODE_BLEND, KeptField::kNone, &KernelTable::blend),
    HistoryRow<BlockAdaptiveState>(DI_MODE_BLOCK_ADAPTIVE, KeptField::kEvenLines, 0, &IsBlockAdaptiveSize,
                                   &RunBlockAdaptive),
    HistoryRow<PlanarAdaptiveState>(DI_MODE_PLANAR_ADAPTIVE, KeptField::kEvenLines, 1, &IsPlanarSize,
                                    &RunPlanarAdaptive),
    HistoryRow<PixelAdaptiveState>(DI_MODE_PIXEL_ADAPTIVE, KeptField::kOddLines, 0, &IsPixelAdaptiveSize,
                                   &RunPixelAdaptive, &RestartPixelMotion),
    HistoryRow<MotionCompensatedState>(DI_MODE_MOTION_COMPENSATED, KeptField::kEvenLines, 1,
                                       &IsMotionCompensatedSize, &RunMotionCompensated),
};

// FindMode turns a mode value into an index by subtraction alone, so a swapped, repeated or
// skipped row would run the wrong mode; this stops the build instead.
constexpr bool InValueOrder() {
    for (const ModeRow& row : kModeTable) {
        // The pointer difference is the row's index: the row at index 3 must hold the first row's
        // value plus 3.
        if (row.value != kModeTable[0].value + (&row - kModeTable)) return false;
    }
    // The loop compares rows only with the table's own first value; this ties that value to the
    // base FindMode subtracts.
    return kModeTable[0].value == DI_MODE_BYPASS;
}
static_assert(InValueOrder(), "the mode values are contiguous from DI_MODE_BYPASS, in table order");

constexpr bool EveryModeNamed() {
    for (const ModeRow& row : kModeTable) {
        if (row.name == nullptr) return false;
    }
    // Values are distinct by the check above, so each named row has its own list entry, and equal
    // counts leave no entry without a row.
    return sizeof kModeTable / sizeof kModeTable[0] == static_cast<size_t>(vphost::kModeCount);
}
static_assert(EveryModeNamed(), "every mode has its name in VideoProcessorHost.h, and that list names no other");

}  // namespace

// Returns the table's own row, not a copy: RunModeFrame compares row addresses to tell whether a
// stream's state belongs to the mode.
const ModeRow* FindMode(int32_t value) {
    // Unsigned, so that values below the first wrap to large offsets.
    const uint32_t index = static_cast<uint32_t>(value) - static_cast<uint32_t>(DI_MODE_BYPASS);
    // One comparison covers both ends: with eight rows, 7 is the last index accepted, and a value
    // one below the first becomes 4294967295 and gives null.
    return index < sizeof kModeTable / sizeof kModeTable[0] ? &kModeTable[index] : nullptr;
}

KernelFn SelectCopyKernel(const KernelTable& table, int32_t mode) {
    const ModeRow* row = FindMode(mode);
    // Rows with history hold a null kernel, which must not be applied to the table, so they get
    // the frame copy, as do unknown values.
    return row != nullptr && row->kernel != nullptr ? table.*(row->kernel) : table.frameCopy;
}

}  // namespace vp
