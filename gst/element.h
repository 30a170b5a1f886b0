// SPDX-License-Identifier: MIT
// The vpdeinterlace element's instance: its properties and its stream state, shared by
// the element's files (gstvpdeinterlace.cpp: the GObject and base-class glue; stream.cpp:
// buffers through the processor; caps.cpp: the caps it gives and takes).
#ifndef GST_VP_DEINTERLACE_ELEMENT_H
#define GST_VP_DEINTERLACE_ELEMENT_H

#include <cstdint>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"
#include "frame_convert.h"
#include "gstvpdeinterlace.h"

namespace vpelement {

// `method` is an index into vphost::kModeNames.
enum Fields { kFieldsAll, kFieldsFirst, kFieldsAsMethod };
enum FieldOrder { kOrderAuto, kOrderTff, kOrderBff };
enum Mode { kModeAuto, kModeInterlaced, kModeDisabled };

// The properties, read together once for each buffer: the buffer runs with these values
// alone, which the output caps in force were made for.
struct Properties {
    int method;
    Fields fields;
    FieldOrder tff;
    Mode mode;
    guint changes;
    gint threads;
};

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
    // The library's threads per call (DI_PROP_THREADS); no change of output, so no
    // change that ends the stream.
    gint threads;

    // Streaming state, used by the streaming thread only (and by start, stop and finalize,
    // while no buffer flows).
    CPelkBaseVideoProcessor* processor;
    gboolean restart;  // the next deinterlaced buffer starts a new stream
    vpelement::StreamSettings applied;
    guint appliedChanges;
    // `changes` when the output caps in force were last found to be the ones the
    // properties give (Process renegotiates before a buffer when they are not).
    guint capsChanges;
    gint appliedThreads;  // the processor's thread count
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

    // Caps of interlace-mode alternate (one field per buffer, fields.cpp): two fields are
    // woven into a frame of `wovenInfo` (the caps' size, interleaved) from `wovenPool`, and
    // that frame goes through the stream as a buffer of interleaved caps would. `field`
    // (one reference of its own) is a first field waiting for the other one; Drain sends a
    // field that has no other, line-doubled, and a flush, stop and finalize drop it.
    GstVideoInfo wovenInfo;
    GstBufferPool* wovenPool;
    GstBuffer* field;
    bool fieldTop;  // the parity of `field`
    bool lastTop;   // the parity of the field before, for a field without a parity flag
    GstClockTime latency;  // what the latency query adds, under the object lock

    // Planar and semi-planar frames (I420, YV12, NV12, Y42B) go to the library through
    // packed frames of the element's own, allocated by NewFormat for the caps: each input
    // frame converted into `packedIn` once, each output of the library in `packedOut`
    // before it is converted into its buffer (vp_convert, 4:2:0 field by field).
    bool converts;
    vpconvert::Format convertFormat;
    vpconvert::ChromaSiting siting;
    guint8* packedIn;
    guint8* packedOut;
    gint packedPitch;
};

namespace vpelement {

// Whether two infos describe the same caps (gst_video_info_is_equal leaves out the field order).
inline bool SameCaps(const GstVideoInfo* a, const GstVideoInfo* b) {
    return gst_video_info_is_equal(a, b) && GST_VIDEO_INFO_FIELD_ORDER(a) == GST_VIDEO_INFO_FIELD_ORDER(b);
}

// The stream (stream.cpp), on the streaming thread.

// Takes `input` and its reference: passes it on, or hands it to the processor; what is
// due goes to the ready queue.
GstFlowReturn Process(GstVpDeinterlace* self, GstBuffer* input);
// Brings out the frame the processor holds, into the ready queue, and ends the stream.
GstFlowReturn Drain(GstVpDeinterlace* self);
// Releases the held frame and what it left; a flush also clears the ready queue.
void DropHeld(GstVpDeinterlace* self);
void Flush(GstVpDeinterlace* self);
// The info of the frames handed to the processor: the caps', or, for alternate caps, the
// woven frames'.
const GstVideoInfo* FrameInfo(GstVpDeinterlace* self);
// Hands one frame (`input`, of FrameInfo, and its reference) to the processor with the
// buffer's properties; what is due goes to the ready queue.
GstFlowReturn ProcessFrame(GstVpDeinterlace* self, GstBuffer* input, const Properties& properties);
// Hands the mapped frame `in` to the processor `count` times (once per output) and
// appends the outputs, timed as frame `timing`, to `queue`.
GstFlowReturn RunFrame(GstVpDeinterlace* self, GstVideoFrame* in, GstBuffer* timing, int count, GQueue* queue);

// Alternate caps (fields.cpp), on the streaming thread.

// Takes the field `input` and its reference: weaves it with the field before into a frame
// for ProcessFrame, or keeps it for the next one.
GstFlowReturn ProcessField(GstVpDeinterlace* self, GstBuffer* input, const Properties& properties);
// The field waiting for its other field, if any, goes out alone, line-doubled; the
// processor's stream is then configured afresh.
GstFlowReturn SendLoneField(GstVpDeinterlace* self);
void DropField(GstVpDeinterlace* self);
// New caps `in`: the woven frames' info and pool (for alternate caps only).
bool NewFieldFormat(GstVpDeinterlace* self, const GstVideoInfo* in);
void StopFields(GstVpDeinterlace* self);

// Pushes the ready queue downstream, in order; the first failure drops the rest.
GstFlowReturn PushReady(GstVpDeinterlace* self);
// New caps `in`, once the stream in the old ones is drained: asks the processor for the
// method's delay at the new size, for the latency query before the first frame (which
// restarts the processor's stream). False when the stream cannot be set up for them.
bool NewFormat(GstVpDeinterlace* self, const GstVideoInfo* in);
// The processor's lifetime, from start to stop.
bool StartStream(GstVpDeinterlace* self);
void StopStream(GstVpDeinterlace* self);

}  // namespace vpelement

#endif  // GST_VP_DEINTERLACE_ELEMENT_H
