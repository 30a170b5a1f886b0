// SPDX-License-Identifier: MIT
// The caps the element gives and takes (caps.cpp).
#ifndef GST_VP_DEINTERLACE_CAPS_H
#define GST_VP_DEINTERLACE_CAPS_H

#include "element.h"

namespace vpelement {

// The caps on the other pad that `caps` on the pad `direction` allows, with `filter`
// applied, for the element's `mode` and, when `fieldRate`, one frame per field.
GstCaps* TransformCaps(GstPadDirection direction, GstCaps* caps, GstCaps* filter, Mode mode, bool fieldRate);

// Why the element refuses `caps` (not one of `templ`, its pad's template): the first
// field whose value the template does not allow, else the peer's refusal. Free with g_free.
gchar* RefusalReason(GstCaps* caps, GstCaps* templ);

}  // namespace vpelement

#endif  // GST_VP_DEINTERLACE_CAPS_H
