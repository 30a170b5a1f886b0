// SPDX-License-Identifier: MIT
// The planar three-frame mode: its state in one stream and its frame.
#ifndef VP_DEINTERLACE_PLANAR_ADAPTIVE_MODE_H
#define VP_DEINTERLACE_PLANAR_ADAPTIVE_MODE_H

#include <cstdint>

#include "deinterlace/mode_table.h"

namespace vp {

// The three planes of one input frame.
struct PlaneSet {
    uint8_t* Y;
    uint8_t* U;
    uint8_t* V;
};

// Every block is null until the first frame after a reset; the eleven are held all
// together or not at all.
struct PlanarAdaptiveState {
    static constexpr int kBlockCount = 11;

    // The planes of the last three frames.
    PlaneSet prevPlanes;
    PlaneSet curPlanes;
    PlaneSet nextPlanes;
    // The Y and U result planes of the frame being rebuilt.
    uint8_t* lumaResult;
    uint8_t* chromaResult;

    // Every block of the state: the Y, U and V of the three plane sets, then the results.
    void Blocks(uint8_t** (&blocks)[kBlockCount]);
    void Release();
};

int32_t RunPlanarAdaptive(ModeStream& stream, const KernelTable& kernels, const FrameView& frame);

}  // namespace vp

#endif  // VP_DEINTERLACE_PLANAR_ADAPTIVE_MODE_H
