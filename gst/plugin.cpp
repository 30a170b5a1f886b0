// SPDX-License-Identifier: MIT
// The plugin that carries the vpdeinterlace element.
#include "gstvpdeinterlace.h"

// GST_PLUGIN_DEFINE below expands PACKAGE as the plugin's source module, so it must stay defined.
#define PACKAGE "vpdeinterlace"

// A FALSE from the registration makes the plugin fail to load.
static gboolean plugin_init(GstPlugin* plugin) { return gst_vp_deinterlace_register(plugin); }

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vpdeinterlace,
                  "Deinterlacing of YUY2 and UYVY video with the VideoProcessor library", plugin_init, VP_VERSION,
                  "MIT/X11", "VideoProcessor", "VideoProcessor")
