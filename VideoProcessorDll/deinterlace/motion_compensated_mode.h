// SPDX-License-Identifier: MIT
// The motion-compensated mode: its state in one stream and its frame.
#ifndef VP_DEINTERLACE_MOTION_COMPENSATED_MODE_H
#define VP_DEINTERLACE_MOTION_COMPENSATED_MODE_H

#include <cstdint>

#include "deinterlace/mode_table.h"
#include "kernels/motion/motion_fields.h"
#include "kernels/motion/motion_search.h"

namespace vp {

// Three frames of field planes, the block vectors, their trust and the raw search results, and one
// made-up line of each plane with its edge directions, all inside one block that is null
// until the first frame after a reset; the other pointers lie in it.
struct MotionCompensatedState {
    uint8_t* block;
    MotionFrame prev;
    MotionFrame cur;
    MotionFrame next;
    MotionVector* vectors;
    MotionVector* raw;
    uint8_t* trusted;
    uint8_t* lineY;
    uint8_t* lineU;
    uint8_t* lineV;
    int8_t* directions;  // entry 0 is column 0; kMotionLineSlack entries lie before it
    // The search's blocks done per block row, when threads share it.
    MotionRowProgress* progress;

    void Release();
};

int32_t RunMotionCompensated(ModeStream& stream, const KernelTable& kernels, const FrameView& frame);

}  // namespace vp

#endif  // VP_DEINTERLACE_MOTION_COMPENSATED_MODE_H
