// SPDX-License-Identifier: MIT
// The caps the element gives for the caps it takes, and the other way round: the same
// size and format, progressive, at twice the frame rate at field rate; the caps as they
// are where every buffer passes through. Caps of one field per buffer (interlace-mode
// alternate) carry the format:Interlaced feature; what the element gives for them does not.
#include "caps.h"

#include <initializer_list>

namespace vpelement {
namespace {

// Doubles (`up`) or halves a frame rate value: a fraction, a range or a list of them.
void ScaleFramerate(GValue* value, bool up) {
    // Rates that overflow an int are clamped to G_MAXINT/1, so the open upper end of a full range,
    // 2147483647/1, stays open when doubled. Otherwise the product is exact: 30000/1001 doubles to
    // 60000/1001 and 25/1 halves to 25/2.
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
        // `lo` and `hi` point into `value` itself, so all four numbers are worked out before the
        // range is overwritten.
        const GValue* lo = gst_value_get_fraction_range_min(value);
        const GValue* hi = gst_value_get_fraction_range_max(value);
        int ln, ld, hn, hd;
        scale(gst_value_get_fraction_numerator(lo), gst_value_get_fraction_denominator(lo), &ln, &ld);
        scale(gst_value_get_fraction_numerator(hi), gst_value_get_fraction_denominator(hi), &hn, &hd);
        gst_value_set_fraction_range_full(value, ln, ld, hn, hd);
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        // Each entry is changed in place through the recursion, so a list may mix fractions and
        // ranges. The cast relies on `value` belonging to a structure the caller may write to.
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            ScaleFramerate(const_cast<GValue*>(gst_value_list_get_value(value, i)), up);
        }
    }
}

// Tells whether `mode` is among the values the structure's interlace-mode permits, be that one
// string or a list of them.
bool AllowsInterlaceMode(const GstStructure* s, const char* mode) {
    const GValue* value = gst_structure_get_value(s, "interlace-mode");
    if (value == nullptr) return g_str_equal(mode, "progressive");  // the caps' default
    GValue wanted = G_VALUE_INIT;
    g_value_init(&wanted, G_TYPE_STRING);
    g_value_set_static_string(&wanted, mode);
    // With a null destination the intersection is only tested, not stored.
    const bool allowed = gst_value_intersect(nullptr, value, &wanted);
    g_value_unset(&wanted);
    return allowed;
}

// Replaces interlace-mode with `modes`, which must not be empty. field-order goes too, since the
// order given for the input's fields need not hold for the new modes.
void SetInterlaceModes(GstStructure* s, std::initializer_list<const char*> modes) {
    gst_structure_remove_field(s, "field-order");
    if (modes.size() == 1) {
        gst_structure_set(s, "interlace-mode", G_TYPE_STRING, *modes.begin(), nullptr);
        return;
    }
    // Several modes need a list value. Appending takes over `v` and the structure takes over
    // `list`, so neither is unset here.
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

// Works on a copy, so `s` and `features` stay the caller's. Empty `modes` leave interlace-mode and
// field-order as they were. `caps` takes ownership of the copied structure and features.
void AppendStructure(GstCaps* caps, const GstStructure* s, GstCapsFeatures* features, bool scaleRate, bool up,
                     std::initializer_list<const char*> modes) {
    GstStructure* copy = gst_structure_copy(s);
    if (modes.size() > 0) SetInterlaceModes(copy, modes);
    if (scaleRate) {
        // A structure without a framerate puts no limit on it, and stays that way. The cast is
        // sound because the value sits in `copy`, not in `s`.
        if (GValue* rate = const_cast<GValue*>(gst_structure_get_value(copy, "framerate"))) ScaleFramerate(rate, up);
    }
    gst_caps_append_structure_full(caps, copy, features ? gst_caps_features_copy(features) : nullptr);
}


// The features of caps of one field per buffer for `features` of whole frames, and back.
GstCapsFeatures* FieldFeatures(const GstCapsFeatures* features) {
    // Null features mean system memory, so both forms become format:Interlaced alone. Other
    // features, such as a memory type, are kept and gain it.
    if (features == nullptr || gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY)) {
        return gst_caps_features_new(GST_CAPS_FEATURE_FORMAT_INTERLACED, nullptr);
    }
    GstCapsFeatures* copy = gst_caps_features_copy(features);
    // ANY features already cover the interlaced one and cannot be added to.
    if (!gst_caps_features_is_any(copy)) gst_caps_features_add(copy, GST_CAPS_FEATURE_FORMAT_INTERLACED);
    return copy;
}
// Undoes FieldFeatures. The result is a new object the caller frees, or null for plain system
// memory.
GstCapsFeatures* FrameFeatures(const GstCapsFeatures* features) {
    if (features == nullptr) return nullptr;
    GstCapsFeatures* copy = gst_caps_features_copy(features);
    if (!gst_caps_features_is_any(copy)) gst_caps_features_remove(copy, GST_CAPS_FEATURE_FORMAT_INTERLACED);
    // Caps that carried only format:Interlaced have nothing left here and fall back to null. ANY
    // also has size 0, hence the separate test that keeps it.
    if (!gst_caps_features_is_any(copy) && gst_caps_features_get_size(copy) == 0) {
        gst_caps_features_free(copy);
        return nullptr;
    }
    return copy;
}

// Appends `s` as caps of one field per buffer (`toFields`) or of whole frames.
void AppendOtherKind(GstCaps* caps, const GstStructure* s, GstCapsFeatures* features, bool toFields, bool scaleRate,
                     bool up, std::initializer_list<const char*> modes) {
    GstCapsFeatures* other = toFields ? FieldFeatures(features) : FrameFeatures(features);
    AppendStructure(caps, s, other, scaleRate, up, modes);
    // AppendStructure stored its own copy, so this one is still ours to free.
    if (other != nullptr) gst_caps_features_free(other);
}

}  // namespace

// Builds a new caps reference for the caller, structure by structure. In kModeAuto with
// `fieldRate`, sink caps of 25/1 that allow progressive and interleaved give progressive at 25/1,
// then at 50/1. Src caps of progressive 50/1 lead back to progressive 50/1, interleaved or mixed
// 25/1, and alternate 25/1.
GstCaps* TransformCaps(GstPadDirection direction, GstCaps* caps, GstCaps* filter, Mode mode, bool fieldRate) {
    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        GstCapsFeatures* features = gst_caps_get_features(caps, i);
        if (mode == kModeDisabled) {
            AppendStructure(result, s, features, false, false, {});
            continue;
        }
        // Src structures that rule out progressive add nothing, so the result may end up empty.
        const bool progressive = AllowsInterlaceMode(s, "progressive");
        if (direction == GST_PAD_SINK) {
            // Sink caps to the src caps they give.
            const bool interlaced = AllowsInterlaceMode(s, "interleaved") || AllowsInterlaceMode(s, "mixed");
            if (mode == kModeAuto && progressive) AppendStructure(result, s, features, false, false, {"progressive"});
            // In kModeInterlaced progressive input is processed like interlaced input, so its rate
            // changes as well.
            if (interlaced || (mode == kModeInterlaced && progressive)) {
                AppendStructure(result, s, features, fieldRate, true, {"progressive"});
            }
            // Tested apart from the other modes because the features change here, not just the
            // fields.
            if (AllowsInterlaceMode(s, "alternate")) {
                AppendOtherKind(result, s, features, false, fieldRate, true, {"progressive"});
            }
        } else if (progressive) {
            // Progressive src caps to the sink caps that give them.
            if (mode == kModeAuto) {
                // Two structures are needed, as progressive input keeps its rate while interlaced
                // input has half of it at field rate.
                AppendStructure(result, s, features, false, false, {"progressive"});
                AppendStructure(result, s, features, fieldRate, false, {"interleaved", "mixed"});
            } else {
                AppendStructure(result, s, features, fieldRate, false, {"interleaved", "mixed", "progressive"});
            }
            AppendOtherKind(result, s, features, true, fieldRate, false, {"alternate"});
        }
    }
    result = gst_caps_simplify(result);
    if (filter != nullptr) {
        // GST_CAPS_INTERSECT_FIRST keeps the filter's order of preference. The intersection is a
        // new object, so `result` is released.
        GstCaps* both = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = both;
    }
    return result;
}


// Explains in a new string, freed by the caller, why `caps` were refused. Only their first
// structure is examined, against the first template structure with the same name and features; the
// first field with no common value is reported.
gchar* RefusalReason(GstCaps* caps, GstCaps* templ) {
    if (gst_caps_is_empty(caps)) return g_strdup("the caps are empty");
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    GstCapsFeatures* features = gst_caps_get_features(caps, 0);
    gchar* best = nullptr;
    for (guint i = 0; i < gst_caps_get_size(templ) && best == nullptr; ++i) {
        const GstStructure* t = gst_caps_get_structure(templ, i);
        if (!gst_structure_has_name(s, gst_structure_get_name(t))) continue;
        if (!gst_caps_features_is_equal(features, gst_caps_get_features(templ, i))) continue;
        for (int f = 0; f < gst_structure_n_fields(t) && best == nullptr; ++f) {
            const char* name = gst_structure_nth_field_name(t, static_cast<guint>(f));
            const GValue* allowed = gst_structure_get_value(t, name);
            const GValue* value = gst_structure_get_value(s, name);
            // A field absent from the caps is unrestricted, so it cannot be the cause.
            if (value == nullptr || gst_value_intersect(nullptr, value, allowed)) continue;
            gchar* got = gst_value_serialize(value);
            gchar* takes = gst_value_serialize(allowed);
            best = g_strdup_printf("its %s %s is not among those the element takes (%s)", name, got, takes);
            g_free(got);
            g_free(takes);
        }
        // Every field fits the template here, so the refusal is put down to what lies downstream.
        if (best == nullptr) return g_strdup("the element downstream takes none of the caps the element gives for them");
    }
    if (best != nullptr) return best;
    // Reached only when no template structure shares both name and features with the caps.
    gchar* text = gst_caps_features_to_string(features);
    gchar* reason = g_strdup_printf("the element takes no %s caps with the features %s", gst_structure_get_name(s), text);
    g_free(text);
    return reason;
}

}  // namespace vpelement
