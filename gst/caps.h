// SPDX-License-Identifier: MIT
// The caps the element gives and takes (caps.cpp).
#ifndef GST_VP_DEINTERLACE_CAPS_H
#define GST_VP_DEINTERLACE_CAPS_H

#include "element.h"

namespace vpelement {

// The caps on the other pad that `caps` on the pad `direction` allows, with `filter`
// applied, for the element's `mode` and, when `fieldRate`, one frame per field.
GstCaps* TransformCaps(GstPadDirection direction, GstCaps* caps, GstCaps* filter, Mode mode, bool fieldRate);

}  // namespace vpelement

#endif  // GST_VP_DEINTERLACE_CAPS_H
