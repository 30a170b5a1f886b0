// SPDX-License-Identifier: MIT
// The GStreamer element vpdeinterlace: one VideoProcessor per stream, on GStreamer's video
// filter base class. It takes packed YUY2 and UYVY frames, interlaced (interleaved or mixed) or
// progressive, and gives progressive frames of the same size, one per frame or one per
// field. It reaches the library through the host header only.
#ifndef GST_VP_DEINTERLACE_H
#define GST_VP_DEINTERLACE_H

#include <gst/gst.h>
#include <gst/video/video.h>

G_BEGIN_DECLS

#define GST_TYPE_VP_DEINTERLACE (gst_vp_deinterlace_get_type())
G_DECLARE_FINAL_TYPE(GstVpDeinterlace, gst_vp_deinterlace, GST, VP_DEINTERLACE, GstVideoFilter)

// Registers the element with `plugin` (null: a static registration, as tests do).
gboolean gst_vp_deinterlace_register(GstPlugin* plugin);

G_END_DECLS

#endif  // GST_VP_DEINTERLACE_H
