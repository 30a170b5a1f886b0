// SPDX-License-Identifier: MIT
// The vpdeinterlace element in a GstHarness, shared by the element's test files: one
// element with its properties, a bus of its own for its messages, and frames of a moving,
// combed picture.
#ifndef VP_GST_TESTS_ELEMENT_HARNESS_H
#define VP_GST_TESTS_ELEMENT_HARNESS_H

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vpgst {

constexpr GstClockTime kFrame = 40 * GST_MSECOND;  // 25 frames a second
constexpr int kWidth = 64, kHeight = 32;

inline std::string Caps(const char* interlace, const char* extra = "", int width = kWidth, int height = kHeight) {
    return "video/x-raw,format=YUY2,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           ",framerate=25/1,interlace-mode=" + interlace + extra;
}
inline const std::string kTff = Caps("interleaved", ",field-order=top-field-first");

// One harness around one element, with its properties given as "name=value" strings
// and a bus of its own to catch the element's error messages.
class Element {
public:
    Element(std::vector<std::pair<const char*, const char*>> properties, const std::string& caps)
        : h_(gst_harness_new("vpdeinterlace")), bus_(gst_bus_new()) {
        gst_element_set_bus(h_->element, bus_);
        for (const auto& p : properties) Set(p.first, p.second);
        gst_harness_set_src_caps_str(h_, caps.c_str());
    }
    ~Element() {
        for (GstMessage* m : posted_) gst_message_unref(m);
        gst_harness_teardown(h_);
        gst_object_unref(bus_);
    }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    void Set(const char* name, const char* value) { gst_util_set_object_arg(G_OBJECT(h_->element), name, value); }

    // Frame `index` of a moving, combed picture, at PTS index x 40 ms.
    GstFlowReturn Push(int index, guint flags = 0) {
        return gst_harness_push(h_, MakeFrame(index, flags));
    }
    void Eos() { gst_harness_push_event(h_, gst_event_new_eos()); }
    void Flush() {
        gst_harness_push_event(h_, gst_event_new_flush_start());
        gst_harness_push_event(h_, gst_event_new_flush_stop(TRUE));
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_harness_push_event(h_, gst_event_new_segment(&segment));
    }

    // Every output now waiting in the harness, in order.
    std::vector<GstBuffer*> Pull() {
        std::vector<GstBuffer*> out;
        while (GstBuffer* b = gst_harness_try_pull(h_)) out.push_back(b);
        return out;
    }
    GstHarness* harness() { return h_; }

    // The text of the first error (warning) the element posted and no call took yet, or ""
    // when there is none.
    std::string Error() { return Pop(GST_MESSAGE_ERROR); }
    std::string Warning() { return Pop(GST_MESSAGE_WARNING); }
    std::string Pop(GstMessageType type) {
        GstMessage* m = Take(type);
        if (m == nullptr) return "";
        GError* error = nullptr;
        gchar* debug = nullptr;
        if (type == GST_MESSAGE_WARNING) {
            gst_message_parse_warning(m, &error, &debug);
        } else {
            gst_message_parse_error(m, &error, &debug);
        }
        std::string text = std::string(error->message) + " | " + (debug ? debug : "");
        g_error_free(error);
        g_free(debug);
        gst_message_unref(m);
        return text;
    }

    // Takes the element's messages of `type`; how many there were. Messages of other types
    // stay for the calls that ask for them.
    int CountMessages(GstMessageType type) {
        int count = 0;
        while (GstMessage* m = Take(type)) {
            ++count;
            gst_message_unref(m);
        }
        return count;
    }

    // The format of the output caps, "" while there are none.
    std::string OutputFormat() {
        GstCaps* caps = gst_pad_get_current_caps(h_->sinkpad);
        std::string format;
        if (caps != nullptr) {
            const char* name = gst_structure_get_string(gst_caps_get_structure(caps, 0), "format");
            format = name != nullptr ? name : "";
            gst_caps_unref(caps);
        }
        return format;
    }

    int OutputRate() {
        GstCaps* caps = gst_pad_get_current_caps(h_->sinkpad);
        int n = -1, d = 1;
        if (caps != nullptr) {
            gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &n, &d);
            gst_caps_unref(caps);
        }
        return d == 1 ? n : -1;
    }

    static GstBuffer* MakeFrame(int index, guint flags, int width = kWidth, int height = kHeight) {
        GstBuffer* b = gst_buffer_new_allocate(nullptr, static_cast<gsize>(2 * width * height), nullptr);
        GstMapInfo map;
        gst_buffer_map(b, &map, GST_MAP_WRITE);
        std::mt19937 random(static_cast<uint32_t>(index));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 2 * width; ++x) {
                // A bar that moves by 6 pixels a field over noise: the two fields disagree.
                const int t = 2 * index + (y & 1);
                const bool bar = ((x / 2 - 6 * t) % width + width) % width < 12;
                map.data[y * 2 * width + x] = static_cast<uint8_t>(bar ? 235 : 16 + random() % 64);
            }
        }
        gst_buffer_unmap(b, &map);
        GST_BUFFER_PTS(b) = index * kFrame;
        GST_BUFFER_DURATION(b) = kFrame;
        GST_BUFFER_FLAGS(b) |= flags;
        return b;
    }

private:
    // The first message of `type` posted and not yet taken (the caller's reference), or null.
    GstMessage* Take(GstMessageType type) {
        while (GstMessage* m = gst_bus_pop(bus_)) posted_.push_back(m);
        for (auto it = posted_.begin(); it != posted_.end(); ++it) {
            if ((GST_MESSAGE_TYPE(*it) & type) == 0) continue;
            GstMessage* m = *it;
            posted_.erase(it);
            return m;
        }
        return nullptr;
    }

    GstHarness* h_;
    GstBus* bus_;
    std::deque<GstMessage*> posted_;
};

inline void Unref(std::vector<GstBuffer*>& buffers) {
    for (GstBuffer* b : buffers) gst_buffer_unref(b);
    buffers.clear();
}

// The bytes of each buffer, which are released.
inline std::vector<std::vector<uint8_t>> TakeBytes(std::vector<GstBuffer*> buffers) {
    std::vector<std::vector<uint8_t>> bytes;
    for (GstBuffer* b : buffers) {
        std::vector<uint8_t> v(gst_buffer_get_size(b));
        gst_buffer_extract(b, 0, v.data(), v.size());
        bytes.push_back(std::move(v));
    }
    Unref(buffers);
    return bytes;
}

// GLib warnings and criticals logged since the program started (the test program's main
// counts them); a test fails when it raises any.
inline std::atomic<int> gLogProblems{0};

inline void CountLogProblems(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) ++gLogProblems;
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace vpgst

#endif  // VP_GST_TESTS_ELEMENT_HARNESS_H
