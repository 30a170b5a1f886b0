// SPDX-License-Identifier: MIT
// Buffers through the processor: pass-through, the frames handed over once or twice (at
// field rate), the one-frame delay of the modes that answer late, and the outputs' times.
//
// Each input buffer is handed to the processor once (one frame per frame) or twice (one
// frame per field). A mode with a delay of 1 (the processor's delay property) answers one
// frame late, as vphost::FrameDelay describes: its first frame comes out at once, the early
// answer for the second frame is held back, and from the third frame on each buffer brings
// out the frame before it, with that frame's timestamps. The held frame comes out on EOS,
// before a caps change, a gap, a discontinuity, a changed property or a pass-through
// buffer (the last frame is fed again, or, after exactly two frames, the early answer is
// sent), and is dropped on a flush. A buffer too short for its caps is refused with a flow
// error and changes nothing else: the stream goes on with the next buffer.
#include "caps.h"
#include "element.h"

GST_DEBUG_CATEGORY_EXTERN(vp_deinterlace_debug);
#define GST_CAT_DEFAULT vp_deinterlace_debug

namespace vpelement {
namespace {

void ClearQueue(GQueue* queue) {
    while (GstBuffer* b = static_cast<GstBuffer*>(g_queue_pop_head(queue))) gst_buffer_unref(b);
}

GstClockTime FrameDuration(const GstVideoInfo* info, GstBuffer* buffer) {
    if (GST_BUFFER_DURATION_IS_VALID(buffer)) return GST_BUFFER_DURATION(buffer);
    if (GST_VIDEO_INFO_FPS_N(info) > 0) {
        return gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(info), GST_VIDEO_INFO_FPS_N(info));
    }
    return GST_CLOCK_TIME_NONE;
}

// Output `index` of `count` for the frame `source`: at field rate the two outputs sit at
// the two field times, each half the frame's duration.
void SetTimes(GstVpDeinterlace* self, GstBuffer* out, GstBuffer* source, int index, int count) {
    const GstClockTime pts = GST_BUFFER_PTS(source);
    const GstClockTime duration = FrameDuration(FrameInfo(self), source);
    GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_OFFSET(out) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_OFFSET_END(out) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_FLAG_UNSET(out, GST_BUFFER_FLAG_DISCONT);
    GST_BUFFER_FLAG_UNSET(out, GST_VIDEO_BUFFER_FLAG_INTERLACED);
    GST_BUFFER_FLAG_UNSET(out, GST_VIDEO_BUFFER_FLAG_TFF);
    GST_BUFFER_FLAG_UNSET(out, GST_VIDEO_BUFFER_FLAG_RFF);
    GST_BUFFER_FLAG_UNSET(out, GST_VIDEO_BUFFER_FLAG_ONEFIELD);
    if (count == 1 || !GST_CLOCK_TIME_IS_VALID(duration)) {
        GST_BUFFER_PTS(out) = (index == 0) ? pts : GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(out) = (count == 1) ? duration : GST_CLOCK_TIME_NONE;
        return;
    }
    const GstClockTime half = duration / 2;
    GST_BUFFER_PTS(out) = GST_CLOCK_TIME_IS_VALID(pts) ? pts + index * half : GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(out) = (index == 0) ? half : duration - half;
}

// A new output buffer, with the metadata of `timing`: from the negotiated pool when there
// is one, else allocated. Never an input buffer, whether or not the base class passes
// buffers through, so every output is writable and owned by the caller alone.
GstFlowReturn AllocateOutput(GstVpDeinterlace* self, GstBuffer* timing, GstBuffer** out) {
    GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
    const gsize size = GST_VIDEO_INFO_SIZE(&GST_VIDEO_FILTER(self)->out_info);
    *out = nullptr;
    if (GstBufferPool* pool = gst_base_transform_get_buffer_pool(trans)) {
        GstFlowReturn ret = GST_FLOW_OK;
        if (gst_buffer_pool_is_active(pool)) ret = gst_buffer_pool_acquire_buffer(pool, out, nullptr);
        gst_object_unref(pool);
        if (ret != GST_FLOW_OK) return ret;
        if (*out != nullptr && gst_buffer_get_size(*out) < size) gst_clear_buffer(out);  // a pool of older caps
    }
    if (*out == nullptr) {
        GstAllocator* allocator = nullptr;
        GstAllocationParams params;
        gst_base_transform_get_allocator(trans, &allocator, &params);
        *out = gst_buffer_new_allocate(allocator, size, &params);
        if (allocator != nullptr) gst_object_unref(allocator);
        if (*out == nullptr) {
            GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Could not allocate an output frame"),
                              ("%" G_GSIZE_FORMAT " bytes", size));
            return GST_FLOW_ERROR;
        }
    }
    GstBaseTransformClass* klass = GST_BASE_TRANSFORM_GET_CLASS(trans);
    if (klass->copy_metadata != nullptr) klass->copy_metadata(trans, timing, *out);
    return GST_FLOW_OK;
}

// The conversion module's view of a mapped frame of the planar formats.
vpconvert::Image ImageOf(const GstVpDeinterlace* self, GstVideoFrame* frame) {
    vpconvert::Image image = {self->convertFormat, GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame), {}, {}};
    for (int c = 0; c < 3; ++c) {
        image.plane[c] = static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, c));
        image.stride[c] = GST_VIDEO_FRAME_COMP_STRIDE(frame, c);
    }
    return image;
}

bool ConvertedFormat(GstVideoFormat format, vpconvert::Format* converted) {
    switch (format) {
        case GST_VIDEO_FORMAT_I420:
            *converted = vpconvert::Format::kI420;
            return true;
        case GST_VIDEO_FORMAT_YV12:
            *converted = vpconvert::Format::kYv12;
            return true;
        case GST_VIDEO_FORMAT_NV12:
            *converted = vpconvert::Format::kNv12;
            return true;
        case GST_VIDEO_FORMAT_Y42B:
            *converted = vpconvert::Format::kY42b;
            return true;
        default:
            return false;
    }
}

void FreePacked(GstVpDeinterlace* self) {
    g_clear_pointer(&self->packedIn, g_free);
    g_clear_pointer(&self->packedOut, g_free);
    self->converts = false;
}

// The packed frames for caps of a planar format `info`; false, with an error posted, when
// they do not fit the library's limit or the memory is not there.
bool AllocatePacked(GstVpDeinterlace* self, const GstVideoInfo* info) {
    FreePacked(self);
    if (!ConvertedFormat(GST_VIDEO_INFO_FORMAT(info), &self->convertFormat)) return true;
    const int width = GST_VIDEO_INFO_WIDTH(info), height = GST_VIDEO_INFO_HEIGHT(info);
    // Lines rounded up to 16 bytes, which covers the whole 16-byte units the library's
    // copy kernels touch.
    const int64_t pitch = (2 * static_cast<int64_t>(width) + 15) / 16 * 16;
    if (!vphost::FitsFrameLimit(pitch, height)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                          ("Cannot deinterlace %dx%d %s video", width, height, GST_VIDEO_INFO_NAME(info)),
                          ("its packed frame of %" G_GINT64_FORMAT " bytes a line exceeds the library's limit of 2^31 - 1 "
                           "bytes a frame", pitch));
        return false;
    }
    const gsize bytes = static_cast<gsize>(pitch) * static_cast<gsize>(height);
    self->packedIn = static_cast<guint8*>(g_try_malloc(bytes));
    self->packedOut = static_cast<guint8*>(g_try_malloc(bytes));
    if (self->packedIn == nullptr || self->packedOut == nullptr) {
        FreePacked(self);
        GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT, ("Out of memory for the packed frames"),
                          ("2 x %" G_GSIZE_FORMAT " bytes", bytes));
        return false;
    }
    self->packedPitch = static_cast<gint>(pitch);
    self->converts = true;
    // Vertically cosited chroma (DV's 4:2:0) or between the lines (MPEG-2's, JPEG's).
    self->siting = (GST_VIDEO_INFO_CHROMA_SITE(info) & GST_VIDEO_CHROMA_SITE_V_COSITED) != 0
                       ? vpconvert::ChromaSiting::kCosited
                       : vpconvert::ChromaSiting::kCentred;
    return true;
}

}  // namespace

GstFlowReturn RunFrame(GstVpDeinterlace* self, GstVideoFrame* in, GstBuffer* timing, int count, GQueue* queue) {
    GstVideoFilter* filter = GST_VIDEO_FILTER(self);
    GstFlowReturn ret = GST_FLOW_OK;
    const uint8_t* source = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    int32_t sourcePitch = GST_VIDEO_FRAME_PLANE_STRIDE(in, 0);
    if (self->converts) {
        vpconvert::ToPacked(ImageOf(self, in), self->siting, vpconvert::Scan::kFields, self->packedIn,
                            self->packedPitch);
        source = self->packedIn;
        sourcePitch = self->packedPitch;
    }
    for (int i = 0; i < count && ret == GST_FLOW_OK; ++i) {
        GstBuffer* out = nullptr;
        ret = AllocateOutput(self, timing, &out);
        if (ret != GST_FLOW_OK) break;
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &filter->out_info, out, GST_MAP_WRITE)) {
            gst_buffer_unref(out);
            GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not map an output frame"), (nullptr));
            ret = GST_FLOW_ERROR;
            break;
        }
        uint8_t* destination =
            self->converts ? self->packedOut : static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int32_t result = self->processor->ProcessFrame(
            source, destination, sourcePitch, self->converts ? self->packedPitch : GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        if (result == DI_S_OK && self->converts) {
            vpconvert::FromPacked(self->packedOut, self->packedPitch, vpconvert::Packing::kYuyv, ImageOf(self, &frame),
                                  self->siting,
                                  vpconvert::OutputScan(self->applied.mode, self->applied.order, self->applied.rate, i));
        }
        gst_video_frame_unmap(&frame);
        if (result != DI_S_OK) {
            gst_buffer_unref(out);
            GST_ELEMENT_ERROR(self, STREAM, FAILED, ("The deinterlacer refused a frame"),
                              ("ProcessFrame returned 0x%08X: %s", static_cast<unsigned>(result),
                               result == DI_E_POINTER ? "a buffer the mode needs is missing or could not be allocated"
                                                      : "no frame"));
            ret = GST_FLOW_ERROR;
            break;
        }
        SetTimes(self, out, timing, i, count);
        g_queue_push_tail(queue, out);
    }
    return ret;
}

namespace {

// The latency query adds `delay` frames of the stream described by `info`, and for
// alternate caps the wait for a frame's second field.
void UpdateLatency(GstVpDeinterlace* self, int32_t delay, const GstVideoInfo* info) {
    GstClockTime latency = 0;
    const bool alternate = GST_VIDEO_INFO_INTERLACE_MODE(info) == GST_VIDEO_INTERLACE_MODE_ALTERNATE;
    if ((delay > 0 || alternate) && GST_VIDEO_INFO_FPS_N(info) > 0) {
        // In half frames: a frame's second field comes half a frame after its first.
        latency = gst_util_uint64_scale_int(GST_SECOND * (2 * delay + (alternate ? 1 : 0)), GST_VIDEO_INFO_FPS_D(info),
                                            2 * GST_VIDEO_INFO_FPS_N(info));
    }
    GST_OBJECT_LOCK(self);
    const gboolean changed = latency != self->latency;
    self->latency = latency;
    GST_OBJECT_UNLOCK(self);
    if (changed) gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
}

// Whether frames of `a` and `b` lie the same way in a buffer: size, plane offsets, strides.
bool SameLayout(const GstVideoInfo* a, const GstVideoInfo* b) {
    if (GST_VIDEO_INFO_SIZE(a) != GST_VIDEO_INFO_SIZE(b) || GST_VIDEO_INFO_N_PLANES(a) != GST_VIDEO_INFO_N_PLANES(b)) {
        return false;
    }
    for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(a); ++p) {
        if (GST_VIDEO_INFO_PLANE_OFFSET(a, p) != GST_VIDEO_INFO_PLANE_OFFSET(b, p) ||
            GST_VIDEO_INFO_PLANE_STRIDE(a, p) != GST_VIDEO_INFO_PLANE_STRIDE(b, p)) {
            return false;
        }
    }
    return true;
}

// Takes `input` and its reference into the ready queue as it is. Where the output caps
// lay a frame out otherwise (4:2:0 of mixed caps, whose chroma planes are placed by
// field, out as progressive frames at heights that are not a multiple of 4), the frame
// is copied into an output buffer of the output's layout instead.
GstFlowReturn PassThrough(GstVpDeinterlace* self, GstBuffer* input) {
    GstVideoFilter* filter = GST_VIDEO_FILTER(self);
    if (SameLayout(&filter->in_info, &filter->out_info)) {
        g_queue_push_tail(&self->ready, input);
        return GST_FLOW_OK;
    }
    GstVideoFrame in, out;
    if (!gst_video_frame_map(&in, &filter->in_info, input, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not map an input frame"),
                          ("%" G_GSIZE_FORMAT " bytes, a %dx%d frame needs %" G_GSIZE_FORMAT, gst_buffer_get_size(input),
                           GST_VIDEO_INFO_WIDTH(&filter->in_info), GST_VIDEO_INFO_HEIGHT(&filter->in_info),
                           GST_VIDEO_INFO_SIZE(&filter->in_info)));
        gst_buffer_unref(input);
        return GST_FLOW_ERROR;
    }
    GstBuffer* copy = nullptr;
    GstFlowReturn ret = AllocateOutput(self, input, &copy);
    if (ret == GST_FLOW_OK) {
        if (gst_video_frame_map(&out, &filter->out_info, copy, GST_MAP_WRITE)) {
            gst_video_frame_copy(&out, &in);
            gst_video_frame_unmap(&out);
            g_queue_push_tail(&self->ready, copy);
        } else {
            gst_buffer_unref(copy);
            GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not map an output frame"), (nullptr));
            ret = GST_FLOW_ERROR;
        }
    }
    gst_video_frame_unmap(&in);
    gst_buffer_unref(input);
    return ret;
}

// Whether `buffer` passes through untouched: the disabled mode, and in the auto mode
// progressive caps and, in mixed caps, the buffers not flagged interlaced.
bool PassesThrough(Mode mode, GstVideoInterlaceMode interlace, GstBuffer* buffer) {
    switch (mode) {
        case kModeDisabled:
            return true;
        case kModeInterlaced:
            return false;
        case kModeAuto:
            break;
    }
    if (interlace == GST_VIDEO_INTERLACE_MODE_PROGRESSIVE) return true;
    return interlace == GST_VIDEO_INTERLACE_MODE_MIXED &&
           !GST_BUFFER_FLAG_IS_SET(buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED);
}

// The field that comes first: from the property, else the caps, else the buffer's flag.
int32_t FirstField(FieldOrder tff, const GstVideoInfo* info, GstBuffer* buffer) {
    switch (tff) {
        case kOrderTff:
            return DI_FIELD_ORDER_TOP_FIRST;
        case kOrderBff:
            return DI_FIELD_ORDER_BOTTOM_FIRST;
        case kOrderAuto:
            break;
    }
    switch (GST_VIDEO_INFO_FIELD_ORDER(info)) {
        case GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST:
            return DI_FIELD_ORDER_TOP_FIRST;
        case GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST:
            return DI_FIELD_ORDER_BOTTOM_FIRST;
        default:
            return GST_BUFFER_FLAG_IS_SET(buffer, GST_VIDEO_BUFFER_FLAG_TFF) ? DI_FIELD_ORDER_TOP_FIRST
                                                                              : DI_FIELD_ORDER_BOTTOM_FIRST;
    }
}

// A method that does not cover the frame size gives the line-interpolation output: say so
// once for each caps and method.
void WarnIfNotCovered(GstVpDeinterlace* self, const StreamSettings& settings) {
    if (vphost::Covers(self->processor)) return;
    const GstVideoInfo* info = &GST_VIDEO_FILTER(self)->in_info;
    int method = 0;
    while (method + 1 < vphost::kModeCount && vphost::kModeNames[method].value != settings.mode) ++method;
    if (!SameCaps(info, &self->warnedInfo)) {
        self->warnedInfo = *info;
        self->warnedMethods = 0;
    }
    const guint32 bit = 1u << method;
    if ((self->warnedMethods & bit) != 0) return;
    self->warnedMethods |= bit;
    GST_ELEMENT_WARNING(self, STREAM, FORMAT,
                        ("Method '%s' does not cover %dx%d frames: they are deinterlaced by line interpolation",
                         vphost::kModeNames[method].name, GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info)),
                        ("the library's size-covered property reads 0 for mode 0x%08X, field order %d, output rate %d",
                         static_cast<unsigned>(settings.mode), settings.order, settings.rate));
}

// Sets the processor up for a new stream: size, mode, field order and rate. Each
// accepted setting restarts the processor's stream.
GstFlowReturn Configure(GstVpDeinterlace* self, const StreamSettings& settings) {
    const GstVideoInfo* info = FrameInfo(self);
    int32_t delay = 0;
    const vphost::Refused refused = vphost::Configure(
        self->processor, {GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info), settings.mode, settings.order,
                          settings.rate},
        &delay);
    if (refused != vphost::Refused::kNothing) {
        const char* what = refused == vphost::Refused::kMode         ? "mode"
                           : refused == vphost::Refused::kFieldOrder ? "field order"
                                                                     : "output rate";
        const int32_t value = refused == vphost::Refused::kMode         ? settings.mode
                              : refused == vphost::Refused::kFieldOrder ? settings.order
                                                                        : settings.rate;
        GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, ("The deinterlacing library refused the %s", what),
                          ("the value 0x%08X was refused; the installed libVideoProcessor may be too old",
                           static_cast<unsigned>(value)));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    if (!self->delay.Restart(delay)) GST_WARNING_OBJECT(self, "a delay of %d frames is taken as none", delay);
    WarnIfNotCovered(self, settings);
    self->applied = settings;
    self->restart = FALSE;
    GST_DEBUG_OBJECT(self, "stream: mode 0x%08X, order %d, rate %d, delay %d", static_cast<unsigned>(settings.mode),
                     settings.order, settings.rate, delay);
    UpdateLatency(self, self->delay.delayed() ? 1 : 0, &GST_VIDEO_FILTER(self)->in_info);
    return GST_FLOW_OK;
}

Properties ReadProperties(GstVpDeinterlace* self) {
    GST_OBJECT_LOCK(self);
    const Properties properties = {self->method, self->fields, self->tff, self->mode, self->changes, self->threads};
    GST_OBJECT_UNLOCK(self);
    return properties;
}

// Whether the output caps in force are among those the input caps give with `properties`
// (true while there are none yet).
bool CapsFollow(GstVpDeinterlace* self, const Properties& properties) {
    GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
    GstCaps* in = gst_pad_get_current_caps(GST_BASE_TRANSFORM_SINK_PAD(trans));
    GstCaps* out = gst_pad_get_current_caps(GST_BASE_TRANSFORM_SRC_PAD(trans));
    bool follow = true;
    if (in != nullptr && out != nullptr) {
        GstCaps* wanted = TransformCaps(GST_PAD_SINK, in, nullptr, properties.mode, properties.fields == kFieldsAll);
        follow = gst_caps_is_subset(out, wanted);
        gst_caps_unref(wanted);
    }
    if (in != nullptr) gst_caps_unref(in);
    if (out != nullptr) gst_caps_unref(out);
    return follow;
}

}  // namespace

const GstVideoInfo* FrameInfo(GstVpDeinterlace* self) {
    const GstVideoInfo* in = &GST_VIDEO_FILTER(self)->in_info;
    return GST_VIDEO_INFO_INTERLACE_MODE(in) == GST_VIDEO_INTERLACE_MODE_ALTERNATE ? &self->wovenInfo : in;
}

void DropHeld(GstVpDeinterlace* self) {
    ClearQueue(&self->held);
    gst_clear_buffer(&self->last);
}

void Flush(GstVpDeinterlace* self) {
    DropHeld(self);
    DropField(self);
    ClearQueue(&self->ready);
    self->delay.End();
    self->restart = TRUE;
}

GstFlowReturn Drain(GstVpDeinterlace* self) {
    GstFlowReturn ret = GST_FLOW_OK;
    const bool handed = self->delay.frames() > 0;
    switch (self->delay.End()) {
        case vphost::FrameDelay::Ending::kSendHeld:
            while (GstBuffer* b = static_cast<GstBuffer*>(g_queue_pop_head(&self->held))) {
                g_queue_push_tail(&self->ready, b);
            }
            break;
        case vphost::FrameDelay::Ending::kFeedLastAgain: {
            // The last frame fed once more brings out the last frame itself. It was mapped
            // when it was handed over, with the caps still in force.
            GstVideoFrame in;
            if (self->last != nullptr &&
                gst_video_frame_map(&in, FrameInfo(self), self->last, GST_MAP_READ)) {
                ret = RunFrame(self, &in, self->last, vphost::CallsPerFrame(self->applied.rate), &self->ready);
                gst_video_frame_unmap(&in);
            }
            break;
        }
        case vphost::FrameDelay::Ending::kNothing:
            break;
    }
    DropHeld(self);
    if (handed) self->restart = TRUE;
    if (self->field != nullptr) {
        const GstFlowReturn lone = SendLoneField(self);
        if (ret == GST_FLOW_OK) ret = lone;
    }
    return ret;
}

GstFlowReturn Process(GstVpDeinterlace* self, GstBuffer* input) {
    Properties properties = ReadProperties(self);
    // A change of the mode or the rate the base class has not renegotiated yet (one made
    // while the caps for this buffer were being chosen) is renegotiated now: the buffer
    // must go out in the caps its properties give, or a field could leave in caps of
    // frames and a frame be written into a buffer of field caps.
    while (properties.changes != self->capsChanges) {
        const guint checked = properties.changes;
        if (!CapsFollow(self, properties)) {
            GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
            gst_base_transform_reconfigure_src(trans);
            if (!gst_base_transform_reconfigure(trans)) {
                gst_buffer_unref(input);
                return GST_FLOW_NOT_NEGOTIATED;
            }
        }
        self->capsChanges = checked;
        properties = ReadProperties(self);
    }
    // The same output at every count: the stream goes on.
    if (properties.threads != self->appliedThreads &&
        self->processor->SetProperty(DI_PROP_THREADS, &properties.threads) == DI_S_OK) {
        self->appliedThreads = properties.threads;
    }
    const GstVideoInterlaceMode interlace = GST_VIDEO_INFO_INTERLACE_MODE(&GST_VIDEO_FILTER(self)->in_info);
    if (PassesThrough(properties.mode, interlace, input)) {
        self->appliedChanges = properties.changes;
        const GstFlowReturn drained = Drain(self);
        const GstFlowReturn passed = PassThrough(self, input);
        return drained != GST_FLOW_OK ? drained : passed;
    }
    if (interlace == GST_VIDEO_INTERLACE_MODE_ALTERNATE) return ProcessField(self, input, properties);
    return ProcessFrame(self, input, properties);
}

GstFlowReturn ProcessFrame(GstVpDeinterlace* self, GstBuffer* input, const Properties& properties) {
    const GstVideoInfo* info = FrameInfo(self);
    const int method = properties.method;
    const Fields fields = properties.fields;
    const FieldOrder tff = properties.tff;
    const guint changes = properties.changes;

    GstFlowReturn ret = GST_FLOW_OK;
    const StreamSettings settings = {
        vphost::kModeNames[method].value,
        fields == kFieldsAsMethod ? DI_FIELD_ORDER_AS_MODE : FirstField(tff, info, input),
        fields == kFieldsAll ? DI_OUTPUT_RATE_FIELD : DI_OUTPUT_RATE_FRAME};
    if (GST_BUFFER_FLAG_IS_SET(input, GST_BUFFER_FLAG_DISCONT) || settings != self->applied ||
        changes != self->appliedChanges) {
        ret = Drain(self);
        self->restart = TRUE;
        self->appliedChanges = changes;
    }
    GstVideoFrame in;
    if (ret == GST_FLOW_OK && !gst_video_frame_map(&in, info, input, GST_MAP_READ)) {
        // Too short for its caps: refused before the processor sees it, so the stream and
        // what it holds stay as they were.
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not map an input frame"),
                          ("%" G_GSIZE_FORMAT " bytes, a %dx%d frame needs %" G_GSIZE_FORMAT,
                           gst_buffer_get_size(input), GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info),
                           GST_VIDEO_INFO_SIZE(info)));
        ret = GST_FLOW_ERROR;
    }
    if (ret == GST_FLOW_OK && self->restart) {
        ret = Configure(self, settings);
        if (ret != GST_FLOW_OK) gst_video_frame_unmap(&in);
    }
    if (ret != GST_FLOW_OK) {
        gst_buffer_unref(input);
        return ret;
    }

    const int count = vphost::CallsPerFrame(self->applied.rate);
    switch (self->delay.Next()) {
        case vphost::FrameDelay::Route::kOutput:
            ret = RunFrame(self, &in, input, count, &self->ready);
            break;
        case vphost::FrameDelay::Route::kHold:
            ret = RunFrame(self, &in, input, count, &self->held);  // the early answer, replaced by the next call
            break;
        case vphost::FrameDelay::Route::kOutputPrevious:
            ClearQueue(&self->held);
            ret = RunFrame(self, &in, self->last, count, &self->ready);  // the frame before this one
            break;
    }
    gst_video_frame_unmap(&in);
    if (ret == GST_FLOW_OK) {
        self->delay.Handed();
        if (self->delay.delayed()) gst_buffer_replace(&self->last, input);
    } else {
        // The library refuses a frame only when a mode's buffers cannot be allocated,
        // which happens on the first frame of a stream, when nothing is held. The library
        // did not count the refused call; at field rate the pair may be half done. The
        // next frame starts the stream afresh.
        DropHeld(self);
        self->delay.End();
        self->restart = TRUE;
    }
    gst_buffer_unref(input);
    return ret;
}

GstFlowReturn PushReady(GstVpDeinterlace* self) {
    GstFlowReturn ret = GST_FLOW_OK;
    while (GstBuffer* b = static_cast<GstBuffer*>(g_queue_pop_head(&self->ready))) {
        if (ret == GST_FLOW_OK) {
            ret = gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), b);
        } else {
            gst_buffer_unref(b);
        }
    }
    return ret;
}


bool NewFormat(GstVpDeinterlace* self, const GstVideoInfo* in) {
    if (!NewFieldFormat(self, in) || !AllocatePacked(self, in)) return false;
    GST_OBJECT_LOCK(self);
    const int32_t method = vphost::kModeNames[self->method].value;
    GST_OBJECT_UNLOCK(self);
    int32_t delay = 0;
    // UYVY frames go to the library as they are, in its UYVY packing.
    const int32_t packing = GST_VIDEO_INFO_FORMAT(in) == GST_VIDEO_FORMAT_UYVY ? DI_PACKING_UYVY : DI_PACKING_YUYV;
    self->processor->SetFrameSize(GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in));
    if (self->processor->SetProperty(DI_PROP_PACKING, &packing) != DI_S_OK ||
        self->processor->SetProperty(DI_PROP_MODE, &method) != DI_S_OK ||
        self->processor->GetProperty(DI_PROP_DELAY, &delay) != DI_S_OK || delay < 0) {
        delay = 0;
    }
    UpdateLatency(self, delay, in);
    self->restart = TRUE;
    return true;
}

bool StartStream(GstVpDeinterlace* self) {
    self->processor = CreateVideoProcessor();
    if (self->processor == nullptr) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("The deinterlacing library could not create a processor"),
                          (nullptr));
        return false;
    }
    self->restart = TRUE;
    self->delay.Restart(0);
    self->applied = {-1, -1, -1};
    self->appliedThreads = 1;
    self->warnedMethods = 0;
    gst_video_info_init(&self->warnedInfo);
    return true;
}

void StopStream(GstVpDeinterlace* self) {
    DropHeld(self);
    FreePacked(self);
    StopFields(self);
    ClearQueue(&self->ready);
    if (self->processor != nullptr) {
        self->processor->FreeBuffers();
        delete self->processor;
        self->processor = nullptr;
    }
    GST_OBJECT_LOCK(self);
    self->latency = 0;
    GST_OBJECT_UNLOCK(self);
}

}  // namespace vpelement
