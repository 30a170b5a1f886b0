// SPDX-License-Identifier: MIT
// Caps of interlace-mode alternate: each buffer is one field, flagged top or bottom, in
// time order. Two fields that follow each other, one of each parity, are woven into one
// frame (its PTS the first field's, its duration both fields'), which then goes through
// the stream as a frame of interleaved caps would, its field order the pair's. Which
// parity starts a frame: the one the tff property or the caps' field-order names, else
// whichever comes first. A field that finds no other (the next field has the same
// parity, is a discontinuity, or the stream ends or drains with it waiting; with a named
// order, a field of the other parity with nothing waiting) goes out alone: the stream
// before it drains, and the field, line-doubled by the library's line interpolation,
// gives one frame at the field's time for the field's duration. A changed property ends
// the stream at the next buffer, as for frames, and a field waiting still waits. A field
// without a parity flag takes the parity after the field before it (the first one top).
#include "element.h"

GST_DEBUG_CATEGORY_EXTERN(vp_deinterlace_debug);
#define GST_CAT_DEFAULT vp_deinterlace_debug

namespace vpelement {
namespace {

bool IsTop(GstVpDeinterlace* self, GstBuffer* field) {
    if (GST_BUFFER_FLAG_IS_SET(field, GST_VIDEO_BUFFER_FLAG_ONEFIELD)) {
        return GST_BUFFER_FLAG_IS_SET(field, GST_VIDEO_BUFFER_FLAG_TFF);
    }
    return !self->lastTop;
}

// `field` (its reference) waits for the other field of its frame.
void Wait(GstVpDeinterlace* self, GstBuffer* field, bool top) {
    self->field = field;
    self->fieldTop = top;
}

// Copies the lines of the mapped field `field` into the lines of its parity in the
// mapped frame `frame`, and with `both` into the lines of the other parity as well.
void PlaceField(const GstVideoFrame* field, GstVideoFrame* frame, bool top, bool both) {
    const GstVideoInfo* info = &frame->info;
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(frame); ++plane) {
        guint comp = 0;
        while (comp + 1 < GST_VIDEO_INFO_N_COMPONENTS(info) && GST_VIDEO_INFO_COMP_PLANE(info, comp) != plane) ++comp;
        const gsize rowBytes = static_cast<gsize>(GST_VIDEO_FRAME_COMP_WIDTH(frame, comp)) *
                               static_cast<gsize>(GST_VIDEO_FRAME_COMP_PSTRIDE(frame, comp));
        const int frameRows = GST_VIDEO_FRAME_COMP_HEIGHT(frame, comp);
        const int fieldRows = GST_VIDEO_FRAME_COMP_HEIGHT(field, comp);
        const int fieldStride = GST_VIDEO_FRAME_PLANE_STRIDE(field, plane);
        const int frameStride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, plane);
        const auto* src = static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(field, plane));
        auto* dst = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(frame, plane));
        for (int row = 0; row < frameRows; ++row) {
            if (!both && (row % 2 == 0) != top) continue;
            const int line = MIN(row / 2, fieldRows - 1);
            memcpy(dst + static_cast<gsize>(row) * frameStride, src + static_cast<gsize>(line) * fieldStride, rowBytes);
        }
    }
}

// A frame of the woven info from the pool, with the times and flags of `first`.
GstBuffer* WovenFrame(GstVpDeinterlace* self, GstBuffer* first, bool top) {
    GstBuffer* frame = nullptr;
    if (gst_buffer_pool_acquire_buffer(self->wovenPool, &frame, nullptr) != GST_FLOW_OK) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Could not allocate a frame for two fields"), (nullptr));
        return nullptr;
    }
    gst_buffer_copy_into(frame, first, static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS),
                         0, -1);
    GST_BUFFER_FLAG_UNSET(frame, GST_VIDEO_BUFFER_FLAG_ONEFIELD);
    GST_BUFFER_FLAG_UNSET(frame, GST_VIDEO_BUFFER_FLAG_TFF);
    GST_BUFFER_FLAG_SET(frame, GST_VIDEO_BUFFER_FLAG_INTERLACED);
    if (top) GST_BUFFER_FLAG_SET(frame, GST_VIDEO_BUFFER_FLAG_TFF);
    return frame;
}

// Maps `field` (one field of the caps) and `woven` (a woven frame) and places the field.
bool MapAndPlace(GstVpDeinterlace* self, GstBuffer* field, GstBuffer* woven, bool top, bool both) {
    GstVideoFrame in, out;
    if (!gst_video_frame_map(&in, &GST_VIDEO_FILTER(self)->in_info, field, GST_MAP_READ)) return false;
    if (!gst_video_frame_map(&out, &self->wovenInfo, woven, GST_MAP_WRITE)) {
        gst_video_frame_unmap(&in);
        return false;
    }
    PlaceField(&in, &out, top, both);
    gst_video_frame_unmap(&out);
    gst_video_frame_unmap(&in);
    return true;
}

// The parity that starts a frame: +1 top, -1 bottom, 0 either.
int StartingParity(GstVpDeinterlace* self, const Properties& properties) {
    if (properties.fields == kFieldsAsMethod) return 0;
    if (properties.tff == kOrderTff) return 1;
    if (properties.tff == kOrderBff) return -1;
    switch (GST_VIDEO_INFO_FIELD_ORDER(&GST_VIDEO_FILTER(self)->in_info)) {
        case GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST:
            return 1;
        case GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST:
            return -1;
        default:
            return 0;
    }
}

}  // namespace

GstFlowReturn ProcessField(GstVpDeinterlace* self, GstBuffer* input, const Properties& properties) {
    const GstVideoInfo* info = &GST_VIDEO_FILTER(self)->in_info;
    GstFlowReturn ret = GST_FLOW_OK;
    const guint changes = properties.changes;
    if (changes != self->appliedChanges) {
        // A changed property ends the stream here, as for frames; a field waiting for its
        // other one still waits.
        GstBuffer* waiting = self->field;
        self->field = nullptr;
        ret = Drain(self);
        self->field = waiting;
        self->restart = TRUE;
        self->appliedChanges = changes;
    }
    if (gst_buffer_get_size(input) < GST_VIDEO_INFO_SIZE(info)) {
        // Too short for its caps: refused before anything changes.
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not map an input frame"),
                          ("%" G_GSIZE_FORMAT " bytes, a field of a %dx%d frame needs %" G_GSIZE_FORMAT,
                           gst_buffer_get_size(input), GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info),
                           GST_VIDEO_INFO_SIZE(info)));
        gst_buffer_unref(input);
        return GST_FLOW_ERROR;
    }
    const bool top = IsTop(self, input);
    self->lastTop = top;
    const int starting = StartingParity(self, properties);
    if (self->field != nullptr && (self->fieldTop == top || GST_BUFFER_FLAG_IS_SET(input, GST_BUFFER_FLAG_DISCONT))) {
        ret = Drain(self);  // the field waiting has no other: it goes out alone
    }
    if (self->field == nullptr) {
        Wait(self, input, top);
        if (starting != 0 && (starting > 0) != top) {
            const GstFlowReturn lone = Drain(self);
            if (ret == GST_FLOW_OK) ret = lone;
        }
        return ret;
    }
    // The field waiting and this one make a frame.
    GstBuffer* first = self->field;
    self->field = nullptr;
    const bool firstTop = !top;
    GstBuffer* woven = WovenFrame(self, first, firstTop);
    if (woven != nullptr && (!MapAndPlace(self, first, woven, firstTop, false) ||
                             !MapAndPlace(self, input, woven, top, false))) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not map a field"), (nullptr));
        gst_clear_buffer(&woven);
    }
    if (woven != nullptr) {
        if (GST_BUFFER_DURATION_IS_VALID(first) && GST_BUFFER_DURATION_IS_VALID(input)) {
            GST_BUFFER_DURATION(woven) = GST_BUFFER_DURATION(first) + GST_BUFFER_DURATION(input);
        } else if (GST_BUFFER_PTS_IS_VALID(first) && GST_BUFFER_PTS_IS_VALID(input) &&
                   GST_BUFFER_PTS(input) > GST_BUFFER_PTS(first)) {
            GST_BUFFER_DURATION(woven) = 2 * (GST_BUFFER_PTS(input) - GST_BUFFER_PTS(first));
        } else {
            GST_BUFFER_DURATION(woven) = GST_CLOCK_TIME_NONE;  // from the caps' frame rate
        }
    }
    gst_buffer_unref(first);
    gst_buffer_unref(input);
    if (woven == nullptr) return GST_FLOW_ERROR;
    const GstFlowReturn frame = ProcessFrame(self, woven, properties);
    return ret == GST_FLOW_OK ? frame : ret;
}

GstFlowReturn SendLoneField(GstVpDeinterlace* self) {
    GstBuffer* field = self->field;
    self->field = nullptr;
    if (field == nullptr) return GST_FLOW_OK;
    const bool top = self->fieldTop;
    GstBuffer* woven = WovenFrame(self, field, top);
    const GstVideoInfo* info = &self->wovenInfo;
    GstFlowReturn ret = GST_FLOW_ERROR;
    if (woven != nullptr && MapAndPlace(self, field, woven, top, true)) {
        if (!GST_BUFFER_DURATION_IS_VALID(woven) && GST_VIDEO_INFO_FPS_N(info) > 0) {
            GST_BUFFER_DURATION(woven) =
                gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(info), 2 * GST_VIDEO_INFO_FPS_N(info));
        }
        GST_DEBUG_OBJECT(self, "a %s field at %" GST_TIME_FORMAT " has no other: line-doubled", top ? "top" : "bottom",
                         GST_TIME_ARGS(GST_BUFFER_PTS(field)));
        // Keeping the field the frame starts with, at frame rate; the next frame
        // configures the stream afresh.
        const StreamSettings line = {DI_MODE_LINE_INTERPOLATE,
                                     top ? DI_FIELD_ORDER_TOP_FIRST : DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FRAME};
        int32_t delay = 0;
        const vphost::Refused refused = vphost::Configure(
            self->processor, {GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info), line.mode, line.order, line.rate},
            &delay);
        GstVideoFrame in;
        if (refused != vphost::Refused::kNothing) {
            GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, ("The deinterlacing library refused line interpolation"),
                              (nullptr));
        } else if (gst_video_frame_map(&in, info, woven, GST_MAP_READ)) {
            self->applied = line;  // what RunFrame runs
            ret = RunFrame(self, &in, woven, 1, &self->ready);
            gst_video_frame_unmap(&in);
        }
        self->applied = {-1, -1, -1};
        self->restart = TRUE;
    }
    if (woven != nullptr) gst_buffer_unref(woven);
    gst_buffer_unref(field);
    return ret;
}

void DropField(GstVpDeinterlace* self) { gst_clear_buffer(&self->field); }

bool NewFieldFormat(GstVpDeinterlace* self, const GstVideoInfo* in) {
    StopFields(self);
    if (GST_VIDEO_INFO_INTERLACE_MODE(in) != GST_VIDEO_INTERLACE_MODE_ALTERNATE) return true;
    GstVideoInfo* woven = &self->wovenInfo;
    gst_video_info_set_interlaced_format(woven, GST_VIDEO_INFO_FORMAT(in), GST_VIDEO_INTERLACE_MODE_INTERLEAVED,
                                         GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in));
    GST_VIDEO_INFO_FPS_N(woven) = GST_VIDEO_INFO_FPS_N(in);
    GST_VIDEO_INFO_FPS_D(woven) = GST_VIDEO_INFO_FPS_D(in);
    GST_VIDEO_INFO_PAR_N(woven) = GST_VIDEO_INFO_PAR_N(in);
    GST_VIDEO_INFO_PAR_D(woven) = GST_VIDEO_INFO_PAR_D(in);
    GST_VIDEO_INFO_FIELD_ORDER(woven) = GST_VIDEO_INFO_FIELD_ORDER(in);
    // The stream holds at most three woven frames at once (the last one, the early
    // answer's frame and the one being made); the pool grows if it must.
    // (A frame is within the library's limit, far below G_MAXUINT bytes: SetInfo checked.)
    self->wovenPool = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(self->wovenPool);
    gst_buffer_pool_config_set_params(config, nullptr, static_cast<guint>(GST_VIDEO_INFO_SIZE(woven)), 3, 0);
    if (!gst_buffer_pool_set_config(self->wovenPool, config) || !gst_buffer_pool_set_active(self->wovenPool, TRUE)) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Could not set up frames for two fields"),
                          ("%" G_GSIZE_FORMAT " bytes each", GST_VIDEO_INFO_SIZE(woven)));
        StopFields(self);
        return false;
    }
    self->lastTop = false;
    return true;
}

void StopFields(GstVpDeinterlace* self) {
    DropField(self);
    if (self->wovenPool != nullptr) {
        gst_buffer_pool_set_active(self->wovenPool, FALSE);
        gst_object_unref(self->wovenPool);
        self->wovenPool = nullptr;
    }
}

}  // namespace vpelement
