// SPDX-License-Identifier: MIT
// The vpdeinterlace element's instance: its properties and its stream state, shared by
// the element's files (gstvpdeinterlace.cpp: the GObject and base-class glue; stream.cpp:
// buffers through the processor; caps.cpp: the caps it gives and takes).
#ifndef GST_VP_DEINTERLACE_ELEMENT_H
#define GST_VP_DEINTERLACE_ELEMENT_H

#include <cstdint>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"
#include "gstvpdeinterlace.h"

namespace vpelement {

// `method` is an index into vphost::kModeNames.
enum Fields { kFieldsAll, kFieldsFirst, kFieldsAsMethod };
enum FieldOrder { kOrderAuto, kOrderTff, kOrderBff };
enum Mode { kModeAuto, kModeInterlaced, kModeDisabled };

// What the processor was last configured with.
struct StreamSettings {
    int32_t mode;
    int32_t order;
    int32_t rate;
    bool operator!=(const StreamSettings& o) const { return mode != o.mode || order != o.order || rate != o.rate; }
};

}  // namespace vpelement

struct _GstVpDeinterlace {
    GstVideoFilter parent;

    // Properties, under the object lock. `changes` counts the changes of any of them; the
    // streaming thread ends the stream at the next buffer when it differs from
    // `appliedChanges`.
    int method;
    vpelement::Fields fields;
    vpelement::FieldOrder tff;
    vpelement::Mode mode;
    guint changes;

    // Streaming state, used by the streaming thread only (and by start, stop and finalize,
    // while no buffer flows).
    CPelkBaseVideoProcessor* processor;
    gboolean restart;  // the next deinterlaced buffer starts a new stream
    vpelement::StreamSettings applied;
    guint appliedChanges;
    vphost::FrameDelay delay;  // frames handed over since the restart, and the library's delay
    // The methods (bits by index into vphost::kModeNames) warned about as not covering
    // the frame size of the caps `warnedInfo`: the warning is given once for each.
    GstVideoInfo warnedInfo;
    guint32 warnedMethods;

    // The held frame and the outputs. Each pointer in `last`, `held` and `ready` owns one
    // reference of its own:
    // - `last` is the last input handed to the processor, referenced when the frame is
    //   handed over and released only by DropHeld. It is mapped for reading only: every
    //   output is a buffer of its own from AllocateOutput, never an input.
    // - `held` keeps the early answer for the second frame; Drain moves it to `ready` (a
    //   stream of exactly two frames) or DropHeld releases it.
    // - `ready` holds the outputs due, in order; GenerateOutput and PushReady hand each
    //   one downstream, which takes its reference, and a flush releases them.
    // Drain (EOS, a caps change, a gap, a discontinuity, a changed property, a buffer that
    // passes through, a renegotiation) brings the held frame out once and then calls
    // DropHeld; a flush, stop and finalize drop it. A buffer too short for its caps is
    // refused before anything here changes.
    GstBuffer* last;
    GQueue held;
    GQueue ready;
    GstClockTime latency;  // what the latency query adds, under the object lock
};

namespace vpelement {

// The stream (stream.cpp), on the streaming thread.

// Takes `input` and its reference: passes it on, or hands it to the processor; what is
// due goes to the ready queue.
GstFlowReturn Process(GstVpDeinterlace* self, GstBuffer* input);
// Brings out the frame the processor holds, into the ready queue, and ends the stream.
GstFlowReturn Drain(GstVpDeinterlace* self);
// Releases the held frame and what it left; a flush also clears the ready queue.
void DropHeld(GstVpDeinterlace* self);
void Flush(GstVpDeinterlace* self);
// Pushes the ready queue downstream, in order; the first failure drops the rest.
GstFlowReturn PushReady(GstVpDeinterlace* self);
// New caps `in`, once the stream in the old ones is drained: asks the processor for the
// method's delay at the new size, for the latency query before the first frame (which
// restarts the processor's stream).
void NewFormat(GstVpDeinterlace* self, const GstVideoInfo* in);
// The processor's lifetime, from start to stop.
bool StartStream(GstVpDeinterlace* self);
void StopStream(GstVpDeinterlace* self);

}  // namespace vpelement

#endif  // GST_VP_DEINTERLACE_ELEMENT_H
