// SPDX-License-Identifier: MIT
// Host interface of the deinterlacing library: the processor's abstract class, its
// ten virtual operations in table order, the mode and property constants and the
// result codes. Self-contained: a host includes this file and nothing else.
#ifndef VIDEO_PROCESSOR_INTERFACE_H
#define VIDEO_PROCESSOR_INTERFACE_H

#include <stdint.h>

// Result codes (values of the Windows S_OK, S_FALSE and E_POINTER).
#define DI_S_OK ((int32_t)0)
#define DI_S_FALSE ((int32_t)1)  // request not carried out
#define DI_E_POINTER ((int32_t)0x80004003)  // null pointer, or a buffer the mode needs is missing

// Property ids for GetProperty / SetProperty.
#define DI_PROP_MODE ((int32_t)0x20000001)
#define DI_PROP_FIELD_ORDER ((int32_t)0x20000002)  // which field comes first in time, the one kept at frame rate
#define DI_PROP_OUTPUT_RATE ((int32_t)0x20000003)  // one frame per frame or, each frame handed twice, per field
#define DI_PROP_NEXT_FIELD ((int32_t)0x20000004)   // read only: 1 when the next call gives the second field
#define DI_PROP_DELAY ((int32_t)0x20000005)        // read only: frames by which the output lags the input
#define DI_PROP_PACKING ((int32_t)0x20000006)      // byte order of the frames' pixel pairs
// Read only: 1 when the mode in force runs its own rule on frames of the current size, 0
// where it gives the line-interpolation output instead, or the size is empty or larger
// than DI_MAX_FRAME_BYTES.
#define DI_PROP_SIZE_COVERED ((int32_t)0x20000008)
// Threads one ProcessFrame call may use, on horizontal slices of the frame: 1 (initial)
// the calling thread alone, as the library starts no thread unless asked; 2 .. 64 up to
// that many; 0 one per online core (at most 64). The output is the same for every count.
// Reads back the value set.
#define DI_PROP_THREADS ((int32_t)0x20000007)
#define DI_MAX_THREADS ((int32_t)64)

// The largest frame the library takes: 2 x width x height bytes, at most 2^31 - 1.
#define DI_MAX_FRAME_BYTES ((uint64_t)0x7FFFFFFF)

// Values of DI_PROP_FIELD_ORDER.
#define DI_FIELD_ORDER_AS_MODE ((int32_t)0)  // initial: each mode keeps its own field (top first at field rate)
#define DI_FIELD_ORDER_TOP_FIRST ((int32_t)1)
#define DI_FIELD_ORDER_BOTTOM_FIRST ((int32_t)2)

// Values of DI_PROP_OUTPUT_RATE.
#define DI_OUTPUT_RATE_FRAME ((int32_t)0)  // initial: one output per input frame
#define DI_OUTPUT_RATE_FIELD ((int32_t)1)  // the host hands each frame twice: one output per field

// Values of DI_PROP_PACKING. Every mode gives a UYVY frame the bytes it gives the YUYV
// frame with the two bytes of each pixel exchanged, exchanged back.
#define DI_PACKING_YUYV ((int32_t)0)  // initial: bytes Y0 U Y1 V per pixel pair
#define DI_PACKING_UYVY ((int32_t)1)  // bytes U Y0 V Y1 per pixel pair

// Values of DI_PROP_MODE.
#define DI_MODE_BYPASS ((int32_t)0x20000000)
#define DI_MODE_WEAVE ((int32_t)0x20000001)
#define DI_MODE_LINE_INTERPOLATE ((int32_t)0x20000002)
#define DI_MODE_BLEND ((int32_t)0x20000003)
#define DI_MODE_BLOCK_ADAPTIVE ((int32_t)0x20000004)
#define DI_MODE_PLANAR_ADAPTIVE ((int32_t)0x20000005)
#define DI_MODE_PIXEL_ADAPTIVE ((int32_t)0x20000006)
#define DI_MODE_MOTION_COMPENSATED ((int32_t)0x20000007)

#if defined(_WIN32)
#if defined(VP_BUILDING_LIBRARY)
#define VP_EXPORT __declspec(dllexport)
#else
#define VP_EXPORT __declspec(dllimport)
#endif
#else
#define VP_EXPORT __attribute__((visibility("default")))
#endif

// One processor deinterlaces one stream of packed 4:2:2 frames (bytes Y0 U Y1 V per
// pixel pair, or U Y0 V Y1 with DI_PROP_PACKING). Hosts call the operations through the virtual table only; the slot of
// each operation is fixed.
class CPelkBaseVideoProcessor {
public:
    CPelkBaseVideoProcessor() : formatTag(DI_MODE_BYPASS), width(0), height(0) {}

    // Slot 0. Destroys the processor and releases its memory and buffers.
    virtual ~CPelkBaseVideoProcessor() {}
    // Slot 1. Stores a format tag; it changes no output.
    virtual void SetFormatTag(int32_t tag) { formatTag = tag; }
    // Slot 2. Sets the frame size in pixels and lines; a new size resets the stream.
    virtual void SetFrameSize(int32_t newWidth, int32_t newHeight) {
        width = newWidth;
        height = newHeight;
    }
    // Slot 3. (Re)creates the working buffers for the current size; returns 0.
    virtual int32_t AllocateBuffers() = 0;
    // Slot 4. Releases every working buffer and restarts the stream; returns 0.
    virtual int32_t FreeBuffers() = 0;
    // Slot 5. Does nothing; returns 0.
    virtual int32_t ReservedOp1() = 0;
    // Slot 6. Reads a property into *value: 0 done, 1 unknown id, DI_E_POINTER for null.
    virtual int32_t GetProperty(int32_t id, int32_t* value) = 0;
    // Slot 7. Sets a property from *value (an int32_t): the mode, field order, output
    // rate or packing; any accepted value, even the current one, resets the stream. 0 done, 1 refused
    // (unknown or read-only id, value out of range), DI_E_POINTER for null.
    virtual int32_t SetProperty(int32_t id, const void* value) = 0;
    // Slot 8. Does nothing; returns 0.
    virtual int32_t ReservedOp2() = 0;
    // Slot 9. Deinterlaces one frame. Pitches are signed byte distances between lines
    // (negative for bottom-up frames); source and destination may be the same frame.
    // 0 done, 1 null frame pointer, DI_E_POINTER when the mode could not produce the
    // frame (its buffers are missing or could not be allocated; destination untouched).
    virtual int32_t ProcessFrame(const uint8_t* source, uint8_t* destination,
                                 int32_t sourcePitch, int32_t destinationPitch) = 0;

protected:
    int32_t formatTag;
    int32_t width;
    int32_t height;
};

// The library's one export: a new processor in DI_MODE_BYPASS at size 0 by 0, or null
// when it cannot be allocated. Destroy it with delete (its virtual destructor).
extern "C" VP_EXPORT CPelkBaseVideoProcessor* CreateVideoProcessor(void);

typedef CPelkBaseVideoProcessor* (*CreateVideoProcessorFn)(void);

#endif  // VIDEO_PROCESSOR_INTERFACE_H
