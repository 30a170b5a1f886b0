// SPDX-License-Identifier: MIT
// Compiles the host header with nothing before it: a host needs no other file.
#include "VideoProcessor.h"

// A host-side implementation of the table, so every declaration is used.
class HostSideProcessor final : public CPelkBaseVideoProcessor {
public:
    int32_t AllocateBuffers() override { return DI_S_OK; }
    int32_t FreeBuffers() override { return DI_S_OK; }
    int32_t ReservedOp1() override { return DI_S_OK; }
    int32_t GetProperty(int32_t, int32_t*) override { return DI_S_FALSE; }
    int32_t SetProperty(int32_t, const void*) override { return DI_E_POINTER; }
    int32_t ReservedOp2() override { return DI_S_OK; }
    int32_t ProcessFrame(const uint8_t*, uint8_t*, int32_t, int32_t) override { return DI_MODE_BLEND; }
};

CreateVideoProcessorFn g_factory = &CreateVideoProcessor;
