// Thread bodies shared by the concurrency tests, written as a host's threads would be.
#ifndef VP_TESTS_SUPPORT_HOST_THREADS_H
#define VP_TESTS_SUPPORT_HOST_THREADS_H

#include <atomic>
#include <cstdint>

#include "interface/VideoProcessor.h"

namespace vptest {

// Until `stop`: sets the format tag, reads the mode back and calls the reserved slots,
// counting in `badResults` every refused call and every mode read outside
// DI_MODE_BYPASS..`lastMode` (a torn or stray value).
inline void ReadPropertiesUntil(CPelkBaseVideoProcessor* p, const std::atomic<bool>& stop, int32_t lastMode,
                                std::atomic<int>& badResults) {
    const uint32_t span = static_cast<uint32_t>(lastMode) - static_cast<uint32_t>(DI_MODE_BYPASS);
    int32_t tag = 0;
    while (!stop.load()) {
        p->SetFormatTag(tag++);
        int32_t m = 0;
        if (p->GetProperty(DI_PROP_MODE, &m) != DI_S_OK) ++badResults;
        if (static_cast<uint32_t>(m) - static_cast<uint32_t>(DI_MODE_BYPASS) > span) ++badResults;
        if (p->ReservedOp1() != DI_S_OK || p->ReservedOp2() != DI_S_OK) ++badResults;
    }
}

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_HOST_THREADS_H
