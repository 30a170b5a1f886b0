// vpdeinterlace: the element's caps, properties and stream handling around one processor.
//
// Each input buffer is handed to the processor once (one frame per frame) or twice (one
// frame per field). The planar mode answers one frame late (the processor's delay
// property reads 1): its first frame comes out at once, the early answer for the second
// frame is held back, and from the third frame on each buffer brings out the frame before
// it, with that frame's timestamps. The held frame comes out on EOS, before a caps change,
// a gap, a discontinuity, a changed property or a pass-through buffer (the last frame is
// fed again, or, after exactly two frames, the early answer is sent), and is dropped on a
// flush. A buffer too short for its caps is refused with a flow error and changes nothing
// else: the stream goes on with the next buffer.
#include "gstvpdeinterlace.h"

#include <cstdint>
#include <initializer_list>

#include "VideoProcessor.h"

GST_DEBUG_CATEGORY_STATIC(vp_deinterlace_debug);
#define GST_CAT_DEFAULT vp_deinterlace_debug

namespace {

enum Method { kBypass, kWeave, kLine, kBlend, kBlock, kPlanar, kPixel };
enum Fields { kFieldsAll, kFieldsFirst, kFieldsAsMethod };
enum FieldOrder { kOrderAuto, kOrderTff, kOrderBff };
enum Mode { kModeAuto, kModeInterlaced, kModeDisabled };

constexpr int32_t kModeValues[] = {DI_MODE_BYPASS, DI_MODE_WEAVE, DI_MODE_LINE_INTERPOLATE, DI_MODE_BLEND,
                                   DI_MODE_BLOCK_ADAPTIVE, DI_MODE_PLANAR_ADAPTIVE, DI_MODE_PIXEL_ADAPTIVE};

enum { PROP_0, PROP_METHOD, PROP_FIELDS, PROP_TFF, PROP_MODE };

constexpr Method kDefaultMethod = kPlanar;
constexpr Fields kDefaultFields = kFieldsAll;
constexpr FieldOrder kDefaultOrder = kOrderAuto;
constexpr Mode kDefaultMode = kModeAuto;

// The library frame limit: 2 x width x height bytes must fit a signed 32-bit size.
constexpr uint64_t kMaxFrameBytes = 0x7FFFFFFFull;

#define VP_CAPS                                                              \
    "video/x-raw, format = (string) YUY2, width = (int) [ 1, MAX ], "       \
    "height = (int) [ 1, MAX ], framerate = (fraction) [ 0/1, MAX ], "      \
    "interlace-mode = (string) { progressive, interleaved, mixed }"

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(VP_CAPS));
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(VP_CAPS));

// What the processor was last configured with.
struct StreamSettings {
    int32_t mode;
    int32_t order;
    int32_t rate;
    bool operator!=(const StreamSettings& o) const { return mode != o.mode || order != o.order || rate != o.rate; }
};

// Registers an enum type once; `type` holds it from then on.
GType EnumType(gsize* type, const char* name, const GEnumValue* values) {
    if (g_once_init_enter(type)) g_once_init_leave(type, g_enum_register_static(name, values));
    return *type;
}

GType MethodType() {
    static gsize type = 0;
    static const GEnumValue values[] = {
        {kBypass, "Copy the frame unchanged", "bypass"},
        {kWeave, "Weave both fields (a copy)", "weave"},
        {kLine, "Line interpolation of the kept field", "line"},
        {kBlend, "Blend every line with its neighbours", "blend"},
        {kBlock, "Block-motion adaptive", "block"},
        {kPlanar, "Planar three-frame motion adaptive (one frame of delay)", "planar"},
        {kPixel, "Pixel-motion adaptive", "pixel"},
        {0, nullptr, nullptr}};
    return EnumType(&type, "GstVpDeinterlaceMethod", values);
}

GType FieldsType() {
    static gsize type = 0;
    static const GEnumValue values[] = {
        {kFieldsAll, "One frame per field (twice the frame rate)", "all"},
        {kFieldsFirst, "One frame per frame, keeping the first field", "first"},
        {kFieldsAsMethod, "One frame per frame, keeping the field each method keeps", "as-method"},
        {0, nullptr, nullptr}};
    return EnumType(&type, "GstVpDeinterlaceFields", values);
}

GType FieldOrderType() {
    static gsize type = 0;
    static const GEnumValue values[] = {
        {kOrderAuto, "From the caps' field order, else each buffer's flags", "auto"},
        {kOrderTff, "Top field first", "tff"},
        {kOrderBff, "Bottom field first", "bff"},
        {0, nullptr, nullptr}};
    return EnumType(&type, "GstVpDeinterlaceFieldOrder", values);
}

GType ModeType() {
    static gsize type = 0;
    static const GEnumValue values[] = {
        {kModeAuto, "Deinterlace interlaced caps and, in mixed mode, the buffers flagged interlaced", "auto"},
        {kModeInterlaced, "Deinterlace every buffer", "interlaced"},
        {kModeDisabled, "Pass every buffer through", "disabled"},
        {0, nullptr, nullptr}};
    return EnumType(&type, "GstVpDeinterlaceModes", values);
}

}  // namespace

struct _GstVpDeinterlace {
    GstVideoFilter parent;

    // Properties, under the object lock. `changes` counts the changes of any of them; the
    // streaming thread ends the stream at the next buffer when it differs from
    // `appliedChanges`.
    Method method;
    Fields fields;
    FieldOrder tff;
    Mode mode;
    guint changes;

    // Streaming state, used by the streaming thread only (and by start, stop and finalize,
    // while no buffer flows).
    CPelkBaseVideoProcessor* processor;
    gboolean restart;          // the next deinterlaced buffer starts a new stream
    StreamSettings applied;
    guint appliedChanges;
    int32_t delay;             // frames by which the processor's output lags
    guint64 fed;               // frames handed over since the restart

    // The held frame and the outputs. Each pointer in `last`, `held` and `ready` owns one
    // reference of its own:
    // - `last` is the last input handed to the processor, referenced by Process when the
    //   frame is handed over and released only by DropHeld. It is mapped for reading only:
    //   every output is a buffer of its own from AllocateOutput, never an input.
    // - `held` keeps the early answer for the second frame; Drain moves it to `ready` (a
    //   stream of exactly two frames) or DropHeld releases it.
    // - `ready` holds the outputs due, in order; GenerateOutput and PushReady hand each
    //   one downstream, which takes its reference, and a flush releases them.
    // Drain (EOS, a caps change, a gap, a discontinuity, a changed property, a buffer that
    // passes through, a renegotiation, a frame the library refuses) brings the held frame
    // out once and then calls DropHeld; a flush, stop and finalize drop it. A buffer too
    // short for its caps is refused before anything here changes.
    GstBuffer* last;
    GQueue held;
    GQueue ready;
    GstClockTime latency;      // what the latency query adds, under the object lock
};

G_DEFINE_TYPE(GstVpDeinterlace, gst_vp_deinterlace, GST_TYPE_VIDEO_FILTER)

namespace {

void ClearQueue(GQueue* queue) {
    while (GstBuffer* b = static_cast<GstBuffer*>(g_queue_pop_head(queue))) gst_buffer_unref(b);
}

void DropHeld(GstVpDeinterlace* self) {
    ClearQueue(&self->held);
    gst_clear_buffer(&self->last);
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
    const GstClockTime duration = FrameDuration(&GST_VIDEO_FILTER(self)->in_info, source);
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

// Hands the mapped frame `in` to the processor `count` times (once per output) and
// appends the outputs, timed as frame `timing`, to `queue`.
GstFlowReturn RunFrame(GstVpDeinterlace* self, GstVideoFrame* in, GstBuffer* timing, int count, GQueue* queue) {
    GstVideoFilter* filter = GST_VIDEO_FILTER(self);
    GstFlowReturn ret = GST_FLOW_OK;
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
        const int32_t result = self->processor->ProcessFrame(
            static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0)),
            static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_PLANE_STRIDE(in, 0),
            GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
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

int CallsPerFrame(const GstVpDeinterlace* self) {
    return self->applied.rate == DI_OUTPUT_RATE_FIELD ? 2 : 1;
}

// Brings out the frame the processor still holds, into the ready queue, and ends the
// stream: the next deinterlaced buffer starts afresh.
GstFlowReturn Drain(GstVpDeinterlace* self) {
    GstFlowReturn ret = GST_FLOW_OK;
    if (self->fed == 2 && !g_queue_is_empty(&self->held)) {
        // Two frames only: the early answer for the second one is all there is.
        while (GstBuffer* b = static_cast<GstBuffer*>(g_queue_pop_head(&self->held))) g_queue_push_tail(&self->ready, b);
    } else if (self->fed > 2 && self->last != nullptr) {
        // The last frame fed once more brings out the last frame itself. It was mapped
        // when it was handed over, with the caps still in force.
        GstVideoFrame in;
        if (gst_video_frame_map(&in, &GST_VIDEO_FILTER(self)->in_info, self->last, GST_MAP_READ)) {
            ret = RunFrame(self, &in, self->last, CallsPerFrame(self), &self->ready);
            gst_video_frame_unmap(&in);
        }
    }
    DropHeld(self);
    if (self->fed > 0) self->restart = TRUE;
    self->fed = 0;
    return ret;
}

// The latency query adds `delay` frames of the stream described by `info`.
void UpdateLatency(GstVpDeinterlace* self, int32_t delay, const GstVideoInfo* info) {
    GstClockTime latency = 0;
    if (delay > 0 && GST_VIDEO_INFO_FPS_N(info) > 0) {
        latency = gst_util_uint64_scale_int(GST_SECOND * delay, GST_VIDEO_INFO_FPS_D(info), GST_VIDEO_INFO_FPS_N(info));
    }
    GST_OBJECT_LOCK(self);
    const gboolean changed = latency != self->latency;
    self->latency = latency;
    GST_OBJECT_UNLOCK(self);
    if (changed) gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
}

// Sets the processor up for a new stream: size, mode, field order and rate. Each
// accepted setting restarts the processor's stream.
GstFlowReturn Configure(GstVpDeinterlace* self, const StreamSettings& settings) {
    const GstVideoInfo* info = &GST_VIDEO_FILTER(self)->in_info;
    CPelkBaseVideoProcessor* p = self->processor;
    p->SetFrameSize(GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info));
    const struct {
        int32_t id;
        int32_t value;
        const char* what;
    } steps[] = {{DI_PROP_MODE, settings.mode, "mode"},
                 {DI_PROP_FIELD_ORDER, settings.order, "field order"},
                 {DI_PROP_OUTPUT_RATE, settings.rate, "output rate"}};
    for (const auto& step : steps) {
        const int32_t result = p->SetProperty(step.id, &step.value);
        if (result != DI_S_OK) {
            GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, ("The deinterlacing library refused the %s", step.what),
                              ("SetProperty(0x%08X, %d) returned 0x%08X; the installed libVideoProcessor may be too old",
                               static_cast<unsigned>(step.id), step.value, static_cast<unsigned>(result)));
            return GST_FLOW_NOT_NEGOTIATED;
        }
    }
    int32_t delay = 0;
    if (p->GetProperty(DI_PROP_DELAY, &delay) != DI_S_OK || delay < 0) delay = 0;
    self->applied = settings;
    self->delay = delay;
    self->fed = 0;
    self->restart = FALSE;
    GST_DEBUG_OBJECT(self, "stream: mode 0x%08X, order %d, rate %d, delay %d", static_cast<unsigned>(settings.mode),
                     settings.order, settings.rate, delay);
    UpdateLatency(self, delay, info);
    return GST_FLOW_OK;
}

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

// Takes `input` (and its reference) through the stream: passes it on, or hands it to the
// processor, appending what is due to the ready queue.
GstFlowReturn Process(GstVpDeinterlace* self, GstBuffer* input) {
    const GstVideoInfo* info = &GST_VIDEO_FILTER(self)->in_info;
    GST_OBJECT_LOCK(self);
    const Method method = self->method;
    const Fields fields = self->fields;
    const FieldOrder tff = self->tff;
    const Mode mode = self->mode;
    const guint changes = self->changes;
    GST_OBJECT_UNLOCK(self);

    GstFlowReturn ret = GST_FLOW_OK;
    if (PassesThrough(mode, GST_VIDEO_INFO_INTERLACE_MODE(info), input)) {
        ret = Drain(self);
        g_queue_push_tail(&self->ready, input);
        self->appliedChanges = changes;
        return ret;
    }
    const StreamSettings settings = {
        kModeValues[method], fields == kFieldsAsMethod ? DI_FIELD_ORDER_AS_MODE : FirstField(tff, info, input),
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

    const int count = CallsPerFrame(self);
    if (self->delay == 0 || self->fed == 0) {
        ret = RunFrame(self, &in, input, count, &self->ready);
    } else if (self->fed == 1) {
        ret = RunFrame(self, &in, input, count, &self->held);  // early answer, replaced by the next call
    } else {
        ClearQueue(&self->held);
        ret = RunFrame(self, &in, self->last, count, &self->ready);  // the frame before this one
    }
    gst_video_frame_unmap(&in);
    if (ret == GST_FLOW_OK) {
        ++self->fed;
        if (self->delay > 0) gst_buffer_replace(&self->last, input);
    } else {
        // The library refuses a frame only when a mode's buffers cannot be allocated,
        // which happens on the first frame of a stream, when nothing is held. The library
        // did not count the refused call; at field rate the pair may be half done. The
        // next frame starts the stream afresh.
        DropHeld(self);
        self->fed = 0;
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

// --- GstBaseTransform and GstVideoFilter virtual methods ------------------------------

// Doubles (`up`) or halves a frame rate value: a fraction, a range or a list of them.
void ScaleFramerate(GValue* value, bool up) {
    auto scale = [up](int n, int d, int* on, int* od) {
        if (n == 0) {  // variable frame rate stays variable
            *on = 0;
            *od = 1;
        } else if (!gst_util_fraction_multiply(n, d, up ? 2 : 1, up ? 1 : 2, on, od)) {
            *on = G_MAXINT;
            *od = 1;
        }
    };
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        int n, d;
        scale(gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value), &n, &d);
        gst_value_set_fraction(value, n, d);
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue* lo = gst_value_get_fraction_range_min(value);
        const GValue* hi = gst_value_get_fraction_range_max(value);
        int ln, ld, hn, hd;
        scale(gst_value_get_fraction_numerator(lo), gst_value_get_fraction_denominator(lo), &ln, &ld);
        scale(gst_value_get_fraction_numerator(hi), gst_value_get_fraction_denominator(hi), &hn, &hd);
        gst_value_set_fraction_range_full(value, ln, ld, hn, hd);
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            ScaleFramerate(const_cast<GValue*>(gst_value_list_get_value(value, i)), up);
        }
    }
}

bool AllowsInterlaceMode(const GstStructure* s, const char* mode) {
    const GValue* value = gst_structure_get_value(s, "interlace-mode");
    if (value == nullptr) return g_str_equal(mode, "progressive");  // the caps' default
    GValue wanted = G_VALUE_INIT;
    g_value_init(&wanted, G_TYPE_STRING);
    g_value_set_static_string(&wanted, mode);
    const bool allowed = gst_value_intersect(nullptr, value, &wanted);
    g_value_unset(&wanted);
    return allowed;
}

void SetInterlaceModes(GstStructure* s, std::initializer_list<const char*> modes) {
    gst_structure_remove_field(s, "field-order");
    if (modes.size() == 1) {
        gst_structure_set(s, "interlace-mode", G_TYPE_STRING, *modes.begin(), nullptr);
        return;
    }
    GValue list = G_VALUE_INIT;
    gst_value_list_init(&list, static_cast<guint>(modes.size()));
    for (const char* m : modes) {
        GValue v = G_VALUE_INIT;
        g_value_init(&v, G_TYPE_STRING);
        g_value_set_static_string(&v, m);
        gst_value_list_append_and_take_value(&list, &v);
    }
    gst_structure_take_value(s, "interlace-mode", &list);
}

void AppendStructure(GstCaps* caps, const GstStructure* s, GstCapsFeatures* features, bool scaleRate, bool up,
                     std::initializer_list<const char*> modes) {
    GstStructure* copy = gst_structure_copy(s);
    if (modes.size() > 0) SetInterlaceModes(copy, modes);
    if (scaleRate) {
        if (GValue* rate = const_cast<GValue*>(gst_structure_get_value(copy, "framerate"))) ScaleFramerate(rate, up);
    }
    gst_caps_append_structure_full(caps, copy, features ? gst_caps_features_copy(features) : nullptr);
}

GstCaps* TransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    GST_OBJECT_LOCK(self);
    const Mode mode = self->mode;
    const bool fieldRate = self->fields == kFieldsAll;
    GST_OBJECT_UNLOCK(self);

    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        GstCapsFeatures* features = gst_caps_get_features(caps, i);
        if (mode == kModeDisabled) {
            AppendStructure(result, s, features, false, false, {});
            continue;
        }
        const bool progressive = AllowsInterlaceMode(s, "progressive");
        if (direction == GST_PAD_SINK) {
            // Sink caps to the src caps they give.
            const bool interlaced = AllowsInterlaceMode(s, "interleaved") || AllowsInterlaceMode(s, "mixed");
            if (mode == kModeAuto && progressive) AppendStructure(result, s, features, false, false, {"progressive"});
            if (interlaced || (mode == kModeInterlaced && progressive)) {
                AppendStructure(result, s, features, fieldRate, true, {"progressive"});
            }
        } else if (progressive) {
            // Progressive src caps to the sink caps that give them.
            if (mode == kModeAuto) {
                AppendStructure(result, s, features, false, false, {"progressive"});
                AppendStructure(result, s, features, fieldRate, false, {"interleaved", "mixed"});
            } else {
                AppendStructure(result, s, features, fieldRate, false, {"interleaved", "mixed", "progressive"});
            }
        }
    }
    result = gst_caps_simplify(result);
    if (filter != nullptr) {
        GstCaps* both = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = both;
    }
    GST_DEBUG_OBJECT(self, "%s caps %" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT,
                     direction == GST_PAD_SINK ? "sink" : "src", caps, result);
    return result;
}

gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo* out) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(filter);
    const int width = GST_VIDEO_INFO_WIDTH(in);
    const int height = GST_VIDEO_INFO_HEIGHT(in);
    if (width % 2 != 0) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Cannot deinterlace %dx%d YUY2 video", width, height),
                          ("the width is odd: the library takes whole pixel pairs (Y0 U Y1 V)"));
        return FALSE;
    }
    if (2ull * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxFrameBytes) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Cannot deinterlace %dx%d YUY2 video", width, height),
                          ("a frame of more than 2^31 - 1 bytes exceeds the library's limit"));
        return FALSE;
    }
    if (GST_VIDEO_INFO_WIDTH(out) != width || GST_VIDEO_INFO_HEIGHT(out) != height) return FALSE;
    if (self->processor == nullptr) return FALSE;
    // What the processor holds comes out first, still in the old format, which the filter
    // keeps until this call returns.
    Drain(self);
    GST_OBJECT_LOCK(self);
    const Mode mode = self->mode;
    const int32_t method = kModeValues[self->method];
    GST_OBJECT_UNLOCK(self);
    // Progressive caps in the auto mode, or the disabled mode, pass every buffer: let
    // allocation queries through as well.
    gst_base_transform_set_passthrough(
        GST_BASE_TRANSFORM(self),
        mode == kModeDisabled || (mode == kModeAuto && GST_VIDEO_INFO_INTERLACE_MODE(in) ==
                                                           GST_VIDEO_INTERLACE_MODE_PROGRESSIVE));
    // The delay of the method at this size, for the latency query before the first
    // frame; asking the processor restarts its stream.
    int32_t delay = 0;
    self->processor->SetFrameSize(width, height);
    if (self->processor->SetProperty(DI_PROP_MODE, &method) != DI_S_OK ||
        self->processor->GetProperty(DI_PROP_DELAY, &delay) != DI_S_OK || delay < 0) {
        delay = 0;
    }
    UpdateLatency(self, delay, in);
    self->restart = TRUE;
    return TRUE;
}

GstFlowReturn GenerateOutput(GstBaseTransform* trans, GstBuffer** outbuf) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    GstFlowReturn ret = GST_FLOW_OK;
    if (g_queue_is_empty(&self->ready) && trans->queued_buf != nullptr) {
        GstBuffer* input = trans->queued_buf;
        trans->queued_buf = nullptr;
        ret = Process(self, input);
    }
    if (ret != GST_FLOW_OK) {
        // What was due before the failed buffer still goes out, in order.
        PushReady(self);
        return ret;
    }
    *outbuf = static_cast<GstBuffer*>(g_queue_pop_head(&self->ready));
    return ret;
}

gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            // A new format ends the stream: what is held goes out in the old one.
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            GstCaps* current = gst_pad_get_current_caps(GST_BASE_TRANSFORM_SINK_PAD(trans));
            if (current != nullptr && !gst_caps_is_equal(current, caps)) {
                Drain(self);
                PushReady(self);
            }
            if (current != nullptr) gst_caps_unref(current);
            break;
        }
        case GST_EVENT_GAP:
            // Nothing comes for a while: the held frame goes out before the gap, and the
            // stream after it starts afresh.
        case GST_EVENT_EOS:
            Drain(self);
            PushReady(self);
            break;
        case GST_EVENT_FLUSH_STOP:
            DropHeld(self);
            ClearQueue(&self->ready);
            self->fed = 0;
            self->restart = TRUE;
            break;
        default:
            break;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_vp_deinterlace_parent_class)->sink_event(trans, event);
}

gboolean Query(GstBaseTransform* trans, GstPadDirection direction, GstQuery* query) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    if (direction == GST_PAD_SRC && GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        if (!gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(trans), query)) return FALSE;
        gboolean live;
        GstClockTime min, max;
        gst_query_parse_latency(query, &live, &min, &max);
        GST_OBJECT_LOCK(self);
        const GstClockTime latency = self->latency;
        GST_OBJECT_UNLOCK(self);
        min += latency;
        if (GST_CLOCK_TIME_IS_VALID(max)) max += latency;
        gst_query_set_latency(query, live, min, max);
        return TRUE;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_vp_deinterlace_parent_class)->query(trans, direction, query);
}

gboolean Start(GstBaseTransform* trans) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    self->processor = CreateVideoProcessor();
    if (self->processor == nullptr) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("The deinterlacing library could not create a processor"),
                          (nullptr));
        return FALSE;
    }
    self->restart = TRUE;
    self->fed = 0;
    self->delay = 0;
    self->applied = {-1, -1, -1};
    return TRUE;
}

gboolean Stop(GstBaseTransform* trans) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    DropHeld(self);
    ClearQueue(&self->ready);
    if (self->processor != nullptr) {
        self->processor->FreeBuffers();
        delete self->processor;
        self->processor = nullptr;
    }
    GST_OBJECT_LOCK(self);
    self->latency = 0;
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(object);
    bool renegotiate = false;
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_METHOD: {
            const Method method = static_cast<Method>(g_value_get_enum(value));
            if (method != self->method) ++self->changes;
            self->method = method;
            break;
        }
        case PROP_FIELDS: {
            const Fields fields = static_cast<Fields>(g_value_get_enum(value));
            renegotiate = (fields == kFieldsAll) != (self->fields == kFieldsAll);  // the output frame rate
            if (fields != self->fields) ++self->changes;
            self->fields = fields;
            break;
        }
        case PROP_TFF: {
            const FieldOrder tff = static_cast<FieldOrder>(g_value_get_enum(value));
            if (tff != self->tff) ++self->changes;
            self->tff = tff;
            break;
        }
        case PROP_MODE: {
            const Mode mode = static_cast<Mode>(g_value_get_enum(value));
            renegotiate = mode != self->mode;
            if (mode != self->mode) ++self->changes;
            self->mode = mode;
            break;
        }
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
    if (renegotiate) gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_METHOD:
            g_value_set_enum(value, self->method);
            break;
        case PROP_FIELDS:
            g_value_set_enum(value, self->fields);
            break;
        case PROP_TFF:
            g_value_set_enum(value, self->tff);
            break;
        case PROP_MODE:
            g_value_set_enum(value, self->mode);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
}

void Finalize(GObject* object) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(object);
    DropHeld(self);
    ClearQueue(&self->ready);
    if (self->processor != nullptr) {
        self->processor->FreeBuffers();
        delete self->processor;
        self->processor = nullptr;
    }
    G_OBJECT_CLASS(gst_vp_deinterlace_parent_class)->finalize(object);
}

}  // namespace

static void gst_vp_deinterlace_class_init(GstVpDeinterlaceClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* video = GST_VIDEO_FILTER_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(vp_deinterlace_debug, "vpdeinterlace", 0, "VideoProcessor deinterlacer");

    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        object, PROP_METHOD, g_param_spec_enum("method", "Method", "Deinterlacing method", MethodType(), kDefaultMethod, flags));
    g_object_class_install_property(
        object, PROP_FIELDS,
        g_param_spec_enum("fields", "Fields", "Output one frame per field, or one per frame", FieldsType(), kDefaultFields, flags));
    g_object_class_install_property(
        object, PROP_TFF,
        g_param_spec_enum("tff", "Top field first", "Which field comes first in time", FieldOrderType(), kDefaultOrder, flags));
    g_object_class_install_property(
        object, PROP_MODE,
        g_param_spec_enum("mode", "Mode", "Which buffers are deinterlaced", ModeType(), kDefaultMode, flags));

    gst_element_class_set_static_metadata(element, "VideoProcessor deinterlacer", "Filter/Effect/Video/Deinterlace",
                                          "Deinterlaces packed YUY2 video, at frame or field rate",
                                          "VideoProcessor developers");
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);

    trans->transform_caps = TransformCaps;
    trans->generate_output = GenerateOutput;
    trans->sink_event = SinkEvent;
    trans->query = Query;
    trans->start = Start;
    trans->stop = Stop;
    trans->passthrough_on_same_caps = FALSE;
    // Outputs always go to buffers of their own: at field rate one input gives two.
    trans->transform_ip = nullptr;
    video->set_info = SetInfo;

    gst_type_mark_as_plugin_api(MethodType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(FieldsType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(FieldOrderType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(ModeType(), static_cast<GstPluginAPIFlags>(0));
}

static void gst_vp_deinterlace_init(GstVpDeinterlace* self) {
    self->method = kDefaultMethod;
    self->fields = kDefaultFields;
    self->tff = kDefaultOrder;
    self->mode = kDefaultMode;
    g_queue_init(&self->held);
    g_queue_init(&self->ready);
}

gboolean gst_vp_deinterlace_register(GstPlugin* plugin) {
    return gst_element_register(plugin, "vpdeinterlace", GST_RANK_NONE, GST_TYPE_VP_DEINTERLACE);
}
