// SPDX-License-Identifier: MIT
// vpdeinterlace as a GObject: its properties, pad templates and the base classes' virtual
// methods, which hand buffers and events to the stream (stream.cpp) and caps to caps.cpp.
#include "gstvpdeinterlace.h"

#include <cstdint>
#include <new>
#include <utility>

#include "caps.h"
#include "element.h"

// Connects GStreamer's base classes to the code that runs the stream and works out the caps. An
// input buffer reaches GenerateOutput, which gives it to Process and then hands out the ready
// queue one buffer per call; events that end the stream empty that queue downstream before they
// are forwarded themselves. SetInfo sets up each negotiated format and needs the processor that
// Start makes. Properties are written under the object lock, and a change counter tells the
// streaming thread that the running stream no longer matches them.
GST_DEBUG_CATEGORY(vp_deinterlace_debug);
#define GST_CAT_DEFAULT vp_deinterlace_debug

using namespace vpelement;

namespace {

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_METHOD, PROP_FIELDS, PROP_TFF, PROP_MODE, PROP_THREADS };

// The planar mode, the library's best, by default.
int DefaultMethod() {
    // The result is an index into kModeNames, as the `method` property holds, not the DI_MODE
    // value found there. Without a planar entry the first mode of the list is the default.
    for (int i = 0; i < vphost::kModeCount; ++i) {
        if (vphost::kModeNames[i].value == DI_MODE_PLANAR_ADAPTIVE) return i;
    }
    return 0;
}
constexpr Fields kDefaultFields = kFieldsAll;
constexpr FieldOrder kDefaultOrder = kOrderAuto;
constexpr Mode kDefaultMode = kModeAuto;

// The formats the element takes and gives, in every structure of its caps.
#define VP_FORMATS "{ YUY2, UYVY, I420, YV12, NV12, Y42B }"
// The text ends in a comma and a space because each structure of VP_CAPS continues it with its own
// interlace-mode. A framerate of 0/1 (variable) is allowed. Odd widths match here too and are
// refused only in SetInfo.
#define VP_SIZES                                                         \
    "format = (string) " VP_FORMATS ", width = (int) [ 1, MAX ], "        \
    "height = (int) [ 1, MAX ], framerate = (fraction) [ 0/1, MAX ], "
// Whole frames, and one field per buffer.
#define VP_CAPS                                                               \
    "video/x-raw, " VP_SIZES "interlace-mode = (string) { progressive, interleaved, mixed }; " \
    "video/x-raw(" GST_CAPS_FEATURE_FORMAT_INTERLACED "), " VP_SIZES "interlace-mode = (string) alternate"

// Both pads share one caps string: the source pad needs the interlaced modes as well, since
// buffers can pass through unchanged.
GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(VP_CAPS));
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(VP_CAPS));

// Registers an enum type once; `type` holds it from then on.
GType EnumType(gsize* type, const char* name, const GEnumValue* values) {
    // `*type` must start at 0, which g_once_init_enter takes as not yet done; a registered GType
    // is never 0. GLib keeps the pointer to `values` instead of copying the table, so callers pass
    // static arrays that end in a zero entry.
    if (g_once_init_enter(type)) g_once_init_leave(type, g_enum_register_static(name, values));
    return *type;
}

// One value per mode of the host helper's list, by its short name.
GType MethodType() {
    static gsize type = 0;
    // Filled at run time from kModeNames. The extra element stays zero and ends the table for
    // GLib.
    static GEnumValue values[vphost::kModeCount + 1] = {};
    static gsize filled = 0;
    // A guard of its own, apart from the one in EnumType: the table has to be complete before any
    // thread can register it.
    if (g_once_init_enter(&filled)) {
        for (int i = 0; i < vphost::kModeCount; ++i) {
            // The enum value is the index `i`, so what g_value_get_enum returns can be stored in
            // `method` as it is. The short name goes last, as the nick that pipeline descriptions
            // use.
            values[i] = {i, vphost::kModeNames[i].description, vphost::kModeNames[i].name};
        }
        g_once_init_leave(&filled, 1);
    }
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

// Also defines gst_vp_deinterlace_parent_class, through which the overrides below reach the base
// class's own versions.
G_DEFINE_TYPE(GstVpDeinterlace, gst_vp_deinterlace, GST_TYPE_VIDEO_FILTER)

namespace {

// Copies both properties in one locked section, so that they belong to the same moment, and works
// out the caps without the lock. Only kFieldsAll gives one frame per field; the other two choices
// keep the frame rate.
GstCaps* TransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    GST_OBJECT_LOCK(self);
    const Mode mode = self->mode;
    const bool fieldRate = self->fields == kFieldsAll;
    GST_OBJECT_UNLOCK(self);
    GstCaps* result = vpelement::TransformCaps(direction, caps, filter, mode, fieldRate);
    GST_DEBUG_OBJECT(self, "%s caps %" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT,
                     direction == GST_PAD_SINK ? "sink" : "src", caps, result);
    return result;
}

// Caps the element does not take: the debug log says why.
gboolean AcceptCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps) {
    // The base class decides; the rest only finds a reason for the log and does not change the
    // answer.
    if (GST_BASE_TRANSFORM_CLASS(gst_vp_deinterlace_parent_class)->accept_caps(trans, direction, caps)) return TRUE;
    GstPad* pad = direction == GST_PAD_SINK ? GST_BASE_TRANSFORM_SINK_PAD(trans) : GST_BASE_TRANSFORM_SRC_PAD(trans);
    // Returns a reference of its own, released below along with the reason string.
    GstCaps* templ = gst_pad_get_pad_template_caps(pad);
    gchar* reason = vpelement::RefusalReason(caps, templ);
    GST_WARNING_OBJECT(trans, "refused %s caps %" GST_PTR_FORMAT ": %s", direction == GST_PAD_SINK ? "sink" : "src",
                       caps, reason);
    g_free(reason);
    gst_caps_unref(templ);
    return FALSE;
}

// Called with the parsed infos of both pads. Every refusal comes before the drain, so refused caps
// leave the held frame, the waiting field and the passthrough setting as they were. Until this
// returns, `filter->in_info` still describes the old input; the drain relies on that to map a
// waiting field.
gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo* out) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(filter);
    const int width = GST_VIDEO_INFO_WIDTH(in);
    const int height = GST_VIDEO_INFO_HEIGHT(in);
    const char* format = GST_VIDEO_INFO_NAME(in);
    if (width % 2 != 0) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Cannot deinterlace %dx%d %s video", width, height, format),
                          ("the width is odd: the library takes whole pixel pairs"));
        return FALSE;
    }
    if (!vphost::FitsFrameLimit(GST_VIDEO_INFO_PLANE_STRIDE(in, 0), height)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Cannot deinterlace %dx%d %s video", width, height, format),
                          ("a frame of more than 2^31 - 1 bytes exceeds the library's limit"));
        return FALSE;
    }
    if (GST_VIDEO_INFO_WIDTH(out) != width || GST_VIDEO_INFO_HEIGHT(out) != height) {
        GST_WARNING_OBJECT(self, "refused caps: the output is %dx%d, the input %dx%d; the element keeps the size",
                           GST_VIDEO_INFO_WIDTH(out), GST_VIDEO_INFO_HEIGHT(out), width, height);
        return FALSE;
    }
    if (self->processor == nullptr) {
        GST_WARNING_OBJECT(self, "refused caps: the element has no processor (it is not started)");
        return FALSE;
    }
    GST_OBJECT_LOCK(self);
    const Mode mode = self->mode;
    GST_OBJECT_UNLOCK(self);
    // Progressive caps in the auto mode, or the disabled mode, pass every buffer: let
    // allocation queries through as well. Outputs never depend on this: the stream makes
    // its own.
    const bool passthrough = mode == kModeDisabled || (mode == kModeAuto && GST_VIDEO_INFO_INTERLACE_MODE(in) ==
                                                                               GST_VIDEO_INTERLACE_MODE_PROGRESSIVE);
    // A renegotiation of the output alone (a changed property) keeps the parity of the
    // field before and, unless the fields pass through from now on, a field waiting for
    // its other one.
    const bool sameInput = filter->negotiated && SameCaps(in, &filter->in_info);
    GstBuffer* waiting = nullptr;
    const bool lastTop = self->lastTop, waitingTop = self->fieldTop;
    // Moves the field and its reference out of `self`: Drain would otherwise send it alone,
    // line-doubled, and NewFieldFormat would drop it. With passthrough the field stays in place
    // and Drain does send it.
    if (sameInput && !passthrough) std::swap(waiting, self->field);
    // What the processor holds comes out first, still in the old format, which the filter
    // and the source pad keep until this call returns: it is pushed now, before the new
    // caps go downstream.
    Drain(self);
    PushReady(self);
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), passthrough);
    const bool ready = NewFormat(self, in);
    // NewFieldFormat sets `lastTop` to false for alternate caps. If the last field was a top one,
    // a next field without a parity flag must count as bottom; with the reset value IsTop would
    // call it top.
    if (sameInput) self->lastTop = lastTop;
    if (waiting != nullptr) {
        if (ready) {
            self->field = waiting;
            self->fieldTop = waitingTop;
        } else {
            // The setup failed and `self` no longer has the field, so its reference is released
            // here.
            gst_buffer_unref(waiting);
        }
    }
    return ready ? TRUE : FALSE;
}

// The base class calls this again after each buffer it gets, until `*outbuf` is null. For an input
// that makes two outputs, the first call processes it and returns one, the second returns the
// other, and the third finds no input and an empty queue, which pops null. An input that makes
// nothing yet gives null at once.
GstFlowReturn GenerateOutput(GstBaseTransform* trans, GstBuffer** outbuf) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    if (g_queue_is_empty(&self->ready) && trans->queued_buf != nullptr) {
        GstBuffer* input = trans->queued_buf;
        // Process takes over the reference, so the base class must not keep the pointer; clearing
        // it also stops the next call from processing the same buffer again.
        trans->queued_buf = nullptr;
        const GstFlowReturn ret = Process(self, input);
        if (ret != GST_FLOW_OK) {
            // What was due before the failed buffer still goes out, in order.
            PushReady(self);
            *outbuf = nullptr;
            return ret;
        }
    }
    *outbuf = static_cast<GstBuffer*>(g_queue_pop_head(&self->ready));
    return GST_FLOW_OK;
}

// Serialized events arrive in order with the buffers, on the streaming thread. The parent forwards
// the event last, so outputs made before it also go downstream before it.
gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            // A new format ends the stream: what is held goes out in the old one.
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            // The pad still holds the old caps here, as it stores the new ones only after the
            // event is handled. Null means these are the first caps, with no stream before them;
            // equal caps sent again do not end the stream.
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
            // Data from before a flush is out of date, so it is dropped instead of drained.
            Flush(self);
            break;
        default:
            break;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_vp_deinterlace_parent_class)->sink_event(trans, event);
}

// Answers the latency query from downstream itself: it asks upstream first, then adds the delay of
// the frames held here. Other queries go to the base class.
gboolean Query(GstBaseTransform* trans, GstPadDirection direction, GstQuery* query) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(trans);
    if (direction == GST_PAD_SRC && GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        if (!gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(trans), query)) return FALSE;
        gboolean live;
        GstClockTime min, max;
        gst_query_parse_latency(query, &live, &min, &max);
        GST_OBJECT_LOCK(self);
        // Written on the streaming thread, while queries can come from any thread, hence the lock.
        const GstClockTime latency = self->latency;
        GST_OBJECT_UNLOCK(self);
        min += latency;
        // An unlimited maximum is GST_CLOCK_TIME_NONE, the largest 64-bit value; adding to it
        // would wrap round to a small limit.
        if (GST_CLOCK_TIME_IS_VALID(max)) max += latency;
        gst_query_set_latency(query, live, min, max);
        return TRUE;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_vp_deinterlace_parent_class)->query(trans, direction, query);
}

gboolean Start(GstBaseTransform* trans) { return StartStream(GST_VP_DEINTERLACE(trans)) ? TRUE : FALSE; }

gboolean Stop(GstBaseTransform* trans) {
    StopStream(GST_VP_DEINTERLACE(trans));
    return TRUE;
}

// Stores `value` in `*property`; a different value counts as a change.
template <typename T>
void Store(GstVpDeinterlace* self, T* property, T value) {
    // The caller holds the object lock. The counter never goes back: setting a property to another
    // value and then back counts two changes and still ends the stream, while storing the same
    // value again counts none.
    if (*property != value) ++self->changes;
    *property = value;
}

// May run on any thread while buffers flow. It only stores values; the streaming thread picks them
// up at its next buffer.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstVpDeinterlace* self = GST_VP_DEINTERLACE(object);
    bool renegotiate = false;
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_METHOD:
            Store(self, &self->method, g_value_get_enum(value));
            break;
        case PROP_FIELDS: {
            const Fields fields = static_cast<Fields>(g_value_get_enum(value));
            // Compared before Store overwrites the old value. Going from kFieldsFirst to
            // kFieldsAsMethod keeps the frame rate, so it ends the stream without new caps; going
            // from kFieldsAll to kFieldsFirst halves the rate and needs them.
            renegotiate = (fields == kFieldsAll) != (self->fields == kFieldsAll);  // the output frame rate
            Store(self, &self->fields, fields);
            break;
        }
        case PROP_TFF:
            Store(self, &self->tff, static_cast<FieldOrder>(g_value_get_enum(value)));
            break;
        case PROP_MODE: {
            const Mode mode = static_cast<Mode>(g_value_get_enum(value));
            // The mode decides both the output caps and passthrough, so any change of it
            // negotiates again.
            renegotiate = mode != self->mode;
            Store(self, &self->mode, mode);
            break;
        }
        case PROP_THREADS:
            // Stored without Store, so `changes` stays the same and the stream runs on.
            self->threads = g_value_get_int(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
    // Only marks the source pad; the streaming thread negotiates later, and TransformCaps then
    // reads the values stored above. It is called after the unlock because the object lock is not
    // recursive.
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
        case PROP_THREADS:
            g_value_set_int(value, self->threads);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
}

// Runs even if the element was never started, or after Stop, so StopStream has to accept both. The
// parent's finalize goes last, as it frees the instance.
void Finalize(GObject* object) {
    StopStream(GST_VP_DEINTERLACE(object));
    G_OBJECT_CLASS(gst_vp_deinterlace_parent_class)->finalize(object);
}

}  // namespace

static void gst_vp_deinterlace_class_init(GstVpDeinterlaceClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* video = GST_VIDEO_FILTER_CLASS(klass);
    // Comes first, since the logging macros in all the element's files use this category.
    GST_DEBUG_CATEGORY_INIT(vp_deinterlace_debug, "vpdeinterlace", 0, "VideoProcessor deinterlacer");

    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    // Without a construct flag GObject does not apply the defaults given below;
    // gst_vp_deinterlace_init sets the same values, and the two must be kept equal. The properties
    // can change while playing, which is why they are locked and counted.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        object, PROP_METHOD, g_param_spec_enum("method", "Method", "Deinterlacing method", MethodType(), DefaultMethod(), flags));
    g_object_class_install_property(
        object, PROP_FIELDS,
        g_param_spec_enum("fields", "Fields", "Output one frame per field, or one per frame", FieldsType(), kDefaultFields, flags));
    g_object_class_install_property(
        object, PROP_TFF,
        g_param_spec_enum("tff", "Top field first", "Which field comes first in time", FieldOrderType(), kDefaultOrder, flags));
    g_object_class_install_property(
        object, PROP_MODE,
        g_param_spec_enum("mode", "Mode", "Which buffers are deinterlaced", ModeType(), kDefaultMode, flags));
    g_object_class_install_property(
        object, PROP_THREADS,
        g_param_spec_int("threads", "Threads",
                         "Threads the library may use on slices of each frame (0: one per core); the pipeline's "
                         "own threads come on top",
                         0, DI_MAX_THREADS, 1, flags));

    gst_element_class_set_static_metadata(element, "VideoProcessor deinterlacer", "Filter/Effect/Video/Deinterlace",
                                          "Deinterlaces YUY2, UYVY, I420, YV12, NV12 and Y42B video, at frame or field rate",
                                          "VideoProcessor developers");
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);

    // The name also matches the function in caps.h, visible through the using directive; the type
    // of the member assigned to selects the one above.
    trans->transform_caps = TransformCaps;
    trans->accept_caps = AcceptCaps;
    trans->generate_output = GenerateOutput;
    trans->sink_event = SinkEvent;
    trans->query = Query;
    trans->start = Start;
    trans->stop = Stop;
    // Equal caps on both pads do not mean there is nothing to do: the interlaced mode deinterlaces
    // progressive caps too. SetInfo alone chooses passthrough, from the mode and the input caps.
    trans->passthrough_on_same_caps = FALSE;
    // Outputs always go to buffers of their own: at field rate one input gives two.
    trans->transform_ip = nullptr;
    // The video filter base class calls this from its own set_caps, once it has parsed both caps.
    video->set_info = SetInfo;

    // Marks the enum types as part of the plugin's interface, so that its generated documentation
    // covers them.
    gst_type_mark_as_plugin_api(MethodType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(FieldsType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(FieldOrderType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(ModeType(), static_cast<GstPluginAPIFlags>(0));
}

// GObject hands over zeroed memory, so the pointers, counters and flags not set here start as
// null, 0 or false.
static void gst_vp_deinterlace_init(GstVpDeinterlace* self) {
    self->method = DefaultMethod();
    self->fields = kDefaultFields;
    self->tff = kDefaultOrder;
    self->mode = kDefaultMode;
    self->threads = 1;
    // GObject allocates the instance as plain memory and runs no C++ constructors, so this member
    // is constructed in place.
    new (&self->delay) vphost::FrameDelay();
    g_queue_init(&self->held);
    g_queue_init(&self->ready);
}

gboolean gst_vp_deinterlace_register(GstPlugin* plugin) {
    // With rank none, automatic element selection passes it over; a pipeline has to name it.
    return gst_element_register(plugin, "vpdeinterlace", GST_RANK_NONE, GST_TYPE_VP_DEINTERLACE);
}
