// SPDX-License-Identifier: MIT
// Thread bodies shared by the concurrency tests, written as a host's threads would be.
#ifndef VP_TESTS_SUPPORT_HOST_THREADS_H
#define VP_TESTS_SUPPORT_HOST_THREADS_H

#include <atomic>
#include <cstdint>

#include "interface/VideoProcessor.h"

namespace vptest {

// Until `stop`: sets the format tag, reads the mode, field order, output rate, packing,
// next field and delay back and calls the reserved slots, counting in `badResults` every refused
// call and every value out of its range (a torn or stray value); modes range over
// DI_MODE_BYPASS..`lastMode`.
inline void ReadPropertiesUntil(CPelkBaseVideoProcessor* p, const std::atomic<bool>& stop, int32_t lastMode,
                                std::atomic<int>& badResults) {
    const uint32_t span = static_cast<uint32_t>(lastMode) - static_cast<uint32_t>(DI_MODE_BYPASS);
    struct Range {
        int32_t id, low, high;
    };
    const Range ranges[] = {{DI_PROP_FIELD_ORDER, DI_FIELD_ORDER_AS_MODE, DI_FIELD_ORDER_BOTTOM_FIRST},
                            {DI_PROP_OUTPUT_RATE, DI_OUTPUT_RATE_FRAME, DI_OUTPUT_RATE_FIELD},
                            {DI_PROP_PACKING, DI_PACKING_YUYV, DI_PACKING_UYVY},
                            {DI_PROP_NEXT_FIELD, 0, 1},
                            {DI_PROP_DELAY, 0, 1}};
    int32_t tag = 0;
    while (!stop.load()) {
        p->SetFormatTag(tag++);
        int32_t m = 0;
        if (p->GetProperty(DI_PROP_MODE, &m) != DI_S_OK) ++badResults;
        if (static_cast<uint32_t>(m) - static_cast<uint32_t>(DI_MODE_BYPASS) > span) ++badResults;
        for (const Range& r : ranges) {
            int32_t v = -1;
            if (p->GetProperty(r.id, &v) != DI_S_OK || v < r.low || v > r.high) ++badResults;
        }
        if (p->ReservedOp1() != DI_S_OK || p->ReservedOp2() != DI_S_OK) ++badResults;
    }
}

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_HOST_THREADS_H
