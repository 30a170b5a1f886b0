// SPDX-License-Identifier: MIT
// The block-motion adaptive mode: its state in one stream and its frame.
#ifndef VP_DEINTERLACE_BLOCK_ADAPTIVE_MODE_H
#define VP_DEINTERLACE_BLOCK_ADAPTIVE_MODE_H

#include <cstdint>

#include "deinterlace/mode_table.h"

namespace vp {

struct BlockAdaptiveState {
    // The previous source frame at its own aligned pitch; null until the first frame.
    uint8_t* prevFrame;

    void Release();
};

int32_t RunBlockAdaptive(ModeStream& stream, const KernelTable& kernels, const FrameView& frame);

}  // namespace vp

#endif  // VP_DEINTERLACE_BLOCK_ADAPTIVE_MODE_H
